#pragma once

// The high-resolution methods over sound, from a file or live input: gates of any length at any
// sample rate, on one channel or against a reference on the other.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/RecordSink.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

// The gates of fit, reciprocal and auto as the options ask for them.
[[nodiscard]] GateSettings MeasureSettings(const CountOptions& options, double sampleRate);

// A method's gates on the signal's channel, or the signal against a reference channel
// (Analysis::HighResolution and Analysis::Referenced), fed the same way by files and live input.
class GateMeasurement {
 public:
  virtual ~GateMeasurement() = default;
  [[nodiscard]] virtual int64_t GateSamples() const = 0;
  // Interleaved frames in 16-bit units (full scale 32768), the first of them frame number
  // `first`; frames that do not follow the last ones start afresh. Hands each finished gate to
  // `record`. Allocates nothing.
  virtual void Feed(std::span<const double> frames, int64_t first, RecordSink& record) = 0;
  // Once the sound has ended: the sound card's clock after a reference; "" otherwise.
  [[nodiscard]] virtual std::string Summary() const { return {}; }
  // False when a reference corrected not one reading.
  [[nodiscard]] virtual bool AnyCorrected() const { return true; }
};

// For frames of `channels` channels: the signal is --channel's among them, or the only one.
// `quantizationStep`: the sample format's step in 16-bit units (0 for floats).
[[nodiscard]] std::unique_ptr<GateMeasurement> MakeGateMeasurement(const CountOptions& options,
                                                                   double sampleRate, size_t channels,
                                                                   double quantizationStep = 1);

struct MeasuredFile {
  std::string Error;             // why the file could not be measured; empty when it was
  std::string Note;              // the final part of a gate that was left out, if any
  std::string Summary;           // the sound card's clock after a reference
  bool ReadingsWritten = false;  // the readings stand despite the error (no reading corrected)
};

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
