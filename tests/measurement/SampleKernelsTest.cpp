#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "measurement/SampleKernels.h"
#include "measurement/Signals.h"

namespace Tavric {
namespace {

// The counting rule written as plainly as possible: the model every vector version must match.
int32_t ModelCount(const std::vector<int16_t>& samples, int32_t t) {
  enum class Side { Low, Inside, High };
  Side side = Side::Inside;
  if (samples[0] > t) side = Side::High;
  if (samples[0] < -t) side = Side::Low;
  int32_t count = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const int32_t s = samples[i];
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

TEST(SampleKernels, EveryVersionCountsLikeTheModel) {
  std::mt19937 generator(2024);
  const int32_t levels[] = {0, 1, 2, 100, 1000, 15000, 32766, 32767};
  for (const auto& kernel : SampleKernels::Supported()) {
    for (int32_t t : levels) {
      for (size_t length :
           {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{130}, size_t{1000}}) {
        for (int round = 0; round < 20; ++round) {
          const auto samples = Wandering(generator, length, t);
          ASSERT_EQ(kernel.CountSideChanges(samples, t), ModelCount(samples, t))
              << kernel.Name << ", level " << t << ", " << length << " samples, round " << round;
        }
      }
    }
    for (const auto& signal : {TestSignals::Sine(1000, 10000), TestSignals::Square(3000, 500),
                               TestSignals::Noise(2000), TestSignals::Alternating(20000)}) {
      ASSERT_EQ(kernel.CountSideChanges(signal, 1000), ModelCount(signal, 1000)) << kernel.Name;
    }
  }
}

TEST(SampleKernels, EveryVersionCopiesAndFindsTheExtremes) {
  std::mt19937 generator(7);
  for (const auto& kernel : SampleKernels::Supported()) {
    for (size_t length : {size_t{1}, size_t{7}, size_t{8}, size_t{17}, size_t{33}, size_t{44100}}) {
      for (int32_t t : {0, 300, 32767}) {
        const auto samples = Wandering(generator, length, t);
        std::vector<int16_t> copy(length, 99);
        const SampleRange range = kernel.CopyWithExtremes(reinterpret_cast<const std::byte*>(samples.data()),
                                                          copy.data(), static_cast<int32_t>(length));
        EXPECT_EQ(copy, samples) << kernel.Name << ", " << length;
        EXPECT_EQ(range.MinSample, std::min<int32_t>(0, *std::min_element(samples.begin(), samples.end())))
            << kernel.Name << ", " << length;
        EXPECT_EQ(range.MaxSample, std::max<int32_t>(0, *std::max_element(samples.begin(), samples.end())))
            << kernel.Name << ", " << length;
      }
    }
  }
}

TEST(SampleKernels, LevelsBeyondTheSampleRange) {
  std::mt19937 generator(3);
  const auto samples = Wandering(generator, 500, 32767);
  EXPECT_EQ(CountCrossings(samples, 32768), 0);
  EXPECT_EQ(CountCrossings(samples, 2147483647), 0);
  // A negative level counts as 0.
  EXPECT_EQ(CountCrossings(samples, -50), CountCrossings(samples, 0));
  EXPECT_EQ(CountCrossings(samples, 32767), ModelCount(samples, 32767));
}

}  // namespace
}  // namespace Tavric
