#pragma once

// A reference of known frequency on a second channel, measured on the same samples as the
// signal, tells how fast the sound card's clock really runs. Readings scaled by it no longer
// depend on that clock: a tone reference gives nominal / measured for each gate, a 1 PPS
// reference the true sample rate from its pulses' leading edges.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "highres/BandLimitedCrossing.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

// True sample rate over nominal sample rate (above 1: the card's clock runs fast and every
// frequency reads low), with its relative standard uncertainty.
struct ClockScale {
  double Scale = 1;
  double Uncertainty = 0;
  bool Valid = false;
  [[nodiscard]] double ErrorPpm() const { return (Scale - 1) * 1e6; }
};

// Sound cards' crystals are off by tens of ppm; a reference this far from its nominal frequency
// is some other signal, and scaling by it would make every reading wrong.
inline constexpr double MaxClockErrorPpm = 1000;

[[nodiscard]] inline bool Plausible(const ClockScale& clock) {
  return clock.Valid && std::abs(clock.ErrorPpm()) <= MaxClockErrorPpm;
}

// From a gate's reading of a reference of `nominalHz` (measured without prescaler or calibration
// beyond the signal's, which then cancel).
[[nodiscard]] ClockScale ToneClockScale(const GateReading& reference, double nominalHz);

// `reading` at the true sample rate: frequency and uncertainty scaled, the clock's uncertainty
// added; not valid without a valid scale.
[[nodiscard]] GateReading Rescaled(GateReading reading, const ClockScale& scale);

// The leading edges of 1 PPS pulses, at least half a second apart: each where the signal rises
// through `threshold`, or through half the pulses' own height when none is given, timed on the
// band-limited signal. The scale is the least-squares slope of edge time against second
// number, over the last edges since a gap; its uncertainty is never below what the noise on the
// edges allows, so two edges state theirs too.
class PpsClock {
 public:
  PpsClock(double nominalRate, std::optional<double> threshold);

  // Samples from sample number `first`; samples that do not follow the last ones start afresh.
  // Allocates nothing.
  void Feed(std::span<const double> samples, int64_t first);
  [[nodiscard]] ClockScale Scale() const;
  // Edges timed so far; an edge is timed once the samples after it have come.
  [[nodiscard]] size_t Edges() const;

 private:
  void AddEdge(double time, double variance);
  void TimePending(int64_t last);

  struct Ring {
    static constexpr size_t Size = 2 * BandLimitedReach + 6;  // the samples an edge is timed on
  };
  static constexpr size_t Kept = 64;  // edges the slope is fitted over
  double NominalRate;
  std::optional<double> Threshold;
  int64_t NextSample = -1;
  bool HavePrevious = false;
  double Previous = 0;
  bool Armed = false;  // fell below the arming level since the last edge
  double LastEdge = -1e300;
  double High = 0, Low = 0;                 // the pulses' top and base since the last gap
  double Level = 0;                         // the edges' level in use; a new one starts the record afresh
  std::array<double, Ring::Size> Recent{};  // the last samples, by sample number modulo the size
  int64_t RunStart = 0;                     // the first sample since the last gap
  bool Pending = false;                     // an edge waits for the samples after it
  int64_t PendingAt = 0;                    // the sample just past its level
  double PendingLine = 0, PendingSlope = 0;
  std::vector<double> Times;      // ring of the last Kept edges, sample numbers
  std::vector<double> Variances;  // their timing variance from the noise, samples squared
  std::vector<int64_t> Seconds;   // their second numbers, counted from the first edge
  size_t Count = 0;               // edges since the last gap
  double FirstEdge = 0;
};

}  // namespace Tavric
