#pragma once

// The readings of one record (a file, or live input until it ends) written by the chosen writer
// as they come, kept where the format or the statistics need the whole record, and summed up at
// the end: the whole-record formats, the statistics, what the warnings add up to.

#include <optional>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/ReferenceCount.h"
#include "cli/WarningTally.h"
#include "cli/Writers.h"

namespace Tavric {

class RecordWriter final : public RecordSink {
 public:
  // `stats`: where the statistics table goes (--stats-file), or null.
  RecordWriter(const CountOptions& options, OutputBuffer* stats);

  // A new record of `file` (named in the rows when several files are read).
  void Begin(double tau0, std::optional<double> startTime) override;
  void SetFile(std::string file) { Context.File = std::move(file); }

  void Add(const GateReading& reading) override;
  void Add(const GateReading& reading, const ClockScale& clock) override;

  // Ends the record: the whole-record formats and the statistics. Answers what the readings'
  // flags add up to.
  [[nodiscard]] std::vector<std::string> Finish();

  // The text written since the last call, handed to `out`; or dropped (a file that failed).
  void MoveTo(OutputBuffer& out);
  void Drop();

 private:
  void Write(const GateReading& reading, const ClockScale* clock);

  const Writer& Format;
  OutputBuffer* Stats;
  RecordContext Context;
  bool Keep;
  std::vector<GateReading> Record;
  WarningTally Tally;
  std::string Text;
  std::string StatsText;
};

}  // namespace Tavric
