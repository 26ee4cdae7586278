#pragma once

// Where a sampled signal crosses zero, timed on its band-limited reconstruction (a
// Kaiser-windowed sinc of 64 taps) instead of the straight line between two samples. The
// line's error depends on where the crossing falls between the samples; near a sub-multiple
// of the sample rate that place drifts so slowly that the error survives any averaging. The
// reconstruction's is below 1e-7 samples up to 0.43 of the sample rate.

#include <optional>
#include <span>

namespace Tavric {

// Taps each side of the crossing that the reconstruction needs.
inline constexpr int BandLimitedReach = 32;

// What the reconstruction may miss of a crossing's time at low frequencies, samples: the floor
// of every uncertainty built on these times.
inline constexpr double BandLimitedError = 3e-7;

// The crossing of zero near `guess` (samples from samples[0]) that the straight line found;
// nothing when the samples do not reach BandLimitedReach each side or no crossing is near.
[[nodiscard]] std::optional<double> BandLimitedCrossing(std::span<const double> samples, double guess);

// The reconstruction's slope at `t`, signal units per sample; `t` as for BandLimitedCrossing.
[[nodiscard]] double BandLimitedSlope(std::span<const double> samples, double t);

}  // namespace Tavric
