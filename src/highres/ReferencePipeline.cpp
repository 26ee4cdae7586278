/*
 * Splits interleaved frames into signal and reference buffers reserved at construction, then feeds
 * the reference to a ReferenceClock. The signal buffers stay readable until the next Feed. Both
 * overloads share one Split, which also keeps a 16-bit signal copy for 16-bit input.
 */
#include "highres/ReferencePipeline.h"

#include <algorithm>
#include <type_traits>

namespace Tavric {

ReferencePipeline::ReferencePipeline(const ReferenceSource& source, const GateSettings& signal,
                                     size_t channels, size_t signalChannel, size_t capacity)
    : FrameChannels(channels),
      SignalIndex(signalChannel),
      ReferenceIndex(signalChannel == 0 ? 1 : 0),
      Measured(source, signal) {
  SignalValues.reserve(capacity);
  ReferenceValues.reserve(capacity);
  SignalShortValues.reserve(capacity);
}

size_t ReferencePipeline::Feed(std::span<const int16_t> frames, int64_t first) {
  const size_t count = Split(frames);
  Measured.Feed(ReferenceValues, first);
  return count;
}

size_t ReferencePipeline::Feed(std::span<const double> frames, int64_t first) {
  const size_t count = Split(frames);
  Measured.Feed(ReferenceValues, first);
  return count;
}

template <typename Sample>
size_t ReferencePipeline::Split(std::span<const Sample> frames) {
  constexpr bool Shorts = std::is_same_v<Sample, int16_t>;
  // Frames past the reserved capacity, and any partial trailing frame, are dropped, so resize
  // never allocates.
  const size_t count = std::min(frames.size() / FrameChannels, SignalValues.capacity());
  SignalValues.resize(count);
  ReferenceValues.resize(count);
  SignalShortValues.resize(Shorts ? count : 0);
  for (size_t i = 0; i < count; ++i) {
    const Sample signal = frames[i * FrameChannels + SignalIndex];
    if constexpr (Shorts) SignalShortValues[i] = signal;
    SignalValues[i] = signal;
    ReferenceValues[i] = frames[i * FrameChannels + ReferenceIndex];
  }
  return count;
}

}  // namespace Tavric
