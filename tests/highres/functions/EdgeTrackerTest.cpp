// The crossing interpolator and the edge tracker that times edges with it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Pulses.h"
#include "highres/functions/CubicCrossing.h"
#include "highres/functions/EdgeTracker.h"

namespace Tavric {
namespace {

// A cubic through the four samples is the signal itself when the signal is a cubic: the
// crossing is then exact wherever it lies between the middle two, and nothing is missed.
TEST(CubicCrossingTest, FindsTheRootOfACubicExactly) {
  struct Row {
    double Root;  // 0 to 1
    double A, B;  // p(t) = (t - Root) (A + B t^2) + Level
    double Level;
  };
  const Row rows[] = {
      {0.0, 1, 0, 0}, {0.25, 2, 0.3, 0}, {0.5, -3, 0.1, 7}, {0.9, 1.5, -0.2, -2}, {1.0, -1, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Root);
    const auto p = [&](double t) { return (t - row.Root) * (row.A + row.B * t * t) + row.Level; };
    const double y[] = {p(-2), p(-1), p(0), p(1), p(2), p(3)};
    const Crossing crossing = CubicCrossing(y, row.Level);
    EXPECT_NEAR(crossing.Offset, row.Root, 1e-10);
    EXPECT_NEAR(crossing.Slope, std::abs(row.A + row.B * row.Root * row.Root), 1e-9);
    EXPECT_GT(crossing.NoiseGain, 0.6);  // at least the middle's 0.63, at most one sample's
    EXPECT_LE(crossing.NoiseGain, 1.0 + 1e-12);
    EXPECT_NEAR(crossing.InterpolationSd, 0, 1e-12);
  }
}

std::vector<Edge> EdgesInPieces(const std::vector<double>& samples, size_t piece) {
  EdgeTracker tracker(samples.size() / 2);
  tracker.SetBand(0, 2000);
  for (size_t at = 0; at < samples.size(); at += piece) {
    const size_t n = std::min(piece, samples.size() - at);
    tracker.Process(std::span(samples).subspan(at, n), static_cast<int64_t>(at));
  }
  return {tracker.Edges().begin(), tracker.Edges().end()};
}

// Edges carry over from one buffer to the next: the same edges, at the same times, whatever
// the pieces the stream comes in. A ringing edge is doubtful and no extra edge.
TEST(EdgeTrackerTest, SameEdgesWhateverThePiecesAndRingingIsDoubtful) {
  Pulses::Train train;
  train.Hz = 441;
  train.Duty = 0.3;
  train.Delay = 10.37;
  train.Count = 1000;
  train.RingEvery = 3;
  const auto samples = Pulses::Make(train);
  const std::vector<Edge> whole = EdgesInPieces(samples, samples.size());
  ASSERT_EQ(whole.size(), 20u);
  for (size_t k = 0; k < whole.size(); ++k) {
    const double nominal = train.Delay + static_cast<double>(k / 2) * 100 + (k % 2 == 1 ? 30 : 0);
    EXPECT_NEAR(whole[k].Time, nominal, 0.05) << k;
    EXPECT_EQ(whole[k].Rising, k % 2 == 0) << k;
    EXPECT_EQ(whole[k].Doubtful, k % 6 == 0) << k;
  }
  // What the cubic may miss of these edges, Gaussian of one sample, is some thousandths.
  for (const Edge& edge : whole) EXPECT_LT(edge.InterpolationSd, 0.03);
  for (const size_t piece : {1u, 2u, 3u, 7u, 100u}) {
    const std::vector<Edge> pieces = EdgesInPieces(samples, piece);
    ASSERT_EQ(pieces.size(), whole.size()) << piece;
    for (size_t k = 0; k < whole.size(); ++k) {
      EXPECT_EQ(pieces[k].Time, whole[k].Time) << piece;
      EXPECT_EQ(pieces[k].Doubtful, whole[k].Doubtful) << piece;
    }
  }
}

}  // namespace
}  // namespace Tavric
