// The reference channel as the window, its Analysis window and tavric-count measure it: one
// table of what the other channel may carry, and what each signal gate's clock then is.

#include "highres/ReferencePipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "highres/Tones.h"

namespace Tavric {
namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 5;
// The card's clock runs 200 ppm slow: every tone is sampled as if 1.0002 times its frequency.
constexpr double Fast = 1.0002;
constexpr double SlowPpm = (1 / Fast - 1) * 1e6;

std::vector<double> Sine(double hz) {
  return Tones::Make(Tones::Shape::Sine, Tones::Steady(hz), Seconds * Rate, 12000).Samples;
}

// 10 ms pulses each true second, edges as smooth as a sound card passes them, in whole units.
std::vector<double> PulsesPerSecond(double samplesPerSecond) {
  std::vector<double> samples(static_cast<size_t>(Seconds * Rate), -3000);
  for (int k = 0; k < Seconds; ++k) {
    const double edge = 1234.56 + k * samplesPerSecond;
    for (auto i = static_cast<size_t>(edge - 40); i < samples.size() && i < edge + 520; ++i) {
      const double t = static_cast<double>(i) - edge;
      samples[i] = std::nearbyint(-3000 + 23000 * (std::erf(t / 3) - std::erf((t - 441) / 3)) / 2);
    }
  }
  return samples;
}

struct Collected : ReadingSink {
  std::vector<GateReading> Readings;
  void Add(const GateReading& reading) override { Readings.push_back(reading); }
};

struct Case {
  const char* Name;
  ReferenceSource Source;
  std::function<std::vector<double>()> Reference;  // the second channel
  size_t SignalChannel;                            // the first holds a 1000 Hz signal
  std::vector<int> Fed;                            // the seconds fed, a second at a time
  ReferenceStatus Status;                          // of the last signal gate
  double Ppm;                                      // its clock, when measured
  double ReadHz;                                   // the reference's reading, when off nominal
};

const ReferenceSource Pulses = ReferenceSource::Pulses(5000);

const Case Cases[] = {
    {"a tone",
     ReferenceSource::Tone(5000),
     [] { return Sine(5000 * Fast); },
     0,
     {0, 1, 2},
     ReferenceStatus::Measured,
     SlowPpm,
     0},
    {"1 PPS",
     Pulses,
     [] { return PulsesPerSecond(Rate / Fast); },
     0,
     {0, 1, 2, 3},
     ReferenceStatus::Measured,
     SlowPpm,
     0},
    {"pulses 2000 ppm apart from the card's seconds",
     Pulses,
     [] { return PulsesPerSecond(Rate * 1.002); },
     0,
     {0, 1, 2, 3},
     ReferenceStatus::OffNominal,
     0,
     1 / 1.002},
    {"no tone",
     ReferenceSource::Tone(5000),
     [] { return std::vector<double>(Seconds * Rate); },
     0,
     {0, 1},
     ReferenceStatus::NoReading,
     0,
     0},
    {"no pulses",
     Pulses,
     [] { return std::vector<double>(Seconds * Rate); },
     0,
     {0, 1, 2},
     ReferenceStatus::NoReading,
     0,
     0},
    {"999 ppm off",
     ReferenceSource::Tone(5000),
     [] { return Sine(5000 / 1.000999); },
     0,
     {0, 1},
     ReferenceStatus::Measured,
     999,
     0},
    {"1001 ppm off",
     ReferenceSource::Tone(5000),
     [] { return Sine(5000 / 1.001001); },
     0,
     {0, 1},
     ReferenceStatus::OffNominal,
     0,
     5000 / 1.001001},
    {"another tone",
     ReferenceSource::Tone(5000),
     [] { return Sine(4000); },
     0,
     {0, 1},
     ReferenceStatus::OffNominal,
     0,
     4000},
    // The signal said to be on the second channel: the first, read as the reference, is the signal.
    {"the wrong channel",
     ReferenceSource::Tone(5000),
     [] { return Sine(5000 * Fast); },
     1,
     {0, 1},
     ReferenceStatus::OffNominal,
     0,
     1000 * Fast},
    // Frames lost between buffers: both channels start afresh, and their gates pair up again.
    {"lost frames",
     ReferenceSource::Tone(5000),
     [] { return Sine(5000 * Fast); },
     0,
     {0, 1, 3, 4},
     ReferenceStatus::Measured,
     SlowPpm,
     0},
};

// Interleaved frames of both channels, in 16-bit samples or as doubles.
template <typename Sample>
std::vector<Sample> Stereo(const std::vector<double>& first, const std::vector<double>& second) {
  std::vector<Sample> frames(2 * first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    frames[2 * i] = static_cast<Sample>(first[i]);
    frames[2 * i + 1] = static_cast<Sample>(second[i]);
  }
  return frames;
}

// Each fed second's signal measured as the callers measure it, each gate's clock asked by its
// index; the last gate's.
template <typename Sample>
ReferenceReading LastGatesClock(const Case& c, const std::vector<double>& signal) {
  const auto frames = Stereo<Sample>(signal, c.Reference());
  GateSettings settings;
  settings.Method = Method::Auto;
  ReferencePipeline pipeline(c.Source, settings, 2, c.SignalChannel, Rate);
  EXPECT_EQ(pipeline.Clock().Latest().Status, ReferenceStatus::Waiting);
  GateAnalyser analyser(settings);
  Collected gates;
  ReferenceReading last;
  for (const int second : c.Fed) {
    const size_t start = static_cast<size_t>(second) * Rate;
    EXPECT_EQ(pipeline.Feed(std::span(frames).subspan(2 * start, 2 * Rate), static_cast<int64_t>(start)),
              static_cast<size_t>(Rate));
    const auto split = [&](size_t channel) {
      std::vector<double> samples(Rate);
      for (size_t i = 0; i < Rate; ++i) samples[i] = frames[2 * (start + i) + channel];
      return samples;
    };
    EXPECT_TRUE(std::ranges::equal(pipeline.Signal(), split(c.SignalChannel)));
    EXPECT_TRUE(std::ranges::equal(pipeline.Reference(), split(1 - c.SignalChannel)));
    gates.Readings.clear();
    analyser.Feed(pipeline.Signal(), static_cast<int64_t>(start), gates);
    if (gates.Readings.empty()) continue;
    last = pipeline.Clock().OfGate(gates.Readings.back().Index);
    if (!c.Source.Pps) {
      EXPECT_EQ(pipeline.Clock().OfGate(gates.Readings.back().Index + 1).Status, ReferenceStatus::NoReading)
          << "paired by index: no reference gate of another";
    }
  }
  return last;
}

TEST(ReferencePipeline, EachSignalGateTakesThePlausibleClockOfTheReferenceOfItsSamples) {
  const std::vector<double> signal = Sine(1000 * Fast);
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    const ReferenceReading words = LastGatesClock<int16_t>(c, signal);
    const ReferenceReading values = LastGatesClock<double>(c, signal);
    EXPECT_EQ(words.Status, c.Status);
    EXPECT_EQ(words.Clock.Valid, c.Status == ReferenceStatus::Measured) << "a clock only when measured";
    if (c.Status == ReferenceStatus::Measured) {
      EXPECT_NEAR(words.Clock.ErrorPpm(), c.Ppm, c.Source.Pps ? 1e-3 : 0.01);
    }
    if (c.Status == ReferenceStatus::OffNominal) {
      EXPECT_NEAR(words.ReadHz, c.ReadHz, 1e-6 * c.ReadHz);
    }
    EXPECT_EQ(values.Status, words.Status) << "16-bit frames and doubles alike";
    EXPECT_EQ(values.Clock.Scale, words.Clock.Scale);
  }
}

TEST(ReferencePipeline, TheSignalAsSixteenBitSamplesAndOnlyAsFarAsReserved) {
  const std::vector<double> signal = Sine(1000), reference = Sine(5000);
  const auto frames = Stereo<int16_t>(signal, reference);
  GateSettings settings;
  ReferencePipeline pipeline(ReferenceSource::Tone(5000), settings, 2, 1, 1000);
  EXPECT_EQ(pipeline.Feed(std::span(frames).first(2 * 1500), 0), 1000u);
  ASSERT_EQ(pipeline.SignalShorts().size(), 1000u);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(pipeline.SignalShorts()[i], frames[2 * i + 1]) << i;
  const auto values = Stereo<double>(signal, reference);
  pipeline.Feed(std::span(values).first(2 * 10), 1000);
  EXPECT_TRUE(pipeline.SignalShorts().empty()) << "none from frames of doubles";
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
