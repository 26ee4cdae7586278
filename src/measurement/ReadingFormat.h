#pragma once

#include <cstdint>
#include <string>

namespace Tavric {

struct Reading {
  std::string Text;       // digits with at most one decimal separator
  char UnitPrefix = ' ';  // ' ' Hz, 'k' kHz, 'M' MHz
};

[[nodiscard]] Reading FormatReading(double frequency, bool averaged, int32_t prescaler,
                                    char decimalSeparator);

}  // namespace Tavric
