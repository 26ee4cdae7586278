// The per-buffer path of the analyser allocates nothing: every buffer is reserved when it is
// made. A program of its own, because it replaces malloc for the whole process.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/ReferencePipeline.h"
#include "highres/Tones.h"
#include "support/AllocationCounter.h"

namespace Tavric {
namespace {

// A fixed ring, so Add never allocates while counting. Count keeps rising past 64 and the index
// wraps modulo the size, so Count is the number added, not the number held.
struct Kept : ReadingSink {
  std::array<GateReading, 64> Readings{};
  size_t Count = 0;
  void Add(const GateReading& reading) override { Readings[Count++ % Readings.size()] = reading; }
};

TEST(AllocationTest, FeedingBuffersAllocatesNothing) {
  if (!AllocationCounter::Works) GTEST_SKIP() << "a sanitizer owns malloc; allocations are not counted";
  // A square for the reciprocal's crossings, a sine for the fit, gates shorter and longer
  // than the buffer.
  const auto square = Tones::Make(Tones::Shape::Square, Tones::Steady(1000), 4 * 44100, 8000, 20);
  // The tone is 4 seconds at 44100 Hz, so each case below is fed four one-second buffers.
  const auto sine = Tones::Make(Tones::Shape::Sine, Tones::Steady(1000), 4 * 44100, 8000, 20);
  for (const Method method : {Method::Fit, Method::Reciprocal, Method::Harmonic, Method::Auto}) {
    for (const double gate : {0.1, 1.0, 2.0}) {
      SCOPED_TRACE(std::string(ToString(method)) + " gate " + std::to_string(gate));
      GateSettings settings;
      settings.Method = method;
      settings.GateSeconds = gate;
      // Both analyser and sink are made before Start, so only what Feed allocates is counted.
      GateAnalyser analyser(settings);
      Kept sink;
      AllocationCounter::Start();
      for (int second = 0; second < 4; ++second) {
        // Even seconds are square and odd seconds are sine, so each analyser meets both shapes in
        // one run.
        const auto& signal = second % 2 == 0 ? square.Samples : sine.Samples;
        // The start index runs on without a hole, so no gap handling is touched.
        analyser.Feed(std::span(signal).subspan(second * 44100, 44100), second * 44100, sink);
      }
      EXPECT_EQ(AllocationCounter::Stop(), 0u);
      // The longest gate is 2 seconds, and 4 seconds fed give two such gates, so at least two
      // readings are due in every case.
      EXPECT_GE(sink.Count, 2u);
    }
  }
}

TEST(AllocationTest, SplittingFramesAndMeasuringTheReferenceAllocatesNothing) {
  if (!AllocationCounter::Works) GTEST_SKIP() << "a sanitizer owns malloc; allocations are not counted";
  const auto tone = Tones::Make(Tones::Shape::Sine, Tones::Steady(5000), 3 * 44100, 8000, 20);
  // Two interleaved channels per frame: element i holds tone sample i / 2, so both channels carry
  // the same tone.
  std::vector<double> values(2 * tone.Samples.size());
  std::vector<int16_t> words(values.size());
  for (size_t i = 0; i < values.size(); ++i) words[i] = static_cast<int16_t>(values[i] = tone.Samples[i / 2]);
  for (const bool pps : {false, true}) {
    SCOPED_TRACE(pps ? "pulses" : "a tone");
    // Two channels with the signal on channel 0, at 44100 frames a second.
    ReferencePipeline pipeline(pps ? ReferenceSource::Pulses(std::nullopt) : ReferenceSource::Tone(5000),
                               GateSettings{}, 2, 0, 44100);
    AllocationCounter::Start();
    for (int second = 0; second < 3; ++second) {
      // One second is 44100 stereo frames, that is 88200 elements.
      const auto frames = static_cast<size_t>(2 * 44100);
      // Second 1 is fed as doubles and seconds 0 and 2 as 16-bit words, so both input forms, and
      // the switch between them, are counted.
      if (second == 1) {
        pipeline.Feed(std::span(values).subspan(second * frames, frames), second * 44100);
      } else {
        pipeline.Feed(std::span(words).subspan(second * frames, frames), second * 44100);
      }
    }
    EXPECT_EQ(AllocationCounter::Stop(), 0u);
    // The pulse source is fed a tone, so only the tone source is expected to reach Measured.
    if (!pps) {
      EXPECT_EQ(pipeline.Clock().Latest().Status, ReferenceStatus::Measured);
    }
  }
}

}  // namespace
}  // namespace Tavric
