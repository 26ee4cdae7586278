/*
 * Routes reference samples either to a PPS clock or to a tone analyser, which reports its gates
 * back through Add. It then turns the clock scale into a reading with a status. Each Feed clears
 * the previous call's gates, and Latest reports Waiting until the first Feed.
 */
#include "highres/ReferenceClock.h"

namespace Tavric {

namespace {

ReferenceReading Judged(const ClockScale& clock, double readHz) {
  // An invalid scale is NoReading. A valid one beyond MaxClockErrorPpm is OffNominal, which keeps
  // the read frequency but drops the clock.
  if (!clock.Valid) return {ReferenceStatus::NoReading, {}, 0};
  if (!Plausible(clock)) return {ReferenceStatus::OffNominal, {}, readHz};
  return {ReferenceStatus::Measured, clock, readHz};
}

}  // namespace

GateSettings ReferenceSettings(GateSettings signal) {
  if (signal.Method == Method::Gate) signal.Method = Method::Auto;
  signal.Prescaler = 1;
  signal.CalibrationFactor = 1;
  return signal;
}

ReferenceClock::ReferenceClock(const ReferenceSource& source, const GateSettings& signal) : Source(source) {
  if (source.Pps) {
    Pulses.emplace(signal.SampleRate, source.Threshold);
  } else {
    Tone.emplace(ReferenceSettings(signal));
  }
  Gates.reserve(64);
}

void ReferenceClock::SetTriggerLevel(double level) {
  if (Tone) Tone->SetTriggerLevel(level);
}

void ReferenceClock::Feed(std::span<const double> samples, int64_t first) {
  Fed = true;
  Gates.clear();
  if (Tone) Tone->Feed(samples, first, *this);
  if (Pulses) Pulses->Feed(samples, first);
}

void ReferenceClock::Add(const GateReading& reading) {
  Gates.push_back(reading);
}

ReferenceReading ReferenceClock::OfGate(int64_t index) const {
  if (Pulses) return Latest();
  for (const GateReading& gate : Gates)
    if (gate.Index == index) return Judged(ToneClockScale(gate, Source.ToneHz), gate.Frequency);
  return Judged({}, 0);
}

ReferenceReading ReferenceClock::Latest() const {
  if (!Fed) return {};
  if (Pulses) {
    // Pulses a second apart at the true clock come this often at the card's.
    const ClockScale clock = Pulses->Scale();
    // Example: a scale of 1.00002 gives about 0.99998 pulses per card second.
    return Judged(clock, clock.Valid ? 1 / clock.Scale : 0);
  }
  if (Gates.empty()) return Judged({}, 0);
  return Judged(ToneClockScale(Gates.back(), Source.ToneHz), Gates.back().Frequency);
}

ClockScale ReferenceClock::PulseClock() const {
  return Pulses ? Pulses->Scale() : ClockScale{};
}

}  // namespace Tavric
