/*
 * Analyses the capture buffers in a separate window. BufferFull starts a new run when the input or
 * reference changes, copies the samples, feeds the optional reference clock first and then either
 * the gate analyser (frequency, period) or the function analyser, which call back Add for each
 * gate reading. Add stores the reading in the record, writes the log, and updates the labels and
 * the trend; ShowStatistics then refreshes the tables and plots, drawing the costly ones less
 * often in long records. Changing the gate, function or method rebuilds the record or analysers
 * and saves the preferences; Export and Record ask MayWrite before writing files.
 */
#include "ui/analysis/AnalysisForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "highres/ReadingText.h"
#include "highres/functions/Period.h"
#include "measurement/GateLimits.h"
#include "platform/numbers/Numbers.h"
#include "stats/FunctionRecord.h"
#include "stats/FunctionRow.h"
#include "ui/analysis/AnalysisPlacement.h"
#include "ui/analysis/AnalysisTables.h"
#include "ui/analysis/ExportFile.h"
#include "ui/analysis/PlotInteraction.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {

namespace {

// Every time offset, the origin and the spectrum assume this one rate.
constexpr double SampleRate = DefaultSampleRate;
constexpr int MaxShownDecimals = 12;
// Up to an hour of readings the histogram and the deviations are drawn anew with each buffer;
// beyond, once per record/hour new readings, so a day's record costs no more a second than an
// hour's (with a day, every 24 readings).
constexpr size_t FullRedrawReadings = 3600;

// The order must match StatisticRow: SetStatistic uses the enumerator's value as the row of this
// table.
const char* const StatisticNames[] = {"N",   "Mean",         "Standard deviation",  "Min",
                                      "Max", "Peak-to-peak", "Fractional deviation"};
// The order must match the cells that ShowDeviationTable builds for each row.
const char* const DeviationColumns[] = {"tau (s)", "ADEV", "MDEV", "TDEV (s)"};

// "2.35e-11", or "—" where the record is too short.
QString DeviationText(const std::optional<double>& value, char decimalSeparator) {
  if (!value) return QStringLiteral("—");
  // With ',' as the separator, 2.35e-11 is shown as "2,35e-11".
  return QString::asprintf("%.3g", *value).replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
}

std::string ErrorText(int error) {
  // NotARegularFile is checked first; any other value is treated as an errno value for strerror.
  return error == NotARegularFile ? std::string("not a regular file") : std::string(std::strerror(error));
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

int64_t RoundedLevel(double level) {
  // Rounded up, so 412.3 becomes 413 and the level applied is never below the suggestion.
  return static_cast<int64_t>(std::ceil(level));
}

// The quantity a function's values are, for the units they are shown in.
SpanOf QuantityOf(CounterFunction function) {
  switch (function) {
    case CounterFunction::Frequency:
      return SpanOf::Hertz;
    case CounterFunction::Period:
    case CounterFunction::WidthPositive:
    case CounterFunction::WidthNegative:
    case CounterFunction::Interval:
      return SpanOf::Seconds;
    case CounterFunction::Duty:
      return SpanOf::Percent;
    case CounterFunction::Ratio:
      return SpanOf::Fraction;
    case CounterFunction::Phase:
      return SpanOf::Degrees;
    case CounterFunction::Totalize:
      // Totalize leaves the switch to count edges; with no default, an enumerator the switch does
      // not name also ends up here.
      break;
  }
  return SpanOf::Edges;
}

// The unit after a value: "Hz", "s", "%", "deg", and "A/B" for a ratio.
QString UnitText(CounterFunction function) {
  const std::string_view unit = UnitOf(function);
  // A function with an empty unit is shown with "A/B".
  return unit.empty() ? QStringLiteral("A/B") : Text(std::string(unit));
}

// A spread in the unit that shows it with three significant digits: "2.34 mHz", "512 ns"; a
// ratio's as a plain number.
QString SpreadOf(double value, CounterFunction function, char decimalSeparator) {
  // Frequency keeps its own spread format; only the other functions are scaled here.
  if (function == CounterFunction::Frequency) return Text(SpreadText(value, decimalSeparator));
  const SpanOf quantity = QuantityOf(function);
  const ScaledUnit unit =
      quantity == SpanOf::Fraction ? ScaledUnit{"", 1} : UnitForSpan(std::abs(value), quantity);
  QString text = QString::asprintf("%.3g", value * unit.PerBase);
  text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
  // An empty unit name gives the bare number, with no trailing space.
  return *unit.Name == 0 ? text : text + QLatin1Char(' ') + QString::fromUtf8(unit.Name);
}

size_t FunctionIndex(CounterFunction function) {
  const auto functions = CounterFunctions();
  for (size_t k = 0; k < functions.size(); ++k)
    if (functions[k].Function == function) return k;
  // An unknown function selects the first entry of the list.
  return 0;
}

}  // namespace

// Preferences are checked before use: a saved method not in Methods becomes Auto, and the gate is
// clamped to the limits. The record is created before the controls, because the function choice
// reads its function.
TAnalysisForm::TAnalysisForm(AnalysisServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Trend(this),
      Phase(this),
      Histogram(this),
      Deviation(this),
      Spectrum(this, static_cast<size_t>(SampleRate)),
      Services(std::move(services)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Analysis"));
  const AnalysisPreferences kept = LoadAnalysisPreferences();
  Settings.Method = std::find(std::begin(Methods), std::end(Methods), kept.Used) != std::end(Methods)
                        ? kept.Used
                        : Method::Auto;
  Settings.GateSeconds = std::clamp(kept.GateSeconds, MinGateSeconds, MaxGateSeconds);
  Settings.SampleRate = SampleRate;
  // BufferFull never copies more than this capacity, so the per-buffer assign does not reallocate.
  Samples.reserve(AnalysisCapacity);
  Run = std::make_unique<AnalysisRecord>(Settings.GateSeconds, AnalysisRecord::DayOfSeconds, kept.Function);
  CreateControls();
  NominalEdit->setText(kept.Nominal);
  // Applies the saved nominal text to the new record.
  NominalChanged();
  StartAnalyser();
  ShowStatistics(true);
}

TAnalysisForm::~TAnalysisForm() {
  // QWidget's destructor moves the focus, and an entry that loses it reports an edit: by then
  // the record is gone.
  NominalEdit->disconnect(this);
  // Every control whose signal reaches the record is disconnected, not only the nominal entry.
  GateEdit->disconnect(this);
  MethodChoice->disconnect(this);
  FunctionChoice->disconnect(this);
}

void TAnalysisForm::CreateControls() {
  ReadingLabel = new QLabel(QStringLiteral("\u2014"), this);
  QFont big = ReadingLabel->font();
  big.setPixelSize(30);
  big.setBold(true);
  ReadingLabel->setFont(big);
  ReadingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  MethodLabel = new QLabel(this);

  // One column with one row per statistic name; each cell's item is created now so that
  // SetStatistic only needs to set text.
  StatisticsTable = new QTableWidget(static_cast<int>(std::size(StatisticNames)), 1, this);
  StatisticsTable->horizontalHeader()->hide();
  StatisticsTable->horizontalHeader()->setStretchLastSection(true);
  StatisticsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StatisticsTable->setFocusPolicy(Qt::NoFocus);
  for (int row = 0; row < StatisticsTable->rowCount(); ++row) {
    StatisticsTable->setVerticalHeaderItem(row, new QTableWidgetItem(QString::fromUtf8(StatisticNames[row])));
    StatisticsTable->setItem(row, 0, new QTableWidgetItem());
  }
  // The height is fitted to every row plus the frame, for example 7 × 30 + 2 × 1 = 212 pixels, so
  // the table needs no scroll bar.
  StatisticsTable->setFixedHeight(StatisticsTable->rowCount() *
                                      StatisticsTable->verticalHeader()->defaultSectionSize() +
                                  2 * StatisticsTable->frameWidth());
  MakeCopyable(*StatisticsTable);

  // It starts with no rows; ShowDeviationTable sets the count for each refresh.
  DeviationTable = new QTableWidget(0, static_cast<int>(std::size(DeviationColumns)), this);
  for (int column = 0; column < DeviationTable->columnCount(); ++column)
    DeviationTable->setHorizontalHeaderItem(
        column, new QTableWidgetItem(QString::fromUtf8(DeviationColumns[column])));
  DeviationTable->verticalHeader()->hide();
  DeviationTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  DeviationTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DeviationTable->setMinimumHeight(90);
  MakeCopyable(*DeviationTable);

  NominalEdit = new QLineEdit(this);
  NominalEdit->setPlaceholderText(QStringLiteral("none: the mean"));
  // Every handler in the window runs inside Services.Guard, like this one.
  connect(NominalEdit, &QLineEdit::editingFinished, this, [this] {
    Services.Guard([this] {
      NominalChanged();
      SavePreferences(true);
    });
  });
  GateEdit = new QDoubleSpinBox(this);
  GateEdit->setRange(MinGateSeconds, MaxGateSeconds);
  GateEdit->setDecimals(1);
  GateEdit->setSingleStep(0.1);
  GateEdit->setSuffix(QStringLiteral(" s"));
  GateEdit->setValue(Settings.GateSeconds);  // before it is connected: the record exists already
  // With keyboard tracking off, typing "2.5" emits one change when editing ends, instead of
  // rebuilding the record at 2 and then at 2.5.
  GateEdit->setKeyboardTracking(false);
  connect(GateEdit, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
    Services.Guard([&] {
      SetGateSeconds(seconds);
      SavePreferences(true);
    });
  });
  MethodChoice = new QComboBox(this);
  for (const Method method : Methods) MethodChoice->addItem(Text(std::string(ToString(method))));
  // The constructor has already put Settings.Method in Methods, so this index is valid.
  MethodChoice->setCurrentIndex(static_cast<int>(
      std::find(std::begin(Methods), std::end(Methods), Settings.Method) - std::begin(Methods)));
  MethodChoice->setToolTip(QStringLiteral(
      "auto: a sine fit for sine-like signals, crossing times for the rest, chosen per gate;\n"
      "fit: a sine fitted to every sample;\nreciprocal: crossing times against crossing numbers"));
  // Connected after the index is set, so the initial selection does not start a new run; the
  // function choice is handled the same way.
  connect(MethodChoice, &QComboBox::currentIndexChanged, this,
          [this](int index) { Services.Guard([&] { MethodChanged(index); }); });
  FunctionChoice = new QComboBox(this);
  QString functionTips;
  for (const CounterFunctionEntry& entry : CounterFunctions()) {
    FunctionChoice->addItem(Text(std::string(entry.Name)));
    // The separator goes only between entries, so the tooltip does not start with a blank line.
    functionTips += QStringLiteral("%1%2: %3")
                        .arg(functionTips.isEmpty() ? QString() : QStringLiteral("\n"),
                             Text(std::string(entry.Name)), Text(std::string(entry.Help)));
  }
  FunctionChoice->setToolTip(
      functionTips + QStringLiteral("\nratio, phase and interval take channel B from the other channel: "
                                    "Tools > Input > Reference on the other channel..."));
  FunctionChoice->setCurrentIndex(static_cast<int>(FunctionIndex(Run->Function())));
  connect(FunctionChoice, &QComboBox::currentIndexChanged, this,
          [this](int index) { Services.Guard([&] { FunctionChanged(index); }); });
  // Nominal only applies to frequency, and the method only to frequency and period.
  EnableForFunction();

  ResetButton = new QPushButton(QStringLiteral("Reset"), this);
  OnClick(ResetButton, &TAnalysisForm::ResetClick);
  ExportButton = new QPushButton(QStringLiteral("Export..."), this);
  OnClick(ExportButton, &TAnalysisForm::ExportClick);
  RecordButton = new QPushButton(QStringLiteral("Record..."), this);
  RecordButton->setToolTip(QStringLiteral("Writes each reading as it arrives to a csv file"));
  OnClick(RecordButton, &TAnalysisForm::RecordClick);
  for (PlotInteraction* plot : {Trend.Interaction, Phase.Interaction, Histogram.Interaction,
                                Deviation.Interaction, Spectrum.Interaction})
    plot->SetSave([this](QCustomPlot& shown) { Services.Guard([&] { SavePlotClick(shown); }); });

  WarningLabel = new QLabel(QStringLiteral("No warnings."), this);
  WarningLabel->setWordWrap(true);
  WarningLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Stays disabled until a NoiseExits warning brings a safe level.
  ApplyTriggerButton = new QPushButton(QStringLiteral("Apply the suggested trigger level"), this);
  ApplyTriggerButton->setEnabled(false);
  OnClick(ApplyTriggerButton, &TAnalysisForm::ApplyTriggerClick);

  auto* settings = new QFormLayout;
  settings->addRow(QStringLiteral("Nominal (Hz):"), NominalEdit);
  settings->addRow(QStringLiteral("Gate time:"), GateEdit);
  settings->addRow(QStringLiteral("Function:"), FunctionChoice);
  settings->addRow(QStringLiteral("Method:"), MethodChoice);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ResetButton);
  buttons->addWidget(RecordButton);
  buttons->addWidget(ExportButton);
  auto* signalBox = new QGroupBox(QStringLiteral("Signal"), this);
  auto* signalLayout = new QVBoxLayout(signalBox);
  signalLayout->addWidget(WarningLabel, 1);
  signalLayout->addWidget(ApplyTriggerButton);

  auto* sidePanel = new QWidget(this);
  sidePanel->setFixedWidth(320);
  auto* side = new QVBoxLayout(sidePanel);
  side->setContentsMargins(0, 0, 0, 0);
  side->addWidget(StatisticsTable);
  side->addWidget(DeviationTable, 1);
  side->addWidget(signalBox, 1);
  side->addLayout(settings);
  side->addLayout(buttons);

  auto* plots = new QGridLayout;
  plots->addWidget(Trend.Plot, 0, 0);
  plots->addWidget(Phase.Plot, 0, 1);
  plots->addWidget(Histogram.Plot, 1, 0);
  plots->addWidget(Deviation.Plot, 1, 1);
  // The spectrum spans both columns of the third row.
  plots->addWidget(Spectrum.Plot, 2, 0, 1, 2);
  for (int row = 0; row < 3; ++row) plots->setRowStretch(row, 1);

  auto* body = new QHBoxLayout;
  body->addWidget(sidePanel);
  body->addLayout(plots, 1);

  // Has no parent: the scroll area takes it over with setWidget.
  auto* content = new QWidget;
  auto* top = new QVBoxLayout(content);
  top->addWidget(ReadingLabel);
  top->addWidget(MethodLabel);
  top->addLayout(body, 1);
  // On a small screen the window still fits beside the main one: it scrolls what it cannot show.
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->addWidget(scroll);
  resize(1040, 860);
}

// Every button runs its member handler through the same Guard wrapper.
void TAnalysisForm::OnClick(QPushButton* button, void (TAnalysisForm::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { Services.Guard([&] { (this->*handler)(); }); });
}

// The reference clock exists only while a reference frequency is known. Resetting Origin makes the
// next buffer set the time base again and start its sample numbers at 0.
void TAnalysisForm::StartAnalyser() {
  Analyser = std::make_unique<GateAnalyser>(Settings);
  StartFunctionAnalyser();
  ReferenceAnalyser.reset();
  if (ReferenceHz)
    ReferenceAnalyser = std::make_unique<ReferenceClock>(ReferenceSource::Tone(*ReferenceHz), Settings);
  Origin.reset();
}

void TAnalysisForm::BufferFull(const WAVEHDR& header, int32_t triggerLevel, const CountingSettings& counting,
                               char decimalSeparator, std::optional<ReferenceSamples> reference) {
  // Buffers that arrive while the window is hidden are not analysed at all.
  if (!isVisible()) return;
  DecimalSeparator = decimalSeparator;
  const std::optional<double> referenceHz = reference ? std::optional(reference->NominalHz) : std::nullopt;
  // Switching between no reference and a reference, or between reference frequencies, starts a new
  // run, as does an input change flagged by InputChanged.
  if (NewRunPending || referenceHz != ReferenceHz) {
    // Another signal, or another scale: what was measured so far is another run.
    NewRunPending = false;
    Settings.TriggerLevel = triggerLevel;
    ReferenceHz = referenceHz;
    NewRun();
  }
  // A changed prescaler or calibration factor restarts every analyser but keeps the record;
  // PhaseBroken makes the record open a new phase run.
  if (counting.Prescaler != Settings.Prescaler || counting.CalibrationFactor != Settings.CalibrationFactor) {
    // The readings' scale changed: the record goes on, its phase starts afresh.
    Settings.Prescaler = counting.Prescaler;
    Settings.CalibrationFactor = counting.CalibrationFactor;
    Settings.TriggerLevel = triggerLevel;
    ReferenceHz = referenceHz;
    StartAnalyser();
    PhaseBroken = true;
  } else if (triggerLevel != Settings.TriggerLevel) {
    Settings.TriggerLevel = triggerLevel;
    Analyser->SetTriggerLevel(triggerLevel);
    if (ReferenceAnalyser) ReferenceAnalyser->SetTriggerLevel(triggerLevel);
  }

  const auto* samples = reinterpret_cast<const int16_t*>(header.lpData);
  // The buffer holds 16-bit samples, so it has half as many samples as bytes, capped at the
  // reserved capacity.
  const size_t count = std::min<size_t>(header.dwBytesRecorded / sizeof(int16_t), Samples.capacity());
  Samples.assign(samples, samples + count);
  if (Origin) {
    // Input lost before this buffer: its samples do not follow the last ones, and the analyser
    // starts the phase afresh instead of bridging the hole.
    NextSample += header.dwFramesLost;
  } else {
    // The buffer's first sample was taken a buffer's length before it arrived.
    Origin = std::chrono::duration<double>(Services.Clock().time_since_epoch()).count() -
             static_cast<double>(count) / SampleRate;
    NextSample = 0;
  }
  // The reference first, so that each signal gate finds the reference's gate of its samples.
  if (ReferenceAnalyser)
    ReferenceAnalyser->Feed(reference->Samples.first(std::min(count, reference->Samples.size())), NextSample);
  Feed(reference);
  // Advanced after both feeds, so the next buffer continues the numbering the analysers use.
  NextSample += static_cast<int64_t>(count);
  // The spectrum at the card's input: the reading divided by the prescaler again.
  Spectrum.Show(
      Samples, SampleRate,
      LastHz ? std::optional(*LastHz / (Settings.Prescaler * Settings.CalibrationFactor)) : std::nullopt);
  // Not everything: the costly plots follow the throttle in ShowStatistics.
  ShowStatistics(false);
}

void TAnalysisForm::InputChanged() {
  // Deferred to the next buffer, which brings the new trigger level with it.
  NewRunPending = true;
}

void TAnalysisForm::NewRun() {
  StartAnalyser();
  PhaseBroken = false;
  Run->Clear();
  Trend.Clear();
  LastHz.reset();
  ReadingLabel->setText(QStringLiteral("\u2014"));
  // Nothing has been added since the last full redraw.
  NewReadings = 0;
}

void TAnalysisForm::CaptureRestarted() {
  // Numbered from 0 again, the next samples do not follow the last ones: the analyser marks the
  // gap, and the phase record does not join the two streams.
  Origin.reset();
  PhaseBroken = true;
}

// Needs Origin, which BufferFull sets before it feeds. With a reference, the clock error from the
// reference gate with the same index rescales the reading before it is stored.
void TAnalysisForm::Add(const GateReading& reading) {
  if (!ReferenceAnalyser) {
    AddReading(reading, *Origin + reading.Start);
    return;
  }
  LastClock = ReferenceAnalyser->OfGate(reading.Index).Clock;
  AddReading(Rescaled(reading, LastClock), *Origin + reading.Start);
}

void TAnalysisForm::AddReading(const GateReading& reading, double time) {
  // A pending break is used up by the first reading after it.
  Run->Add(reading, time, PhaseBroken);
  PhaseBroken = false;
  ++NewReadings;
  ShowWarnings(reading.Warnings, reading.SafeTriggerLevel);
  LogWritten(Log.Write(reading, time, Run->NominalHz()));
  // Only a valid reading sets the frequency that the spectrum marks.
  LastHz = reading.Valid ? std::optional(reading.Frequency) : std::nullopt;
  const bool referenced = ReferenceAnalyser != nullptr;
  const bool period = Function() == CounterFunction::Period;
  const FunctionReading periodReading = PeriodOf(reading);
  // Record and log have already taken the invalid reading; only the display stops here. "no
  // reference" means the reference gate had no valid clock.
  if (!reading.Valid || (period && !periodReading.Valid)) {
    ReadingLabel->setText(referenced && !LastClock.Valid ? QStringLiteral("no reference")
                                                         : QStringLiteral("no reading"));
    return;
  }
  // A flagged reading says so in the large text: it is no plain number.
  QString shown = period ? Text(FunctionValueText(periodReading, CounterFunction::Period, DecimalSeparator))
                         : Text(UncertainReading(reading.Frequency, reading.Uncertainty, DecimalSeparator));
  if (!reading.Warnings.Empty()) shown += QStringLiteral("  [%1]").arg(Text(WarningNames(reading.Warnings)));
  ReadingLabel->setText(shown);
  QString method = QStringLiteral("Method: %1, gate %2 s")
                       .arg(Text(std::string(ToString(reading.Used))),
                            Text(FormatGeneral(Settings.GateSeconds, DecimalSeparator)));
  if (referenced)
    method += QStringLiteral(", sound card's clock %1 ppm")
                  .arg(Text(FixedText(LastClock.ErrorPpm(), 2, DecimalSeparator)));
  MethodLabel->setText(method);
  // The trend is drawn against the time since the first stored reading.
  Trend.Append(time, period ? periodReading.Value : reading.Frequency, Run->Readings().front().Time);
}

void TAnalysisForm::ShowWarnings(const WarningSet& warnings, double safeTriggerLevel, FunctionFlags flags) {
  QStringList lines;
  for (const Warning warning : AllWarnings)
    if (warnings.Has(warning)) lines.append(QString::fromUtf8(TextOf(warning).Explanation));
  for (const FunctionFlag flag : AllFunctionFlags)
    if (flags.Has(flag)) lines.append(QString::fromUtf8(TextOf(flag).Explanation));
  // Zero means no suggestion; function readings pass 0, so they never offer a level.
  SuggestedLevel = warnings.Has(Warning::NoiseExits) ? safeTriggerLevel : 0;
  if (SuggestedLevel > 0)
    lines.append(QStringLiteral("A safe trigger level: %1.").arg(RoundedLevel(SuggestedLevel)));
  WarningLabel->setText(lines.isEmpty() ? QStringLiteral("No warnings.") : lines.join(QLatin1Char('\n')));
  ApplyTriggerButton->setEnabled(SuggestedLevel > 0);
  ApplyTriggerButton->setText(SuggestedLevel > 0
                                  ? QStringLiteral("Apply trigger level %1").arg(RoundedLevel(SuggestedLevel))
                                  : QStringLiteral("Apply the suggested trigger level"));
}

void TAnalysisForm::SetStatistic(StatisticRow row, const QString& text) {
  StatisticsTable->item(static_cast<int>(row), 0)->setText(text);
}

void TAnalysisForm::ShowStatistics(bool everything) {
  const Summary summary = Run->Statistics();
  const auto& readings = Run->Readings();
  const CounterFunction function = Function();
  // A running count has no spread to speak of: its readings are the count so far.
  const bool counted = function == CounterFunction::Totalize;
  // The decimals follow the uncertainty of the last reading, capped at 12; with no readings, 3.
  const int decimals =
      readings.empty() ? 3 : std::min(SupportedDecimals(readings.back().Uncertainty), MaxShownDecimals);
  const QString unit = QLatin1Char(' ') + UnitText(function);
  const auto hz = [&](double value) {
    // An empty record, or a running count, shows a dash instead of a number.
    return summary.Count == 0 || counted ? QStringLiteral("\u2014")
                                         : Text(FixedText(value, decimals, DecimalSeparator)) + unit;
  };
  SetStatistic(StatisticRow::Count, QString::number(summary.Count));
  SetStatistic(StatisticRow::Mean, hz(summary.Mean));
  // Spreads in the unit that shows their digits: "0.000000000 Hz" says nothing of 300 pHz.
  const auto spread = [&](double value) {
    return summary.Count == 0 || counted ? QStringLiteral("\u2014")
                                         : SpreadOf(value, function, DecimalSeparator);
  };
  SetStatistic(StatisticRow::Sd, spread(summary.Sd));
  SetStatistic(StatisticRow::Min, hz(summary.Min));
  SetStatistic(StatisticRow::Max, hz(summary.Max));
  SetStatistic(StatisticRow::PeakToPeak, spread(summary.PeakToPeak()));
  const auto deviation = Run->FractionalDeviation();
  SetStatistic(
      StatisticRow::FractionalDeviation,
      deviation
          ? QString::asprintf("%+.3e", *deviation).replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator))
          : QStringLiteral("\u2014"));

  if (function == CounterFunction::Frequency)
    Trend.Refresh(Run->NominalOrMean(), Run->NominalHz().has_value());
  else
    Trend.Refresh(Run->NominalOrMean(), QuantityOf(function), counted ? QString() : QStringLiteral("mean"));
  // Below FullRedrawReadings readings, one new reading is enough; an empty record (0 ≥ 0) always
  // redraws.
  if (everything || NewReadings * FullRedrawReadings >= readings.size()) {
    NewReadings = 0;
    Histogram.Show(counted ? std::span<const double>() : Run->Values(), UnitText(function));
    const PhaseRecord record = Run->PhaseRuns();
    // Only the latest phase run is plotted; earlier runs, ended by breaks, are not.
    Phase.Show(record.Runs.empty() ? std::span<const double>() : record.Runs.back(), Run->GateSeconds());
    Deviation.Show(FunctionDeviationTable(record, function));
    ShowDeviationTable();
  }
}

void TAnalysisForm::ShowDeviationTable() {
  const std::vector<DeviationRow>& rows = Deviation.Rows();
  DeviationTable->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < DeviationTable->rowCount(); ++row) {
    const DeviationRow& values = rows[static_cast<size_t>(row)];
    const QString cells[] = {
        Text(FormatGeneral(values.Tau, DecimalSeparator)), DeviationText(values.Oadev, DecimalSeparator),
        DeviationText(values.Mdev, DecimalSeparator), DeviationText(values.Tdev, DecimalSeparator)};
    for (int column = 0; column < DeviationTable->columnCount(); ++column) {
      // Rows left from a shorter table already have items; new rows get them here.
      if (DeviationTable->item(row, column) == nullptr)
        DeviationTable->setItem(row, column, new QTableWidgetItem);
      DeviationTable->item(row, column)->setText(cells[column]);
    }
  }
}

void TAnalysisForm::NominalChanged() {
  const auto hz = TextToFloat(NominalEdit->text().trimmed().toStdString(), DecimalSeparator);
  // Empty, unparsable or non-positive text clears the nominal, and the mean takes its place.
  Run->SetNominal(hz && *hz > 0 ? hz : std::nullopt);
  ShowStatistics(true);
}

void TAnalysisForm::MethodChanged(int index) {
  // The combo box reports -1 when it has no selection.
  if (index < 0 || index >= static_cast<int>(std::size(Methods))) return;
  Settings.Method = Methods[index];
  SavePreferences(true);
  // Readings of two methods are two runs: their uncertainties and their noise differ.
  NewRun();
  ShowStatistics(true);
}

void TAnalysisForm::FunctionChanged(int index) {
  const auto functions = CounterFunctions();
  if (index < 0 || static_cast<size_t>(index) >= functions.size()) return;
  // The nominal outlives the record that is replaced.
  const auto nominal = Run->NominalHz();
  Run = std::make_unique<AnalysisRecord>(Settings.GateSeconds, AnalysisRecord::DayOfSeconds,
                                         functions[static_cast<size_t>(index)].Function);
  Run->SetNominal(nominal);
  EnableForFunction();
  SavePreferences(true);
  MethodLabel->clear();
  WarningLabel->setText(QStringLiteral("No warnings."));
  // Readings of two functions are two runs.
  NewRun();
  ShowStatistics(true);
}

void TAnalysisForm::EnableForFunction() {
  const CounterFunction function = Function();
  NominalEdit->setEnabled(function == CounterFunction::Frequency);
  MethodChoice->setEnabled(function == CounterFunction::Frequency || function == CounterFunction::Period);
}

void TAnalysisForm::SavePreferences(bool open) const {
  // The flag tells a later start whether the window was open; closeEvent passes false.
  SaveAnalysisPreferences({saveGeometry(), Settings.GateSeconds, NominalEdit->text().trimmed(),
                           Settings.Method, Function(), open});
}

void TAnalysisForm::showEvent(QShowEvent* event) {
  // Placed once, at the first show, next to the parent's top-level window and using the saved
  // geometry.
  if (!Placed && parentWidget() != nullptr) {
    Placed = true;
    PlaceAnalysisWindow(*this, *parentWidget()->window(), LoadAnalysisPreferences().Geometry);
  }
  QWidget::showEvent(event);
}

void TAnalysisForm::closeEvent(QCloseEvent* event) {
  // WA_DeleteOnClose then destroys the window, so the log is stopped first.
  SavePreferences(false);
  Log.Stop();
  QWidget::closeEvent(event);
}

// The analysers keep their phase, except a totalizer, whose count would otherwise continue.
void TAnalysisForm::ResetClick() {
  // A totalizer counts from zero again.
  if (Function() == CounterFunction::Totalize) StartAnalyser();
  Run->Clear();
  Trend.Clear();
  ReadingLabel->setText(QStringLiteral("\u2014"));
  ShowStatistics(true);
}

void TAnalysisForm::RecordClick() {
  // The same button starts and stops the log.
  if (Log.Active()) {
    Log.Stop();
    RecordButton->setText(QStringLiteral("Record..."));
    FunctionChoice->setEnabled(true);
    return;
  }
  std::string fileName;
  if (!Services.Boxes.ExecuteSaveDialog(SaveDialogOptions{"csv", "CSV files (*.csv)|*.csv"}, fileName))
    return;
  if (!MayWrite({fileName})) return;
  // A non-zero result is an error code, described by ErrorText.
  if (const int error = Log.Start(fileName, Function()); error != 0) {
    (void)Services.Boxes.MessageDlg("Could not start the log in " + fileName + ": " + ErrorText(error),
                                    MsgDlgType::mtError, MsgDlgButtons::mbOK);
    return;
  }
  RecordButton->setText(QStringLiteral("Stop recording"));
  // One log holds the readings of one function, in its layout.
  FunctionChoice->setEnabled(false);
}

// Any target that is not a regular file, or a link to elsewhere, cancels the whole write. Existing
// files are gathered into one question; with none, nothing is asked.
bool TAnalysisForm::MayWrite(const std::vector<std::string>& names) {
  std::vector<std::string> existing;
  for (const std::string& name : names) {
    const ExportTarget target = ExamineExportTarget(name);
    if (target == ExportTarget::NotRegular || target == ExportTarget::LinkElsewhere) {
      (void)Services.Boxes.MessageDlg(
          name + " is " + std::string(ToString(target)) + ": nothing was written.", MsgDlgType::mtError,
          MsgDlgButtons::mbOK);
      return false;
    }
    if (target == ExportTarget::Existing) existing.push_back(name);
  }
  if (existing.empty()) return true;
  std::string list;
  for (const std::string& name : existing) list += "\n" + name;
  return Services.Boxes.MessageDlg("Replace these files?" + list, MsgDlgType::mtWarning,
                                   MsgDlgButtons::mbYesNo) == ModalResult::mrYes;
}

void TAnalysisForm::SavePlotClick(QCustomPlot& plot) {
  std::string fileName;
  if (!Services.Boxes.ExecuteSaveDialog(
          SaveDialogOptions{"png", "PNG images (*.png)|*.png|SVG images (*.svg)|*.svg"}, fileName))
    return;
  if (!MayWrite({fileName})) return;
  // Only a ".svg" ending picks SVG; any other name is written as PNG.
  const bool svg = QString::fromStdString(fileName).endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  const QByteArray bytes = svg ? PlotSvg(plot) : PlotPng(plot);
  if (const int error =
          WriteExportFile(fileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      error != 0)
    (void)Services.Boxes.MessageDlg("Could not write " + fileName + ": " + ErrorText(error),
                                    MsgDlgType::mtError, MsgDlgButtons::mbOK);
}

// A new gate needs a new record and new analysers, since readings of two gates are not comparable.
// The nominal carries over, and ResetClick clears the display and redraws.
void TAnalysisForm::SetGateSeconds(double seconds) {
  Settings.GateSeconds = std::clamp(seconds, MinGateSeconds, MaxGateSeconds);
  const auto nominal = Run->NominalHz();
  Run = std::make_unique<AnalysisRecord>(Settings.GateSeconds, AnalysisRecord::DayOfSeconds, Function());
  Run->SetNominal(nominal);
  StartAnalyser();
  PhaseBroken = false;
  ResetClick();
}

void TAnalysisForm::ApplyTriggerClick() {
  // The level applied is the rounded-up value the button shows.
  if (SuggestedLevel > 0) Services.ApplyTriggerLevel(static_cast<int32_t>(RoundedLevel(SuggestedLevel)));
}

void TAnalysisForm::ExportClick() {
  std::string fileName;
  if (!Services.Boxes.ExecuteSaveDialog(SaveDialogOptions{"csv", "CSV files (*.csv)|*.csv"}, fileName))
    return;
  std::string base = fileName;
  // "run.csv" gives the base "run", and the files run.csv, run.phase.txt, run-statistics.csv and
  // so on.
  if (QString::fromStdString(base).endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
    base.resize(base.size() - 4);

  std::vector<std::pair<std::string, QByteArray>> files = {
      {base + ".csv", QByteArray::fromStdString(Run->Csv())},
      {base + ".phase.txt", QByteArray::fromStdString(Run->PhaseFile())},
      {base + "-statistics.csv", TableText(*StatisticsTable, QLatin1Char(',')).toUtf8()},
      {base + "-deviations.csv", TableText(*DeviationTable, QLatin1Char(',')).toUtf8()},
  };
  // Every plot is written both as PNG and as SVG: 4 data files and 10 images.
  for (const auto& [plot, suffix] :
       {std::pair{Trend.Plot, "-trend"}, std::pair{Phase.Plot, "-phase"},
        std::pair{Histogram.Plot, "-histogram"}, std::pair{Deviation.Plot, "-allan"},
        std::pair{Spectrum.Plot, "-spectrum"}}) {
    files.emplace_back(base + suffix + ".png", PlotPng(*plot));
    files.emplace_back(base + suffix + ".svg", PlotSvg(*plot));
  }
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  // All names are checked before anything is written, so a refusal leaves no partial export.
  if (!MayWrite(names)) return;

  QStringList failed;
  // A failure does not stop the rest; every failed name is reported in one message.
  for (const auto& [name, bytes] : files) {
    if (const int error =
            WriteExportFile(name, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        error != 0)
      failed.append(QString::fromStdString(name + " (" + ErrorText(error) + ")"));
  }
  if (!failed.empty()) {
    (void)Services.Boxes.MessageDlg("Could not write " + failed.join(QStringLiteral(", ")).toStdString(),
                                    MsgDlgType::mtError, MsgDlgButtons::mbOK);
  }
}

void TAnalysisForm::StartFunctionAnalyser() {
  Functions.reset();
  // Frequency and period go through the gate analyser, so this one is only made for the other
  // functions.
  if (Function() != CounterFunction::Frequency && Function() != CounterFunction::Period)
    Functions = std::make_unique<FunctionAnalyser>(FunctionSettings{
        Function(), SampleRate, Settings.GateSeconds, static_cast<double>(Settings.TriggerLevel),
        std::nullopt, Settings.CalibrationFactor});
}

void TAnalysisForm::Feed(const std::optional<ReferenceSamples>& reference) {
  if (!Functions) {
    // Either analyser calls back the matching Add overload on this form.
    Analyser->Feed(Samples, NextSample, *this);
    return;
  }
  const bool two = UsesTwoChannels(Function());
  // A two-channel function with no captured reference produces no reading, and the record is left
  // as it is.
  if (two && !reference) {
    // No second channel is captured: nothing to measure, and no reading that pretends to be one.
    ReadingLabel->setText(QStringLiteral("no channel B"));
    MethodLabel->setText(QStringLiteral("%1 needs a second channel: turn on Tools > Input > Reference on the "
                                        "other channel..., which becomes channel B")
                             .arg(Text(std::string(ToString(Function())))));
    return;
  }
  // The level is passed in every buffer, since a trigger change alone does not restart this
  // analyser.
  Functions->SetTriggerLevel(Settings.TriggerLevel);
  Functions->Feed(Samples,
                  two ? reference->Samples.first(std::min(Samples.size(), reference->Samples.size()))
                      : std::span<const double>(),
                  NextSample, *this);
}

// A write error leaves the controls as after Stop, so a new recording can be started.
void TAnalysisForm::LogWritten(int error) {
  if (error == 0) return;
  RecordButton->setText(QStringLiteral("Record..."));
  FunctionChoice->setEnabled(true);
  (void)Services.Boxes.MessageDlg("The log stopped: " + ErrorText(error), MsgDlgType::mtError,
                                  MsgDlgButtons::mbOK);
}

void TAnalysisForm::Add(const FunctionReading& reading) {
  const double time = *Origin + reading.Start;
  Run->Add(reading, time, PhaseBroken);
  PhaseBroken = false;
  ++NewReadings;
  // A function reading brings no safe trigger level, but its flags go to the warning text.
  ShowWarnings(reading.Warnings, 0, reading.Flags);
  // Unlike a gate reading, a function reading is logged without a nominal.
  LogWritten(Log.Write(reading, time));
  const QString flags = reading.Flags.Empty() && reading.Warnings.Empty()
                            ? QString()
                            : QStringLiteral("  [%1]").arg(Text(FlagNames(reading)));
  if (!reading.Valid) {
    ReadingLabel->setText(QStringLiteral("no reading") + flags);
    return;
  }
  ReadingLabel->setText(Text(FunctionValueText(reading, Function(), DecimalSeparator)) + flags);
  QString status = QStringLiteral("Function: %1, gate %2 s")
                       .arg(Text(std::string(ToString(Function()))),
                            Text(FormatGeneral(Settings.GateSeconds, DecimalSeparator)));
  if (UsesTwoChannels(Function())) status += QStringLiteral(", channel B: the other channel");
  MethodLabel->setText(status);
  // Plotted like a gate reading, against the time since the first stored reading.
  Trend.Append(time, reading.Value, Run->Readings().front().Time);
}

}  // namespace Tavric
