#pragma once

// A tone of known frequency in a record: the least-squares fit of a cos + b sin + c, which at a
// fixed frequency is linear. Its phase is taken at the record's centre, where an error of the
// frequency moves it least.

#include <span>

namespace Tavric {

struct FixedTone {
  double Phase = 0;      // radians at the record's centre: the tone is Amplitude cos(w k + Phase)
  double PhaseSd = 0;    // its standard uncertainty, from the residuals
  double Amplitude = 0;  // sample units
  double NoiseRms = 0;   // of the residuals
  bool Valid = false;
};

// `frequency` in cycles per sample, between 0 and 0.5.
[[nodiscard]] FixedTone ToneAtFrequency(std::span<const double> samples, double frequency);

}  // namespace Tavric
