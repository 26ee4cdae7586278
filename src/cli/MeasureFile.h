#pragma once

// The high-resolution methods over a sound file: gates of any length at any sample rate.

#include <optional>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/ReferenceCount.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

struct MeasuredFile {
  std::string Error;  // why the file could not be measured; empty when it was
  std::string Note;   // the final part of a gate that was left out, if any
};

// The gates of fit, reciprocal and auto as the options ask for them.
[[nodiscard]] GateSettings MeasureSettings(const CountOptions& options, double sampleRate);

// Each gate's reading into `record`, which learns the gate and the file's start first.
[[nodiscard]] MeasuredFile MeasureFile(const std::string& path, const CountOptions& options,
                                       RecordSink& record);

// The gate counter's seconds as readings of the other methods: the reading in Hz as shown, its
// resolution of half a count times the prescaler as a uniform uncertainty, and the warnings
// that the reciprocal method's look at the same second with the same band finds.
class GateCounterReadings : public SecondSink {
 public:
  // Each second's reading goes to `record`, one-second gates.
  GateCounterReadings(const CountOptions& options, RecordSink& record);
  void Begin(std::optional<double> startTime) override { Sink.Begin(1, startTime); }
  void Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) override;
  // The next second starts `seconds` from the stream's start (live input, where buffers may be
  // lost), after lost input when `afterGap`.
  void NextStartsAt(double seconds, bool afterGap) {
    NextStart = seconds;
    NextAfterGap = afterGap;
  }

 private:
  struct Latest : ReadingSink {
    GateReading Reading;
    void Add(const GateReading& reading) override { Reading = reading; }
  };
  const CountOptions& Options;
  RecordSink& Sink;
  std::optional<double> NextStart;
  bool NextAfterGap = false;
  GateAnalyser Checker;
  std::vector<double> Wide;
  Latest Checked;
};

}  // namespace Tavric
