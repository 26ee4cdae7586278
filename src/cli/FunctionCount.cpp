/*
 * Measures a sound file by a counter function other than frequency and writes what it finds.
 * CountFunctionFile sends period to Periods, which runs the gate counter or a method's estimator
 * through PeriodReadings so that each frequency reading reaches the sink as a period. Every other
 * function goes to Functions, which feeds FunctionAnalyser a second of frames at a time. Measured
 * carries the readings, start time, gate length, error and note from measuring to writing. The
 * lines, the record's end and the statistics are built in one string, and the flags and warnings
 * are tallied into lines for the caller.
 */
#include "cli/FunctionCount.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "cli/MeasureFile.h"
#include "cli/ReferenceCount.h"
#include "cli/SoundFile.h"
#include "cli/StatsOutput.h"
#include "cli/Writers.h"
#include "highres/ReadingText.h"
#include "highres/functions/FunctionAnalyser.h"
#include "highres/functions/Period.h"
#include "stats/FunctionRecord.h"
#include "stats/FunctionRow.h"

namespace Tavric {

namespace {

struct Collected : FunctionSink {
  std::vector<FunctionReading> Readings;
  void Add(const FunctionReading& reading) override { Readings.push_back(reading); }
};

// A non-empty Error means nothing of the file is written.
struct Measured {
  std::vector<FunctionReading> Readings;
  std::optional<double> StartTime;
  double Tau0 = 1;
  std::string Error, Note;
};

// Tau0 and StartTime come from the record's Begin, so they stay at 1 and empty if no reading
// source ever calls it.
Measured Periods(const std::string& path, const CountOptions& options) {
  Measured measured;
  Collected periods;
  PeriodReadings record(periods);
  if (options.Method == Method::Gate) {
    // The gate counter needs measuring switched on and a fresh averaging state;
    // GateCounterReadings turns its seconds into readings for the record.
    MeasurementState state;
    state.MeasureEnabled = true;
    AveragingState averaging;
    GateCounterReadings seconds(options, record);
    const FileCount count = CountFile(path, options, state, averaging, seconds);
    measured.Error = count.Error;
    measured.Note = count.Note;
  } else {
    const MeasuredFile file = MeasureFile(path, options, record);
    measured.Error = file.Error;
    measured.Note = file.Note;
  }
  // Taken only after counting ends, when every reading has arrived.
  measured.Readings = std::move(periods.Readings);
  measured.StartTime = record.StartTime;
  measured.Tau0 = record.Tau0;
  return measured;
}

Measured Functions(const std::string& path, const CountOptions& options) {
  Measured measured;
  const bool two = UsesTwoChannels(options.Function);
  const SoundFile sound = OpenSoundFile(path, two ? 2 : options.Channel);
  if (!sound.Error.empty()) {
    measured.Error = sound.Error;
    return measured;
  }
  measured.StartTime = sound.StartTime;
  FunctionAnalyser analyser(FunctionSettingsOf(options, sound.SampleRate));
  // The gate in seconds: for example, 48000 gate samples at 48000 Hz give a tau0 of 1.
  measured.Tau0 = static_cast<double>(analyser.GateSamples()) / sound.SampleRate;
  // A second of frames at a time; libsndfile scales every format to full scale 1.0.
  const auto channels = static_cast<size_t>(sound.Channels);
  const auto channelA = static_cast<size_t>(options.Channel - 1);
  // Channel B is the other of the first two: --channel 1 pairs with channel 2, and any other
  // channel, such as 3, pairs with channel 1.
  const size_t channelB = channelA == 0 ? 1 : 0;
  // The max keeps the block at least one frame long even for a sample rate of zero or below.
  const auto blockFrames = static_cast<size_t>(std::max(sound.SampleRate, 1));
  std::vector<double> frames(blockFrames * channels), a(blockFrames), b(two ? blockFrames : 0);
  Collected sink;
  int64_t first = 0;
  for (;;) {
    const sf_count_t got =
        sf_readf_double(sound.File.get(), frames.data(), static_cast<sf_count_t>(blockFrames));
    // Zero or fewer frames ends the loop both at the end and on a failed read; ReadError tells the
    // two apart afterwards.
    if (got <= 0) break;
    const auto count = static_cast<size_t>(got);
    for (size_t k = 0; k < count; ++k) {
      // Picks channel A out of the interleaved frames and scales it from libsndfile's 1.0 to
      // FullScale.
      a[k] = frames[k * channels + channelA] * FullScale;
      if (two) b[k] = frames[k * channels + channelB] * FullScale;
    }
    // `first` is the absolute index of the block's first frame, so gates may span two blocks.
    analyser.Feed(std::span(a).first(count), std::span(b).first(two ? count : 0), first, sink);
    first += got;
  }
  measured.Readings = std::move(sink.Readings);
  // This assumes one reading per gate: 130000 samples with 48000-sample gates give 2 readings and
  // 34000 left over.
  const int64_t leftOver = first - static_cast<int64_t>(measured.Readings.size()) * analyser.GateSamples();
  // A read error outranks a file too short for one gate, and either outranks the note.
  if (const auto error = ReadError(sound)) {
    measured.Error = "cannot read it: " + *error;
  } else if (measured.Readings.empty()) {
    measured.Error = "shorter than one gate (" + std::to_string(first) + " samples)";
  } else if (leftOver > 0) {
    measured.Note = "last " + std::to_string(leftOver) + " samples (less than one gate) not measured";
  }
  return measured;
}

}  // namespace

void PeriodReadings::Add(const GateReading& reading) {
  Sink.Add(PeriodOf(reading));
}

void AppendFunctionLines(std::span<const FunctionReading> readings, std::optional<double> startTime,
                         const std::string& path, const CountOptions& options, std::string& out) {
  if (options.Format->WholeRecord()) return;
  const CounterFunction function = options.Function;
  const char separator = options.Format->Separator;
  // A separator of 0 marks the text format: the value with a '.' decimal point, or "no reading",
  // then any flags other than "-" in brackets.
  if (separator == 0) {
    for (const FunctionReading& reading : readings) {
      out += reading.Valid ? FunctionValueText(reading, function, '.') : "no reading";
      const std::string flags = FlagNames(reading);
      if (flags != "-") out += "  [" + flags + "]";
      out += '\n';
    }
    return;
  }
  for (const FunctionReading& reading : readings) {
    if (options.Files.size() > 1) out += path + separator;
    AppendFunctionRow(reading, function,
                      {startTime ? *startTime + reading.Start : reading.Start, startTime.has_value()},
                      separator, out);
  }
}

void FunctionTally::Add(const FunctionReading& reading) {
  ++Gates;
  // Each flag and warning counts once for every reading that has it.
  for (size_t k = 0; k < Flags.size(); ++k) Flags[k] += reading.Flags.Has(AllFunctionFlags[k]) ? 1 : 0;
  for (size_t k = 0; k < Warnings.size(); ++k) Warnings[k] += reading.Warnings.Has(AllWarnings[k]) ? 1 : 0;
}

std::vector<std::string> FunctionTally::Lines(const CountOptions& options) const {
  std::vector<std::string> lines;
  for (size_t k = 0; k < Flags.size(); ++k) {
    if (Flags[k] == 0) continue;
    const SummaryFacts facts{Flags[k], Gates, static_cast<int64_t>(options.TriggerLevel), 0};
    lines.push_back(FilledIn(TextOf(AllFunctionFlags[k]).Summary, facts));
  }
  // For example, "X in 3 of 120 gates" for a warning seen in 3 readings.
  const std::string of = " of " + std::to_string(Gates) + " gates";
  for (size_t k = 0; k < Warnings.size(); ++k)
    if (Warnings[k] > 0)
      lines.push_back(std::string(ToString(AllWarnings[k])) + " in " + std::to_string(Warnings[k]) + of);
  return lines;
}

FunctionSettings FunctionSettingsOf(const CountOptions& options, double sampleRate) {
  FunctionSettings settings;
  settings.Function = options.Function;
  settings.SampleRate = sampleRate;
  settings.GateSeconds = options.GateSeconds;
  settings.TriggerLevel = options.TriggerLevel;
  settings.LevelFraction = options.LevelFraction;
  settings.CalibrationFactor = options.CalibrationFactor;
  return settings;
}

void AppendFunctionHeader(const CountOptions& options, std::string& out) {
  if (options.Format->Name != "csv") return;
  if (options.Files.size() > 1) out += "file,";
  out += FunctionColumns;
  out += '\n';
}

void AppendFunctionEnd(std::span<const FunctionReading> readings, double tau0, const std::string& path,
                       const CountOptions& options, std::string& out, OutputBuffer* stats) {
  if (options.Format->WholeRecord())
    options.Format->Record(FunctionPhaseRecordOf(readings, tau0, options.Function), out);
  // A statistics file takes precedence; plain --stats puts the text after the readings in `out`.
  if (stats != nullptr) {
    std::string table;
    AppendStatisticsTable(readings, tau0, options, StatisticsSeparator(options), path, table);
    stats->Append(table);
  } else if (options.Stats) {
    AppendStatisticsText(readings, tau0, options, out);
  }
}

FunctionFile CountFunctionFile(const std::string& path, const CountOptions& options, OutputBuffer& out,
                               OutputBuffer* stats) {
  const Measured measured =
      options.Function == CounterFunction::Period ? Periods(path, options) : Functions(path, options);
  // On error nothing reaches `out`, and there is neither a note nor any warnings.
  if (!measured.Error.empty()) return {measured.Error, {}, {}};
  std::string text;
  AppendFunctionLines(measured.Readings, measured.StartTime, path, options, text);
  AppendFunctionEnd(measured.Readings, measured.Tau0, path, options, text, stats);
  // One Append per file keeps the file's text in one piece in the buffer.
  out.Append(text);
  FunctionTally tally;
  for (const FunctionReading& reading : measured.Readings) tally.Add(reading);
  return {{}, measured.Note, tally.Lines(options)};
}

}  // namespace Tavric
