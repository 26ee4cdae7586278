#pragma once

// The tone in a record of fixed length: a coarse FFT peak, Jacobsen's interpolation between
// bins, then a least-squares fit of a cos + b sin + c to every sample (Gauss-Newton on the
// frequency). The real-sine model holds the negative-frequency image, so it biases nothing,
// and the fit reaches the Cramer-Rao bound in white noise.

#include <cstddef>
#include <memory>
#include <span>

namespace Tavric {

struct SineFitResult {
  double Frequency = 0;        // cycles per sample
  double FrequencySd = 0;      // its standard uncertainty, from the residuals
  double CentrePhase = 0;      // cycles in [0, 1) at the record's centre; 0 is a rising crossing of the mean
  double Amplitude = 0;        // sample units
  double Offset = 0;           // the mean, sample units
  double NoiseRms = 0;         // of the residuals
  double HarmonicRatio = 0;    // power near harmonics 2 to 10 over that near the fundamental
  bool Valid = false;          // a tone was found (not silence, not only DC)
};

class SineFit {
 public:
  // Plans the transform once, for records of `length` samples (at least 16).
  explicit SineFit(size_t length);
  SineFit(const SineFit&) = delete;
  SineFit& operator=(const SineFit&) = delete;
  ~SineFit();

  [[nodiscard]] size_t Length() const { return RecordLength; }

  // `samples` holds Length() samples. Allocates nothing.
  [[nodiscard]] SineFitResult Fit(std::span<const double> samples);

 private:
  struct Plan;
  size_t RecordLength;
  std::unique_ptr<Plan> Transform;
};

}  // namespace Tavric
