// The Analysis window opened from the main window's menu, on the simulated device paced by hand:
// each FillBuffer is one second of signal through the main window's BufferFull.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "highres/Tones.h"
#include "measurement/GateLimits.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "stats/Statistics.h"
#include "support/RunUntil.h"
#include "ui/InputMenu.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/ScrollBar.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisWindowFixture.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {
namespace {

using Tones::Shape;

// `seconds` of a tone whose frequency rises from `hz` by `hzPerSecond`, with Gaussian noise, as
// the sound card hands it over.
std::vector<int16_t> Tone(double seconds, double hz, double hzPerSecond, double amplitude,
                          double noiseRms = 0, Shape shape = Shape::Sine) {
  const auto made = Tones::Make(shape, Tones::Sweep(hz, hzPerSecond), std::llround(seconds * Tones::Rate),
                                amplitude, noiseRms);
  return {made.Samples.begin(), made.Samples.end()};
}

struct Row {
  double Time;  // seconds since 1970
  double Hz;
  double
      Rounding;  // half the last digit of Hz as written: the csv carries the digits its uncertainty supports
};

// The exported CSV's time and frequency columns.
std::vector<Row> CsvRows(const QString& name) {
  QFile file(name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  const QByteArray text = file.readAll();
  EXPECT_FALSE(text.contains('\r')) << "LF line ends";
  const QList<QByteArray> lines = text.split('\n');
  EXPECT_EQ(lines.front(),
            "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method");
  std::vector<Row> rows;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].trimmed().split(',');
    if (fields.size() < 2) continue;
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid()) << fields[0].toStdString();
    EXPECT_EQ(time.timeSpec(), Qt::UTC) << fields[0].toStdString();
    const qsizetype point = fields[1].indexOf('.');
    const double rounding =
        point < 0 ? 0.5 : 0.5 * std::pow(10.0, -static_cast<double>(fields[1].size() - point - 1));
    rows.push_back({static_cast<double>(time.toMSecsSinceEpoch()) / 1000, fields[1].toDouble(), rounding});
  }
  return rows;
}

// The exported phase file's time errors.
std::vector<double> PhaseValues(const QString& name) {
  QFile file(name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  std::vector<double> x;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) x.push_back(line.trimmed().toDouble());
  return x;
}

// Least-squares slope of frequency against time.
double Slope(const std::vector<Row>& rows) {
  double mt = 0, mf = 0;
  for (const Row& r : rows) {
    mt += r.Time;
    mf += r.Hz;
  }
  mt /= static_cast<double>(rows.size());
  mf /= static_cast<double>(rows.size());
  double sxy = 0, sxx = 0;
  for (const Row& r : rows) {
    sxy += (r.Time - mt) * (r.Hz - mf);
    sxx += (r.Time - mt) * (r.Time - mt);
  }
  return sxy / sxx;
}

// The unit's share of a hertz, for a text that ends in one ("8.81 mHz").
double UnitInHz(const QString& text) {
  const QString unit = text.section(QLatin1Char(' '), 1, 1);
  if (unit == "mHz") return 1e-3;
  if (unit == QString::fromUtf8("\u00b5Hz")) return 1e-6;
  if (unit == "nHz") return 1e-9;
  return 1;
}

// The number a table cell or label shows first, in Hz where it has a unit ("1000.030000 Hz",
// "8.81 mHz", "+3.000e-05").
double Shown(const QString& text) {
  bool ok = false;
  const double value = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
  EXPECT_TRUE(ok) << text.toStdString();
  return value * UnitInHz(text);
}

// Half a unit in the last place `text` shows, as written.
double HalfLastShownDigit(const QString& text) {
  const QString number = text.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('e'), 0, 0);
  const qsizetype point = number.indexOf(QLatin1Char('.'));
  const double unit = point < 0 ? 1 : std::pow(10.0, -static_cast<double>(number.size() - point - 1));
  const qsizetype exponent = text.indexOf(QLatin1Char('e'));
  return unit / 2 * (exponent < 0 ? 1 : std::pow(10.0, text.mid(exponent + 1).toDouble()));
}

// Half a unit in the last place `text` shows, in Hz where it has a unit.
double HalfLastDigit(const QString& text) {
  return HalfLastShownDigit(text) * UnitInHz(text);
}

class AnalysisFormTest : public AnalysisWindowFixture {
 protected:
  AnalysisFormTest() {
    Clock = [this] { return Now; };
  }

  // The main window on `samples` played in a loop, with the Analysis window opened from its menu.
  using AnalysisWindowFixture::Open;
  void Open(std::vector<int16_t> samples) { Open(SimulatedSignal::SampleArray(std::move(samples))); }

  QString Export(const char* name) {
    const QString path = WorkDir.filePath(QString::fromUtf8(name));
    Boxes.AnswerSave(path.toStdString());
    Analysis()->ExportButton->click();
    EXPECT_EQ(Boxes.PendingAnswers(), 0u);
    return path.chopped(4);
  }

  // Input that finds no buffer is lost: every queued buffer is filled before the window takes
  // them, then `frames` more arrive, and the next buffer says so.
  void LoseFrames(size_t frames) {
    while (Sound.FillNextBuffer()) {
    }
    ASSERT_EQ(Sound.FillFrames(frames), 0u);
    QApplication::processEvents();
  }

  // Where the one gap in the readings is; checks that the phase file and the deviations hold
  // only the readings from there on.
  size_t ExpectOnePhaseRecordAfterTheGap() {
    const auto& readings = Analysis()->Record().Readings();
    size_t gaps = 0, first = 0;
    for (size_t k = 0; k < readings.size(); ++k) {
      if (!readings[k].Warnings.Has(Warning::Gap)) continue;
      ++gaps;
      first = k;
    }
    EXPECT_EQ(gaps, 1u);
    const size_t after = readings.size() - first;
    const std::vector<double> x = PhaseValues(Export("gap.csv") + ".phase.txt");
    EXPECT_EQ(x.size(), after);
    // A steady tone: bridging the hole would leave a jump of a fraction of a cycle, 1e-4 s.
    QCustomPlot& deviations = *Analysis()->Deviation.Plot;
    for (int g = 0; g < deviations.graphCount(); ++g) {
      const QCPGraph& graph = *deviations.graph(g);
      EXPECT_GT(graph.dataCount(), 0);
      for (int i = 0; i < graph.dataCount(); ++i)
        EXPECT_LT(graph.dataMainValue(i), 1e-8)
            << graph.name().toStdString() << " at tau " << graph.dataMainKey(i);
    }
    return first;
  }

  std::chrono::system_clock::time_point Now{std::chrono::milliseconds(
      QDateTime(QDate(2026, 12, 14), QTime(7, 30, 0), Qt::UTC).toMSecsSinceEpoch())};
};

TEST_F(AnalysisFormTest, MenuCommandOpensOneNonModalWindowBesideTheMainOne) {
  Open(Tone(1, 1000, 0, 10000));
  TAnalysisForm* first = Peer().Analysis;
  EXPECT_EQ(first->windowTitle(), "Analysis");
  EXPECT_TRUE(first->isWindow());
  EXPECT_FALSE(first->isModal());
  Peer().Menu.AnalysisMenu->trigger();
  EXPECT_EQ(Peer().Analysis, first);
}

// Both tones played 200 ppm fast, as a card whose clock runs 200 ppm slow records them.
TEST_F(AnalysisFormTest, WithAReferenceTheReadingsAreAtTheCardsTrueClockAndItsErrorIsShown) {
  constexpr double Hz = 1000.123456;
  Sound.SetSecondChannel(SimulatedSignal::Sine(5000 * 1.0002, 10000));
  Open(SimulatedSignal::Sine(Hz * 1.0002, 10000));
  Boxes.AnswerInput("5000");
  Peer().Menu.InputChoice->ReferenceItem->trigger();
  FillBuffers(3);
  ASSERT_EQ(Analysis()->Record().Readings().size(), 3u);
  for (const auto& reading : Analysis()->Record().Readings())
    EXPECT_NEAR(reading.Value / Hz - 1, 0, 1e-9) << reading.Value;
  EXPECT_TRUE(Analysis()->MethodLabel->text().endsWith(QStringLiteral(", sound card's clock -199.96 ppm")))
      << Analysis()->MethodLabel->text().toStdString();

  // Each signal gate is scaled by the reference's gate of the same samples.
  Analysis()->GateEdit->setValue(0.5);
  FillBuffers(2);
  ASSERT_EQ(Analysis()->Record().Readings().size(), 4u);
  for (const auto& reading : Analysis()->Record().Readings())
    EXPECT_NEAR(reading.Value / Hz - 1, 0, 1e-8) << reading.Value;

  // Turning the reference off starts a new run.
  Peer().Menu.InputChoice->ReferenceItem->trigger();
  FillBuffers(1);
  ASSERT_EQ(Analysis()->Record().Readings().size(), 2u);
  EXPECT_NEAR(Analysis()->Record().Readings().back().Value, Hz * 1.0002, 1e-6)
      << "without the reference: as recorded";
  EXPECT_FALSE(Analysis()->MethodLabel->text().contains(QStringLiteral("clock")));
  QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric")).clear();
}

TEST_F(AnalysisFormTest, SlowChirpExportsATrendRisingOneMillihertzPerSecond) {
  Open(Tone(60, 1000, 0.001, 10000));
  FillBuffers(60);
  ASSERT_EQ(Analysis()->Record().Readings().size(), 60u);
  EXPECT_TRUE(Analysis()->ReadingLabel->text().contains(QStringLiteral(" Hz \u00b1 ")))
      << Analysis()->ReadingLabel->text().toStdString();
  EXPECT_EQ(Analysis()->Trend.Plot->graph(0)->dataCount(), 60);

  const QString base = Export("chirp.csv");
  const std::vector<Row> rows = CsvRows(base + ".csv");
  ASSERT_EQ(rows.size(), 60u);
  // The gates follow each other a second apart from the buffer's start, 07:30:00 less a second.
  EXPECT_DOUBLE_EQ(rows.front().Time,
                   QDateTime(QDate(2026, 12, 14), QTime(7, 29, 59), Qt::UTC).toSecsSinceEpoch());
  EXPECT_DOUBLE_EQ(rows.back().Time - rows.front().Time, 59);
  EXPECT_NEAR(Slope(rows), 0.001, 0.001 * 0.01);

  // The phase file: the time error of a steady rise bends by slope * tau^2 / f from gate to gate.
  const std::vector<double> x = PhaseValues(base + ".phase.txt");
  ASSERT_EQ(x.size(), 60u);
  for (size_t i = 1; i + 1 < x.size(); ++i)
    EXPECT_NEAR(x[i + 1] - 2 * x[i] + x[i - 1], 0.001 / 1000.03, 1e-8) << "at gate " << i;

  // Each plot as a picture and as a drawing.
  for (const char* plot : {"-trend", "-histogram", "-allan"}) {
    const QImage png(base + plot + ".png");
    EXPECT_GE(png.width(), 640) << plot;
    QFile svg(base + plot + ".svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << plot;
    EXPECT_TRUE(svg.readAll().contains("<svg")) << plot;
  }
}

TEST_F(AnalysisFormTest, StatisticsTableShowsTheCoresNumbersOfTheExportedReadings) {
  Open(Tone(30, 1000, 0.001, 10000, 30));
  FillBuffers(30);
  Analysis()->NominalEdit->setText("1000");
  Q_EMIT Analysis()->NominalEdit->editingFinished();

  std::vector<double> hz;
  double rounding = 0;
  for (const Row& row : CsvRows(Export("stats.csv") + ".csv")) {
    hz.push_back(row.Hz);
    rounding = std::max(rounding, row.Rounding);
  }
  ASSERT_EQ(hz.size(), 30u);
  const Summary core = Summarise(hz);
  // What the readings' rounding in the CSV can move each statistic by.
  const struct {
    StatisticRow Row;
    double Expected;
    double Rounded;
  } rows[] = {
      {StatisticRow::Count, static_cast<double>(core.Count), 0},
      {StatisticRow::Mean, core.Mean, rounding},
      {StatisticRow::Sd, core.Sd, 2 * rounding},
      {StatisticRow::Min, core.Min, rounding},
      {StatisticRow::Max, core.Max, rounding},
      {StatisticRow::PeakToPeak, core.PeakToPeak(), 2 * rounding},
      {StatisticRow::FractionalDeviation, (core.Mean - 1000) / 1000, rounding / 1000},
  };
  for (const auto& row : rows) {
    const QString text = Statistic(row.Row);
    SCOPED_TRACE(text.toStdString());
    // To the digits shown, and what the readings' rounding in the CSV can move.
    EXPECT_NEAR(Shown(text), row.Expected,
                HalfLastDigit(text) + row.Rounded + 1e-12 * std::abs(row.Expected));
  }
  EXPECT_GT(core.Sd, 0);
  EXPECT_NEAR(core.Mean, 1000.015, 1e-4);
}

TEST_F(AnalysisFormTest, ResetClearsTheRecordAndTheAnalysisGoesOn) {
  Open(Tone(5, 1000, 0, 10000));
  FillBuffers(3);
  ASSERT_EQ(Statistic(StatisticRow::Count), "3");
  Analysis()->ResetButton->click();
  EXPECT_EQ(Statistic(StatisticRow::Count), "0");
  EXPECT_TRUE(Analysis()->Record().Readings().empty());
  EXPECT_EQ(Analysis()->Trend.Plot->graph(0)->dataCount(), 0);
  FillBuffers(1);
  EXPECT_EQ(Statistic(StatisticRow::Count), "1");
  EXPECT_NEAR(Shown(Statistic(StatisticRow::Mean)), 1000, 1e-3);
}

TEST_F(AnalysisFormTest, ShorterGatesGiveSeveralReadingsPerBuffer) {
  Open(Tone(2, 1000, 0, 10000));
  Analysis()->GateEdit->setValue(0.1);
  FillBuffers(2);
  EXPECT_EQ(Analysis()->Record().Readings().size(), 20u);
  EXPECT_EQ(Analysis()->Record().GateSeconds(), 0.1);
  Analysis()->GateEdit->setValue(500);
  EXPECT_EQ(Analysis()->Record().GateSeconds(), MaxGateSeconds);
}

TEST_F(AnalysisFormTest, NoisyInputSuggestsATriggerLevelThatTheButtonApplies) {
  // A slow tone lingers in the band, where noise of 60 beats a level of 100, whether it is
  // read by the harmonic fit or the sine fit.
  const struct {
    Shape Waveform;
    double Hz;
    const char* Method;
  } cases[] = {{Shape::Triangle, 10.3, "harmonic"}, {Shape::Sine, 20, "fit"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    Form.reset();
    Open(Tone(3, c.Hz, 0, 10000, 60, c.Waveform));
    Peer().TriggerBar->setValue(100);
    FillBuffers(1);
    EXPECT_TRUE(Analysis()->MethodLabel->text().contains(QString::fromUtf8(c.Method)))
        << Analysis()->MethodLabel->text().toStdString();
    EXPECT_TRUE(Analysis()->WarningLabel->text().contains("inside the noise"))
        << Analysis()->WarningLabel->text().toStdString();
    ASSERT_TRUE(Analysis()->ApplyTriggerButton->isEnabled());
    Analysis()->ApplyTriggerButton->click();
    // About five times the noise's 60, less half the tone's step at a crossing.
    EXPECT_GT(Peer().TriggerBar->value(), 200);
    EXPECT_LT(Peer().TriggerBar->value(), 350);
    FillBuffers(1);
    EXPECT_EQ(Analysis()->WarningLabel->text(), "No warnings.");
    EXPECT_FALSE(Analysis()->ApplyTriggerButton->isEnabled());
  }
}

TEST_F(AnalysisFormTest, ExportThatCannotWriteSaysWhichFiles) {
  Open(Tone(2, 1000, 0, 10000));
  FillBuffers(2);
  Boxes.AnswerSave(WorkDir.filePath("missing/run.csv").toStdString());
  Boxes.AnswerMessage(ModalResult::mrOk);
  Analysis()->ExportButton->click();
  ASSERT_EQ(Boxes.Messages.size(), 1u);
  EXPECT_EQ(Boxes.Messages[0].Type, MsgDlgType::mtError);
  for (const char* file : {"run.csv", "run.phase.txt", "run-trend.png", "run-allan.svg"})
    EXPECT_NE(Boxes.Messages[0].Text.find(file), std::string::npos) << file;
}

TEST_F(AnalysisFormTest, ClosingTheWindowEndsTheAnalysis) {
  Open(Tone(2, 1000, 0, 10000));
  FillBuffers(1);
  Analysis()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Peer().Analysis, nullptr);
  FillBuffers(1);  // the main window goes on alone
  Peer().Menu.AnalysisMenu->trigger();
  ASSERT_NE(Peer().Analysis, nullptr);
  EXPECT_TRUE(Analysis()->Record().Readings().empty());
}

// 4001 cycles in 4 s: the tone goes on seamlessly when the array starts again.
std::vector<int16_t> SteadyTone() {
  return Tone(4, 1000.25, 0, 10000);
}

TEST_F(AnalysisFormTest, LostInputIsAGapThatThePhaseRecordDoesNotBridge) {
  Open(SteadyTone());
  LoseFrames(44100);
  FillBuffers(4);
  const size_t first = ExpectOnePhaseRecordAfterTheGap();
  ASSERT_GT(first, 0u);
  const auto& readings = Analysis()->Record().Readings();
  EXPECT_EQ(readings.size() - first, 4u);
  EXPECT_DOUBLE_EQ(readings[first].Time - readings[first - 1].Time, 2) << "the lost second is in the times";
  EXPECT_DOUBLE_EQ(readings.back().Time - readings[first].Time, 3);
}

TEST_F(AnalysisFormTest, AReopenedCaptureStartsANewStreamAndPhaseRecord) {
  using namespace std::chrono_literals;
  Open(SteadyTone());
  FillBuffers(3);
  Sound.FailCall(WaveInOp::Input, 1, MMRESULT::MMSYSERR_ERROR);
  EXPECT_EQ(Sound.FillFrames(1), 0u);
  RunUntil([&] { return Peer().Input.InputLost(); }, 3s);
  ASSERT_TRUE(Peer().Input.InputLost());
  Now += 1min;
  RunUntil([&] { return Peer().Capture.WaveIn->Recording; }, 5s);
  ASSERT_TRUE(Peer().Capture.WaveIn->Recording) << "the capture was not reopened";
  // The new device plays the tone from its start again, a fraction of a cycle off the old one.
  FillBuffers(3);
  const size_t first = ExpectOnePhaseRecordAfterTheGap();
  ASSERT_EQ(first, 3u);
  const auto& readings = Analysis()->Record().Readings();
  // The new stream's time origin: its first buffer arrived a minute on.
  EXPECT_DOUBLE_EQ(readings[first].Time, readings.front().Time + 60);
  EXPECT_DOUBLE_EQ(readings.back().Time - readings[first].Time, 2);
}

}  // namespace
}  // namespace Tavric
