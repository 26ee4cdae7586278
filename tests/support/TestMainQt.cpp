#include <gmock/gmock.h>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "support/ProgramStatus.h"
#include "support/ThreadSanitizerOptions.h"

// One QApplication for the whole test program; widget tests run offscreen.
int main(int argc, char** argv) {
  PassThreadSanitizerOptionsOn();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The window's preferences go to a folder of the test program's own, never the user's.
  const QTemporaryDir preferences;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
  testing::InitGoogleMock(&argc, argv);
  return ProgramStatus(RUN_ALL_TESTS());
}
