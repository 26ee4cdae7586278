#include <gmock/gmock.h>
#include <QApplication>

#include "support/ProgramStatus.h"
#include "support/ThreadSanitizerOptions.h"

// One QApplication for the whole test program; widget tests run offscreen.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return ProgramStatus(RUN_ALL_TESTS());
}
