#pragma once

// Ratio mode of tavric-count: the signal on one channel and a reference on the other, measured
// on the same samples, each gate's reading scaled by the sound card's true clock as the
// reference shows it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "cli/RecordSink.h"
#include "highres/GateAnalyser.h"
#include "highres/ReadingAverage.h"
#include "highres/Reference.h"
#include "highres/ReferencePipeline.h"

namespace Tavric {

class ReferencedCounter {
 public:
  // Frames of `channels` channels, the signal on the one the options choose.
  ReferencedCounter(const CountOptions& options, double sampleRate, size_t channels);

  // Interleaved frames in 16-bit units, the first of them frame number `first`; frames that do
  // not follow the last ones start afresh. Hands each finished gate to `sink`. Allocates nothing.
  void Feed(std::span<const double> frames, int64_t first, ClockedSink& sink);

  [[nodiscard]] int64_t Gates() const { return GateCount; }
  // Gates whose reading the reference corrected.
  [[nodiscard]] int64_t Corrected() const { return Scales; }
  // Samples between readings at the card's clock.
  [[nodiscard]] int64_t GateSamples() const { return Signal.GateSamples(); }
  [[nodiscard]] double GateSeconds() const;
  // The sound card's true sample rate and its error, from every gate's clock; "" before one.
  [[nodiscard]] std::string ClockSummary() const;

 private:
  struct Collected : ReadingSink {
    std::vector<GateReading> Readings;  // reserved: a buffer finishes few gates
    void Add(const GateReading& reading) override { Readings.push_back(reading); }
  };
  void Finished(const GateReading& reading, const ClockScale& clock, ClockedSink& sink);

  const CountOptions& Options;
  double SampleRate;
  GateAnalyser Signal;
  ReferencePipeline Pipeline;
  Collected SignalGates;
  int64_t GateCount = 0;
  double ScaleSum = 0, WeightSum = 0;  // of the gates' clocks, weighed by 1 / u^2
  int64_t Scales = 0;
  ReadingAverage Average;  // --average
};

// Said when not one reading could be corrected.
inline constexpr const char* NoReadingCorrected =
    "no reading corrected: no reference found on the other channel, or not at the frequency given";

}  // namespace Tavric
