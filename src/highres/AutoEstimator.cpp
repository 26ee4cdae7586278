/*
 * Measures one gate in up to three tries, stopping at the first that passes. A sine fit comes
 * first, then a harmonic fit seeded with that fit's frequency, and last a count of crossings made
 * with the gate's tracker. A count that its band check finds doubtful gives way to whichever fit
 * was valid.
 */
#include "highres/AutoEstimator.h"

#include <algorithm>

namespace Tavric {

Estimate AutoEstimator::Measure(GateView& gate) {
  const Estimate sine = Harmonic.MeasureSine(gate);
  if (sine.Valid && sine.Sine) {
    CountedLastGate = false;
    return sine;
  }
  Estimate harmonic;
  if (sine.Valid) {
    harmonic = Harmonic.MeasureFrom(gate, sine.Frequency);
    if (harmonic.Valid && harmonic.Flags.Empty()) {
      CountedLastGate = false;
      return harmonic;
    }
  }
  // Crossings are counted only in the gates that need them: from the gate's samples, carrying
  // on from the last gate when that was counted too.
  if (!CountedLastGate) gate.Tracker.Restart();
  gate.Tracker.Process(gate.Samples, gate.Start);
  CountedLastGate = true;
  const Estimate counted = Reciprocal.Measure(gate);
  // Rising centre crossings per gate sample: 480 over 48000 samples gives 0.01. The larger of this
  // and the count's frequency goes to the band check.
  const double centreRate =
      static_cast<double>(gate.Tracker.CentreRises()) / static_cast<double>(gate.Samples.size());
  const GateSignal signal{gate.Min,
                          gate.Max,
                          std::max(counted.Valid ? counted.Frequency : 0, centreRate),
                          counted.NoiseRms,
                          counted.EdgeStep,
                          gate.Tracker.WentAbove(),
                          gate.Tracker.WentBelow()};
  const WarningSet band = CheckBand(signal, gate.TriggerLevel).Warnings;
  const bool doubtful = !counted.Valid || band.Has(Warning::Weak) || band.Has(Warning::NoiseExits) ||
                        counted.Flags.Has(Warning::Ringing);
  if (!doubtful) return counted;
  // A doubtful count is still returned when neither fit is valid.
  if (harmonic.Valid) return harmonic;
  if (sine.Valid) return sine;
  return counted;
}

std::unique_ptr<Estimator> MakeAutoEstimator(size_t samples) {
  return std::make_unique<AutoEstimator>(samples);
}

}  // namespace Tavric
