#include "highres/functions/CubicCrossing.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

namespace {

constexpr int MaxIterations = 30;
constexpr double Tolerance = 1e-12;

}  // namespace

Crossing CubicCrossing(std::span<const double, 6> y, double level) {
  const double y0 = y[1] - level, y1 = y[2] - level, y2 = y[3] - level, y3 = y[4] - level;
  // Lagrange's cubic through (-1, y0), (0, y1), (1, y2), (2, y3) as c0 + c1 t + c2 t^2 + c3 t^3.
  const double c0 = y1;
  const double c1 = -y0 / 3 - y1 / 2 + y2 - y3 / 6;
  const double c2 = y0 / 2 - y1 + y2 / 2;
  const double c3 = -y0 / 6 + y1 / 2 - y2 / 2 + y3 / 6;
  const auto value = [&](double t) { return c0 + t * (c1 + t * (c2 + t * c3)); };
  const auto slope = [&](double t) { return c1 + t * (2 * c2 + t * 3 * c3); };

  // Newton from the straight line's crossing, kept inside the bracket [0, 1] by bisection.
  double low = 0, high = 1;
  const bool risingAtLow = y1 < 0;
  double t = y1 == y2 ? 0.5 : y1 / (y1 - y2);
  for (int i = 0; i < MaxIterations; ++i) {
    const double v = value(t);
    if (v == 0) break;
    if ((v < 0) == risingAtLow) {
      low = t;
    } else {
      high = t;
    }
    const double d = slope(t);
    double next = d != 0 ? t - v / d : (low + high) / 2;
    if (!(next > low && next < high)) next = (low + high) / 2;
    const bool done = std::abs(next - t) < Tolerance;
    t = next;
    if (done) break;
  }

  // The cubic's value at t weighs the four samples by these.
  const double w0 = -t * (t - 1) * (t - 2) / 6;
  const double w1 = (t + 1) * (t - 1) * (t - 2) / 2;
  const double w2 = -(t + 1) * t * (t - 2) / 2;
  const double w3 = (t + 1) * t * (t - 1) / 6;
  Crossing crossing{t, std::abs(slope(t)), std::sqrt(w0 * w0 + w1 * w1 + w2 * w2 + w3 * w3), 0};
  const double before = y[0] - 4 * y[1] + 6 * y[2] - 4 * y[3] + y[4];
  const double after = y[1] - 4 * y[2] + 6 * y[3] - 4 * y[4] + y[5];
  const double error =
      std::max(std::abs(before), std::abs(after)) * std::abs((t + 1) * t * (t - 1) * (t - 2)) / 24;
  crossing.InterpolationSd = crossing.Slope > 0 ? error / crossing.Slope : 0;
  return crossing;
}

}  // namespace Tavric
