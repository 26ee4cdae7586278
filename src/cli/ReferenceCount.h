#pragma once

// Ratio mode of tavric-count: the signal on one channel and a reference on the other, measured
// on the same samples, each gate's reading scaled by the sound card's true clock as the
// reference shows it; from a stereo file or from live input.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"
#include "highres/Reference.h"

namespace Tavric {

class ReferencedCounter {
 public:
  ReferencedCounter(const CountOptions& options, double sampleRate);

  // Interleaved frames of two channels (or more), the first of them frame number `first`;
  // frames that do not follow the last ones start afresh. Appends a line for each finished
  // gate. Allocates nothing beyond the lines.
  void Feed(std::span<const int16_t> frames, size_t channels, int64_t first, OutputBuffer& out);

  [[nodiscard]] int64_t Gates() const { return GateCount; }
  // The sound card's true sample rate and its error, from every gate's clock; "" before one.
  [[nodiscard]] std::string ClockSummary() const;

 private:
  struct Collected : ReadingSink {
    std::vector<GateReading> Readings;  // reserved: a buffer finishes few gates
    void Add(const GateReading& reading) override { Readings.push_back(reading); }
  };
  void Line(const GateReading& reading, const ClockScale& clock, OutputBuffer& out);

  const CountOptions& Options;
  double SampleRate;
  size_t SignalChannel, ReferenceChannel;
  GateAnalyser Signal;
  std::optional<GateAnalyser> ReferenceTone;
  std::optional<PpsClock> Pulses;
  Collected SignalGates, ReferenceGates;
  std::vector<double> SignalSamples, ReferenceSamples;
  int64_t GateCount = 0;
  double ScaleSum = 0;
  int64_t Scales = 0;
  std::string Text;
};

// Counts a stereo file in ratio mode; the error in words, or empty.
[[nodiscard]] std::string CountReferencedFile(const std::string& path, const CountOptions& options,
                                              OutputBuffer& out, std::string& clockSummary);

}  // namespace Tavric
