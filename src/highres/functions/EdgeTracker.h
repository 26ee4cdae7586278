#pragma once

// The edges of a signal as a counter's input sees them: a band of half-width HalfWidth about a
// level, and an edge each time the signal leaves the band on the side opposite the last one.
// The edge is where the signal last crossed the level before it left, timed on the signal's
// band-limited reconstruction (as the reciprocal estimator times its crossings) once the
// samples around it are at hand, with the content beside it that a sound card's filter would
// have removed, which the reconstruction cannot hold. An edge is doubtful when the signal crossed the level
// more than once on its way (noise at the threshold), or came back across it and left the band on the same
// side again afterwards (ringing). The last sample and the side are carried from one call to the next, so no
// edge between gates is lost.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tavric {

struct Edge {
  double Time = 0;     // sample number in the stream, with its fraction
  double Slope = 0;    // signal units per sample at the crossing, magnitude
  double Level = 0;    // the level it crossed
  double TopBand = 0;  // mean square of the content beyond a card's pass band around the crossing
  bool Rising = false;
  bool Doubtful = false;
  bool Timed = false;  // on the reconstruction; else the straight line's time, good for counting only
};

class EdgeTracker {
 public:
  // Room for `capacity` edges between two ClearEdges, reserved once.
  explicit EdgeTracker(size_t capacity);

  // The band for the samples from here on.
  void SetBand(double level, double halfWidth);
  // Samples of the stream from sample number `first`; samples that do not follow the last ones
  // start afresh. Allocates nothing.
  void Process(std::span<const double> samples, int64_t first);
  // After a gap: the last sample and the side are unknown.
  void Restart();

  // Times the edges found so far on `window`, the stream's samples from sample number `first`
  // on. An edge too near the window's end waits for the next window; one too near its start
  // (the stream's start, a gap) is given untimed. Allocates nothing.
  void Time(std::span<const double> window, int64_t first);
  // Gives every edge found so far untimed, for counting.
  void GiveAll() { Ready = Found.size(); }

  // The edges given since the last ClearEdges, in order.
  [[nodiscard]] std::span<const Edge> Edges() const { return std::span(Found).first(Ready); }
  // Forgets the edges given; those that wait stay.
  void ClearEdges();

 private:
  enum class Side { Unknown, Above, Below };
  void Commit(bool rising);

  double Level = 0, HalfWidth = 0;
  std::vector<Edge> Found;
  size_t Ready = 0;  // Found's first, given
  bool HavePrevious = false;
  double Previous = 0;
  int64_t Next = 0;  // number of the sample that follows the last one
  Side Current = Side::Unknown;
  bool HaveCrossing = false;
  Edge Pending;                // the last crossing of the level
  int Crossings = 0;           // crossings of the level since the signal last left the band
  bool LastCommitted = false;  // Found's last edge is the one the signal last left the band by
};

}  // namespace Tavric
