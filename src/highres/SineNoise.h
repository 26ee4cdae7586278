#pragma once

// The noise on a sine, sample by sample. Any sine of frequency f obeys
// x[i-1] + x[i+1] = 2 cos(2 pi f) x[i], whatever its amplitude and phase, and an offset leaves
// a constant there: what the samples leave of that beyond a constant is noise. Being local, it
// sees no model error where the tone drifts within the record, which the residuals of one fit
// over the whole record do, and harmonics of a low tone pass it only weakly.

#include <span>

namespace Tavric {

// The noise's rms estimate for `samples` of a sine of `frequency` cycles per sample.
[[nodiscard]] double SineNoiseRms(std::span<const double> samples, double frequency);

}  // namespace Tavric
