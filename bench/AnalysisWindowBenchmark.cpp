// What the Analysis window costs with a day of readings (86 400) and its spectrum: the work of one
// second of input (the buffer analysed, its spectrum, the statistics, the plots redrawn as the
// window redraws them) as a share of a core, its resident memory, and a zoom or pan of the trend
// redrawn, each beside its budget. Offscreen, so it runs without a display or a sound card:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_analysis_window_cost

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "DayOfReadings.h"
#include "RatioReporter.h"
#include "highres/GateAnalyser.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisRecord.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {
namespace {

constexpr double BudgetShare = 3;      // per cent of one core
constexpr double BudgetMemory = 120;   // MB
constexpr double BudgetRedraw = 0.05;  // s

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// The window, shown offscreen, with a day of a 1000 Hz tone drifting slowly with noise.
struct DayWindow {
  ScriptedDialogs Boxes;
  TAnalysisForm Form{{Boxes, [] { return std::chrono::system_clock::now(); }, [](int32_t) {},
                      [](const std::function<void()>& handler) { handler(); }}};
  std::vector<int16_t> Second = std::vector<int16_t>(44100);
  WAVEHDR Header;

  DayWindow() {
    Form.resize(1040, 860);
    Form.show();
    AddDayOfReadings(Form, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000);
    for (size_t n = 0; n < Second.size(); ++n)
      Second[n] =
          static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * 1000 * n / 44100.0)));
    Header.lpData = reinterpret_cast<std::byte*>(Second.data());
    Header.dwBufferLength = Header.dwBytesRecorded = static_cast<uint32_t>(Second.size() * sizeof(int16_t));
    QApplication::processEvents();
  }

  // One second of input as the window meets it: the buffer, and the queued redraws.
  void OneSecond() {
    Form.BufferFull(Header, 100, CountingSettings{}, '.', std::nullopt);
    QApplication::processEvents();
  }
};

DayWindow* Window = nullptr;

void BM_OneSecondWithADay(benchmark::State& state) {
  for (auto _ : state) Window->OneSecond();
  state.counters["readings"] = static_cast<double>(Window->Form.Record().Readings().size());
}
BENCHMARK(BM_OneSecondWithADay)->Unit(benchmark::kMillisecond);

// A wheel step over the trend and the redraw it asks for, done at once as a user waits for it.
void BM_ZoomRedraw(benchmark::State& state) {
  QCustomPlot& plot = *Window->Form.Trend.Plot;
  const QPoint at = plot.axisRect()->rect().center();
  int step = 0;
  for (auto _ : state) {
    QWheelEvent wheel(at, plot.mapToGlobal(at), QPoint(), QPoint(0, step++ % 2 == 0 ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    plot.replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_ZoomRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tavric

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double before = Tavric::ResidentMegabytes();
  Tavric::DayWindow window;
  Tavric::Window = &window;
  const double resident = Tavric::ResidentMegabytes();

  benchmark::Initialize(&argc, argv);
  Tavric::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // CPU times in ms: the GUI thread does all of this work, and a user waits for the redraw.
  const double second = reporter.Median("BM_OneSecondWithADay") / 1000;
  const double redraw = reporter.Median("BM_ZoomRedraw") / 1000;
  std::printf("\nAnalysis window with the spectrum and %zu readings (offscreen)\n",
              window.Form.Record().Readings().size());
  std::printf("  share of one core     %7.2f %%   budget %.0f %%    ratio to budget %.2f\n", second * 100,
              Tavric::BudgetShare, second * 100 / Tavric::BudgetShare);
  std::printf(
      "  resident memory       %7.1f MB  budget %.0f MB  ratio to budget %.2f   (%.1f MB before the "
      "window)\n",
      resident, Tavric::BudgetMemory, resident / Tavric::BudgetMemory, before);
  std::printf("  zoom or pan redraw    %7.1f ms  budget %.0f ms   ratio to budget %.2f\n", redraw * 1000,
              Tavric::BudgetRedraw * 1000, redraw / Tavric::BudgetRedraw);
  return 0;
}
