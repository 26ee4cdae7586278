#pragma once

// Gates of any length cut from a stream of sample buffers of any length, each measured by the
// chosen method's estimator, with the phase carried from gate to gate: consecutive gates
// share their end points, so a run of readings is one continuous phase record. Samples that
// do not follow the last ones start the record afresh and flag the next reading; nothing is
// bridged.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "highres/CrossingTracker.h"
#include "highres/Estimator.h"
#include "highres/Method.h"
#include "highres/PeriodNoise.h"
#include "highres/SignalWarnings.h"

namespace Tavric {

struct GateSettings {
  Tavric::Method Method = Method::Fit;  // any with an estimator (not Gate)
  double SampleRate = 44100;            // samples per second
  double GateSeconds = 1;               // rounded to whole samples
  double TriggerLevel = 100;            // half-width of the band, 16-bit sample units
  int32_t Prescaler = 1;
  double CalibrationFactor = 1;
  // The sample format's fixed step, 16-bit units (0 for floats): no noise reads below its rounding.
  double QuantizationStep = 1;
};

struct GateReading {
  int64_t Index = 0;       // gates since the stream's start, from 0
  double Start = 0;        // seconds from the stream's start
  double Frequency = 0;    // Hz at the prescaler's input, calibrated
  double Uncertainty = 0;  // standard uncertainty of Frequency, Hz
  double Phase = 0;        // cycles at the input at the gate's centre, continuous since the last gap
  Tavric::Method Used = Method::Fit;
  double LevelDbfs = 0;  // the larger extreme against full scale
  double SnrDb = 0;      // tone power over noise power per sample, estimated
  WarningSet Warnings;
  double SafeTriggerLevel = 0;  // with Warning::NoiseExits: a band half-width above the noise
  bool Valid = false;           // a frequency was found
};

// Called for each finished gate, on the thread that feeds the analyser.
class ReadingSink {
 public:
  virtual ~ReadingSink() = default;
  virtual void Add(const GateReading& reading) = 0;
};

class GateAnalyser {
 public:
  // Plans the transform and reserves every buffer for the gate length.
  explicit GateAnalyser(const GateSettings& settings);

  [[nodiscard]] int64_t GateSamples() const { return Samples; }

  // The band for the samples fed from here on (the operator moved the trigger): the phase
  // record goes on.
  void SetTriggerLevel(double level);

  // Samples in 16-bit units (full scale 32768), the first of them sample number `first` of
  // the stream. Hands each gate finished by them to `sink`. Allocates nothing.
  void Feed(std::span<const double> samples, int64_t first, ReadingSink& sink);

 private:
  void AddExtremes(std::span<const double> part);
  void FinishGate(ReadingSink& sink);
  void FloorNoise(Estimate& estimate) const;
  void CheckFitted(const Estimate& estimate, GateReading& reading);

  GateSettings Settings;
  int64_t Samples;
  std::vector<double> GateBuffer;
  CrossingTracker Tracker;
  PeriodNoise Noise;
  std::unique_ptr<Estimator> GateEstimator;

  bool Started = false;
  int64_t Origin = 0;  // the stream's first sample
  int64_t NextSample = 0;
  int64_t GateStart = 0;
  int64_t Filled = 0;
  int64_t GateIndex = 0;
  double Min = 0, Max = 0, SumSquares = 0;
  bool AfterGap = false;

  // The phase record: the last gate's phase (signal cycles) and frequency.
  bool HavePhase = false;
  double LastPhase = 0;
  double LastFrequency = 0;
};

}  // namespace Tavric
