#include "highres/ReferencePipeline.h"

namespace Tavric {

GateSettings ReferenceSettings(GateSettings signal) {
  if (signal.Method == Method::Gate) signal.Method = Method::Auto;
  signal.Prescaler = 1;
  signal.CalibrationFactor = 1;
  return signal;
}

ClockScale ClockOfGate(int64_t index, std::span<const GateReading> referenceGates, double nominalHz) {
  for (const GateReading& gate : referenceGates)
    if (gate.Index == index) return PlausibleOrNone(ToneClockScale(gate, nominalHz));
  return {};
}

ClockScale PlausibleOrNone(const ClockScale& clock) {
  return Plausible(clock) ? clock : ClockScale{};
}

}  // namespace Tavric
