#include "highres/Reference.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "highres/BandLimitedCrossing.h"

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

PpsClock::PpsClock(double nominalRate, std::optional<double> threshold)
    : NominalRate(nominalRate), Threshold(threshold), Times(Kept), Variances(Kept), Seconds(Kept) {}

size_t PpsClock::Edges() const {
  return Count;
}

namespace {

// The edge's level between the pulses' base and top, and the level it must fall below again.
constexpr double EdgeShare = 0.5, ArmShare = 0.25;

}  // namespace

// The pending edge, timed on the band-limited signal from the ring of recent samples (its
// straight-line time when the run began too shortly before it); its variance from the noise on
// the base before it (second differences hold six times the noise's variance) over the edge's
// steepness, never below the rounding of 16 bits.
void PpsClock::TimePending(int64_t last) {
  Pending = false;
  double time = PendingLine;
  std::array<double, Ring::Size> around{};
  const int64_t from = PendingAt - BandLimitedReach - 2;
  const bool held = from >= RunStart && from + static_cast<int64_t>(around.size()) - 1 <= last;
  if (held) {
    for (size_t k = 0; k < around.size(); ++k)
      around[k] = Recent[static_cast<size_t>(from + static_cast<int64_t>(k)) % Ring::Size] - Level;
    if (const auto refined = BandLimitedCrossing(around, PendingLine - static_cast<double>(from)))
      time = *refined + static_cast<double>(from);
  }
  double noise = 1.0 / 12;
  if (held) {
    constexpr size_t Base = BandLimitedReach - 10;  // samples well before the edge
    double squares = 0;
    for (size_t k = 2; k < Base; ++k) {
      const double d = around[k] - 2 * around[k - 1] + around[k - 2];
      squares += d * d;
    }
    noise = std::max(noise, squares / (6 * static_cast<double>(Base - 2)));
  }
  if (time - LastEdge > NominalRate / 2 || Count == 0) AddEdge(time, noise / (PendingSlope * PendingSlope));
}

void PpsClock::Feed(std::span<const double> samples, int64_t first) {
  if (first != NextSample) {
    HavePrevious = false;
    Armed = false;
    Pending = false;
    Count = 0;
    RunStart = first;
  }
  NextSample = first + static_cast<int64_t>(samples.size());
  if (samples.empty()) return;
  // The pulses' height from the samples seen, this buffer's first, so that the first pulse
  // finds its own level. The level stays while the height holds; edges found at another level
  // belong to other pulses (or to noise before the first).
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  if (!HavePrevious) High = Low = *low;
  High = std::max(High, *high);
  Low = std::min(Low, *low);
  if (Threshold) {
    Level = *Threshold;
  } else if (const double level = Low + EdgeShare * (High - Low);
             std::abs(level - Level) > 0.1 * (High - Low)) {
    Level = level;
    Count = 0;
    Pending = false;
  }
  const double arm = Threshold ? *Threshold / 2 : Low + ArmShare * (High - Low);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = samples[i];
    const int64_t at = first + static_cast<int64_t>(i);
    Recent[static_cast<size_t>(at) % Ring::Size] = v;
    if (Pending && at == PendingAt + BandLimitedReach + 3) TimePending(at);
    if (v < arm) Armed = true;
    if (HavePrevious && Armed && Previous < Level && v >= Level) {
      if (Pending) TimePending(at);
      Pending = true;
      PendingAt = at;
      PendingSlope = v - Previous;
      PendingLine = static_cast<double>(at) - 1 + (Level - Previous) / PendingSlope;
      Armed = false;
    }
    Previous = v;
    HavePrevious = true;
  }
}

void PpsClock::AddEdge(double time, double variance) {
  if (Count == 0) FirstEdge = time;
  // A missed pulse leaves a gap of two seconds; the number counts it.
  const auto second = std::llround((time - FirstEdge) / NominalRate);
  Times[Count % Kept] = time;
  Variances[Count % Kept] = variance;
  Seconds[Count % Kept] = second;
  ++Count;
  LastEdge = time;
}

ClockScale PpsClock::Scale() const {
  ClockScale scale;
  const size_t n = std::min(Count, Kept);
  if (n < 2) return scale;
  double meanS = 0, meanT = 0, edgeVariance = 0;
  for (size_t i = 0; i < n; ++i) {
    meanS += static_cast<double>(Seconds[i]);
    meanT += Times[i] - FirstEdge;
    edgeVariance += Variances[i];
  }
  meanS /= static_cast<double>(n);
  meanT /= static_cast<double>(n);
  edgeVariance /= static_cast<double>(n);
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
  // The residuals judge the edges' scatter from three on; never below what the noise allows.
  const double variance =
      n > 2 ? std::max(residuals / static_cast<double>(n - 2), edgeVariance) : edgeVariance;
  scale.Uncertainty = std::sqrt(variance / sss) / samplesPerSecond;
  scale.Valid = true;
  return scale;
}

}  // namespace Tavric
