#pragma once

// Where an analysis hands its readings: a record's start, then each reading, with the clock that
// scaled it after a reference.

#include <optional>

#include "highres/GateAnalyser.h"
#include "highres/Reference.h"

namespace Tavric {

// Each gate's reading at the true clock, with the clock that scaled it.
class ClockedSink {
 public:
  virtual ~ClockedSink() = default;
  virtual void Add(const GateReading& reading, const ClockScale& clock) = 0;
};

// Takes a record: where it starts, then each reading (with its clock after a reference).
class RecordSink : public ReadingSink, public ClockedSink {
 public:
  using ClockedSink::Add;
  using ReadingSink::Add;
  // Readings `tau0` seconds apart, the first sample at `startTime` (seconds since 1970, UTC).
  virtual void Begin(double tau0, std::optional<double> startTime) = 0;
};

}  // namespace Tavric
