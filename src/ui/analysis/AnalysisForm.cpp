#include "ui/analysis/AnalysisForm.h"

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
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "highres/ReadingText.h"
#include "platform/numbers/Numbers.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {

namespace {

constexpr double SampleRate = DefaultSampleRate;
constexpr int MaxShownDecimals = 12;
// Up to an hour of readings the histogram and the deviations are drawn anew with each buffer;
// beyond, once per record/hour new readings, so a day's record costs no more a second than an
// hour's (with a day, every 24 readings).
constexpr size_t FullRedrawReadings = 3600;

const char* const StatisticNames[] = {"N",   "Mean",         "Standard deviation",  "Min",
                                      "Max", "Peak-to-peak", "Fractional deviation"};

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// What each warning means to the operator, and what to do about it.
QString Explanation(Warning warning) {
  switch (warning) {
    case Warning::Gap:
      return QStringLiteral("Samples were lost: the phase record starts afresh.");
    case Warning::Clipped:
      return QStringLiteral("The signal is clipped: lower the input level.");
    case Warning::Weak:
      return QStringLiteral(
          "The tone is too weak for its frequency: its sampled peaks may stay inside the "
          "trigger band.");
    case Warning::NoiseExits:
      return QStringLiteral("The trigger level lies inside the noise: noise alone can leave the band.");
    case Warning::Offset:
      return QStringLiteral("The signal leaves the band on one side only (a DC offset).");
    case Warning::Interference:
      return QStringLiteral(
          "Something beside the tone and the noise (a second tone, a modulation): the reading may be biased "
          "by its uncertainty.");
    case Warning::Ringing:
      return QStringLiteral(
          "Edges do not come once a period: ringing or noise is counted. Raise the trigger level.");
  }
  return {};
}

int64_t RoundedLevel(double level) {
  return static_cast<int64_t>(std::ceil(level));
}

}  // namespace

TAnalysisForm::TAnalysisForm(AnalysisServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Trend(this),
      Histogram(this),
      Deviation(this),
      Services(std::move(services)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Analysis"));
  Settings.Method = Method::Auto;
  Settings.SampleRate = SampleRate;
  Samples.reserve(AnalysisCapacity);
  ReferenceReadings.Readings.reserve(64);
  Run = std::make_unique<AnalysisRecord>(Settings.GateSeconds);
  CreateControls();
  StartAnalyser();
  ShowStatistics(true);
}

TAnalysisForm::~TAnalysisForm() {
  // QWidget's destructor moves the focus, and an entry that loses it reports an edit: by then
  // the record is gone.
  NominalEdit->disconnect(this);
  GateEdit->disconnect(this);
}

void TAnalysisForm::CreateControls() {
  ReadingLabel = new QLabel(QStringLiteral("\u2014"), this);
  QFont big = ReadingLabel->font();
  big.setPixelSize(30);
  big.setBold(true);
  ReadingLabel->setFont(big);
  ReadingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  MethodLabel = new QLabel(this);

  StatisticsTable = new QTableWidget(static_cast<int>(std::size(StatisticNames)), 1, this);
  StatisticsTable->horizontalHeader()->hide();
  StatisticsTable->horizontalHeader()->setStretchLastSection(true);
  StatisticsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StatisticsTable->setFocusPolicy(Qt::NoFocus);
  for (int row = 0; row < StatisticsTable->rowCount(); ++row) {
    StatisticsTable->setVerticalHeaderItem(row, new QTableWidgetItem(QString::fromUtf8(StatisticNames[row])));
    StatisticsTable->setItem(row, 0, new QTableWidgetItem());
  }
  StatisticsTable->setFixedHeight(StatisticsTable->rowCount() *
                                      StatisticsTable->verticalHeader()->defaultSectionSize() +
                                  2 * StatisticsTable->frameWidth());

  NominalEdit = new QLineEdit(this);
  NominalEdit->setPlaceholderText(QStringLiteral("none: the mean"));
  connect(NominalEdit, &QLineEdit::editingFinished, this,
          [this] { Services.Guard([this] { NominalChanged(); }); });
  GateEdit = new QDoubleSpinBox(this);
  GateEdit->setRange(MinGateSeconds, MaxGateSeconds);
  GateEdit->setDecimals(1);
  GateEdit->setSingleStep(0.1);
  GateEdit->setSuffix(QStringLiteral(" s"));
  GateEdit->setValue(Settings.GateSeconds);  // before it is connected: the record exists already
  GateEdit->setKeyboardTracking(false);
  connect(GateEdit, &QDoubleSpinBox::valueChanged, this,
          [this](double seconds) { Services.Guard([&] { SetGateSeconds(seconds); }); });

  ResetButton = new QPushButton(QStringLiteral("Reset"), this);
  OnClick(ResetButton, &TAnalysisForm::ResetClick);
  ExportButton = new QPushButton(QStringLiteral("Export..."), this);
  OnClick(ExportButton, &TAnalysisForm::ExportClick);

  WarningLabel = new QLabel(QStringLiteral("No warnings."), this);
  WarningLabel->setWordWrap(true);
  WarningLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  ApplyTriggerButton = new QPushButton(QStringLiteral("Apply the suggested trigger level"), this);
  ApplyTriggerButton->setEnabled(false);
  OnClick(ApplyTriggerButton, &TAnalysisForm::ApplyTriggerClick);

  auto* settings = new QFormLayout;
  settings->addRow(QStringLiteral("Nominal (Hz):"), NominalEdit);
  settings->addRow(QStringLiteral("Gate time:"), GateEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ResetButton);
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
  side->addWidget(signalBox, 1);
  side->addLayout(settings);
  side->addLayout(buttons);

  auto* plots = new QGridLayout;
  plots->addWidget(Trend.Plot, 0, 0, 1, 2);
  plots->addWidget(Histogram.Plot, 1, 0);
  plots->addWidget(Deviation.Plot, 1, 1);
  plots->setRowStretch(0, 1);
  plots->setRowStretch(1, 1);

  auto* body = new QHBoxLayout;
  body->addWidget(sidePanel);
  body->addLayout(plots, 1);

  auto* top = new QVBoxLayout(this);
  top->addWidget(ReadingLabel);
  top->addWidget(MethodLabel);
  top->addLayout(body, 1);
  resize(1000, 720);
}

void TAnalysisForm::OnClick(QPushButton* button, void (TAnalysisForm::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { Services.Guard([&] { (this->*handler)(); }); });
}

void TAnalysisForm::StartAnalyser() {
  Analyser = std::make_unique<GateAnalyser>(Settings);
  ReferenceAnalyser.reset();
  if (ReferenceHz) {
    // The reference's own frequency is what is known: no prescaler, no calibration.
    GateSettings reference = Settings;
    reference.Prescaler = 1;
    reference.CalibrationFactor = 1;
    ReferenceAnalyser = std::make_unique<GateAnalyser>(reference);
  }
  Origin.reset();
}

void TAnalysisForm::BufferFull(const WAVEHDR& header, int32_t triggerLevel, const CountingSettings& counting,
                               char decimalSeparator, std::optional<ReferenceSamples> reference) {
  if (!isVisible()) return;
  DecimalSeparator = decimalSeparator;
  const std::optional<double> referenceHz = reference ? std::optional(reference->NominalHz) : std::nullopt;
  if (counting.Prescaler != Settings.Prescaler || counting.CalibrationFactor != Settings.CalibrationFactor ||
      referenceHz != ReferenceHz) {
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
  ReferenceReadings.Readings.clear();
  if (ReferenceAnalyser) {
    ReferenceAnalyser->Feed(reference->Samples.first(std::min(count, reference->Samples.size())), NextSample,
                            ReferenceReadings);
  }
  Analyser->Feed(Samples, NextSample, *this);
  NextSample += static_cast<int64_t>(count);
  ShowStatistics(false);
}

void TAnalysisForm::CaptureRestarted() {
  // Numbered from 0 again, the next samples do not follow the last ones: the analyser marks the
  // gap, and the phase record does not join the two streams.
  Origin.reset();
  PhaseBroken = true;
}

void TAnalysisForm::Add(const GateReading& reading) {
  if (!ReferenceAnalyser) {
    AddReading(reading, *Origin + reading.Start);
    return;
  }
  LastClock = ClockOfGate(reading.Index);
  AddReading(Rescaled(reading, LastClock), *Origin + reading.Start);
}

// Not valid without the reference's reading of the same gate, or with one too far from its
// nominal frequency to be the card's clock.
ClockScale TAnalysisForm::ClockOfGate(int64_t index) const {
  for (const GateReading& gate : ReferenceReadings.Readings) {
    if (gate.Index != index) continue;
    const ClockScale clock = ToneClockScale(gate, *ReferenceHz);
    if (Plausible(clock)) return clock;
  }
  return {};
}

void TAnalysisForm::AddReading(const GateReading& reading, double time) {
  Run->Add(reading, time, PhaseBroken);
  PhaseBroken = false;
  ++NewReadings;
  ShowWarnings(reading);
  const bool referenced = ReferenceAnalyser != nullptr;
  if (!reading.Valid) {
    ReadingLabel->setText(referenced && !LastClock.Valid ? QStringLiteral("no reference")
                                                         : QStringLiteral("no reading"));
    return;
  }
  ReadingLabel->setText(Text(UncertainReading(reading.Frequency, reading.Uncertainty, DecimalSeparator)));
  QString method = QStringLiteral("Method: %1, gate %2 s")
                       .arg(Text(std::string(ToString(reading.Used))),
                            Text(FormatGeneral(Settings.GateSeconds, DecimalSeparator)));
  if (referenced)
    method += QStringLiteral(", sound card's clock %1 ppm")
                  .arg(Text(FixedText(LastClock.ErrorPpm(), 2, DecimalSeparator)));
  MethodLabel->setText(method);
  Trend.Append(time, reading.Frequency, Run->Readings().front().Time);
}

void TAnalysisForm::ShowWarnings(const GateReading& reading) {
  QStringList lines;
  for (const Warning warning : AllWarnings)
    if (reading.Warnings.Has(warning)) lines.append(Explanation(warning));
  SuggestedLevel = reading.Warnings.Has(Warning::NoiseExits) ? reading.SafeTriggerLevel : 0;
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
  const int decimals =
      readings.empty() ? 3 : std::min(SupportedDecimals(readings.back().Uncertainty), MaxShownDecimals);
  const auto hz = [&](double value) {
    return summary.Count == 0 ? QStringLiteral("\u2014")
                              : Text(FixedText(value, decimals, DecimalSeparator) + " Hz");
  };
  SetStatistic(StatisticRow::Count, QString::number(summary.Count));
  SetStatistic(StatisticRow::Mean, hz(summary.Mean));
  SetStatistic(StatisticRow::Sd, hz(summary.Sd));
  SetStatistic(StatisticRow::Min, hz(summary.Min));
  SetStatistic(StatisticRow::Max, hz(summary.Max));
  SetStatistic(StatisticRow::PeakToPeak, hz(summary.PeakToPeak()));
  const auto deviation = Run->FractionalDeviation();
  SetStatistic(
      StatisticRow::FractionalDeviation,
      deviation
          ? QString::asprintf("%+.3e", *deviation).replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator))
          : QStringLiteral("\u2014"));

  Trend.Refresh();
  if (everything || NewReadings * FullRedrawReadings >= readings.size()) {
    NewReadings = 0;
    Histogram.Show(Run->Frequencies());
    Deviation.Show(Run->Phase(), Run->GateSeconds());
  }
}

void TAnalysisForm::NominalChanged() {
  const auto hz = TextToFloat(NominalEdit->text().trimmed().toStdString(), DecimalSeparator);
  Run->SetNominal(hz && *hz > 0 ? hz : std::nullopt);
  ShowStatistics(true);
}

void TAnalysisForm::ResetClick() {
  Run->Clear();
  Trend.Clear();
  ReadingLabel->setText(QStringLiteral("\u2014"));
  ShowStatistics(true);
}

void TAnalysisForm::SetGateSeconds(double seconds) {
  Settings.GateSeconds = std::clamp(seconds, MinGateSeconds, MaxGateSeconds);
  const auto nominal = Run ? Run->NominalHz() : std::nullopt;
  Run = std::make_unique<AnalysisRecord>(Settings.GateSeconds);
  Run->SetNominal(nominal);
  StartAnalyser();
  PhaseBroken = false;
  ResetClick();
}

void TAnalysisForm::ApplyTriggerClick() {
  if (SuggestedLevel > 0) Services.ApplyTriggerLevel(static_cast<int32_t>(RoundedLevel(SuggestedLevel)));
}

void TAnalysisForm::ExportClick() {
  std::string fileName;
  if (!Services.Boxes.ExecuteSaveDialog(SaveDialogOptions{"csv", "CSV files (*.csv)|*.csv"}, fileName))
    return;
  QString base = QString::fromStdString(fileName);
  if (base.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) base.chop(4);

  std::vector<QString> failed;
  const auto write = [&failed](const QString& name, const std::string& text) {
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !file.commit())
      failed.push_back(name);
  };
  write(base + QStringLiteral(".csv"), Run->Csv());
  write(base + QStringLiteral(".phase.txt"), Run->PhaseFile());
  for (const auto& [plot, suffix] : {std::pair{Trend.Plot, "-trend"}, std::pair{Histogram.Plot, "-histogram"},
                                     std::pair{Deviation.Plot, "-allan"}}) {
    for (const QString& name : SavePlot(*plot, base + QString::fromUtf8(suffix))) failed.push_back(name);
  }
  if (!failed.empty()) {
    QStringList names;
    for (const QString& name : failed) names.append(name);
    (void)Services.Boxes.MessageDlg("Could not write " + names.join(QStringLiteral(", ")).toStdString(),
                                    MsgDlgType::mtError, MsgDlgButtons::mbOK);
  }
}

}  // namespace Tavric
