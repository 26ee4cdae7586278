/*
 * Writes readings as a measurement delivers them. Text, csv and tsv get each gate's line at once.
 * Phase and freq need the whole series, so their readings are kept and written at Finish, as they
 * are for --stats. The header is written on construction, then readings arrive through Add, and
 * Finish closes.
 */
#include "cli/ReadingStream.h"

#include <optional>
#include <span>

namespace Tavric {

namespace {

// An hour of one-second gates before the record grows.
constexpr size_t RecordReserve = 3600;

}  // namespace

ReadingStream::ReadingStream(const CountOptions& options, double tau0, OutputBuffer& out)
    : Options(options),
      Tau0(tau0),
      Out(out),
      LineEachGate(options.Format != OutputFormat::Phase && options.Format != OutputFormat::Freq),
      KeepRecord(!LineEachGate || options.Stats) {
  if (KeepRecord) {
    Record.reserve(RecordReserve);
    // Clocks are stored only when there is a reference, so Clocks stays empty without one.
    if (options.Referenced()) Clocks.reserve(RecordReserve);
  }
  Latest.Hz.reserve(1);
  Latest.Tau0 = tau0;
  AppendHeader(options, Text);
  Out.Append(Text);
}

void ReadingStream::Add(const GateReading& reading) {
  Write(reading, nullptr);
}

void ReadingStream::Add(const GateReading& reading, const ClockScale& clock) {
  Write(reading, &clock);
}

void ReadingStream::Write(const GateReading& reading, const ClockScale* clock) {
  // Every reading is tallied, whether or not it is printed now.
  Tally.Add(reading);
  if (KeepRecord) {
    Record.push_back(reading);
    if (clock != nullptr) Clocks.push_back(*clock);
  }
  if (!LineEachGate) return;
  Latest.Hz.assign(1, reading.Frequency);
  Text.clear();
  // An empty clock span means no clock text or column for this reading.
  AppendReadings(std::span(&reading, 1),
                 clock != nullptr ? std::span(clock, 1) : std::span<const ClockScale>(), Latest, std::nullopt,
                 Options, Text);
  Out.Append(Text);
}

void ReadingStream::Finish(std::string& summary) {
  if (KeepRecord) {
    const ReadingSeries series = SeriesOf(Record, Tau0);
    Text.clear();
    // Phase and freq are printed whole here, from the kept record.
    if (!LineEachGate) AppendReadings(Record, Clocks, series, std::nullopt, Options, Text);
    if (Options.Stats) AppendStatistics(series, Options, Text);
    Out.Append(Text);
  }
  for (const std::string& line : Tally.Summary(Options)) summary += "; " + line;
}

}  // namespace Tavric
