/*
 * Runs every test after passing sanitizer settings on, and reports a wholly skipped run as
 * skipped.
 */
#include <gmock/gmock.h>

#include "support/ProgramStatus.h"
#include "support/ThreadSanitizerOptions.h"

int main(int argc, char** argv) {
  PassThreadSanitizerOptionsOn();
  testing::InitGoogleMock(&argc, argv);
  return ProgramStatus(RUN_ALL_TESTS());
}
