#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavric {

struct Reading {
  std::string Text;       // digits with at most one decimal separator
  char UnitPrefix = ' ';  // ' ' Hz, 'k' kHz, 'M' MHz
};

[[nodiscard]] Reading FormatReading(double frequency, bool averaged, int32_t prescaler,
                                    char decimalSeparator);

// The reading turned back into Hz by its unit prefix, as the data file records it; nothing
// when the text is not a number.
[[nodiscard]] std::optional<double> ReadingInHz(std::string_view text, char unitPrefix,
                                                char decimalSeparator);

// "Hz", "kHz" or "MHz".
[[nodiscard]] std::string_view UnitName(char unitPrefix);

}  // namespace Tavric
