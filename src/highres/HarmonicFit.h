#pragma once

// A periodic waveform of any shape in a record of fixed length: an offset, the fundamental and
// its harmonics below 0.45 of the sample rate, all sharing one frequency, fitted together by
// least squares (Gauss-Newton on the frequency from a start close to it). Every harmonic's
// edges tell the frequency, weighted by h^2 times its power, so a square or a pulse is read to
// the Cramer-Rao bound of its whole waveform, far below that of its fundamental alone.

#include <cstddef>
#include <span>
#include <vector>

namespace Tavric {

struct HarmonicFitResult {
  double Frequency = 0;     // cycles per sample
  double FrequencySd = 0;   // its standard uncertainty, from the residuals
  double CentrePhase = 0;   // cycles in [0, 1) of the fundamental at the record's centre
  double Power = 0;         // of the fitted waveform without its offset, sample units squared
  double SteepestStep = 0;  // the fitted waveform's largest change from one sample to the next
  double NoiseRms = 0;      // of the residuals
  double Correlation = 0;   // of each residual with the next: near 0 when they are white noise
  int Harmonics = 0;
  bool Valid = false;  // converged, the waveform standing out of the noise
};

class HarmonicFit {
 public:
  // Room for records of `length` samples, reserved once.
  explicit HarmonicFit(size_t length);

  // `samples` holds the record; `start` is the fundamental in cycles per sample, within a
  // fraction of a bin of its highest harmonic. Allocates nothing.
  [[nodiscard]] HarmonicFitResult Fit(std::span<const double> samples, double start);

  static constexpr int MaxHarmonics = 24;
  static constexpr double HighestFrequency = 0.45;  // cycles per sample

 private:
  // The model's columns at one sample into Column; returns their count.
  size_t Columns(double theta, double offset, bool withDerivative);
  bool Accumulate(std::span<const double> samples, double omega, bool withDerivative);
  struct Residuals {
    double Squares = 0, Lagged = 0;  // sum of r_i^2 and of r_i r_(i-1)
  };
  [[nodiscard]] Residuals Residual(std::span<const double> samples, double omega) const;

  size_t Length;
  int Count = 0;  // harmonics of the record under way
  std::vector<double> Column, Gram, Right, Solution, Unit, Factor;
};

}  // namespace Tavric
