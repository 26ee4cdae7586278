#pragma once

// The other channel of a stereo capture as a reference of known frequency: the window's
// buffers through the reference pipeline. Each buffer's signal channel is counted as a mono
// buffer is, and the reference's reading (the high-resolution estimators, one gate a second)
// tells how fast the sound card's clock runs.

#include <cstdint>
#include <span>
#include <string>

#include "highres/ReferencePipeline.h"
#include "platform/wavein/WaveIn.h"

namespace Tavric {

class ReferenceChannel final {
 public:
  // `signalChannel` (0 or 1) is the signal, the other one the reference. Reserves a second of
  // each and plans the reference's measurement.
  ReferenceChannel(double nominalHz, uint16_t signalChannel, int32_t sampleRate);

  // A full buffer of interleaved stereo frames. Allocates nothing.
  void Split(const WAVEHDR& stereo, int32_t triggerLevel);

  // The last buffer's signal channel as a mono buffer of the same frames (lost frames included).
  [[nodiscard]] const WAVEHDR& Signal() const { return SignalHeader; }
  // The last buffer's reference channel, as the high-resolution estimators take samples.
  [[nodiscard]] std::span<const double> Reference() const { return Pipeline.Reference(); }
  [[nodiscard]] double NominalHz() const { return Nominal; }
  // What the last buffer's reference shows.
  [[nodiscard]] ReferenceReading Last() const { return Pipeline.Clock().Latest(); }

  // "5000 Hz, clock -199.96 ppm", or what keeps the readings uncorrected.
  [[nodiscard]] std::string Summary(char decimalSeparator) const;

 private:
  double Nominal;
  ReferencePipeline Pipeline;
  WAVEHDR SignalHeader;
  int64_t NextFrame = 0;
};

}  // namespace Tavric
