#pragma once

// Text <-> number rules shared by the reading, the settings file, the recorder and the
// command-line counter. The decimal separator is always an argument: callers take it from
// the locale layer, so this code knows nothing of locales.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavric {

// Leading blanks, an optional sign, digits and nothing after them; signed 32-bit range.
[[nodiscard]] std::optional<int32_t> TextToInt(std::string_view text);

// Blanks around, an optional sign, digits with at most one `decimalSeparator` (no other),
// an optional exponent introduced by E or e. The value must fit a double; "inf", "nan",
// hexadecimal texts and a second separator fail.
[[nodiscard]] std::optional<double> TextToFloat(std::string_view text, char decimalSeparator);

// The general number format: at most 15 significant digits, trailing zeros dropped;
// fixed notation for magnitudes from 0.0001 up to 15 integer digits, else d[.ddd]E[-]x.
[[nodiscard]] std::string FormatGeneral(double value, char decimalSeparator);

// Fixed-point format with `decimals` digits after the separator and at most 7 significant
// digits; halves (judged on the value's 18-digit form) go away from zero.
[[nodiscard]] std::string FormatFixed(long double value, int decimals, char decimalSeparator);

}  // namespace Tavric
