// Each function against generated signals of known value, with seeded noise: every reading
// that carries no flag lies within 5 of its own standard uncertainties of the truth, and the
// phase's scatter stays within 1.5 times its bound. The table of worst errors is printed at
// the end.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "BandLimitedPulses.h"
#include "Pulses.h"
#include "Score.h"
#include "highres/GateAnalyser.h"
#include "highres/Tones.h"
#include "highres/functions/FunctionAnalyser.h"
#include "highres/functions/Period.h"

namespace Tavric {
namespace {

constexpr double MaxZ = 5;

struct Collected : FunctionSink {
  std::vector<FunctionReading> Readings;
  void Add(const FunctionReading& reading) override { Readings.push_back(reading); }
};

// Feeds the channels in buffers of a tenth of a second, as a sound card might.
std::vector<FunctionReading> Analyse(const FunctionSettings& settings, const std::vector<double>& a,
                                     const std::vector<double>& b = {}) {
  FunctionAnalyser analyser(settings);
  Collected sink;
  constexpr size_t Buffer = 4410;
  for (size_t at = 0; at < a.size(); at += Buffer) {
    const size_t n = std::min(Buffer, a.size() - at);
    analyser.Feed(std::span(a).subspan(at, n),
                  b.empty() ? std::span<const double>() : std::span(b).subspan(at, n),
                  static_cast<int64_t>(at), sink);
  }
  return sink.Readings;
}

// Every reading is valid and unflagged, and scores within MaxZ.
void ExpectWithinUncertainty(CounterFunction function, const std::vector<FunctionReading>& readings,
                             double truth, const std::string& signals = "") {
  ASSERT_FALSE(readings.empty());
  for (const FunctionReading& reading : readings) {
    ASSERT_TRUE(reading.Valid) << "gate " << reading.Index << " " << FlagNames(reading);
    EXPECT_EQ(FlagNames(reading), "-") << "gate " << reading.Index;
    const double z = Score(function, reading, truth, signals);
    EXPECT_LE(std::abs(z), MaxZ) << "gate " << reading.Index << ": " << reading.Value << " ± "
                                 << reading.Uncertainty << ", truth " << truth;
  }
}

// Duty cycle (%), or the positive or negative pulse's width (s), of pulses high for `high` of
// each `period` seconds.
double PulseTruth(CounterFunction function, double high, double period) {
  return function == CounterFunction::Duty            ? 100 * high / period
         : function == CounterFunction::WidthPositive ? high
                                                      : period - high;
}

TEST(FunctionTableTest, DutyCycleAndWidths) {
  struct Row {
    double Hz, Duty;
    double EdgeSigma = 1.5;
  };
  // From 1 % to 99 %, and from 10 Hz to 10 kHz where the pulse and the gap last 2 samples or more.
  // At 4.4 samples a period softer edges would not leave the band; these alias a little, and
  // their places between the samples, which go round every ten periods, average it out.
  const Row rows[] = {{10, 0.01},   {10, 0.5},   {10, 0.99},   {100, 0.02}, {100, 0.25},    {100, 0.9},
                      {1000, 0.12}, {1000, 0.5}, {1000, 0.88}, {3000, 0.3}, {10000, 0.5, 1}};
  for (const Row& row : rows) {
    for (const CounterFunction function :
         {CounterFunction::Duty, CounterFunction::WidthPositive, CounterFunction::WidthNegative}) {
      SCOPED_TRACE(std::to_string(row.Hz) + " Hz " + std::to_string(row.Duty * 100) + " % " +
                   std::string(ToString(function)));
      Pulses::Train train;
      train.Hz = row.Hz;
      train.Duty = row.Duty;
      train.EdgeSigma = row.EdgeSigma;
      train.Delay = 17.3;
      train.Count = 3 * 44100;
      train.Seed = static_cast<uint32_t>(row.Hz * 1000 + row.Duty * 100);
      FunctionSettings settings;
      settings.Function = function;
      settings.TriggerLevel = 2000;
      const double truth = PulseTruth(function, Pulses::MiddleWidth(train) / Pulses::Rate, 1 / row.Hz);
      ExpectWithinUncertainty(function, Analyse(settings, Pulses::Make(train)), truth);
    }
  }
}

// Edges sharper than the samples can hold, as a program that makes pulses without a filter
// writes them: their content beyond a card's pass band says how far the reconstruction may
// miss, up to anywhere within the sample. Periods of whole samples put every edge at the same
// place between two samples, where nothing averages out.
TEST(FunctionTableTest, AliasedEdges) {
  struct Row {
    double Hz, Duty, EdgeSigma, NoiseRms;
  };
  const Row rows[] = {{100, 0.25, 1, 20},   {1000, 0.12, 1, 20}, {100, 0.3, 0.7, 20},   {100, 0.3, 0.5, 20},
                      {100, 0.3, 0.02, 20}, {100, 0.3, 0.02, 0}, {3000, 0.3, 0.02, 20}, {100, 0.25, 1, 100}};
  for (const Row& row : rows) {
    for (const CounterFunction function :
         {CounterFunction::Duty, CounterFunction::WidthPositive, CounterFunction::WidthNegative}) {
      SCOPED_TRACE(std::to_string(row.Hz) + " Hz " + std::to_string(row.Duty * 100) + " % edges of " +
                   std::to_string(row.EdgeSigma) + " noise " + std::to_string(row.NoiseRms) + " " +
                   std::string(ToString(function)));
      Pulses::Train train;
      train.Hz = row.Hz;
      train.Duty = row.Duty;
      train.EdgeSigma = row.EdgeSigma;
      train.NoiseRms = row.NoiseRms;
      train.Delay = 17.3;
      train.Count = 2 * 44100;
      FunctionSettings settings;
      settings.Function = function;
      settings.TriggerLevel = 2000;
      const double truth = PulseTruth(function, Pulses::MiddleWidth(train) / Pulses::Rate, 1 / row.Hz);
      ExpectWithinUncertainty(function, Analyse(settings, Pulses::Make(train)), truth, "aliased");
    }
  }
}

// Pulses down to 5 samples wide; and wider ones on an offset, timed halfway between their
// extremes.
TEST(FunctionTableTest, NarrowPulsesAndALevelBetweenTheExtremes) {
  struct Row {
    double Samples, Offset;
    std::optional<double> Fraction;
  };
  for (const Row& row : {Row{5, 0, {}}, Row{7.5, 0, {}}, Row{20, -3000, 0.5}, Row{50, 4000, 0.5}}) {
    SCOPED_TRACE(row.Samples);
    Pulses::Train train;
    train.Hz = 400;
    train.Duty = row.Samples * train.Hz / Pulses::Rate;
    train.Offset = row.Offset;
    train.Count = 2 * 44100;
    FunctionSettings settings;
    settings.Function = CounterFunction::WidthPositive;
    settings.TriggerLevel = 2000;
    settings.LevelFraction = row.Fraction;
    ExpectWithinUncertainty(settings.Function, Analyse(settings, Pulses::Make(train)),
                            Pulses::MiddleWidth(train) / Pulses::Rate);
  }
}

// The period of each method's frequency reading.
TEST(FunctionTableTest, Period) {
  struct Collect : ReadingSink {
    std::vector<GateReading> Readings;
    void Add(const GateReading& reading) override { Readings.push_back(reading); }
  };
  for (const double hz : {10.0, 997.0, 15000.0}) {
    for (const Method method : {Method::Fit, Method::Reciprocal}) {
      SCOPED_TRACE(std::to_string(hz) + " Hz " + std::string(ToString(method)));
      GateSettings settings;
      settings.Method = method;
      settings.TriggerLevel = 1000;  // well above the noise of a slow tone
      GateAnalyser analyser(settings);
      Collect gates;
      const auto tone = Tones::Make(Tones::Shape::Sine, Tones::Steady(hz), 3 * 44100, 16000, 30, 0, 9);
      analyser.Feed(tone.Samples, 0, gates);
      std::vector<FunctionReading> periods;
      for (const GateReading& gate : gates.Readings) periods.push_back(PeriodOf(gate));
      ExpectWithinUncertainty(CounterFunction::Period, periods, 1 / hz);
    }
  }
}

TEST(FunctionTableTest, Ratio) {
  struct Row {
    double A, B;
  };
  for (const Row row : {Row{1500, 1000}, Row{1000, 999.9}, Row{440, 12000}}) {
    SCOPED_TRACE(std::to_string(row.A) + " / " + std::to_string(row.B));
    const int64_t n = 4 * 44100;
    const auto a = Tones::Make(Tones::Shape::Sine, Tones::Steady(row.A), n, 16000, 16, 0, 3);
    const auto b = Tones::Make(Tones::Shape::Sine, Tones::Steady(row.B), n, 12000, 12, 0, 4);
    FunctionSettings settings;
    settings.Function = CounterFunction::Ratio;
    ExpectWithinUncertainty(settings.Function, Analyse(settings, a.Samples, b.Samples), row.A / row.B);
  }
}

// The phase's scatter over many gates against sigma = sqrt(2 / (N s)), s the SNR per sample.
TEST(FunctionTableTest, PhaseAgainstItsBound) {
  constexpr double Amplitude = 16000;
  constexpr double GateSeconds = 0.1;
  constexpr int Gates = 40;
  const double n = GateSeconds * Tones::Rate;
  for (const double snrDb : {40.0, 60.0}) {
    for (const double degrees : {-179.9, -120.0, -45.0, -0.5, 0.0, 1.0, 90.0, 179.9}) {
      SCOPED_TRACE(std::to_string(degrees) + " deg at " + std::to_string(snrDb) + " dB");
      const double noise = Amplitude / std::sqrt(2 * std::pow(10, snrDb / 10));
      const auto count = static_cast<int64_t>(Gates * n);
      const auto a = Tones::Make(Tones::Shape::Sine, Tones::Steady(1000), count, Amplitude, noise, 0, 5);
      const auto b =
          Tones::Make(Tones::Shape::Sine, Tones::Steady(1000, degrees / 360), count, Amplitude, noise, 0, 6);
      FunctionSettings settings;
      settings.Function = CounterFunction::Phase;
      settings.GateSeconds = GateSeconds;
      const auto readings = Analyse(settings, a.Samples, b.Samples);
      ASSERT_EQ(readings.size(), static_cast<size_t>(Gates));
      // Unwrapped over the run: near +-180 the readings stay on the first one's side.
      const double truth = degrees + 360 * std::round((readings.front().Value - degrees) / 360);
      ExpectWithinUncertainty(settings.Function, readings, truth);
      double squares = 0;
      for (const FunctionReading& reading : readings) squares += std::pow(reading.Value - truth, 2);
      const double sigma = std::sqrt(squares / Gates);
      // Each channel's SNR per sample, its noise including the rounding to whole values.
      const double s = Amplitude * Amplitude / 2 / (noise * noise + 1.0 / 12);
      const double bound = std::sqrt(2 / (n * s)) * 180 / std::numbers::pi;
      ScoreSigma(settings.Function, sigma / bound);
      EXPECT_LE(sigma, 1.5 * bound);
    }
  }
}

// A phase that drifts on through 180 degrees goes on past it, gate after gate.
TEST(FunctionTableTest, PhaseIsUnwrappedOverARun) {
  constexpr double GateSeconds = 0.1;
  constexpr double DegreesPerGate = 30;
  const auto count = static_cast<int64_t>(12 * GateSeconds * Tones::Rate);
  const double offsetHz = DegreesPerGate / 360 / GateSeconds;
  const auto a = Tones::Make(Tones::Shape::Sine, Tones::Steady(1000), count, 16000, 10, 0, 1);
  // B starts 135 degrees ahead, so the first gate's centre sees 150.
  const auto b =
      Tones::Make(Tones::Shape::Sine, Tones::Steady(1000 + offsetHz, 135.0 / 360), count, 16000, 10, 0, 2);
  FunctionSettings settings;
  settings.Function = CounterFunction::Phase;
  settings.GateSeconds = GateSeconds;
  const auto readings = Analyse(settings, a.Samples, b.Samples);
  ASSERT_EQ(readings.size(), 12u);
  for (size_t k = 0; k < readings.size(); ++k) {
    ASSERT_TRUE(readings[k].Valid);
    EXPECT_NEAR(readings[k].Value, 150 + DegreesPerGate * static_cast<double>(k), 0.5) << k;
    EXPECT_TRUE(readings[k].Flags.Has(FunctionFlag::NoCommonFrequency)) << k;
  }
}

TEST(FunctionTableTest, TimeInterval) {
  struct Row {
    double Seconds;
    std::optional<double> Fraction;
  };
  for (const Row& row : {Row{10e-6, {}}, Row{100e-6, {}}, Row{1e-3, {}}, Row{10e-3, {}}, Row{100e-3, {}},
                         Row{100e-6, 0.5}, Row{10e-3, 0.3}}) {
    const double seconds = row.Seconds;
    SCOPED_TRACE(std::to_string(seconds) + " s" + (row.Fraction ? " at a level between the extremes" : ""));
    Pulses::Train a;
    a.Hz = std::min(100.0, 0.25 / seconds);
    a.Duty = 0.2;
    a.Delay = 33.1;
    a.Count = 4 * 44100;
    a.Seed = 7;
    Pulses::Train b = a;
    b.Delay += seconds * Pulses::Rate;
    b.Amplitude = 9000;
    b.Seed = 8;
    FunctionSettings settings;
    settings.Function = CounterFunction::Interval;
    settings.TriggerLevel = 1000;
    settings.LevelFraction = row.Fraction;
    // At a level between the extremes each channel's edge is where its clean signal crosses
    // that fraction of its swing.
    const double truth =
        row.Fraction
            ? seconds + (Pulses::RiseAt(b, *row.Fraction) - Pulses::RiseAt(a, *row.Fraction)) / Pulses::Rate
            : seconds;
    ExpectWithinUncertainty(settings.Function, Analyse(settings, Pulses::Make(a), Pulses::Make(b)), truth);
  }
}

std::string Decibels(double snrDb) {
  return std::to_string(static_cast<int>(snrDb)) + " dB";
}

// Pulses as a sound card delivers them, ringing and all, timed at their mean.
TEST(FunctionTableTest, BandLimitedPulses) {
  struct Row {
    double Hz, Duty;
  };
  const Row rows[] = {{100, 0.25}, {1000, 0.5}, {1000, 0.1}, {3000, 0.75}, {7000, 0.4}};
  for (const double rate : {44100.0, 48000.0}) {
    for (const double snrDb : {40.0, 60.0}) {
      for (const Row& row : rows) {
        BandLimitedPulses::Train train;
        train.Rate = rate;
        train.Hz = row.Hz;
        train.Duty = row.Duty;
        train.Delay = 17.3;
        train.SnrDb = snrDb;
        train.Count = static_cast<int64_t>(2 * rate);
        train.Seed = static_cast<uint32_t>(row.Hz + row.Duty * 100 + snrDb + rate);
        const std::vector<double> samples = BandLimitedPulses::Make(train);
        const BandLimitedPulses::Crossings crossings = BandLimitedPulses::CrossingsOf(train);
        const double high = crossings.Fall - crossings.Rise;  // cycles
        for (const CounterFunction function :
             {CounterFunction::Duty, CounterFunction::WidthPositive, CounterFunction::WidthNegative}) {
          SCOPED_TRACE(std::to_string(rate) + " Hz rate, " + std::to_string(row.Hz) + " Hz " +
                       std::to_string(row.Duty * 100) + " % " + Decibels(snrDb) + " " +
                       std::string(ToString(function)));
          FunctionSettings settings;
          settings.Function = function;
          settings.SampleRate = rate;
          settings.TriggerLevel = 1000;
          const double truth = PulseTruth(function, high / row.Hz, 1 / row.Hz);
          ExpectWithinUncertainty(function, Analyse(settings, samples), truth,
                                  "band-limited " + Decibels(snrDb));
        }
      }
    }
  }
}

// Band-limited pulses on both channels at 48 kHz: the same waveform crosses its mean the same
// time after its own start on each.
TEST(FunctionTableTest, TimeIntervalOfBandLimitedPulses) {
  for (const double snrDb : {40.0, 60.0}) {
    for (const double seconds : {10e-6, 1e-3, 100e-3}) {
      SCOPED_TRACE(std::to_string(seconds) + " s at " + Decibels(snrDb));
      BandLimitedPulses::Train a;
      a.Rate = 48000;
      a.Hz = seconds < 0.1 ? 100 : 7.5;  // a period of whole samples, longer than the interval
      a.Duty = 0.3;
      a.Delay = 33.1;
      a.SnrDb = snrDb;
      a.Count = 3 * 48000;
      a.Seed = 11;
      BandLimitedPulses::Train b = a;
      b.Delay += seconds * a.Rate;
      b.Amplitude = 9000;
      b.Seed = 12;
      FunctionSettings settings;
      settings.Function = CounterFunction::Interval;
      settings.SampleRate = a.Rate;
      settings.TriggerLevel = 1000;
      ExpectWithinUncertainty(settings.Function,
                              Analyse(settings, BandLimitedPulses::Make(a), BandLimitedPulses::Make(b)),
                              seconds, "band-limited " + Decibels(snrDb));
    }
  }
}

TEST(FunctionTableTest, TotalizeBandLimitedPulses) {
  BandLimitedPulses::Train train;
  train.Rate = 48000;
  train.Hz = 97;
  train.Duty = 0.3;
  train.Delay = 5.5;
  train.Count = 5 * 48000;
  train.SnrDb = 40;
  const double period = train.Rate / train.Hz;
  const auto rises =
      static_cast<int64_t>(std::floor((static_cast<double>(train.Count) - 1 - train.Delay) / period)) + 1;
  // The last pulse ends well before the run does.
  ASSERT_LT(train.Delay + static_cast<double>(rises - 1) * period + train.Duty * period + 50,
            static_cast<double>(train.Count));
  FunctionSettings settings;
  settings.Function = CounterFunction::Totalize;
  settings.SampleRate = train.Rate;
  settings.TriggerLevel = 1000;
  const auto readings = Analyse(settings, BandLimitedPulses::Make(train));
  ASSERT_EQ(readings.size(), 5u);
  EXPECT_EQ(readings.back().Count, rises);
  EXPECT_EQ(readings.back().Doubtful, 0);
  ExpectWithinUncertainty(settings.Function, {readings.back()}, static_cast<double>(rises),
                          "band-limited 40 dB");
}

// Every pulse counted once over the run; those that ring are counted and said doubtful.
TEST(FunctionTableTest, TotalizeCountsEveryPulseAndFlagsTheRingingOnes) {
  Pulses::Train train;
  train.Hz = 97;
  train.Duty = 0.3;
  train.Delay = 5.5;
  train.Count = 10 * 44100;
  train.RingEvery = 200;  // pulses 0, 200, 400, ...
  FunctionSettings settings;
  settings.Function = CounterFunction::Totalize;
  settings.TriggerLevel = 2000;
  const auto readings = Analyse(settings, Pulses::Make(train));
  ASSERT_EQ(readings.size(), 10u);
  const int64_t pulses = Pulses::Rises(train);
  const int64_t ringing = (pulses - 1) / 200 + 1;
  EXPECT_EQ(readings.back().Count, pulses);
  EXPECT_EQ(readings.back().Doubtful, ringing);
  int64_t flagged = 0;
  for (const FunctionReading& reading : readings) flagged += reading.Flags.Has(FunctionFlag::Ringing) ? 1 : 0;
  EXPECT_EQ(flagged, ringing);  // each ringing pulse in a gate of its own
  Score(settings.Function, readings.back(), static_cast<double>(pulses));
}

class PrintScoresAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override { PrintScores(); }
};

const auto* const Printer = ::testing::AddGlobalTestEnvironment(new PrintScoresAtTheEnd);

}  // namespace
}  // namespace Tavric
