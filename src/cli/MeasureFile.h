#pragma once

// The high-resolution methods over a sound file: gates of any length at any sample rate.

#include <optional>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

struct MeasuredFile {
  std::vector<GateReading> Readings;
  double GateSeconds = 1;           // the gate as measured, whole samples
  std::optional<double> StartTime;  // seconds since 1970 (UTC), when the file says
  std::string Error;                // why the file could not be measured; empty when it was
  std::string Note;                 // the final part of a gate that was left out, if any
};

// The gates of fit, reciprocal and auto as the options ask for them.
[[nodiscard]] GateSettings MeasureSettings(const CountOptions& options, double sampleRate);

[[nodiscard]] MeasuredFile MeasureFile(const std::string& path, const CountOptions& options);

// The gate counter's seconds as readings of the other methods: the reading in Hz as shown, its
// resolution of half a count times the prescaler as a uniform uncertainty, and the warnings
// that the reciprocal method's look at the same second with the same band finds.
class GateCounterReadings : public SecondSink {
 public:
  explicit GateCounterReadings(const CountOptions& options);
  void Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) override;
  std::vector<GateReading> Readings;

 private:
  struct Latest : ReadingSink {
    GateReading Reading;
    void Add(const GateReading& reading) override { Reading = reading; }
  };
  const CountOptions& Options;
  GateAnalyser Checker;
  std::vector<double> Wide;
  Latest Checked;
};

}  // namespace Tavric
