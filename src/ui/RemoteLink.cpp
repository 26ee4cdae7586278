/*
 * Turns each window buffer's measurement into a SCPI reading and hands it to the server, which
 * this object also serves as the settings callback. The client's chosen function arrives on the
 * server thread through Apply and is read here through an atomic, so Push on the capture side
 * needs no lock.
 */
#include "ui/RemoteLink.h"

#include <cmath>

namespace Tavric {

namespace {

double GateSeconds(const MeasurementState& state) {
  // A buffer of 16-bit mono samples holds BufferBytes / 2 samples; for example, 96000 bytes at
  // 48000 Hz make a 1 s gate.
  return static_cast<double>(state.BufferBytes) / 2 / state.SampleRate;
}

MeasurementOffer WindowOffer() {
  MeasurementOffer offer;
  offer.Functions = {ScpiFunction::Frequency, ScpiFunction::Period};
  // The offered gate is fixed at the length of a buffer with default measurement settings, so
  // minimum, maximum and default are the same value.
  offer.GateMin = offer.GateMax = offer.GateDefault = GateSeconds(MeasurementState{});
  return offer;
}

}  // namespace

RemoteLink::RemoteLink() : Server("Tavric", WindowOffer(), *this) {}

std::string RemoteLink::Listen(std::string_view address) {
  const auto parsed = ParseListenAddress(address);
  if (!parsed)
    return "--scpi must be PORT or ADDR:PORT with an IPv4 address, not \"" + std::string(address) + "\"";
  return Server.Listen(*parsed);
}

void RemoteLink::Push(const MeasurementState& state) noexcept {
  const double gate = GateSeconds(state);
  const double hz = state.Latest.Frequency;
  // Half a prescaled count over the gate, as a uniform distribution, whose standard deviation is
  // its half-width divided by sqrt(3).
  const double uncertainty =
      0.5 * state.Counting.Prescaler * state.Counting.CalibrationFactor / gate / std::sqrt(3.0);
  ScpiReading reading;
  reading.Settings = {Function.load(), gate};
  // A zero or negative frequency marks no reading; period is then not inverted, and the raw value
  // is sent with the valid flag false.
  reading.Valid = hz > 0;
  reading.GateEnd = SteadySeconds();
  if (reading.Settings.Function == ScpiFunction::Period && reading.Valid) {
    reading.Value = 1 / hz;
    // Period is 1/f, so its uncertainty scales by 1/f²: at 1000 Hz, 0.1 Hz becomes 1 ms with 1e-7
    // s.
    reading.Uncertainty = uncertainty / (hz * hz);
  } else {
    reading.Value = hz;
    reading.Uncertainty = uncertainty;
  }
  Server.Push(reading);
}

}  // namespace Tavric
