#pragma once

// tavric-count --function, one analysis: period, duty cycle, pulse widths, ratio, phase, time
// interval and totalize over a sound file, channel A the one --channel names and channel B the
// other of the first two. Each reading with its standard uncertainty and its flags, written as
// text, tsv or csv.

#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "highres/functions/FunctionAnalyser.h"

namespace Tavric {

struct FunctionFile {
  std::string Error;                  // empty when the file was measured
  std::string Note;                   // the final part of a gate that was left out, if any
  std::vector<std::string> Warnings;  // what the readings' flags add up to
};

// What the function analyser is set to by the options, for a source at `sampleRate`.
[[nodiscard]] FunctionSettings FunctionSettingsOf(const CountOptions& options, double sampleRate);

// csv's header line, once before the first file; nothing for the other formats.
void AppendFunctionHeader(const CountOptions& options, std::string& out);

// Measures the file by options.Function (anything but frequency) and writes its readings.
[[nodiscard]] FunctionFile CountFunctionFile(const std::string& path, const CountOptions& options,
                                             OutputBuffer& out);

}  // namespace Tavric
