#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "TavricVersion.h"
#include "platform/devices/InputChooser.h"
#include "platform/devices/InputDevices.h"
#include "platform/diagnostics/Diagnostics.h"
#include "platform/dialogs/QtDialogs.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "ui/Application.h"
#include "ui/ErrorBox.h"
#include "ui/InputMenu.h"
#include "ui/MainUnit.h"
#include "ui/RemoteLink.h"
#include "ui/ShutdownSignals.h"

namespace {

constexpr const char* NoDisplayLine =
    "tavric: no display: start it from a desktop session, or use tavric-count for files and live input\n";

struct CommandLine {
  std::optional<std::string> Device;  // --device
  std::optional<std::string> Scpi;    // --scpi: where the SCPI server listens
  bool ConfigFolder = false;          // --config-folder
};

// The folder the desktop entry runs the program in: $XDG_CONFIG_HOME/Tavric, made if missing.
// The settings file is resolved against the working folder, so it is the same one whichever menu,
// launcher or autostart started the program. False, said on stderr, when it cannot be entered.
bool EnterConfigFolder() {
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  const QString base = !config.isEmpty() && config.startsWith('/')
                           ? QString::fromLocal8Bit(config)
                           : QDir::homePath() + QStringLiteral("/.config");
  const QString folder = base + QStringLiteral("/Tavric");
  if (QDir().mkpath(folder) && QDir::setCurrent(folder)) return true;
  Tavric::WriteDiagnostic("tavric: cannot work in " + folder.toStdString());
  return false;
}

// --help, --version and a bad option end the program here. Qt's own options (-platform,
// -style, ...) have been taken out by the application object already.
CommandLine ProcessCommandLine(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Tavric turns the sound card's line input into a frequency counter: it shows the signal's\n"
      "frequency once a second on a seven-segment read-out, with an input-level bar, prescaler and\n"
      "calibration entry, a ten-reading average and a data recorder. It listens to the system's\n"
      "default recording input, or the one chosen in Tools > Input, which can also take a reference\n"
      "tone of known frequency on the other channel to correct the sound card's clock. Tools >\n"
      "Analysis... measures the same input with high-resolution methods (auto, fit, reciprocal) and\n"
      "shows the reading with its uncertainty, statistics, trend, time error, histogram, Allan\n"
      "deviations and the input's spectrum, logs each reading as csv and exports it all. Tavric keeps\n"
      "its settings in Pelmor.set in the directory it was started from (--config-folder, as the\n"
      "desktop entry starts it: ~/.config/Tavric). tavric-count(1) counts recordings without a window.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption device(
      QStringLiteral("device"),
      QStringLiteral("Records the input NAME: a sound server source, a PortAudio device, or a number, as "
                     "tavric-count --list-devices lists them. The Input menu shows it chosen and keeps it "
                     "for later runs. An input that is not there is an error (status 2) that lists them."),
      QStringLiteral("NAME"));
  parser.addOption(device);
  const QCommandLineOption scpi(
      QStringLiteral("scpi"),
      QStringLiteral("Serves the window's reading as a SCPI instrument on TCP PORT (5025 is usual), as "
                     "tavric-count --scpi does: on the loopback interface unless an IPv4 ADDR is given "
                     "(0.0.0.0: every interface, open to the network)."),
      QStringLiteral("[ADDR:]PORT"));
  parser.addOption(scpi);
  const QCommandLineOption configFolder(
      QStringLiteral("config-folder"),
      QStringLiteral("Runs in the folder $XDG_CONFIG_HOME/Tavric (~/.config/Tavric when unset), made if "
                     "missing, so that Pelmor.set is the same file however the program is started. The "
                     "desktop entry starts it so."));
  parser.addOption(configFolder);
  parser.process(application);
  CommandLine line;
  if (parser.isSet(device)) line.Device = parser.value(device).toStdString();
  if (parser.isSet(scpi)) line.Scpi = parser.value(scpi).toStdString();
  line.ConfigFolder = parser.isSet(configFolder);
  return line;
}

// The input named on the command line becomes the Input menu's choice; false when there is none
// of that name or number, which is said with the list.
bool ChooseInput(const std::string& name, Tavric::InputChooser& inputs) {
  const std::vector<Tavric::InputDevice> list = inputs.Inputs();
  const auto found = Tavric::FindInput(list, name);
  if (!found) {
    std::string text = "tavric: " + Tavric::UnknownInputText(name, list);
    text.pop_back();  // the line's own newline is added
    Tavric::WriteDiagnostic(text);
    return false;
  }
  Tavric::RememberInput(list[*found].Name);
  return true;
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
  const CommandLine line = ProcessCommandLine(application);
  if (line.ConfigFolder && !EnterConfigFolder()) return 2;
  // From here on, only our own lines and Qt's messages reach stderr.
  Tavric::KeepLibraryOutputOffStderr();

  Tavric::PortAudioWaveIn soundInput;
  Tavric::PortAudioInputs inputs(soundInput);
  if (line.Device && !ChooseInput(*line.Device, inputs)) return 2;
  std::optional<Tavric::RemoteLink> remote;
  if (line.Scpi) {
    remote.emplace();
    if (const std::string error = remote->Listen(*line.Scpi); !error.empty()) {
      Tavric::WriteDiagnostic("tavric: " + error);
      return 2;
    }
  }
  const Tavric::ErrorReporter showError = [&dialogs](const std::string& text) {
    Tavric::ShowErrorBox(dialogs.Parent(), text);
  };
  Tavric::TMainForm mainForm({dialogs, showError, soundInput, Tavric::SystemClock, Tavric::WriteDiagnostic,
                              &inputs, remote ? &*remote : nullptr});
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
