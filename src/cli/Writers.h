#pragma once

// The output formats of tavric-count, one table: each writer has its name and help, and writes a
// header and a reading, or the whole record as its phase record once it ends. Options, help and
// completion read the table, so a format is one entry here and its functions.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"
#include "highres/Reference.h"

namespace Tavric {

struct PhaseRecord;

// What a writer knows of the record it writes.
struct RecordContext {
  const CountOptions& Options;
  double Tau0 = 1;                  // seconds between readings
  std::optional<double> StartTime;  // of the record's first sample, seconds since 1970 (UTC)
  std::string File;                 // leads each row when several files are read; else empty
};

struct Writer {
  std::string_view Name;
  std::string_view Help;
  char Separator = 0;  // between the columns of a table; 0 for none
  // Once, before the first record of the output.
  void (*Header)(const CountOptions& options, std::string& out) = nullptr;
  // Each reading as it comes; `clock` is the reference's, or null without one.
  void (*Reading)(const GateReading& reading, const ClockScale* clock, const RecordContext& context,
                  std::string& out) = nullptr;
  // The whole record once it ends, from its phase record (of a frequency, or of what a counter
  // function's readings mean as one); null for the writers of a line a reading.
  void (*Record)(const PhaseRecord& record, std::string& out) = nullptr;

  // Writes the record when it ends, not a line a reading: no statistics can follow it.
  [[nodiscard]] constexpr bool WholeRecord() const { return Record != nullptr; }
};

[[nodiscard]] std::span<const Writer> Writers();
[[nodiscard]] const Writer* FindWriter(std::string_view name);
// The record's end for frequency readings: a whole-record writer's lines of their phase record
// against --nominal or their mean; nothing for the others.
void AppendRecordEnd(const Writer& writer, std::span<const GateReading> readings,
                     const RecordContext& context, std::string& out);
// "text, tsv, csv, phase or freq", of the writers for which `which` holds.
[[nodiscard]] std::string WriterNames(bool (*which)(const Writer&) = nullptr);

}  // namespace Tavric
