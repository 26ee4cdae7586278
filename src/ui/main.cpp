#include <QGuiApplication>

#include "platform/dialogs/QtDialogs.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "ui/Application.h"
#include "ui/ErrorBox.h"
#include "ui/MainUnit.h"
#include "ui/ShutdownSignals.h"

int main(int argc, char** argv) {
  // Boxes appear over the window once it exists; during its start-up they have no parent.
  // Made first, so it outlives the application object, whose error reporter uses it.
  Tavric::QtDialogs dialogs(nullptr);
  Tavric::TApplication application(argc, argv);

  Tavric::PortAudioWaveIn soundInput;
  const Tavric::ErrorReporter showError = [&dialogs](const std::string& text) {
    Tavric::ShowErrorBox(dialogs.Parent(), text);
  };
  Tavric::TMainForm mainForm({dialogs, showError, soundInput});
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
