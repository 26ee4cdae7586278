#pragma once

// Numbers as SCPI writes and reads them, in every locale.

#include <optional>
#include <string>
#include <string_view>

namespace Tavric {

// What SCPI answers for a value that is not there.
inline constexpr double NotANumber = 9.91e37;

// The significant digits a reading supports: through the first digit of its uncertainty, 15
// when the uncertainty is unknown (0); from 1 to 15.
[[nodiscard]] int SupportedDigits(double value, double uncertainty);

// NR3 with `digits` significant digits and a three-digit exponent: +1.00012345600000E+003.
void AppendNr3(double value, int digits, std::string& out);

// A decimal number (NR1, NR2 or NR3), nothing else around it.
[[nodiscard]] std::optional<double> ParseDecimal(std::string_view text);

}  // namespace Tavric
