// The edge tracker: edges found in a stream and timed on its band-limited reconstruction.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Pulses.h"
#include "highres/functions/EdgeTracker.h"

namespace Tavric {
namespace {

// Found in pieces of `piece` samples, then timed on windows that end at `windowEnds` (each
// window from sample 0).
std::vector<Edge> EdgesOf(const std::vector<double>& samples, size_t piece, std::vector<size_t> windowEnds) {
  EdgeTracker tracker(samples.size() / 2);
  tracker.SetBand(0, 2000);
  for (size_t at = 0; at < samples.size(); at += piece) {
    const size_t n = std::min(piece, samples.size() - at);
    tracker.Process(std::span(samples).subspan(at, n), static_cast<int64_t>(at));
  }
  std::vector<Edge> edges;
  for (const size_t end : windowEnds) {
    tracker.Time(std::span(samples).first(end), 0);
    edges.insert(edges.end(), tracker.Edges().begin(), tracker.Edges().end());
    tracker.ClearEdges();
  }
  return edges;
}

// Edges carry over from one buffer to the next and from one window to the next: the same
// edges, at the same times, whatever the pieces the stream comes in and wherever a window
// ends. A ringing edge is doubtful and no extra edge; an edge too near the stream's start for
// the samples its timing reads is given untimed.
TEST(EdgeTrackerTest, SameEdgesWhateverThePiecesAndRingingIsDoubtful) {
  Pulses::Train train;
  train.Hz = 441;
  train.Duty = 0.3;
  train.Delay = 10.37;
  train.Count = 1100;  // the last edge has the samples after it that its timing reads
  train.RingEvery = 3;
  const auto samples = Pulses::Make(train);
  const std::vector<Edge> whole = EdgesOf(samples, samples.size(), {samples.size()});
  ASSERT_EQ(whole.size(), 20u);
  // The slope at the middle of a Gaussian edge, and the time noise it makes of the samples'.
  const double slope = 2 * train.Amplitude / (train.EdgeSigma * std::sqrt(2 * std::numbers::pi));
  for (size_t k = 0; k < whole.size(); ++k) {
    const double nominal = train.Delay + static_cast<double>(k / 2) * 100 + (k % 2 == 1 ? 30 : 0);
    EXPECT_EQ(whole[k].Rising, k % 2 == 0) << k;
    EXPECT_EQ(whole[k].Doubtful, k % 6 == 0) << k;
    EXPECT_EQ(whole[k].Timed, k >= 2) << k;              // the first two lie within 101 samples of the start
    if (!whole[k].Timed || whole[k].Doubtful) continue;  // a ringing dip moves the edge itself
    EXPECT_NEAR(whole[k].Time, nominal, 5 * train.NoiseRms / slope) << k;
    EXPECT_NEAR(whole[k].Slope, slope, 0.02 * slope) << k;
  }
  for (const size_t piece : {1u, 2u, 3u, 7u, 100u}) {
    const std::vector<Edge> pieces =
        EdgesOf(samples, piece, {samples.size() / 3, 2 * samples.size() / 3, samples.size()});
    ASSERT_EQ(pieces.size(), whole.size()) << piece;
    for (size_t k = 0; k < whole.size(); ++k) {
      EXPECT_EQ(pieces[k].Time, whole[k].Time) << piece;
      EXPECT_EQ(pieces[k].Doubtful, whole[k].Doubtful) << piece;
    }
  }
}

}  // namespace
}  // namespace Tavric
