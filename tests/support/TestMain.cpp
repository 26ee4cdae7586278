#include <gmock/gmock.h>

#include "support/ProgramStatus.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  return ProgramStatus(RUN_ALL_TESTS());
}
