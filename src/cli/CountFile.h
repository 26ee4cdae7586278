#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/CountOptions.h"
#include "measurement/MeasurementState.h"
#include "measurement/MeasurementStep.h"

namespace Tavric {

// Lines gathered and written in large pieces: an hour of recording is 3600 of them.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::FILE* out);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer();

  void Append(std::string_view text);
  // Writes what is pending; false once any write has failed.
  [[nodiscard]] bool Flush();
  // A write failed because the reader closed its end (a pipe into `head`): the output is done
  // with, not broken.
  [[nodiscard]] bool Closed() const { return ClosedByReader; }

 private:
  std::FILE* Out;
  std::string Pending;
  bool Failed = false;
  bool ClosedByReader = false;
};

// The line of one counted second: the reading and its unit, or with `tsv` the second, reading,
// unit, reading in Hz and peak level.
void AppendSecondLine(std::string& line, int64_t second, const BufferResult& result, bool tsv);

struct FileCount {
  std::string Error;                // why the file could not be counted; empty when it was
  std::string Note;                 // the final part of a second that was left out, if any
  std::optional<double> StartTime;  // seconds since 1970 (UTC), when the file says
};

// Takes each counted second, with its samples.
class SecondSink {
 public:
  virtual ~SecondSink() = default;
  // Before the first second: when the file's first sample was taken, if it says.
  virtual void Begin(std::optional<double> /*startTime*/) {}
  virtual void Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) = 0;
  // Whether Add looks at the samples: when not, it may be handed none.
  [[nodiscard]] virtual bool UsesSamples() const { return true; }
};

// The gate counter's own lines: the reading and its unit, or with `tsv` the second, reading,
// unit, reading in Hz and peak level.
class SecondLines : public SecondSink {
 public:
  SecondLines(OutputBuffer& out, bool tsv) : Out(out), Tsv(tsv) {}
  void Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) override;
  [[nodiscard]] bool UsesSamples() const override { return false; }
  // Input was lost before the next second: its line ends in "gap" (a column of its own with tsv).
  void MarkGap() { Gap = true; }

 private:
  OutputBuffer& Out;
  bool Tsv;
  bool Gap = false;
  std::string Line;
};

// Counts one 44100 Hz file second by second, the chosen channel, and hands each second to
// `sink`. The history is cleared first.
[[nodiscard]] FileCount CountFile(const std::string& path, const CountOptions& options,
                                  MeasurementState& state, AveragingState& averaging, SecondSink& sink);

}  // namespace Tavric
