#include "highres/CrossingTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "highres/BandLimitedCrossing.h"

namespace Tavric {

CrossingTracker::CrossingTracker(double level, size_t gateSamples) : Level(level) {
  // Consecutive crossings are of opposite kinds and at least a sample apart.
  Rising.Times.reserve(gateSamples / 2 + 2);
  Falling.Times.reserve(gateSamples / 2 + 2);
}

void CrossingTracker::StartGate(int64_t first) {
  // A centre crossing seen before the new gate keeps its instant, now measured from here.
  const auto shift = static_cast<double>(first - GateStart);
  UpTime -= shift;
  DownTime -= shift;
  GateStart = first;
  for (Edges* edges : {&Rising, &Falling}) {
    edges->Times.clear();
    edges->FirstCycle = edges->Count;
    edges->SlopeSum = 0;
  }
  Above = Below = false;
  Rises = 0;
}

void CrossingTracker::Restart() {
  Current = Side::Unknown;
  HavePrevious = HaveUp = HaveDown = false;
}

void CrossingTracker::Commit(Edges& edges, double time, double slope) {
  // Never past the room reserved: a crossing beyond it (impossible for one gate) is dropped.
  if (edges.Times.size() < edges.Times.capacity()) {
    edges.Times.push_back(time);
    edges.SlopeSum += slope;
  }
  ++edges.Count;
}

namespace {

constexpr size_t Block = 8;
using Vector = double __attribute__((vector_size(Block / 2 * sizeof(double))));

struct Extremes {
  double Low, High;
};

Extremes BlockExtremes(const double* p) {
  Vector a, b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + Block / 2, sizeof b);
  Vector low = a < b ? a : b, high = a < b ? b : a;
  Extremes e{low[0], high[0]};
  for (size_t l = 1; l < Block / 2; ++l) {
    e.Low = std::min(e.Low, low[l]);
    e.High = std::max(e.High, high[l]);
  }
  return e;
}

}  // namespace

void CrossingTracker::Process(std::span<const double> samples, int64_t first) {
  // The state lives in locals through the loop: as members, every store to them could change
  // the samples for all the compiler knows, and each sample would wait on memory.
  const double level = Level;
  const double origin = static_cast<double>(first - GateStart);
  Side current = Current;
  bool havePrevious = HavePrevious, haveUp = HaveUp, haveDown = HaveDown, above = Above, below = Below;
  double previous = Previous, upTime = UpTime, downTime = DownTime, upSlope = UpSlope, downSlope = DownSlope;
  int64_t rises = Rises;
  for (size_t i = 0; i < samples.size(); ++i) {
    // Most blocks neither cross the centre nor leave the band on a new side: skip them whole.
    if (havePrevious && i % Block == 0 && i + Block <= samples.size()) {
      const Extremes e = BlockExtremes(&samples[i]);
      const bool quiet = previous >= 0 ? e.Low >= 0 && (current == Side::Above || e.High <= level)
                                       : e.High < 0 && (current == Side::Below || e.Low >= -level);
      if (quiet) {
        above = above || e.High > level;
        below = below || e.Low < -level;
        previous = samples[i + Block - 1];
        i += Block - 1;
        continue;
      }
    }
    const double v = samples[i];
    if (havePrevious && (previous < 0) != (v < 0)) {
      // Where the straight line between the two samples meets the centre.
      const double at = origin + static_cast<double>(i) - 1 + previous / (previous - v);
      if (v >= 0) {
        haveUp = true;
        ++rises;
        upTime = at;
        upSlope = v - previous;
      } else {
        haveDown = true;
        downTime = at;
        downSlope = previous - v;
      }
    }
    if (v > level) {
      above = true;
      if (current == Side::Below && haveUp) Commit(Rising, upTime, upSlope);
      current = Side::Above;
    } else if (v < -level) {
      below = true;
      if (current == Side::Above && haveDown) Commit(Falling, downTime, downSlope);
      current = Side::Below;
    }
    previous = v;
    havePrevious = true;
  }
  Current = current;
  HavePrevious = havePrevious;
  HaveUp = haveUp;
  HaveDown = haveDown;
  Above = above;
  Below = below;
  Previous = previous;
  UpTime = upTime;
  DownTime = downTime;
  UpSlope = upSlope;
  DownSlope = downSlope;
  Rises = rises;
}

void CrossingTracker::Refine(std::span<const double> gate) {
  for (Edges* edges : {&Rising, &Falling}) {
    std::vector<double>& times = edges->Times;
    // Those too near the gate's ends for the reconstruction are left out: the straight line's
    // error at the ends of the record would tilt the whole line.
    size_t first = times.size(), last = 0;
    for (size_t k = 0; k < times.size(); ++k) {
      const auto refined = BandLimitedCrossing(gate, times[k]);
      if (!refined) continue;
      times[k] = *refined;
      first = std::min(first, k);
      last = k + 1;
    }
    if (first >= last) {
      times.clear();
      continue;
    }
    times.erase(times.begin() + static_cast<std::ptrdiff_t>(last), times.end());
    times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(first));
    edges->FirstCycle += static_cast<int64_t>(first);
  }
}

namespace {

struct Line {
  double MeanCycle = 0;
  double MeanTime = 0;
  double Snn = 0;
  double Snt = 0;
};

Line Centred(const std::vector<double>& times) {
  Line line;
  const size_t m = times.size();
  if (m == 0) return line;
  const double count = static_cast<double>(m);
  line.MeanCycle = (count - 1) / 2;
  for (double t : times) line.MeanTime += t;
  line.MeanTime /= count;
  line.Snn = count * (count * count - 1) / 12;
  for (size_t k = 0; k < m; ++k)
    line.Snt += (static_cast<double>(k) - line.MeanCycle) * (times[k] - line.MeanTime);
  return line;
}

// The period from every `stride`-th time of `times[first, end)` alone.
struct HalfLine {
  double Period = 0, Snn = 0;
  bool Valid = false;
};

HalfLine Half(const std::vector<double>& times, size_t stride, size_t first, size_t end = SIZE_MAX) {
  HalfLine half;
  end = std::min(end, times.size());
  double n = 0, sc = 0, st = 0;
  for (size_t k = first; k < end; k += stride) {
    n += 1;
    sc += static_cast<double>(k);
    st += times[k];
  }
  if (n < 3) return half;
  const double mc = sc / n, mt = st / n;
  double snt = 0;
  for (size_t k = first; k < end; k += stride) {
    snt += (static_cast<double>(k) - mc) * (times[k] - mt);
    half.Snn += (static_cast<double>(k) - mc) * (static_cast<double>(k) - mc);
  }
  half.Period = snt / half.Snn;
  half.Valid = half.Snn > 0;
  return half;
}

HalfLine Joined(const HalfLine& a, const HalfLine& b) {
  if (!b.Valid) return a;
  if (!a.Valid) return b;
  return {
      .Period = (a.Period * a.Snn + b.Period * b.Snn) / (a.Snn + b.Snn), .Snn = a.Snn + b.Snn, .Valid = true};
}

// Odd or even cycles of both kinds, one period shared.
HalfLine Half2(const std::vector<double>& rising, const std::vector<double>& falling, size_t first) {
  return Joined(Half(rising, 2, first), Half(falling, 2, first));
}

// One third (0, 1 or 2) of the gate's edges of each kind.
HalfLine Third(const std::vector<double>& rising, const std::vector<double>& falling, size_t third) {
  return Joined(Half(rising, 1, rising.size() * third / 3, rising.size() * (third + 1) / 3),
                Half(falling, 1, falling.size() * third / 3, falling.size() * (third + 1) / 3));
}

double SquaredResiduals(const std::vector<double>& times, const Line& line, double period) {
  double sum = 0;
  for (size_t k = 0; k < times.size(); ++k) {
    const double r = times[k] - line.MeanTime - period * (static_cast<double>(k) - line.MeanCycle);
    sum += r * r;
  }
  return sum;
}

// The timing noise alone, from second differences of successive crossing times (each has six
// times the noise's variance): a frequency that drifts during the gate bends the residuals of
// the straight line, but hardly these.
struct Curvature {
  double Squares = 0;
  int64_t Count = 0;
};

void AddCurvature(const std::vector<double>& times, Curvature& curvature) {
  for (size_t k = 2; k < times.size(); ++k) {
    const double d = times[k] - 2 * times[k - 1] + times[k - 2];
    curvature.Squares += d * d;
    ++curvature.Count;
  }
}

}  // namespace

ReciprocalResult CrossingTracker::Regress(double centre) const {
  ReciprocalResult result;
  const Line rising = Centred(Rising.Times);
  const Line falling = Centred(Falling.Times);
  const double snn = rising.Snn + falling.Snn;
  const auto total = static_cast<int64_t>(Rising.Times.size() + Falling.Times.size());
  result.Crossings = total;
  const int groups = (Rising.Times.empty() ? 0 : 1) + (Falling.Times.empty() ? 0 : 1);
  const int64_t freedom = total - 1 - groups;
  if (!(snn > 0) || freedom < 1) return result;
  const double period = (rising.Snt + falling.Snt) / snn;
  if (!(period > 0)) return result;
  const double squares =
      SquaredResiduals(Rising.Times, rising, period) + SquaredResiduals(Falling.Times, falling, period);
  // The band-limited reconstruction's own error is the floor.
  const double variance = squares / static_cast<double>(freedom) + BandLimitedError * BandLimitedError;
  result.Period = period;
  result.PeriodSd = std::sqrt(variance / snn);
  // An error that depends on the edge's kind or place (a duty cycle that drifts, timing that
  // differs between rising and falling edges or between odd and even periods) hides in one
  // line's residuals; independent halves disagree by it. What they disagree by beyond their
  // noise is added, where that is beyond twice the noise's standard deviation.
  double bias = 0;
  const auto halves = [&](const HalfLine& a, const HalfLine& b) {
    if (!a.Valid || !b.Valid) return;
    const double d = a.Period - b.Period;
    // Each half's variance at the common residual variance.
    const double expected = variance * (1 / a.Snn + 1 / b.Snn);
    if (d * d > 4 * expected) bias = std::max(bias, (d * d - expected) / 4);
  };
  halves(Half(Rising.Times, 1, 0), Half(Falling.Times, 1, 0));
  halves(Half2(Rising.Times, Falling.Times, 0), Half2(Rising.Times, Falling.Times, 1));
  // A drift bends nothing in the periods of the gate's thirds; a second tone or a modulation
  // does. What the bend holds beyond the noise is taken as a bias of a quarter its size.
  const HalfLine thirds[] = {Third(Rising.Times, Falling.Times, 0), Third(Rising.Times, Falling.Times, 1),
                             Third(Rising.Times, Falling.Times, 2)};
  if (thirds[0].Valid && thirds[1].Valid && thirds[2].Valid) {
    const double bend = thirds[0].Period - 2 * thirds[1].Period + thirds[2].Period;
    const double expected = variance * (1 / thirds[0].Snn + 4 / thirds[1].Snn + 1 / thirds[2].Snn);
    result.Inconsistent = bend * bend > 16 * expected;
    if (result.Inconsistent) bias = std::max(bias, (bend * bend - expected) / 16);
  }
  result.PeriodSd = std::sqrt(result.PeriodSd * result.PeriodSd + bias);
  result.Irregular = std::sqrt(variance) > period / 10;
  Curvature curvature;
  AddCurvature(Rising.Times, curvature);
  AddCurvature(Falling.Times, curvature);
  result.Jitter =
      curvature.Count > 0 ? std::sqrt(curvature.Squares / (6 * static_cast<double>(curvature.Count))) : 0;
  result.EdgeSlope = (Rising.SlopeSum + Falling.SlopeSum) / static_cast<double>(total);
  // A rising crossing is a whole cycle; a falling one is taken as half a cycle past it.
  result.CentrePhase = Rising.Times.empty() ? static_cast<double>(Falling.FirstCycle) + falling.MeanCycle +
                                                  (centre - falling.MeanTime) / period + 0.5
                                            : static_cast<double>(Rising.FirstCycle) + rising.MeanCycle +
                                                  (centre - rising.MeanTime) / period;
  result.Valid = true;
  return result;
}

}  // namespace Tavric
