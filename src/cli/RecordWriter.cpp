/*
 * Writes each reading of a record through the chosen format into Text as it arrives, and keeps the
 * readings only when a whole-record format, --stats or a stats buffer needs them. Begin resets the
 * record and the tally, and the Add calls write. Finish appends the record's end and the
 * statistics and answers the tally's summary. MoveTo hands over the text gathered so far, or Drop
 * discards it.
 */
#include "cli/RecordWriter.h"

#include "cli/StatsOutput.h"

namespace Tavric {

namespace {

// An hour of one-second gates before the record grows.
constexpr size_t RecordReserve = 3600;

}  // namespace

RecordWriter::RecordWriter(const CountOptions& options, OutputBuffer* stats)
    : Format(*options.Format),
      Stats(stats),
      Context{options, 1, std::nullopt, {}},
      Keep(Format.WholeRecord() || options.Stats || stats != nullptr) {
  if (Keep) Record.reserve(RecordReserve);
  Text.reserve(1 << 12);
}

void RecordWriter::Begin(double tau0, std::optional<double> startTime) {
  Context.Tau0 = tau0;
  Context.StartTime = startTime;
  Record.clear();
  Tally = WarningTally();
}

void RecordWriter::Add(const GateReading& reading) {
  Write(reading, nullptr);
}

void RecordWriter::Add(const GateReading& reading, const ClockScale& clock) {
  Write(reading, &clock);
}

void RecordWriter::Write(const GateReading& reading, const ClockScale* clock) {
  Tally.Add(reading);
  if (Keep) Record.push_back(reading);
  Format.Reading(reading, clock, Context, Text);
}

std::vector<std::string> RecordWriter::Finish() {
  const CountOptions& options = Context.Options;
  AppendRecordEnd(Format, Record, Context, Text);
  // With a stats buffer, the table goes to StatsText and the --stats text is not added to Text;
  // the two are never both written.
  if (Stats != nullptr) {
    AppendStatisticsTable(Record, Context.Tau0, options, StatisticsSeparator(options), Context.File,
                          StatsText);
  } else if (options.Stats) {
    AppendStatisticsText(Record, Context.Tau0, options, Text);
  }
  return Tally.Summary(options);
}

void RecordWriter::MoveTo(OutputBuffer& out) {
  out.Append(Text);
  Text.clear();
  if (Stats != nullptr) Stats->Append(StatsText);
  StatsText.clear();
}

void RecordWriter::Drop() {
  Text.clear();
  StatsText.clear();
}

}  // namespace Tavric
