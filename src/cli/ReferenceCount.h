#pragma once

// Ratio mode of tavric-count: the signal on one channel and a reference on the other, measured
// on the same samples, each gate's reading scaled by the sound card's true clock as the
// reference shows it; from a stereo file or from live input.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"
#include "highres/Reference.h"
#include "measurement/MeasurementState.h"

namespace Tavric {

// Each gate's reading at the true clock, with the clock that scaled it.
class ClockedSink {
 public:
  virtual ~ClockedSink() = default;
  virtual void Add(const GateReading& reading, const ClockScale& clock) = 0;
};

class ReferencedCounter {
 public:
  ReferencedCounter(const CountOptions& options, double sampleRate);

  // Interleaved frames of two channels (or more), the first of them frame number `first`;
  // frames that do not follow the last ones start afresh. Hands each finished gate to `sink`.
  // Allocates nothing.
  void Feed(std::span<const int16_t> frames, size_t channels, int64_t first, ClockedSink& sink);

  [[nodiscard]] int64_t Gates() const { return GateCount; }
  // Seconds between readings at the card's clock.
  [[nodiscard]] double GateSeconds() const;
  // The sound card's true sample rate and its error, from every gate's clock; "" before one.
  [[nodiscard]] std::string ClockSummary() const;

 private:
  struct Collected : ReadingSink {
    std::vector<GateReading> Readings;  // reserved: a buffer finishes few gates
    void Add(const GateReading& reading) override { Readings.push_back(reading); }
  };
  void Finished(const GateReading& reading, const ClockScale& clock, ClockedSink& sink);
  GateReading Averaged(const GateReading& reading);

  const CountOptions& Options;
  double SampleRate;
  size_t SignalChannel, ReferenceChannel;
  GateAnalyser Signal;
  std::optional<GateAnalyser> ReferenceTone;
  std::optional<PpsClock> Pulses;
  Collected SignalGates, ReferenceGates;
  std::vector<double> SignalSamples, ReferenceSamples;
  int64_t GateCount = 0;
  double ScaleSum = 0, WeightSum = 0;  // of the gates' clocks, weighed by 1 / u^2
  int64_t Scales = 0;
  // --average: the last readings, a ring.
  std::array<GateReading, AveragingOn> Recent;
  size_t RecentCount = 0;
};

struct ReferencedFile {
  std::string Error;                  // empty when the file was counted
  std::string ClockSummary;           // the card's clock, as the counter sums it up
  std::vector<std::string> Warnings;  // what the readings' flags add up to
};

// Counts a stereo file in ratio mode: its readings, and their statistics with --stats.
[[nodiscard]] ReferencedFile CountReferencedFile(const std::string& path, const CountOptions& options,
                                                 OutputBuffer& out);

}  // namespace Tavric
