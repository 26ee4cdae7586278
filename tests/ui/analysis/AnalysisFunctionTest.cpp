// The Analysis window's counter functions: chosen beside the method, measured on the main
// window's buffers from the simulated device (paced by hand), with channel B from the other
// channel when the capture has it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "highres/functions/Pulses.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "support/RunCommand.h"
#include "ui/InputMenu.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/ScrollBar.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisWindowFixture.h"

namespace Tavric {
namespace {

// Four seconds of pulses of `duty` at 1000 Hz: whole periods, so the loop goes on seamlessly.
std::vector<int16_t> PulseSamples(double duty) {
  Pulses::Train train;
  train.Hz = 1000;
  train.Duty = duty;
  train.Count = 4 * 44100;
  train.Delay = 10;  // an edge at the first sample would be no edge
  const std::vector<double> samples = Pulses::Make(train);
  return {samples.begin(), samples.end()};
}

SimulatedSignal PulseTrain(double duty) {
  return SimulatedSignal::SampleArray(PulseSamples(duty));
}

// `samples` as a 16-bit mono WAV file at 44100 Hz.
void WriteWav(const std::string& name, std::span<const int16_t> samples) {
  QFile file(QString::fromStdString(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const auto bytes = static_cast<uint32_t>(samples.size() * 2);
  QByteArray header;
  const auto add = [&](uint32_t value, int size) {
    for (int k = 0; k < size; ++k) header.append(static_cast<char>((value >> (8 * k)) & 0xff));
  };
  header.append("RIFF");
  add(36 + bytes, 4);
  header.append("WAVEfmt ");
  add(16, 4);
  add(1, 2);  // PCM
  add(1, 2);  // mono
  add(44100, 4);
  add(44100 * 2, 4);
  add(2, 2);
  add(16, 2);
  header.append("data");
  add(bytes, 4);
  file.write(header);
  for (const int16_t sample : samples) {
    const auto value = static_cast<uint16_t>(sample);
    const char pair[] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    file.write(pair, 2);
  }
}

// The value and the uncertainty of a reading text "25.0012 % ± 0.0009".
struct ShownReading {
  double Value = 0, Uncertainty = 0;
};

ShownReading ReadingOf(const QString& text) {
  const QStringList parts = text.split(QStringLiteral(" \u00b1 "));
  EXPECT_EQ(parts.size(), 2) << text.toStdString();
  if (parts.size() != 2) return {};
  return {parts[0].section(QLatin1Char(' '), 0, 0).toDouble(),
          parts[1].section(QLatin1Char(' '), 0, 0).toDouble()};
}

class AnalysisFunctionTest : public AnalysisWindowFixture {
 protected:
  void Choose(const char* function) {
    const int index = Analysis()->FunctionChoice->findText(QString::fromUtf8(function));
    ASSERT_GE(index, 0) << function;
    Analysis()->FunctionChoice->setCurrentIndex(index);
    ASSERT_EQ(ToString(Analysis()->Function()), function);
  }

  // The other channel as channel B: the reference of the Input menu, whose nominal is asked for.
  void TurnOnTheSecondChannel(const char* nominalHz) {
    Boxes.AnswerInput(nominalHz);
    Peer().Menu.InputChoice->ReferenceItem->trigger();
  }
};

// A csv file as Python's csv module reads it: its header, then one line per row of the columns
// asked for, joined by spaces.
std::string PythonCsv(const std::string& name, const std::string& columns) {
  const CommandOutcome read = RunCommand(
      "python3 -c 'import csv, sys\n"
      "reader = csv.DictReader(open(sys.argv[1], newline=\"\"))\n"
      "rows = list(reader)\n"
      "print(\",\".join(reader.fieldnames))\n"
      "for row in rows: print(\" \".join(row[c] for c in sys.argv[2].split(\",\")))' '" +
      name + "' " + columns);
  EXPECT_EQ(read.Status, 0) << read.Err;
  return read.Out;
}

TEST_F(AnalysisFunctionTest, DutyOfAPulseTrainReadsItsKnownDutyAndExportsAndLogsTheCommandLinesRows) {
  Open(PulseTrain(0.25));
  Choose("duty");
  EXPECT_FALSE(Analysis()->MethodChoice->isEnabled()) << "the estimators measure no duty cycle";
  EXPECT_FALSE(Analysis()->NominalEdit->isEnabled());
  const std::string log = InWorkDir("duty-log.csv");
  Boxes.AnswerSave(log);
  Analysis()->RecordButton->click();
  EXPECT_FALSE(Analysis()->FunctionChoice->isEnabled()) << "one log holds one function's rows";
  FillBuffers(3);

  ASSERT_EQ(Analysis()->Record().Readings().size(), 3u);
  for (const RecordedReading& reading : Analysis()->Record().Readings()) {
    EXPECT_NEAR(reading.Value, 25, 4 * reading.Uncertainty);
    EXPECT_GT(reading.Uncertainty, 0);
    EXPECT_LT(reading.Uncertainty, 0.1);
  }
  // An edge is timed once the samples after it have come: the first gate lacks the pulses of the
  // stream's first samples and hands its last ones on; each gate after it rests on a gate's worth.
  const auto& readings = Analysis()->Record().Readings();
  EXPECT_GE(readings[0].Count, 990);
  EXPECT_LT(readings[0].Count, 1000);
  EXPECT_EQ(readings[1].Count, 1000) << "pulses in the gate";
  EXPECT_EQ(readings[2].Count, 1000) << "pulses in the gate";
  const QString text = Analysis()->ReadingLabel->text();
  EXPECT_TRUE(text.contains(QStringLiteral(" % \u00b1 "))) << text.toStdString();
  const ShownReading shown = ReadingOf(text);
  EXPECT_NEAR(shown.Value, 25, 4 * shown.Uncertainty) << text.toStdString();
  EXPECT_TRUE(Statistic(StatisticRow::Mean).endsWith(QStringLiteral(" %")))
      << Statistic(StatisticRow::Mean).toStdString();
  EXPECT_EQ(Statistic(StatisticRow::FractionalDeviation), QStringLiteral("\u2014"));
  EXPECT_TRUE(Analysis()->MethodLabel->text().startsWith(QStringLiteral("Function: duty")))
      << Analysis()->MethodLabel->text().toStdString();
  EXPECT_EQ(Analysis()->Deviation.Rows().size(), 0u) << "no deviations of a duty cycle";

  Analysis()->RecordButton->click();
  EXPECT_TRUE(Analysis()->FunctionChoice->isEnabled());
  const std::string exported = InWorkDir("duty.csv");
  Boxes.AnswerSave(exported);
  Analysis()->ExportButton->click();

  // Both read by Python's csv with tavric-count --function's columns, the log row by row as the export.
  const std::string rows = PythonCsv(exported, "function,value,uncertainty,unit,count,doubtful,flags");
  EXPECT_EQ(PythonCsv(log, "function,value,uncertainty,unit,count,doubtful,flags"), rows);
  const QStringList lines = QString::fromStdString(rows).trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4) << rows;
  EXPECT_EQ(lines[0], "time,function,value,uncertainty,unit,count,doubtful,flags");
  for (int k = 1; k <= 3; ++k) {
    const QStringList fields = lines[k].split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 7) << lines[k].toStdString();
    EXPECT_EQ(fields[0], "duty");
    EXPECT_NEAR(fields[1].toDouble(), 25, 4 * fields[2].toDouble());
    EXPECT_EQ(fields[3], "%");
    EXPECT_EQ(fields[4].toLongLong(), Analysis()->Record().Readings()[static_cast<size_t>(k - 1)].Count);
    EXPECT_EQ(fields[6], "-") << "no flags";
  }

  // tavric-count --function duty on the same three seconds: the same rows but their times.
  const std::string wav = InWorkDir("duty.wav");
  const std::vector<int16_t> samples = PulseSamples(0.25);
  WriteWav(wav, std::span(samples).first(3 * 44100));
  const CommandOutcome counted =
      RunCommand(std::string("'") + TAVRIC_COUNT + "' --function duty --format csv --trigger " +
                 std::to_string(Peer().TriggerBar->value()) + " '" + wav + "'");
  ASSERT_EQ(counted.Status, 0) << counted.Err;
  const std::string csv = InWorkDir("counted.csv");
  QFile out(QString::fromStdString(csv));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(counted.Out.data(), static_cast<qint64>(counted.Out.size()));
  out.close();
  EXPECT_EQ(PythonCsv(csv, "function,value,uncertainty,unit,count,doubtful,flags"), rows);
}

TEST_F(AnalysisFunctionTest, PeriodsPhaseRecordIsTheCommandLinesOfTheSameSeconds) {
  // A tone whose frequency steps each second, with noise: a time error that is no mirror of itself.
  std::vector<int16_t> samples(3 * 44100);
  double phase = 0;
  uint32_t noise = 12345;
  for (size_t k = 0; k < samples.size(); ++k) {
    phase += 2 * 3.14159265358979 * (1000 + 0.2 * static_cast<double>(k / 44100)) / 44100;
    noise = noise * 1664525 + 1013904223;
    samples[k] = static_cast<int16_t>(10000 * std::sin(phase) + static_cast<double>(noise >> 24) - 128);
  }
  Open(SimulatedSignal::SampleArray(samples));
  Choose("period");
  FillBuffers(3);
  ASSERT_EQ(Analysis()->Record().Readings().size(), 3u);
  const std::string exported = InWorkDir("period.csv");
  Boxes.AnswerSave(exported);
  Analysis()->ExportButton->click();

  const std::string wav = InWorkDir("period.wav");
  WriteWav(wav, samples);
  const CommandOutcome counted =
      RunCommand(std::string("'") + TAVRIC_COUNT + "' --function period --format phase --method " +
                 Analysis()->MethodChoice->currentText().toStdString() + " --trigger " +
                 std::to_string(Peer().TriggerBar->value()) + " '" + wav + "'");
  ASSERT_EQ(counted.Status, 0) << counted.Err;
  QFile shown(QString::fromStdString(InWorkDir("period.phase.txt")));
  ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
  const QStringList window = QString::fromUtf8(shown.readAll()).trimmed().split(QLatin1Char('\n'));
  const QStringList line = QString::fromStdString(counted.Out).trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(window.size(), line.size()) << counted.Out;
  for (qsizetype k = 1; k < window.size(); ++k)
    EXPECT_NEAR(window[k].toDouble(), line[k].toDouble(), 1e-9 * std::abs(line[k].toDouble()))
        << "x[" << k << "]";
}

TEST_F(AnalysisFunctionTest, RatioOfTheTwoChannelsReadsTheKnownRatio) {
  Sound.SetSecondChannel(SimulatedSignal::Sine(1000, 10000));
  Open(SimulatedSignal::Sine(1500, 10000));
  TurnOnTheSecondChannel("1000");
  Choose("ratio");
  FillBuffers(3);
  const auto& readings = Analysis()->Record().Readings();
  ASSERT_EQ(readings.size(), 3u);
  for (const RecordedReading& reading : readings) {
    EXPECT_NEAR(reading.Value, 1.5, 4 * reading.Uncertainty + 1e-12);
    EXPECT_LT(reading.Uncertainty, 1e-8);
  }
  const ShownReading shown = ReadingOf(Analysis()->ReadingLabel->text());
  EXPECT_NEAR(shown.Value, 1.5, 4 * shown.Uncertainty + 1e-12)
      << Analysis()->ReadingLabel->text().toStdString();
  EXPECT_TRUE(Analysis()->MethodLabel->text().contains(QStringLiteral("channel B: the other channel")))
      << Analysis()->MethodLabel->text().toStdString();
  // A ratio's stability is an Allan deviation, as a frequency's.
  ASSERT_FALSE(Analysis()->Deviation.Rows().empty());
  EXPECT_TRUE(Analysis()->Deviation.Rows().front().Oadev.has_value());
}

TEST_F(AnalysisFunctionTest, ATwoChannelFunctionWithoutTheSecondChannelSaysSoAndReadsOnceItIsThere) {
  Sound.SetSecondChannel(SimulatedSignal::Sine(1000, 10000));
  Open(SimulatedSignal::Sine(1000, 10000));
  Choose("phase");
  FillBuffers(2);
  EXPECT_EQ(Analysis()->ReadingLabel->text(), "no channel B");
  EXPECT_TRUE(Analysis()->MethodLabel->text().startsWith(
      QStringLiteral("phase needs a second channel: turn on Tools > Input > Reference on the other channel")))
      << Analysis()->MethodLabel->text().toStdString();
  EXPECT_TRUE(Analysis()->Record().Readings().empty()) << "no reading made up";
  EXPECT_EQ(Statistic(StatisticRow::Count), "0");

  // The same tone on both channels, from the same sample: no phase between them.
  TurnOnTheSecondChannel("1000");
  FillBuffers(5);
  const auto& readings = Analysis()->Record().Readings();
  ASSERT_EQ(readings.size(), 5u);
  for (const RecordedReading& reading : readings) EXPECT_NEAR(reading.Value, 0, 1e-3);
  EXPECT_TRUE(Analysis()->ReadingLabel->text().contains(QStringLiteral(" deg \u00b1 ")))
      << Analysis()->ReadingLabel->text().toStdString();
  // Of a phase only the time deviation of the time error it is: a degree of 1000 Hz is 2.8 µs.
  const std::vector<DeviationRow>& rows = Analysis()->Deviation.Rows();
  ASSERT_FALSE(rows.empty());
  ASSERT_TRUE(rows.front().Tdev.has_value());
  EXPECT_LT(*rows.front().Tdev, 1e-3 / 360 / 1000);
  for (const DeviationRow& row : rows) EXPECT_FALSE(row.Oadev.has_value() || row.Mdev.has_value());

  // The choice is the window's own preference, kept for the next start.
  Form->close();
  Form.reset();
  StartMain();
  QApplication::processEvents();
  ASSERT_NE(Analysis(), nullptr);
  EXPECT_EQ(Analysis()->FunctionChoice->currentText(), "phase");
  EXPECT_EQ(Analysis()->Function(), CounterFunction::Phase);
}

TEST_F(AnalysisFunctionTest, TotalizeShowsTheRunningCountAndResetStartsItAgain) {
  Open(PulseTrain(0.5));
  Choose("totalize");
  FillBuffers(2);
  EXPECT_EQ(Analysis()->Record().Readings().back().Count, 2000);
  EXPECT_EQ(Analysis()->ReadingLabel->text(), "2000 edges (0 doubtful)");
  EXPECT_EQ(Statistic(StatisticRow::Mean), QStringLiteral("\u2014")) << "no mean of a running count";
  Analysis()->ResetButton->click();
  FillBuffers(1);
  EXPECT_EQ(Analysis()->Record().Readings().back().Count, 1000);
}

}  // namespace
}  // namespace Tavric
