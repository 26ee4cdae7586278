#pragma once

// The sound card's clock as a reference channel shows it: the reference's samples measured by a
// tone analyser or timed by a PPS clock, and for each signal gate the clock to scale it by, with
// what to say when there is none.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/Reference.h"

namespace Tavric {

// What the reference channel carries.
struct ReferenceSource {
  bool Pps = false;                 // 1 PPS pulses, else a tone
  double ToneHz = 0;                // the tone's nominal frequency
  std::optional<double> Threshold;  // the pulses' edge level, else half their own height

  [[nodiscard]] static ReferenceSource Tone(double hz) { return {false, hz, std::nullopt}; }
  [[nodiscard]] static ReferenceSource Pulses(std::optional<double> threshold) {
    return {true, 0, threshold};
  }
};

enum class ReferenceStatus {
  Waiting,     // no samples yet
  Measured,    // the clock is valid
  NoReading,   // the reference gave no reading: absent or too weak
  OffNominal,  // it reads too far from its nominal frequency to be the card's clock error
};

struct ReferenceReading {
  ReferenceStatus Status = ReferenceStatus::Waiting;
  ClockScale Clock;   // valid only when Measured
  double ReadHz = 0;  // what the reference read at the card's clock, when Measured or OffNominal
};

// The reference is measured as the signal is, but auto where the signal uses the gate counter
// (its half counts are far too coarse for a clock), and without prescaler or calibration: the
// reference's own frequency is what is known.
[[nodiscard]] GateSettings ReferenceSettings(GateSettings signal);

class ReferenceClock final : private ReadingSink {
 public:
  // `signal`: how the signal is measured (its sample rate and gates; see ReferenceSettings).
  ReferenceClock(const ReferenceSource& source, const GateSettings& signal);

  // A tone's band for the samples fed from here on; pulses keep their threshold.
  void SetTriggerLevel(double level);

  // The reference's samples from sample number `first`; samples that do not follow the last ones
  // start afresh. The gates of the call before are forgotten. Allocates nothing.
  void Feed(std::span<const double> samples, int64_t first);

  // The clock for signal gate `index` of the samples fed last: the reading of the tone's gate
  // with the same index (none there: no reading), or the pulses' clock as it stands.
  [[nodiscard]] ReferenceReading OfGate(int64_t index) const;
  // What the samples fed last show: the tone's last gate among them, or the pulses' clock.
  [[nodiscard]] ReferenceReading Latest() const;
  // The pulses' clock over the run, unchecked: their slope spans every edge since the start (up
  // to its 64). Not valid with a tone.
  [[nodiscard]] ClockScale PulseClock() const;

 private:
  void Add(const GateReading& reading) override;

  ReferenceSource Source;
  std::optional<GateAnalyser> Tone;
  std::optional<PpsClock> Pulses;
  std::vector<GateReading> Gates;  // of the samples fed last; reserved: a buffer finishes few
  bool Fed = false;
};

}  // namespace Tavric
