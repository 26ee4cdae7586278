// Feeding the functions' analyser allocates nothing: every buffer is reserved when it is made.
// A program of its own, because it replaces malloc for the whole process.

#include <gtest/gtest.h>

#include <array>

#include "Pulses.h"
#include "highres/Tones.h"
#include "highres/functions/FunctionAnalyser.h"
#include "support/AllocationCounter.h"

namespace Tavric {
namespace {

// Readings go into a fixed array so the sink allocates nothing while counting is on; Count keeps
// rising past 64 and the index wraps, overwriting the oldest.
struct Kept : FunctionSink {
  std::array<FunctionReading, 64> Readings{};
  size_t Count = 0;
  void Add(const FunctionReading& reading) override { Readings[Count++ % Readings.size()] = reading; }
};

TEST(FunctionAllocationTest, FeedingBuffersAllocatesNothing) {
  if (!AllocationCounter::Works) GTEST_SKIP() << "a sanitizer owns malloc; allocations are not counted";
  Pulses::Train train;
  train.Hz = 997;
  train.Duty = 0.3;
  train.Count = 3 * 44100;
  const auto pulses = Pulses::Make(train);
  const auto sine = Tones::Make(Tones::Shape::Sine, Tones::Steady(997), 3 * 44100, 8000, 20).Samples;
  for (const CounterFunction function :
       {CounterFunction::Duty, CounterFunction::WidthPositive, CounterFunction::WidthNegative,
        CounterFunction::Ratio, CounterFunction::Phase, CounterFunction::Interval,
        CounterFunction::Totalize}) {
    for (const double gate : {0.1, 1.0}) {
      SCOPED_TRACE(std::string(ToString(function)) + " gate " + std::to_string(gate));
      FunctionSettings settings;
      settings.Function = function;
      settings.GateSeconds = gate;
      FunctionAnalyser analyser(settings);
      Kept sink;
      // Counting starts only after the analyser and sink are built, so only allocations made
      // inside Feed are counted.
      AllocationCounter::Start();
      // Buffers of 4410 samples, a tenth of a second at 44100 Hz: thirty calls over three seconds,
      // the pulses on one channel and the sine on the other.
      for (size_t at = 0; at < pulses.size(); at += 4410)
        analyser.Feed(std::span(pulses).subspan(at, 4410), std::span(sine).subspan(at, 4410),
                      static_cast<int64_t>(at), sink);
      EXPECT_EQ(AllocationCounter::Stop(), 0u);
      // Three seconds hold three one-second gates, so this shows gates closed while counting.
      EXPECT_GE(sink.Count, 3u);
    }
  }
}

}  // namespace
}  // namespace Tavric
