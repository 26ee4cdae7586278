#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tavric {

struct CountOptions {
  int32_t TriggerLevel = 100;
  int32_t Prescaler = 1;
  double CalibrationFactor = 1.0;
  bool Average = false;
  bool Tsv = false;
  std::vector<std::string> Files;
};

struct ParsedOptions {
  CountOptions Options;
  std::string Message;  // the help or version text, printed in place of counting
  std::string Error;    // one line; empty when the arguments are good
};

// The arguments after the program name.
[[nodiscard]] ParsedOptions ParseCountOptions(std::span<const std::string_view> arguments);

}  // namespace Tavric
