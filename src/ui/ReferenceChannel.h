#pragma once

// The other channel of a stereo capture as a reference of known frequency. Each buffer is split
// into the signal channel, which the window counts as it counts a mono buffer, and the
// reference, whose reading (the high-resolution estimators, one gate a second) tells how fast
// the sound card's clock runs.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/Reference.h"
#include "platform/wavein/WaveIn.h"

namespace Tavric {

class ReferenceChannel final : private ReadingSink {
 public:
  enum class Status {
    Waiting,     // no buffer yet
    Measured,    // the clock is valid
    NoReading,   // the reference gave no reading: absent or too weak
    OffNominal,  // it reads too far from its nominal frequency to be the card's clock error
  };

  // `signalChannel` (0 or 1) is the signal, the other one the reference. Reserves a second of
  // each and plans the reference's measurement.
  ReferenceChannel(double nominalHz, uint16_t signalChannel, int32_t sampleRate);

  // A full buffer of interleaved stereo frames. Allocates nothing.
  void Split(const WAVEHDR& stereo, int32_t triggerLevel);

  // The last buffer's signal channel as a mono buffer of the same frames (lost frames included).
  [[nodiscard]] const WAVEHDR& Signal() const { return SignalHeader; }
  // The last buffer's reference channel, as the high-resolution estimators take samples.
  [[nodiscard]] std::span<const double> Reference() const { return ReferenceValues; }
  [[nodiscard]] double NominalHz() const { return Nominal; }
  // From the last buffer's reference; valid only with Status::Measured.
  [[nodiscard]] const ClockScale& Clock() const { return LastClock; }
  [[nodiscard]] Status State() const { return LastStatus; }

  // "5000 Hz, clock -199.96 ppm", or what keeps the readings uncorrected.
  [[nodiscard]] std::string Summary(char decimalSeparator) const;

 private:
  void Add(const GateReading& reading) override;

  double Nominal;
  size_t SignalIndex;
  std::vector<int16_t> SignalSamples;
  std::vector<double> ReferenceValues;
  WAVEHDR SignalHeader;
  GateAnalyser Analyser;
  int64_t NextFrame = 0;
  ClockScale LastClock;
  double LastHz = 0;
  Status LastStatus = Status::Waiting;
};

}  // namespace Tavric
