#pragma once

// The tone in a record of fixed length: a coarse FFT peak (of the record's first 8192 samples
// when the tone has enough cycles there), Jacobsen's interpolation between bins, then a least-squares fit of
// a cos + b sin + c to every sample (Gauss-Newton on the frequency). The real-sine model holds the
// negative-frequency image, so it biases nothing, and the fit reaches the Cramer-Rao bound in white noise.

#include <cstddef>
#include <memory>
#include <span>

namespace Tavric {

struct SineFitResult {
  double Frequency = 0;    // cycles per sample
  double FrequencySd = 0;  // its standard uncertainty, from the residuals
  double CentrePhase = 0;  // cycles in [0, 1) at the record's centre; 0 is a rising crossing of the mean
  double Amplitude = 0;    // sample units
  double Offset = 0;       // the mean, sample units
  double NoiseRms = 0;     // of the residuals
  double HarmonicRatio =
      0;               // power near harmonics 2 to 10 over that near the fundamental, NaN when not looked at
  bool Valid = false;  // a tone stands out of the noise and the fit converged
};

struct SpectrumPlan;  // a real transform planned once

class SineFit {
 public:
  // Plans the transform once, for records of `length` samples (at least 16).
  explicit SineFit(size_t length);
  SineFit(const SineFit&) = delete;
  SineFit& operator=(const SineFit&) = delete;
  ~SineFit();

  [[nodiscard]] size_t Length() const { return RecordLength; }

  // `samples` holds Length() samples. Allocates nothing. With a `start` frequency (cycles per
  // sample) close enough for the least squares, the spectrum is skipped and HarmonicRatio is NaN.
  [[nodiscard]] SineFitResult Fit(std::span<const double> samples, double start = 0);

  static constexpr size_t SegmentLength = 8192;

 private:
  size_t RecordLength;
  std::unique_ptr<SpectrumPlan> Segment;
  std::unique_ptr<SpectrumPlan> Whole;  // only for records longer than the segment
};

}  // namespace Tavric
