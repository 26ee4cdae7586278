// The program as it runs, with its Analysis window opened from the menu and a day of readings
// (86 400 at one a second) already in it: what bench/window-cost.sh measures beside the plain
// window. The day is a 1000 Hz tone drifting slowly, with noise, ending where the live input
// begins.

#include <QDateTime>
#include <QGuiApplication>
#include <cmath>
#include <numbers>
#include <random>

#include "highres/GateAnalyser.h"
#include "platform/dialogs/QtDialogs.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "ui/Application.h"
#include "ui/ErrorBox.h"
#include "ui/MainUnit.h"
#include "ui/ShutdownSignals.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisRecord.h"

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
  const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
  std::mt19937 generator(1);
  std::normal_distribution<double> noise(0, 20e-6);
  Tavric::GateReading reading;
  reading.Valid = true;
  reading.Uncertainty = 20e-6;
  constexpr auto Day = static_cast<int64_t>(Tavric::AnalysisRecord::DayOfSeconds);
  for (int64_t k = 0; k < Day; ++k) {
    const double t = static_cast<double>(k);
    reading.Index = k;
    reading.Start = t;
    reading.Frequency = 1000 + 1e-4 * std::sin(2 * std::numbers::pi * t / Day) + noise(generator);
    reading.Phase += reading.Frequency;
    analysis->AddReading(reading, now - static_cast<double>(Day) + t);
  }
  return Tavric::TApplication::exec();
}
