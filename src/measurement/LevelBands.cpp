/*
 * Maps a buffer's extremes to a gauge position, capped at LevelGaugeMax, and gives that band's
 * colours.
 */
#include "measurement/LevelBands.h"

#include <algorithm>
#include <cstdlib>

namespace Tavric {

namespace {

constexpr LevelColors Red{0x0000FF, 0xBFBFFF};
constexpr LevelColors Orange{0x00B0FF, 0x9FDFEF};
constexpr LevelColors Green{0x00FF00, 0xBFFFBF};

}  // namespace

int32_t PeakLevel(int32_t minSample, int32_t maxSample) {
  // In 64 bits so that any pair of extremes is safe, not only 16-bit ones.
  const int64_t peak = std::max(std::llabs(maxSample), std::llabs(minSample));
  return static_cast<int32_t>(std::min<int64_t>(peak, LevelGaugeMax));
}

InputLevel LevelOf(int32_t minSample, int32_t maxSample) {
  const int32_t progress = PeakLevel(minSample, maxSample);
  return {progress, LevelBandColors(progress)};
}

LevelColors LevelBandColors(int32_t progress) {
  // Positions below 600 or above 29990 fall through to red, the capped 30000 included.
  if (progress >= 600 && progress <= 1500) return Orange;
  if (progress >= 1501 && progress <= 24000) return Green;
  if (progress >= 24001 && progress <= 29990) return Orange;
  return Red;
}

}  // namespace Tavric
