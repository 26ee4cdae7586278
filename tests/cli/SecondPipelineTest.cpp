// The seconds of a file counted on several threads reach the caller in order, each counted as
// one thread alone counts it, and nothing is allocated while they flow.

#include "cli/SecondPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/AllocationCounter.h"

namespace Tavric {
namespace {

// One second of samples at the default rate, so second k starts at sample k * Second.
constexpr size_t Second = DefaultSampleRate;
// The same threshold goes to CountSeconds and to CountCrossings, so the pipeline's counts can be
// compared with single-threaded ones.
constexpr int32_t Trigger = 100;

// What each thread allocated between two of its checkpoints, from its first checkpoint on.
std::atomic<size_t> Allocated{0};
// This flag is per thread, so each thread's first checkpoint only starts its counter. What a
// thread allocated before it first read or received a second is never added; Allocated sums the
// intervals of all threads atomically.
thread_local bool Checkpointed = false;

// Adds what this thread allocated since its previous checkpoint, then restarts the counter. It is
// called from Read and from the callback, so any allocation between two such calls on one thread
// shows up.
void Checkpoint() {
  if (Checkpointed) Allocated += AllocationCounter::Stop();
  Checkpointed = true;
  AllocationCounter::Start();
}

// Closes the calling thread's open interval and clears its flag, so the next CountAll on this
// thread starts counting afresh.
void EndCheckpoints() {
  if (Checkpointed) Allocated += AllocationCounter::Stop();
  Checkpointed = false;
}

// Seconds from memory, read in any order or (checked) in order only.
class MemorySeconds : public SoundSeconds {
 public:
  // Only a reference to the samples is held, so the vector must outlive the source.
  MemorySeconds(const std::vector<int16_t>& samples, bool anyOrder) : Samples(samples), Any(anyOrder) {}

  // Copies up to out.size() frames starting at index * Second, clamped to the end of the samples.
  // With 0.5 s of samples, index 0 yields Second / 2 frames and index 1 yields 0. In checked
  // order, InOrder advances only when Any is false, and any index that is not the next one sets
  // OutOfOrder.
  size_t Read(int64_t index, std::span<int16_t> out) override {
    Checkpoint();
    if (!Any && index != InOrder++) OutOfOrder = true;
    const size_t first = std::min(static_cast<size_t>(index) * Second, Samples.size());
    const size_t frames = std::min(out.size(), Samples.size() - first);
    std::copy_n(Samples.begin() + static_cast<std::ptrdiff_t>(first), frames, out.begin());
    return frames;
  }
  [[nodiscard]] bool AnyOrder() const override { return Any; }
  [[nodiscard]] std::optional<std::string> Error() const override { return std::nullopt; }

  // Atomic because Read may run on worker threads while the test reads it afterwards.
  std::atomic<bool> OutOfOrder{false};

 private:
  const std::vector<int16_t>& Samples;
  bool Any;
  int64_t InOrder = 0;  // read under the pipeline's lock
};

// Each second something else: noise that wanders across the band's edges, a tone, silence, a
// tone with noise and a DC offset, bursts with long runs inside the band.
std::vector<int16_t> NoisySeconds(double seconds, uint32_t seed) {
  // A fixed seed per length makes every run produce the same samples.
  std::mt19937 random(seed);
  std::vector<int16_t> samples(static_cast<size_t>(seconds * Second));
  std::normal_distribution<double> noise(0, 1);
  for (size_t start = 0; start < samples.size(); start += Second) {
    // Each second picks one of five kinds, a level from 20 to 4019 and a frequency term from 10 to
    // 20009.
    const uint32_t kind = random() % 5;
    const double level = 20 + random() % 4000;
    const double hz = 10 + random() % 20000;
    double walk = 0;
    for (size_t i = start; i < std::min(start + Second, samples.size()); ++i) {
      double value = 0;
      switch (kind) {
        case 0:
          value = level * noise(random) / 20;
          break;
        case 1:
          value = level * std::sin(hz * static_cast<double>(i) * 1.4e-4);
          break;
        case 2:
          value = 0;
          break;
        case 3:
          value = 150 + level * std::sin(hz * static_cast<double>(i) * 1.4e-4) + 80 * noise(random);
          break;
        default:
          // The walk restarts from 0 in the first 300 of every 900 samples and wanders for the
          // next 600.
          walk = (i / 300) % 3 == 0 ? 0 : walk + 30 * noise(random);
          value = walk;
          break;
      }
      // Clamped before the cast, because converting a double outside the int16_t range is
      // undefined.
      samples[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
  }
  return samples;
}

// Per second: the count, the extremes and the samples' first and last, or -1 when none came.
using Digest = std::array<int32_t, 5>;

// A span of a full second contributes its first and last sample; a shorter span contributes -1 for
// both.
Digest DigestOf(int32_t count, SampleRange range, std::span<const int16_t> samples) {
  const bool full = samples.size() == Second;
  return {count, range.MinSample, range.MaxSample, full ? samples.front() : -1, full ? samples.back() : -1};
}

struct Taken {
  std::vector<Digest> Seconds;
  SecondsCounted Result;
};

// The reserve of 256 digests covers the longest test length of 100 s, so push_back in the callback
// never allocates while seconds flow.
Taken CountAll(SoundSeconds& source, int32_t jobs, bool keepSamples) {
  MeasurementState state;
  Taken taken;
  taken.Seconds.reserve(256);
  taken.Result = CountSeconds(source, jobs, Trigger, state, keepSamples,
                              [&](const SampleCount& count, std::span<const int16_t> samples) {
                                Checkpoint();
                                taken.Seconds.push_back(DigestOf(count.CrossingCount, count.Range, samples));
                              });
  EndCheckpoints();
  return taken;
}

TEST(SecondPipeline, SecondsArriveInOrderCountedAsOneThreadCountsThem) {
  // The lengths cover no samples, less than one second, exactly one second, just under and at 8 s,
  // and one sample past 8 s. The last of these leaves a single left-over sample.
  const double lengths[] = {0, 0.5, 1, 7.99, 8, 8 + 1.0 / Second, 16, 45.3, 100};
  uint32_t seed = 1;
  for (const double seconds : lengths) {
    const std::vector<int16_t> samples = NoisySeconds(seconds, seed++);
    std::vector<Digest> expected;
    // Each full second is counted on its own. The expected range is widened to include 0, as
    // min(low, 0) and max(high, 0).
    for (size_t k = 0; k < samples.size() / Second; ++k) {
      const auto second = std::span(samples).subspan(k * Second, Second);
      const auto [low, high] = std::minmax_element(second.begin(), second.end());
      expected.push_back(DigestOf(CountCrossings(second, Trigger),
                                  {std::min<int32_t>(*low, 0), std::max<int32_t>(*high, 0)}, second));
    }
    for (const bool anyOrder : {true, false}) {
      for (const bool keepSamples : {true, false}) {
        for (const int32_t jobs : {1, 2, 3, 8}) {
          MemorySeconds source(samples, anyOrder);
          const Taken taken = CountAll(source, jobs, keepSamples);
          const auto row = testing::Message()
                           << seconds << " s, jobs " << jobs << (anyOrder ? "" : ", in order")
                           << (keepSamples ? ", with the samples" : "");
          // Without kept samples only the count and the two extremes, the first three digest
          // fields, are compared.
          if (keepSamples) {
            EXPECT_EQ(taken.Seconds, expected) << row;
          } else {
            ASSERT_EQ(taken.Seconds.size(), expected.size()) << row;
            for (size_t k = 0; k < expected.size(); ++k) {
              EXPECT_EQ(std::vector(taken.Seconds[k].begin(), taken.Seconds[k].begin() + 3),
                        std::vector(expected[k].begin(), expected[k].begin() + 3))
                  << row << ", second " << k;
            }
          }
          EXPECT_EQ(taken.Result.Seconds, static_cast<int64_t>(expected.size())) << row;
          // Samples past the last full second, for example 0.3 s worth for 45.3 s.
          EXPECT_EQ(taken.Result.LeftOver, samples.size() % Second) << row;
          EXPECT_FALSE(source.OutOfOrder) << row;
        }
      }
    }
  }
}

TEST(SecondPipeline, NothingIsAllocatedWhileSecondsFlow) {
  // Allocations cannot be counted when the counter does not work, so the test is skipped.
  if (!AllocationCounter::Works) GTEST_SKIP() << "a sanitizer owns malloc";
  const std::vector<int16_t> samples = NoisySeconds(60.5, 7);
  for (const bool anyOrder : {true, false}) {
    for (const bool keepSamples : {true, false}) {
      for (const int32_t jobs : {1, 2, 4}) {
        MemorySeconds source(samples, anyOrder);
        Allocated = 0;
        const Taken taken = CountAll(source, jobs, keepSamples);
        // 60.5 s gives 60 full seconds and half a second left over.
        EXPECT_EQ(taken.Result.Seconds, 60);
        EXPECT_EQ(Allocated, 0u) << "jobs " << jobs << (anyOrder ? "" : ", in order")
                                 << (keepSamples ? ", with the samples" : "");
      }
    }
  }
}

TEST(SecondPipeline, ACallerThatThrowsLeavesNoThreadBehind) {
  const std::vector<int16_t> samples = NoisySeconds(40, 3);
  for (const int32_t jobs : {1, 2, 5}) {
    MemorySeconds source(samples, true);
    MemorySeconds inOrder(samples, false);
    // Each job count is tried with a source read in any order and with one checked to be read in
    // order.
    for (SoundSeconds* s : {static_cast<SoundSeconds*>(&source), static_cast<SoundSeconds*>(&inOrder)}) {
      int64_t taken = 0;
      EXPECT_THROW((void)CountSeconds(*s, jobs, Trigger, MeasurementState{}, true,
                                      [&](const SampleCount&, std::span<const int16_t>) {
                                        if (++taken == 3) throw std::runtime_error("full disk");
                                      }),
                   std::runtime_error);
      // Exactly 3 shows that no further second reached the callback after the throw.
      EXPECT_EQ(taken, 3);
    }
  }
}

}  // namespace
}  // namespace Tavric
