#pragma once

// The counter's functions of one or two channels, gate by gate: gates of a fixed length cut
// from streams of sample buffers of any length, each measured by the function asked for.
// Samples that do not follow the last ones start afresh and flag the next reading.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "highres/PeriodNoise.h"
#include "highres/SineFit.h"
#include "highres/functions/ChannelPhase.h"
#include "highres/functions/CounterFunction.h"
#include "highres/functions/EdgeTracker.h"
#include "highres/functions/TimeInterval.h"
#include "highres/functions/Totalizer.h"

namespace Tavric {

struct FunctionSettings {
  // Any but Frequency and Period, which the estimators of GateAnalyser measure.
  CounterFunction Function = CounterFunction::Duty;
  double SampleRate = 44100;  // samples per second
  double GateSeconds = 1;     // rounded to whole samples
  double TriggerLevel = 100;  // half-width of the band, 16-bit sample units
  // The level edges are timed at, as a fraction of the gate's peak-to-peak from its lowest
  // sample; without, the band's centre, 0.
  std::optional<double> LevelFraction;
  double CalibrationFactor = 1;  // the clock's correction: a calibrated second is this many of the card's
};

// Called for each finished gate, on the thread that feeds the analyser.
class FunctionSink {
 public:
  virtual ~FunctionSink() = default;
  virtual void Add(const FunctionReading& reading) = 0;
};

class FunctionAnalyser {
 public:
  // Reserves every buffer for the gate length.
  explicit FunctionAnalyser(const FunctionSettings& settings);

  [[nodiscard]] int64_t GateSamples() const { return Samples; }
  // From the next gate on; the run goes on (a totalizer keeps its count).
  void SetTriggerLevel(double level) { Settings.TriggerLevel = level; }

  // Channel A's and channel B's samples (16-bit units) from sample number `first` of the
  // stream, as many of each; `b` may be empty for the functions of one channel. Hands each
  // gate finished by them to `sink`. Allocates nothing.
  void Feed(std::span<const double> a, std::span<const double> b, int64_t first, FunctionSink& sink);

 private:
  struct Channel {
    explicit Channel(size_t samples);
    // The gate's samples, after the last gate's last few that time the edges near its start.
    [[nodiscard]] std::span<const double> ThisGate() const { return std::span(Gate).subspan(Kept); }
    // Keeps the last few samples before the next gate's, or none after a gap.
    void NextGate(bool keep);
    std::vector<double> Gate;
    size_t Kept = 0;
    EdgeTracker Edges;
    double Min = 0, Max = 0;
    double Noise = 0;
  };
  void FinishGate(FunctionSink& sink);
  // Times the gate's edges of `channel` and estimates its noise.
  void FindEdges(Channel& channel);
  [[nodiscard]] FunctionReading Measure();
  // The standard uncertainty of the level `channel`'s edges are timed at.
  [[nodiscard]] double LevelSd(const Channel& channel) const;

  FunctionSettings Settings;
  int64_t Samples;
  bool TwoChannels;
  Channel A, B;
  std::unique_ptr<SineFit> Fitter;
  PeriodNoise Noise;
  PhaseMeter Phase;
  IntervalMeter Interval;
  Totalizer Total;

  bool Started = false;
  int64_t Origin = 0;
  int64_t NextSample = 0;
  int64_t GateStart = 0;
  int64_t Filled = 0;
  int64_t GateIndex = 0;
  bool AfterGap = false;
};

}  // namespace Tavric
