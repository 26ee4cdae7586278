#pragma once

#include <cstdint>

namespace Tavric {

inline constexpr int32_t LevelGaugeMax = 30000;

// 0x00BBGGRR, the colour order the rest of the program uses.
struct LevelColors {
  uint32_t ForeColor;
  uint32_t BackColor;
};

// The larger magnitude of the two extremes, limited to LevelGaugeMax.
[[nodiscard]] int32_t PeakLevel(int32_t minSample, int32_t maxSample);

// The colour pair for a gauge position (red, orange or green band).
[[nodiscard]] LevelColors LevelBandColors(int32_t progress);

// What the level bar shows for one buffer: its position and the colours of its band.
struct InputLevel {
  int32_t Progress = 0;
  LevelColors Colors{};
};

[[nodiscard]] InputLevel LevelOf(int32_t minSample, int32_t maxSample);

}  // namespace Tavric
