#pragma once

// Measuring against a reference channel, as the window, its Analysis window and tavric-count
// all do: interleaved frames split into the signal and the reference, the reference measured by
// a ReferenceClock, and each signal gate's clock asked of it by the gate's index.

#include <cstdint>
#include <span>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/ReferenceClock.h"

namespace Tavric {

class ReferencePipeline {
 public:
  // Frames of `channels` channels, the signal on `signalChannel` and the reference on the first
  // of the first two that is not the signal's. Reserves `capacity` frames of each.
  ReferencePipeline(const ReferenceSource& source, const GateSettings& signal, size_t channels,
                    size_t signalChannel, size_t capacity);

  // Splits up to `capacity` of the interleaved `frames`, the first of them frame number `first`,
  // and measures their reference; returns the frames taken. Allocates nothing.
  size_t Feed(std::span<const int16_t> frames, int64_t first);
  size_t Feed(std::span<const double> frames, int64_t first);

  [[nodiscard]] size_t Channels() const { return FrameChannels; }
  // The signal of the frames fed last.
  [[nodiscard]] std::span<const double> Signal() const { return SignalValues; }
  // The same, as 16-bit samples, after frames of 16-bit samples.
  [[nodiscard]] std::span<const int16_t> SignalShorts() const { return SignalShortValues; }
  // The reference of the frames fed last.
  [[nodiscard]] std::span<const double> Reference() const { return ReferenceValues; }
  [[nodiscard]] ReferenceClock& Clock() { return Measured; }
  [[nodiscard]] const ReferenceClock& Clock() const { return Measured; }

 private:
  template <typename Sample>
  size_t Split(std::span<const Sample> frames);

  size_t FrameChannels, SignalIndex, ReferenceIndex;
  std::vector<double> SignalValues, ReferenceValues;
  std::vector<int16_t> SignalShortValues;
  ReferenceClock Measured;
};

}  // namespace Tavric
