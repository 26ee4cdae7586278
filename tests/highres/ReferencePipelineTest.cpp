// The parts every reference channel shares: one table for the window, its Analysis window and
// tavric-count.

#include "highres/ReferencePipeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tavric {
namespace {

GateReading Gate(int64_t index, double hz, bool valid = true) {
  GateReading reading;
  reading.Index = index;
  reading.Frequency = hz;
  reading.Uncertainty = 1e-6;
  reading.Valid = valid;
  return reading;
}

TEST(ReferencePipeline, EachGateTakesTheClockOfTheReferenceGateWithItsIndexWhenPlausible) {
  // A 5000 Hz reference read 200 ppm low: the card's clock runs 200 ppm fast.
  const std::vector<GateReading> gates = {Gate(3, 4999),        Gate(4, 4999.0),  Gate(5, 4000),
                                          Gate(6, 4999, false), Gate(7, 5004.99), Gate(8, 5005.01)};
  const struct {
    int64_t Index;
    bool Valid;
    double Ppm;
  } cases[] = {
      {4, true, 1e6 * (5000 / 4999.0 - 1)},   // paired by index, not by position
      {2, false, 0},                          // no reference gate of this index
      {5, false, 0},                          // a tone that is not the reference said
      {6, false, 0},                          // no reading
      {7, true, 1e6 * (5000 / 5004.99 - 1)},  // just within 1000 ppm
      {8, false, 0},                          // just beyond
  };
  for (const auto& c : cases) {
    const ClockScale clock = ClockOfGate(c.Index, gates, 5000);
    EXPECT_EQ(clock.Valid, c.Valid) << c.Index;
    if (c.Valid) {
      EXPECT_NEAR(clock.ErrorPpm(), c.Ppm, 1e-6) << c.Index;
    }
  }
}

TEST(ReferencePipeline, TheReferenceIsMeasuredAsTheSignalWithoutItsScale) {
  GateSettings signal;
  signal.Method = Method::Gate;
  signal.GateSeconds = 2;
  signal.Prescaler = 10;
  signal.CalibrationFactor = 1.001;
  const GateSettings reference = ReferenceSettings(signal);
  EXPECT_EQ(reference.Method, Method::Auto);  // the gate counter's half counts are too coarse
  EXPECT_EQ(reference.GateSeconds, 2);
  EXPECT_EQ(reference.Prescaler, 1);
  EXPECT_EQ(reference.CalibrationFactor, 1);
  signal.Method = Method::Fit;
  EXPECT_EQ(ReferenceSettings(signal).Method, Method::Fit);
}

}  // namespace
}  // namespace Tavric
