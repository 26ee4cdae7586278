#include "highres/Reference.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

ClockScale ToneClockScale(const GateReading& reference, double nominalHz) {
  ClockScale scale;
  if (!reference.Valid || reference.Frequency <= 0) return scale;
  scale.Scale = nominalHz / reference.Frequency;
  scale.Uncertainty = reference.Uncertainty / reference.Frequency;
  scale.Valid = true;
  return scale;
}

GateReading Rescaled(GateReading reading, const ClockScale& scale) {
  reading.Valid = reading.Valid && scale.Valid;
  reading.Uncertainty =
      std::hypot(reading.Uncertainty * scale.Scale, reading.Frequency * scale.Scale * scale.Uncertainty);
  reading.Frequency *= scale.Scale;
  return reading;
}

PpsClock::PpsClock(double nominalRate, double threshold)
    : NominalRate(nominalRate), Threshold(threshold), Times(Kept), Seconds(Kept) {}

void PpsClock::Feed(std::span<const double> samples, int64_t first) {
  if (first != NextSample) {
    HavePrevious = false;
    Armed = false;
    Count = 0;
  }
  NextSample = first + static_cast<int64_t>(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = samples[i];
    if (v < Threshold / 2) Armed = true;
    if (HavePrevious && Armed && Previous < Threshold && v >= Threshold) {
      const double time =
          static_cast<double>(first + static_cast<int64_t>(i)) - 1 + (Threshold - Previous) / (v - Previous);
      if (time - LastEdge > NominalRate / 2 || Count == 0) AddEdge(time);
      Armed = false;
    }
    Previous = v;
    HavePrevious = true;
  }
}

void PpsClock::AddEdge(double time) {
  if (Count == 0) FirstEdge = time;
  // A missed pulse leaves a gap of two seconds; the number counts it.
  const auto second = std::llround((time - FirstEdge) / NominalRate);
  Times[Count % Kept] = time;
  Seconds[Count % Kept] = second;
  ++Count;
  LastEdge = time;
}

ClockScale PpsClock::Scale() const {
  ClockScale scale;
  const size_t n = std::min(Count, Kept);
  if (n < 2) return scale;
  double meanS = 0, meanT = 0;
  for (size_t i = 0; i < n; ++i) {
    meanS += static_cast<double>(Seconds[i]);
    meanT += Times[i] - FirstEdge;
  }
  meanS /= static_cast<double>(n);
  meanT /= static_cast<double>(n);
  double sss = 0, sst = 0;
  for (size_t i = 0; i < n; ++i) {
    const double ds = static_cast<double>(Seconds[i]) - meanS;
    sss += ds * ds;
    sst += ds * (Times[i] - FirstEdge - meanT);
  }
  if (sss <= 0) return scale;
  const double samplesPerSecond = sst / sss;
  double residuals = 0;
  for (size_t i = 0; i < n; ++i) {
    const double r =
        Times[i] - FirstEdge - meanT - samplesPerSecond * (static_cast<double>(Seconds[i]) - meanS);
    residuals += r * r;
  }
  scale.Scale = samplesPerSecond / NominalRate;
  // Two edges leave no residual to judge by.
  scale.Uncertainty = n > 2 ? std::sqrt(residuals / static_cast<double>(n - 2) / sss) / samplesPerSecond : 0;
  scale.Valid = true;
  return scale;
}

}  // namespace Tavric
