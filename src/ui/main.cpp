#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "TavricVersion.h"
#include "platform/devices/InputChooser.h"
#include "platform/diagnostics/Diagnostics.h"
#include "platform/dialogs/QtDialogs.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "ui/Application.h"
#include "ui/ErrorBox.h"
#include "ui/MainUnit.h"
#include "ui/ShutdownSignals.h"

namespace {

constexpr const char* NoDisplayLine =
    "tavric: no display: start it from a desktop session, or use tavric-count for files and live input\n";

// --help, --version and a bad option end the program here. Qt's own options (-platform,
// -style, ...) have been taken out by the application object already.
void ProcessCommandLine(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Tavric turns the sound card's line input into a frequency counter: it shows the signal's\n"
      "frequency once a second on a seven-segment read-out, with an input-level bar, prescaler and\n"
      "calibration entry, a ten-reading average and a data recorder. It listens to the system's\n"
      "default recording input and keeps its settings in Pelmor.set in the directory it was started\n"
      "from. tavric-count(1) counts recordings without a window.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(application);
}

bool DisplayNamed() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QtMessageHandler QtOwnHandler = nullptr;

// Qt aborts when the display it was given cannot be opened; end with our line and status 1.
void ExitWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(NoDisplayLine, stderr);
    std::_Exit(1);
  }
  QtOwnHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("tavric"));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(Tavric::TavricVersion));
  if (!DisplayNamed()) {
    const QCoreApplication application(argc, argv);
    ProcessCommandLine(application);
    std::fputs(NoDisplayLine, stderr);
    return 1;
  }

  // Boxes appear over the window once it exists; during its start-up they have no parent.
  // Made first, so it outlives the application object, whose error reporter uses it.
  Tavric::QtDialogs dialogs(nullptr);
  QtOwnHandler = qInstallMessageHandler(ExitWithoutDisplay);
  Tavric::TApplication application(argc, argv);
  qInstallMessageHandler(QtOwnHandler);
  ProcessCommandLine(application);
  // From here on, only our own lines and Qt's messages reach stderr.
  Tavric::KeepLibraryOutputOffStderr();

  Tavric::PortAudioWaveIn soundInput;
  Tavric::PortAudioInputs inputs(soundInput);
  const Tavric::ErrorReporter showError = [&dialogs](const std::string& text) {
    Tavric::ShowErrorBox(dialogs.Parent(), text);
  };
  Tavric::TMainForm mainForm(
      {dialogs, showError, soundInput, Tavric::SystemClock, Tavric::WriteDiagnostic, &inputs});
  dialogs.SetParent(&mainForm);
  application.SetErrorReporter(showError);

  // A signal, or the desktop session ending, closes the window as its close box does.
  Tavric::ShutdownSignals shutdownSignals([] { Tavric::TApplication::closeAllWindows(); });
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &mainForm,
                   [&mainForm] { mainForm.close(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &mainForm,
                   [&mainForm] { mainForm.close(); });

  mainForm.show();
  return Tavric::TApplication::exec();
}
