#pragma once

// The limits of the counting settings, in one place for the entries, the settings file, the
// window and tavric-count.

#include <cstdint>

namespace Tavric {

// The half-width of the band, in sample units.
inline constexpr int32_t TriggerLevelMin = 1;
inline constexpr int32_t TriggerLevelMax = 15000;

// The counting divides by the prescaler's ratio; below 1 it has no meaning.
inline constexpr int32_t PrescalerMin = 1;

// Prescaler x CalibrationFactor must stay below this: the rounded crossing count (at most
// 44099 x factor) times the prescaler then fits 64 bits (2e14 x 44099 < 2^63).
inline constexpr double MaxPrescalerTimesFactor = 2e14;

// What a refused setting is told, after the name of the setting.
inline constexpr const char* CountingRangeText =
    "the prescaler times the calibration factor must stay below 2E14";

[[nodiscard]] constexpr bool TriggerLevelValid(int64_t level) {
  return level >= TriggerLevelMin && level <= TriggerLevelMax;
}

[[nodiscard]] constexpr bool PrescalerValid(int64_t prescaler) {
  return prescaler >= PrescalerMin;
}

// A calibration factor is a positive number.
[[nodiscard]] constexpr bool CalibrationFactorValid(double factor) {
  return factor > 0;
}

[[nodiscard]] bool WithinCountingRange(int32_t prescaler, double calibrationFactor);

}  // namespace Tavric
