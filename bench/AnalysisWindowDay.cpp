// The program as it runs, with its Analysis window opened from the menu and a day of readings
// (86 400 at one a second) already in it: what bench/window-cost.sh measures beside the plain
// window. The day is a 1000 Hz tone drifting slowly, with noise, ending where the live input
// begins.

#include <QDateTime>
#include <QGuiApplication>

#include "DayOfReadings.h"
#include "platform/dialogs/QtDialogs.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "ui/Application.h"
#include "ui/ErrorBox.h"
#include "ui/MainUnit.h"
#include "ui/ShutdownSignals.h"
#include "ui/analysis/AnalysisForm.h"

int main(int argc, char** argv) {
  Tavric::QtDialogs dialogs(nullptr);
  Tavric::TApplication application(argc, argv);
  Tavric::PortAudioWaveIn soundInput;
  const Tavric::ErrorReporter showError = [&dialogs](const std::string& text) {
    Tavric::ShowErrorBox(dialogs.Parent(), text);
  };
  Tavric::TMainForm mainForm({dialogs, showError, soundInput});
  dialogs.SetParent(&mainForm);
  application.SetErrorReporter(showError);
  Tavric::ShutdownSignals shutdownSignals([] { Tavric::TApplication::closeAllWindows(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &mainForm,
                   [&mainForm] { mainForm.close(); });
  mainForm.show();

  mainForm.AnalysisMenuClick();
  auto* analysis = mainForm.findChild<Tavric::TAnalysisForm*>();
  Tavric::AddDayOfReadings(*analysis, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000);
  return Tavric::TApplication::exec();
}
