#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/CountOptions.h"
#include "measurement/MeasurementState.h"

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

 private:
  std::FILE* Out;
  std::string Pending;
  bool Failed = false;
};

struct FileCount {
  std::string Error;  // why the file could not be counted; empty when it was
  std::string Note;   // the final part of a second that was left out, if any
};

// Counts one file second by second and appends a line per second. The history is cleared first.
[[nodiscard]] FileCount CountFile(const std::string& path, const CountOptions& options,
                                  MeasurementState& state, AnalysisScratch& scratch, AveragingState& averaging,
                                  OutputBuffer& out);

}  // namespace Tavric
