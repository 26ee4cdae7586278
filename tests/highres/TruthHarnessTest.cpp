// The truth harness: every method against signals whose frequency is known, each reading scored
// by z = (reading - truth) / stated uncertainty. A reading either holds (|z| <= 5) or is
// flagged; where a method should read a class, its z spread is that of its stated uncertainty
// (rms z within 0.5 to 2). A new method is one more entry in Methods.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/Reference.h"
#include "highres/TruthSignals.h"

namespace Tavric {
namespace {

using Truth::Format;
using Truth::Shape;

constexpr double Amplitude = 16384;  // -6 dBFS
constexpr double NoNoise = std::numeric_limits<double>::infinity();
constexpr double Cutoff = 20000;  // the anti-alias filter's edge, Hz

enum class Clock { Card, Tone, Pps };  // the reading as it comes, or corrected by a reference

struct SignalClass {
  const char* Name;
  double Hz;  // the fundamental, in true time
  double Level = Amplitude;
  Shape Waveform = Shape::Sine;
  double Duty = 0.5;
  double SnrDb = NoNoise;  // a sine of the waveform's peak against the noise per sample
  double GateSeconds = 1;
  int Gates = 6;
  Format Rounding = Format::Int16;
  double SpurHz = 0, SpurDb = 0;  // a second tone this far away, this far down
  double FmHz = 0, FmRate = 0;    // peak deviation and rate of a frequency modulation
  double ClockPpm = 0;            // the card's clock error
  Clock Reference = Clock::Card;
  // Methods that should read it: their rms z must lie within 0.5 to 2.
  std::vector<Method> Reads;
  // Of those, methods known to state more than their error here (an rms z below 0.5 passes).
  std::vector<Method> Loose = {};
};

const std::vector<Method> Methods = {Method::Fit, Method::Reciprocal, Method::Harmonic, Method::Auto};

// Classes at both rates unless `rate` is set.
struct Row {
  SignalClass Class;
  double Rate = 0;
};

std::vector<Row> Table() {
  const auto all = Methods;
  std::vector<Row> rows;
  for (const double rate : {44100.0, 48000.0}) {
    const std::vector<SignalClass> classes = {
        // The rounding of a noise-free tone is no white noise: the crossings' residuals overstate
        // what it does to their line.
        {.Name = "clean sine", .Hz = 997.3, .Reads = all, .Loose = {Method::Reciprocal}},
        {.Name = "sine 40 dB", .Hz = 1234.5678, .SnrDb = 40, .Reads = all},
        {.Name = "square 40 dB",
         .Hz = 1000 * (1 + 5e-6),
         .Waveform = Shape::Square,
         .SnrDb = 40,
         .Reads = {Method::Reciprocal, Method::Harmonic, Method::Auto}},
        {.Name = "square 60 dB",
         .Hz = 1000 * (1 - 3e-6),
         .Waveform = Shape::Square,
         .SnrDb = 60,
         .Reads = {Method::Reciprocal, Method::Harmonic, Method::Auto}},
        {.Name = "triangle 40 dB",
         .Hz = 440.0021,
         .Waveform = Shape::Triangle,
         .SnrDb = 40,
         .Reads = {Method::Harmonic, Method::Auto}},
        {.Name = "pulse 20% 40 dB",
         .Hz = 250.0007,
         .Waveform = Shape::Pulse,
         .Duty = 0.2,
         .SnrDb = 40,
         .Reads = {Method::Reciprocal, Method::Auto}},
        {.Name = "pulse 1% ringing",
         .Hz = 10.0123,
         .Waveform = Shape::Pulse,
         .Duty = 0.01,
         .SnrDb = 60,
         .Reads = {}},
        {.Name = "sub-multiple", .Hz = rate / 8 + 0.01, .SnrDb = 70, .Reads = all},
        {.Name = "near Nyquist 40 dB", .Hz = 0.44 * rate + 0.123, .SnrDb = 40, .Reads = all},
        {.Name = "low SNR 5 dB",
         .Hz = 1000.1235,
         .Level = 4000,
         .SnrDb = 5,
         .Reads = {Method::Fit, Method::Harmonic, Method::Auto}},
        {.Name = "long gate 12 dB",
         .Hz = 1000.1235,
         .Level = 8000,
         .SnrDb = 12,
         .GateSeconds = 20,
         .Gates = 3,
         .Reads = {Method::Fit, Method::Harmonic, Method::Auto}},
        {.Name = "spur 1 Hz -40 dB", .Hz = 1000.1234, .SnrDb = 60, .SpurHz = 1, .SpurDb = -40, .Reads = {}},
        {.Name = "spur 1.5 Hz -40 dB",
         .Hz = 1000.1234,
         .SnrDb = 60,
         .SpurHz = 1.5,
         .SpurDb = -40,
         .Reads = {}},
        {.Name = "FM 50 Hz at 10 Hz", .Hz = 1000.1255, .SnrDb = 60, .FmHz = 50, .FmRate = 10, .Reads = {}},
        {.Name = "24-bit clean", .Hz = 1000.123456, .Rounding = Format::Int24, .Reads = all},
        {.Name = "float clean", .Hz = 1000.123456, .Rounding = Format::Float, .Reads = all},
        {.Name = "tone reference",
         .Hz = 1000.123,
         .SnrDb = 60,
         .ClockPpm = -200,
         .Reference = Clock::Tone,
         .Reads = all},
        {.Name = "PPS reference",
         .Hz = 1000.123,
         .SnrDb = 60,
         .ClockPpm = -200,
         .Reference = Clock::Pps,
         .Reads = all},
    };
    for (const SignalClass& c : classes) rows.push_back({c, rate});
  }
  return rows;
}

struct Generated {
  std::vector<double> Signal, Reference;
  std::vector<double> Truth;  // per gate, Hz as read: in card time, or true time when corrected
  double Bound = 0;           // Cramer-Rao bound of one gate's frequency, Hz; 0 where it does not apply
};

// Seconds of true time at sample i of a card whose clock is `ppm` off.
double TrueTime(int64_t i, double rate, double ppm) {
  return static_cast<double>(i) / (rate * (1 + ppm * 1e-6));
}

double Cycles(const SignalClass& c, double t) {
  double cycles = c.Hz * t;
  if (c.FmRate > 0)
    cycles -= c.FmHz / (2 * std::numbers::pi * c.FmRate) * std::cos(2 * std::numbers::pi * c.FmRate * t);
  return cycles;
}

// A pulse a second, 10 ms high, its edges smooth over a few samples (an error function), so
// that it crosses its half height at the true second.
double PulsePerSecond(double t, double rate) {
  const double tau = 3 / rate;
  const double s = t - std::floor(t + 0.5);
  return Amplitude * 0.5 * (std::erf(s / tau) - std::erf((s - 0.01) / tau)) - Amplitude / 4;
}

Generated Generate(const SignalClass& c, double rate) {
  Generated g;
  const auto gateSamples = static_cast<int64_t>(std::llround(c.GateSeconds * rate));
  const int64_t count = gateSamples * c.Gates;
  const Truth::Waveform wave = Truth::MakeWaveform(c.Waveform, Cutoff / c.Hz, c.Duty);
  const double noiseRms = std::isinf(c.SnrDb) ? 0 : c.Level / std::sqrt(2 * std::pow(10, c.SnrDb / 10));
  const double spur = c.SpurHz != 0 ? c.Level * std::pow(10, c.SpurDb / 20) : 0;
  std::mt19937 generator(static_cast<uint32_t>(rate) + static_cast<uint32_t>(c.Hz * 1000));
  std::normal_distribution<double> gauss(0, 1);
  g.Signal.resize(static_cast<size_t>(count));
  if (c.Reference != Clock::Card) g.Reference.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const double t = TrueTime(i, rate, c.ClockPpm);
    double v = c.Level * Truth::Evaluate(wave, Cycles(c, t));
    if (spur != 0) v += spur * std::sin(2 * std::numbers::pi * (c.Hz + c.SpurHz) * t);
    g.Signal[static_cast<size_t>(i)] = Truth::Rounded(v + noiseRms * gauss(generator), c.Rounding);
    if (c.Reference == Clock::Tone)
      g.Reference[static_cast<size_t>(i)] = Truth::Rounded(
          Amplitude * std::sin(2 * std::numbers::pi * 5000 * t) + noiseRms * gauss(generator), c.Rounding);
    if (c.Reference == Clock::Pps)
      g.Reference[static_cast<size_t>(i)] =
          Truth::Rounded(PulsePerSecond(t, rate) + noiseRms * gauss(generator), c.Rounding);
  }
  const bool corrected = c.Reference != Clock::Card;
  for (int k = 0; k < c.Gates; ++k) {
    const double t0 = TrueTime(k * gateSamples, rate, c.ClockPpm);
    const double t1 = TrueTime((k + 1) * gateSamples, rate, c.ClockPpm);
    const double cycles = Cycles(c, t1) - Cycles(c, t0);
    g.Truth.push_back(cycles / (corrected ? t1 - t0 : static_cast<double>(gateSamples) / rate));
  }
  const bool modelHolds = c.FmRate == 0 && c.SpurHz == 0;
  const double noisePower = noiseRms * noiseRms + Truth::RoundingPower(c.Rounding);
  if (modelHolds && noiseRms > 0) {
    const auto n = static_cast<double>(gateSamples);
    const double omegaVariance = noisePower / (n * n * n / 12 * c.Level * c.Level * wave.FisherWeight() / 2);
    g.Bound = std::sqrt(omegaVariance) * rate / (2 * std::numbers::pi);
  }
  return g;
}

struct Collected : ReadingSink {
  std::vector<GateReading> Readings;
  void Add(const GateReading& reading) override { Readings.push_back(reading); }
};

std::vector<GateReading> Measured(Method method, const SignalClass& c, double rate, const Generated& g) {
  GateSettings settings;
  settings.Method = method;
  settings.SampleRate = rate;
  settings.GateSeconds = c.GateSeconds;
  settings.QuantizationStep = Truth::Step(c.Rounding);
  GateAnalyser signal(settings);
  GateSettings referenceSettings = settings;
  referenceSettings.Method = Method::Auto;
  GateAnalyser tone(referenceSettings);
  PpsClock pulses(rate, std::nullopt);
  Collected signalGates, toneGates;
  std::vector<GateReading> readings;
  const auto second = static_cast<size_t>(rate);
  for (size_t start = 0; start < g.Signal.size(); start += second) {
    const size_t take = std::min(second, g.Signal.size() - start);
    const auto first = static_cast<int64_t>(start);
    signal.Feed(std::span(g.Signal).subspan(start, take), first, signalGates);
    if (c.Reference == Clock::Tone) tone.Feed(std::span(g.Reference).subspan(start, take), first, toneGates);
    if (c.Reference == Clock::Pps) pulses.Feed(std::span(g.Reference).subspan(start, take), first);
    for (; readings.size() < signalGates.Readings.size();) {
      const GateReading& reading = signalGates.Readings[readings.size()];
      if (c.Reference == Clock::Card) {
        readings.push_back(reading);
      } else {
        const ClockScale clock = c.Reference == Clock::Pps
                                     ? pulses.Scale()
                                     : ToneClockScale(toneGates.Readings[readings.size()], 5000);
        readings.push_back(Rescaled(reading, clock));
      }
    }
  }
  return readings;
}

struct Score {
  double RmsZ = 0, WorstZ = 0, FlaggedShare = 0, SigmaOverBound = 0;
  int Readings = 0;  // valid and unflagged
  int Gates = 0;
  WarningSet Flags;  // all that were raised
};

// A fitted reading's "noise" says that the window's band count would see noise leave its band:
// advice on the trigger level, not a doubt about this reading.
bool Flagged(const GateReading& r) {
  WarningSet doubts = r.Warnings;
  if (r.Used != Method::Reciprocal) doubts.Bits &= ~static_cast<uint32_t>(Warning::NoiseExits);
  return !r.Valid || !doubts.Empty();
}

Score Scored(const std::vector<GateReading>& readings, const Generated& g) {
  Score score;
  score.Gates = static_cast<int>(readings.size());
  double squares = 0, sum = 0, sumSquares = 0;
  int flagged = 0, valid = 0;
  for (size_t k = 0; k < readings.size(); ++k) {
    const GateReading& r = readings[k];
    if (Flagged(r)) ++flagged;
    score.Flags.Bits |= r.Warnings.Bits;
    if (!r.Valid) score.Flags.Add(Warning::Weak);
    if (!r.Valid) continue;
    const double error = r.Frequency - g.Truth[k];
    ++valid;
    sum += error;
    sumSquares += error * error;
    if (Flagged(r)) continue;
    const double z = error / r.Uncertainty;
    squares += z * z;
    score.WorstZ =
        std::max(score.WorstZ, std::isnan(z) ? std::numeric_limits<double>::infinity() : std::abs(z));
    ++score.Readings;
  }
  score.RmsZ = score.Readings > 0 ? std::sqrt(squares / score.Readings) : std::nan("");
  score.FlaggedShare =
      readings.empty() ? 1 : static_cast<double>(flagged) / static_cast<double>(readings.size());
  if (g.Bound > 0 && valid > 1) {
    const double mean = sum / valid;
    score.SigmaOverBound =
        std::sqrt(std::max(0.0, (sumSquares - valid * mean * mean) / (valid - 1))) / g.Bound;
  }
  return score;
}

// The rms z of a class is taken over both sample rates: a dozen gates, whose rms z a method
// with a true uncertainty keeps within 0.5 to 2 (six alone stray below 0.5 one time in 25).
TEST(TruthHarness, EveryReadingHoldsWithinItsUncertaintyOrIsFlagged) {
  std::printf("%-20s %6s %-10s %8s %10s %8s %12s  %s\n", "class", "rate", "method", "rms z", "worst |z|",
              "flagged", "sigma/bound", "flags");
  struct Pooled {
    double Squares = 0;
    int Readings = 0, Gates = 0;
    bool Loose = false;
  };
  std::map<std::pair<std::string, Method>, Pooled> pooled;
  for (const Row& row : Table()) {
    const SignalClass& c = row.Class;
    const Generated g = Generate(c, row.Rate);
    for (const Method method : Methods) {
      const std::string label = std::string(c.Name) + " at " + std::to_string(static_cast<int>(row.Rate)) +
                                " Hz, " + std::string(ToString(method));
      SCOPED_TRACE(label);
      const auto readings = Measured(method, c, row.Rate, g);
      ASSERT_EQ(readings.size(), static_cast<size_t>(c.Gates));
      const Score s = Scored(readings, g);
      std::printf("%-20s %6.0f %-10s %8.3g %10.3g %7.0f%% %12s  %s\n", c.Name, row.Rate,
                  std::string(ToString(method)).c_str(), s.RmsZ, s.WorstZ, 100 * s.FlaggedShare,
                  s.SigmaOverBound > 0 ? std::to_string(s.SigmaOverBound).substr(0, 5).c_str() : "-",
                  WarningNames(s.Flags).c_str());
      EXPECT_LE(s.WorstZ, 5) << "an unflagged reading outside its uncertainty";
      if (std::find(c.Reads.begin(), c.Reads.end(), method) == c.Reads.end()) continue;
      Pooled& p = pooled[{c.Name, method}];
      if (s.Readings > 0) p.Squares += s.RmsZ * s.RmsZ * s.Readings;
      p.Readings += s.Readings;
      p.Gates += s.Gates;
      p.Loose = std::find(c.Loose.begin(), c.Loose.end(), method) != c.Loose.end();
    }
  }
  for (const auto& [key, p] : pooled) {
    SCOPED_TRACE(key.first + ", " + std::string(ToString(key.second)));
    EXPECT_GE(p.Readings, (p.Gates + 1) / 2) << "reads too few gates";
    const double rms = std::sqrt(p.Squares / std::max(p.Readings, 1));
    if (!p.Loose) {
      EXPECT_GE(rms, 0.5) << "states an uncertainty too large";
    }
    EXPECT_LE(rms, 2) << "states an uncertainty too small";
  }
}

// Twenty gates of a band-limited square: the harmonic fit's spread and stated uncertainty
// against the Cramer-Rao bound of the whole waveform.
TEST(TruthHarness, HarmonicFitSitsOnTheBoundForSquares) {
  for (const double rate : {44100.0, 48000.0}) {
    for (const double snrDb : {40.0, 60.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(snrDb) + " dB");
      const SignalClass c{.Name = "square",
                          .Hz = 1000.0123,
                          .Waveform = Shape::Square,
                          .SnrDb = snrDb,
                          .Gates = 20,
                          .Reads = {}};
      const Generated g = Generate(c, rate);
      const auto readings = Measured(Method::Harmonic, c, rate, g);
      double sum = 0, squares = 0, stated = 0;
      for (size_t k = 0; k < readings.size(); ++k) {
        ASSERT_TRUE(readings[k].Valid);
        EXPECT_TRUE(readings[k].Warnings.Empty()) << WarningNames(readings[k].Warnings);
        const double error = readings[k].Frequency - g.Truth[k];
        sum += error;
        squares += error * error;
        stated += readings[k].Uncertainty;
      }
      const double n = static_cast<double>(readings.size());
      const double sigma = std::sqrt((squares - sum * sum / n) / (n - 1));
      std::printf("harmonic fit, square at %.0f Hz, %.0f dB: sigma/bound %.3f, stated/bound %.3f\n", rate,
                  snrDb, sigma / g.Bound, stated / n / g.Bound);
      EXPECT_LT(sigma / g.Bound, 1.5);
      EXPECT_NEAR(stated / n / g.Bound, 1, 0.2);
    }
  }
}

}  // namespace
}  // namespace Tavric
