#pragma once

// The signal's content between the end of a sound card's pass band (0.4535 of the sample rate
// at 44.1 kHz, lower at higher rates) and half the sample rate, by a high-pass of 201 taps
// (Kaiser-windowed, -79 dB at 0.4535, whole from 0.48 on). A card's filter leaves only noise
// there; more means edges sharper than the samples can hold, whose reconstruction misses.

#include <cstddef>
#include <span>

namespace Tavric {

// Samples each side of an output that the filter reads.
inline constexpr int TopBandReach = 100;

// The share of a white noise's power that the filter passes.
[[nodiscard]] double TopBandNoiseGain();

// The mean square of the filter's outputs at samples `first` to `first + count - 1`, which
// need TopBandReach samples each side.
[[nodiscard]] double TopBandPower(std::span<const double> samples, size_t first, size_t count);

}  // namespace Tavric
