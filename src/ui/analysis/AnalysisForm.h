#pragma once

// The Analysis window: the main window's buffers measured again while it is open, by the
// high-resolution estimators or as another counter function (period, duty cycle, pulse widths,
// ratio, phase, time interval, totalize; those of two channels take the other channel when the
// capture has it), with the reading and its uncertainty, the statistics of the run, its trend,
// time error, histogram, the deviations that mean something for the function and the input's
// spectrum, the signal's warnings, a continuous log of the readings, and an export of all of it.
// Closing it ends the analysis and frees what it held; its place, gate, nominal, function and
// method are kept.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/ReferenceClock.h"
#include "highres/functions/FunctionAnalyser.h"
#include "measurement/MeasurementState.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/wavein/WaveIn.h"
#include "ui/analysis/AnalysisLog.h"
#include "ui/analysis/AnalysisPlots.h"
#include "ui/analysis/AnalysisRecord.h"
#include "ui/analysis/AnalysisSpectrum.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Tavric {

struct AnalysisServices {
  Dialogs& Boxes;
  std::function<std::chrono::system_clock::time_point()> Clock;  // when a buffer arrives
  std::function<void(int32_t)> ApplyTriggerLevel;                // sets the main window's trigger bar
  // Runs a handler; what it throws goes to the program's error box, not into Qt's event loop.
  std::function<void(const std::function<void()>&)> Guard;
};

// The reference channel's samples of the buffer's frames, and the reference's nominal frequency.
struct ReferenceSamples {
  std::span<const double> Samples;
  double NominalHz = 0;
};

// The rows of the statistics table, in order.
enum class StatisticRow {
  Count,
  Mean,
  Sd,
  Min,
  Max,
  PeakToPeak,
  FractionalDeviation,
};

class TAnalysisForm final : public QWidget, private ReadingSink, private FunctionSink {
  Q_OBJECT

 public:
  explicit TAnalysisForm(AnalysisServices services, QWidget* parent = nullptr);
  ~TAnalysisForm() override;

  // The main window's buffer, after its own reading; the trigger level, prescaler and
  // calibration are the main window's now. With a reference, each gate's reading is scaled by
  // the sound card's clock as the reference's gate of the same samples shows it. Does nothing
  // while the window is not shown.
  void BufferFull(const WAVEHDR& header, int32_t triggerLevel, const CountingSettings& counting,
                  char decimalSeparator, std::optional<ReferenceSamples> reference);
  // The capture was closed and opened again: its next buffer starts a new stream, with a time
  // origin of its own.
  void CaptureRestarted();

  // A reading of the gate that started at `time` (seconds since 1970 UTC), as the analyser
  // hands them over; the statistics and plots follow with the next buffer.
  void AddReading(const GateReading& reading, double time);

  // The input or the reference changed: the run so far stays until the next buffer, which
  // starts a new one.
  void InputChanged();

  void ResetClick();
  void ExportClick();
  // Starts the continuous log in a file the user chooses, or stops it.
  void RecordClick();
  void ApplyTriggerClick();
  void SetGateSeconds(double seconds);

  [[nodiscard]] const AnalysisRecord& Record() const { return *Run; }

  // The methods offered, in the order of the choice's items.
  static constexpr Method Methods[] = {Method::Auto, Method::Fit, Method::Harmonic, Method::Reciprocal};
  // The function measured; the choice's items are the functions' table (CounterFunctions()).
  [[nodiscard]] CounterFunction Function() const { return Run->Function(); }

  QLabel* ReadingLabel = nullptr;
  QLabel* MethodLabel = nullptr;
  QTableWidget* StatisticsTable = nullptr;
  QTableWidget* DeviationTable = nullptr;
  QLineEdit* NominalEdit = nullptr;
  QDoubleSpinBox* GateEdit = nullptr;
  QComboBox* FunctionChoice = nullptr;
  QComboBox* MethodChoice = nullptr;
  QPushButton* ResetButton = nullptr;
  QPushButton* ExportButton = nullptr;
  QPushButton* RecordButton = nullptr;
  QLabel* WarningLabel = nullptr;
  QPushButton* ApplyTriggerButton = nullptr;
  TrendPlot Trend;
  PhasePlot Phase;
  HistogramPlot Histogram;
  DeviationPlot Deviation;
  SpectrumPlot Spectrum;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Add(const GateReading& reading) override;
  void Add(const FunctionReading& reading) override;
  // The buffer to the function's analyser: the estimators' for frequency and period, else the
  // functions' with the other channel as channel B.
  void Feed(const std::optional<ReferenceSamples>& reference);
  // Stops the log with a message when writing failed (`error` not 0).
  void LogWritten(int error);
  void CreateControls();
  void OnClick(QPushButton* button, void (TAnalysisForm::*handler)());
  void StartAnalyser();
  // The functions' analyser for the function chosen, when the estimators do not measure it.
  void StartFunctionAnalyser();
  void NewRun();
  void NominalChanged();
  void MethodChanged(int index);
  void FunctionChanged(int index);
  // The entries that apply to the function: the nominal frequency to frequency readings, the
  // method to frequency and period.
  void EnableForFunction();
  void SavePreferences(bool open) const;
  // Asks before replacing any of `names`; refuses FIFOs, devices and links to other folders
  // with a message. True when all may be written.
  [[nodiscard]] bool MayWrite(const std::vector<std::string>& names);
  void SavePlotClick(QCustomPlot& plot);
  void ShowDeviationTable();
  // The table and the trend; the histogram and the deviations too when `everything` or when
  // enough readings came since they were last drawn.
  void ShowStatistics(bool everything);
  // The warnings' explanations, a safe trigger level where one is suggested, and the function's flags.
  void ShowWarnings(const WarningSet& warnings, double safeTriggerLevel, FunctionFlags flags = {});
  void SetStatistic(StatisticRow row, const QString& text);

  AnalysisServices Services;
  GateSettings Settings;
  std::unique_ptr<GateAnalyser> Analyser;
  std::unique_ptr<FunctionAnalyser> Functions;  // for the functions besides frequency and period
  std::optional<double> ReferenceHz;            // the nominal frequency while a reference is measured
  std::unique_ptr<ReferenceClock> ReferenceAnalyser;
  ClockScale LastClock;  // of the latest reading
  std::unique_ptr<AnalysisRecord> Run;
  std::vector<double> Samples;   // the buffer as the analyser takes it, reserved once
  int64_t NextSample = 0;        // the stream's sample number of the next buffer's first
  std::optional<double> Origin;  // seconds since 1970 UTC at the stream's first sample
  bool PhaseBroken = false;      // the next reading starts the phase record afresh
  size_t NewReadings = 0;        // since the histogram and the deviations were drawn
  bool NewRunPending = false;    // the input changed: the next buffer starts a new run
  bool Placed = false;           // put beside the main window, or where it was
  AnalysisLog Log;
  std::optional<double> LastHz;  // the latest reading, for the spectrum's markers
  double SuggestedLevel = 0;
  char DecimalSeparator = '.';
};

}  // namespace Tavric
