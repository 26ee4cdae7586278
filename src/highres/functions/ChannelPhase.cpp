/*
 * Measures B's phase against A's at one shared frequency, keeping the last reading so that each
 * new one is unwrapped onto a continuous run until Restart.
 */
#include "highres/functions/ChannelPhase.h"

#include <cmath>
#include <numbers>

#include "highres/functions/ToneAtFrequency.h"

namespace Tavric {

namespace {

// Two fits of one tone disagree by more than this many of their combined uncertainties about
// as often as never.
constexpr double SameFrequencyLimit = 5;
constexpr double Degrees = 180 / std::numbers::pi;

}  // namespace

FunctionReading PhaseMeter::Measure(std::span<const double> a, std::span<const double> b,
                                    const SineFitResult& fitA, const SineFitResult& fitB,
                                    double secondsPerSample) {
  FunctionReading reading;
  if (!fitA.Valid || !fitB.Valid) {
    reading.Flags.Add(FunctionFlag::NoTone);
    return reading;
  }
  const double va = fitA.FrequencySd * fitA.FrequencySd, vb = fitB.FrequencySd * fitB.FrequencySd;
  // Frequencies too far apart only flag the reading; the phase is still measured.
  if (std::abs(fitA.Frequency - fitB.Frequency) > SameFrequencyLimit * std::sqrt(va + vb))
    reading.Flags.Add(FunctionFlag::NoCommonFrequency);
  // Inverse-variance weighting lets the more certain fit count more; when both uncertainties are
  // zero, the plain mean is used.
  const double shared = va + vb > 0 ? (fitA.Frequency * vb + fitB.Frequency * va) / (va + vb)
                                    : (fitA.Frequency + fitB.Frequency) / 2;
  const FixedTone toneA = ToneAtFrequency(a, shared), toneB = ToneAtFrequency(b, shared);
  if (!toneA.Valid || !toneB.Valid) {
    reading.Flags.Add(FunctionFlag::NoTone);
    return reading;
  }
  double degrees = std::remainder(toneB.Phase - toneA.Phase, 2 * std::numbers::pi) * Degrees;
  // Example: with a last reading of 170 and a new one of -175, round(345/360) = 1 adds 360, giving
  // 185.
  if (HaveLast) degrees += 360 * std::round((Last - degrees) / 360);
  Last = degrees;
  // Only valid readings move the run on; the NoTone returns leave Last as it was.
  HaveLast = true;
  reading.Value = degrees;
  reading.Uncertainty = std::hypot(toneA.PhaseSd, toneB.PhaseSd) * Degrees;
  reading.ToneHz = shared / secondsPerSample;
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
