#pragma once

// The reciprocal counter's view of a signal: each exit from the band -Level..Level on the side
// opposite the last one commits a crossing, timed where the signal last crossed the band's
// centre before it, interpolated between the two samples around that crossing (and timed again
// on the band-limited signal when the gate's samples are at hand). Rising and
// falling crossings are numbered on from the stream's start, and the last sample and the
// band side are carried from one buffer and one gate to the next, so no crossing between
// gates is lost.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tavric {

struct ReciprocalResult {
  double Period = 0;       // samples
  double PeriodSd = 0;     // its standard uncertainty, from the residuals of the crossing times
  double CentrePhase = 0;  // cycles counted from the stream's first rising crossing, at the centre asked for
  double Jitter = 0;       // rms noise of the crossing times, samples
  double EdgeSlope = 0;    // mean size of the step between the two samples around a crossing
  int64_t Crossings = 0;
  bool Irregular = false;     // the times stray from the line by a tenth of a period: not one edge a period
  bool Inconsistent = false;  // the gate's thirds bend beyond their noise: something slow moves the edges
  bool Valid = false;
};

class CrossingTracker {
 public:
  // Room for the crossings of `gateSamples` samples, reserved once.
  CrossingTracker(double level, size_t gateSamples);

  // Times crossings from here relative to sample `first` and forgets those of the last gate.
  void StartGate(int64_t first);
  // Samples of the stream from sample number `first`; they follow the last ones given.
  void Process(std::span<const double> samples, int64_t first);
  // After a gap: the last sample and the side are unknown.
  void Restart();
  // A new band half-width for the samples from here on; crossings already timed stay.
  void SetLevel(double level) { Level = level; }

  // Times this gate's crossings again on the band-limited reconstruction of `gate` (its samples
  // from the gate's first); those too near either end are left out of this gate's line.
  void Refine(std::span<const double> gate);

  // Least-squares fit of crossing time against cycle number (a common period, one offset for
  // rising and one for falling crossings, so any duty cycle fits), over this gate's crossings.
  [[nodiscard]] ReciprocalResult Regress(double centre) const;

  // Rising crossings of the centre in this gate, counted or not: a tone too weak for the band
  // still shows its frequency here.
  [[nodiscard]] int64_t CentreRises() const { return Rises; }
  [[nodiscard]] bool WentAbove() const { return Above; }
  [[nodiscard]] bool WentBelow() const { return Below; }

 private:
  enum class Side { Unknown, Above, Below };
  struct Edges {
    std::vector<double> Times;  // relative to the gate's start
    int64_t FirstCycle = 0;     // number of the first one in this gate
    int64_t Count = 0;          // all of them since the stream's start
    double SlopeSum = 0;
  };
  void Commit(Edges& edges, double time, double slope);

  double Level;
  int64_t GateStart = 0;
  Edges Rising, Falling;
  Side Current = Side::Unknown;
  bool HavePrevious = false;
  double Previous = 0;
  bool HaveUp = false, HaveDown = false;
  double UpTime = 0, DownTime = 0, UpSlope = 0, DownSlope = 0;
  bool Above = false, Below = false;  // this gate left the band on that side
  int64_t Rises = 0;
};

}  // namespace Tavric
