#pragma once

// The readings of live input, written as their gates complete: csv's header first, then a line
// a gate; the formats that need the whole record (phase, freq) and the statistics once input
// ends. Without --nominal a line's fractional deviation is from the reading itself, since the
// mean is known only at the end.

#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/GateOutput.h"
#include "cli/ReferenceCount.h"
#include "cli/StatsOutput.h"

namespace Tavric {

class ReadingStream final : public ReadingSink, public ClockedSink {
 public:
  // Readings `tau0` seconds apart, into `out`.
  ReadingStream(const CountOptions& options, double tau0, OutputBuffer& out);

  void Add(const GateReading& reading) override;
  // After a reference.
  void Add(const GateReading& reading, const ClockScale& clock) override;

  // The record and its statistics; `summary` gains what the readings' flags add up to.
  void Finish(std::string& summary);

 private:
  void Write(const GateReading& reading, const ClockScale* clock);

  const CountOptions& Options;
  double Tau0;
  OutputBuffer& Out;
  bool LineEachGate;
  bool KeepRecord;
  std::vector<GateReading> Record;
  std::vector<ClockScale> Clocks;
  ReadingSeries Latest;  // the last reading alone
  WarningTally Tally;
  std::string Text;
};

}  // namespace Tavric
