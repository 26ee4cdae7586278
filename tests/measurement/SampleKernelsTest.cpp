/*
 * Checks every kernel that SampleKernels::Supported() lists against ModelCount, a plain scalar
 * form of the counting rule. Both the crossing count and the extremes must match, with each
 * extreme taken together with zero. The generated signals stay on the band edges, dwell inside the
 * band for long runs, or exit rarely. Short tests try every length from 1 to 200, and long tests
 * include lengths one either side of 16384. Fixed seeds make any failure repeat, and ASSERT stops
 * a helper at its first mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "measurement/SampleKernels.h"
#include "measurement/Signals.h"

namespace Tavric {
namespace {

// The counting rule written as plainly as possible: the model every vector version must match.
int32_t ModelCount(const std::vector<int16_t>& samples, int32_t t) {
  enum class Side { Low, Inside, High };
  // ±t lie inside the band, so the first sample sets High or Low only when it lies strictly beyond
  // an edge. samples[0] needs at least one sample, and the lengths tried start at 1.
  Side side = Side::Inside;
  if (samples[0] > t) side = Side::High;
  if (samples[0] < -t) side = Side::Low;
  int32_t count = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const int32_t s = samples[i];
    // A return into the band leaves the side unchanged. Only reaching the other side counts again.
    if (side != Side::High && s > t) {
      ++count;
      side = Side::High;
    } else if (side != Side::Low && s < -t) {
      ++count;
      side = Side::Low;
    }
  }
  return count;
}

// Signals that dwell inside the band, sit on its edges, jump across it and reach the extremes,
// at lengths that end in every position of a 64-sample word.
std::vector<int16_t> Wandering(std::mt19937& generator, size_t length, int32_t t) {
  // Kinds 0 to 3 each give one shape: any value, a value inside the band, t+1, or the edge -t.
  // Kinds 4 and 5 both take the walk, so the walk gets a third of the samples.
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::uniform_int_distribution<int> inBand(-t, t);
  std::vector<int16_t> samples(length);
  int walk = 0;
  for (auto& s : samples) {
    switch (kind(generator)) {
      case 0:
        s = static_cast<int16_t>(any(generator));
        break;
      case 1:
        s = static_cast<int16_t>(inBand(generator));
        break;
      case 2:
        s = static_cast<int16_t>(std::clamp(t + 1, -32768, 32767));
        break;
      case 3:
        s = static_cast<int16_t>(std::clamp(-t, -32768, 32767));
        break;
      default:
        walk =
            std::clamp(walk + inBand(generator) / 2 + static_cast<int>(generator() % 3) - 1, -32768, 32767);
        s = static_cast<int16_t>(walk);
    }
  }
  return samples;
}

// Exits now and then, each followed by up to 300 samples inside the band, so that the side is
// carried across whole words, registers and blocks.
std::vector<int16_t> InBandRuns(std::mt19937& generator, size_t length, int32_t t) {
  std::uniform_int_distribution<int> run(0, 300);
  std::uniform_int_distribution<int> inBand(-t, t);
  std::bernoulli_distribution up(0.5);
  std::vector<int16_t> samples(length);
  for (size_t i = 0; i < length;) {
    // At t = 32767, t+1 is clamped to 32767, which lies inside the band, so only the downward
    // sample -32768 exits.
    samples[i++] = static_cast<int16_t>(std::clamp(up(generator) ? t + 1 : -t - 1, -32768, 32767));
    for (int k = run(generator); k > 0 && i < length; --k)
      samples[i++] = static_cast<int16_t>(inBand(generator));
  }
  return samples;
}

// Inside the band but for about one sample in `spacing`, often none in a whole block.
std::vector<int16_t> Sparse(std::mt19937& generator, size_t length, int32_t t, int spacing) {
  std::uniform_int_distribution<int> inBand(-t, t);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, spacing - 1);
  std::vector<int16_t> samples(length);
  // Each sample has a chance of 1 in `spacing` to take any value, so it can lie outside the band.
  for (auto& s : samples) s = static_cast<int16_t>(pick(generator) == 0 ? any(generator) : inBand(generator));
  return samples;
}

SampleKernels::SampleBand Band(int32_t t) {
  // The level is narrowed to int16_t, so callers keep t within 0 to 32767, as Levels does.
  return {static_cast<int16_t>(-t), static_cast<int16_t>(t)};
}

void ExpectLikeTheModel(const SampleKernels::Kernel& kernel, const std::vector<int16_t>& samples, int32_t t,
                        const std::string& what) {
  const SampleCount counted =
      kernel.Count(reinterpret_cast<const std::byte*>(samples.data()), samples.size(), Band(t));
  ASSERT_EQ(counted.CrossingCount, ModelCount(samples, t)) << kernel.Name << ", " << what;
  // The kernel's extremes include zero, as CountSamples reports them.
  ASSERT_EQ(counted.Range.MinSample, std::min<int32_t>(0, *std::min_element(samples.begin(), samples.end())))
      << kernel.Name << ", " << what;
  ASSERT_EQ(counted.Range.MaxSample, std::max<int32_t>(0, *std::max_element(samples.begin(), samples.end())))
      << kernel.Name << ", " << what;
}

// 0 makes every nonzero sample an exit. 32766 and 32767 put t+1 at or beyond the top of the sample
// range.
const int32_t Levels[] = {0, 1, 2, 100, 1000, 15000, 32766, 32767};

TEST(SampleKernels, EveryVersionCountsLikeTheModelAtEveryShortLength) {
  std::mt19937 generator(2024);
  // The generator is seeded once for all kernels, so each kernel is given different random
  // signals.
  for (const auto& kernel : SampleKernels::Supported()) {
    for (int32_t t : Levels) {
      for (size_t length = 1; length <= 200; ++length) {
        const std::string what = "level " + std::to_string(t) + ", " + std::to_string(length) + " samples";
        ExpectLikeTheModel(kernel, Wandering(generator, length, t), t, "wandering, " + what);
        ExpectLikeTheModel(kernel, InBandRuns(generator, length, t), t, "in-band runs, " + what);
        ExpectLikeTheModel(kernel, Sparse(generator, length, t, 50), t, "sparse, " + what);
      }
    }
  }
}

TEST(SampleKernels, EveryVersionCountsLikeTheModelOnLongSignals) {
  std::mt19937 generator(77);
  for (const auto& kernel : SampleKernels::Supported()) {
    for (int32_t t : Levels) {
      for (size_t length :
           {size_t{1000}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{44100}, size_t{70001}}) {
        const std::string what = "level " + std::to_string(t) + ", " + std::to_string(length) + " samples";
        ExpectLikeTheModel(kernel, Wandering(generator, length, t), t, "wandering, " + what);
        ExpectLikeTheModel(kernel, InBandRuns(generator, length, t), t, "in-band runs, " + what);
        for (int spacing : {300, 5000, 30000}) {
          ExpectLikeTheModel(kernel, Sparse(generator, length, t, spacing), t,
                             "sparse 1 in " + std::to_string(spacing) + ", " + what);
        }
      }
    }
    for (const auto& signal : {TestSignals::Sine(1000, 10000), TestSignals::Square(3000, 500),
                               TestSignals::Noise(2000), TestSignals::Alternating(20000)}) {
      ExpectLikeTheModel(kernel, signal, 1000, "test signal");
    }
  }
}

TEST(SampleKernels, LevelsBeyondTheSampleRange) {
  std::mt19937 generator(3);
  const auto samples = Wandering(generator, 500, 32767);
  // No int16_t sample can exceed 32768 or more, so such levels count nothing.
  EXPECT_EQ(CountCrossings(samples, 32768), 0);
  EXPECT_EQ(CountCrossings(samples, 2147483647), 0);
  // A negative level counts as 0.
  EXPECT_EQ(CountCrossings(samples, -50), CountCrossings(samples, 0));
  EXPECT_EQ(CountCrossings(samples, 32767), ModelCount(samples, 32767));
}

}  // namespace
}  // namespace Tavric
