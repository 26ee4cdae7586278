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

// The crossing of zero near `guess` (samples from samples[0]) that the straight line found;
// nothing when the samples do not reach BandLimitedReach each side or no crossing is near.
[[nodiscard]] std::optional<double> BandLimitedCrossing(std::span<const double> samples, double guess);

}  // namespace Tavric
