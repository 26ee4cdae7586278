#pragma once

// The edges of a signal as a counter's input sees them: a band of half-width HalfWidth about a
// level, and an edge each time the signal leaves the band on the side opposite the last one.
// The edge is timed where the signal last crossed the level before it left, by the cubic
// through the four samples around that crossing. An edge is doubtful when the signal crossed
// the level more than once on its way (noise at the threshold), or came back across it and
// left the band on the same side again afterwards (ringing). The last samples and the side are
// carried from one call to the next, so no edge between gates is lost.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tavric {

struct Edge {
  double Time = 0;             // sample number in the stream, with its fraction
  double Slope = 0;            // signal units per sample at the crossing, magnitude
  double NoiseGain = 1;        // the crossing's value noise over one sample's
  double InterpolationSd = 0;  // what the cubic may miss of the time, samples
  bool Rising = false;
  bool Doubtful = false;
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
  // After a gap: the last samples and the side are unknown.
  void Restart();

  // The edges found since the last ClearEdges, in order.
  [[nodiscard]] std::span<const Edge> Edges() const { return Found; }
  void ClearEdges() {
    Found.clear();
    LastCommitted = false;
  }

 private:
  enum class Side { Unknown, Above, Below };
  void Step(double next);
  void Commit(bool rising);

  double Level = 0, HalfWidth = 0;
  std::vector<Edge> Found;
  std::array<double, 6> Last{};  // the last six samples, oldest first
  int Held = 0;                  // how many of them are known
  int64_t Next = 0;              // number of the sample that follows them
  Side Current = Side::Unknown;
  bool HaveCrossing = false;
  Edge Pending;                // the last crossing of the level
  int Crossings = 0;           // crossings of the level since the signal last left the band
  bool LastCommitted = false;  // Found's last edge is the one the signal last left the band by
};

}  // namespace Tavric
