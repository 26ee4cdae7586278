#pragma once

// Turns a reading text into the seven characters the read-out scans from the right: digits, at most
// one separator, blanks or zeros in front. Fits at most six digits; longer texts are rounded.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tavric {

inline constexpr int32_t ReadoutDigits = 6;
inline constexpr int32_t ReadoutLength = ReadoutDigits + 1;  // six digits and a point

using ReadoutChars = std::array<char, ReadoutLength>;

// Empty when the text is not digits with at most one separator, or when its integer part alone
// needs more than six digits. A text of more than six digits is rounded half up to its six most
// significant: "150.0003" -> "150.000", "9.999996" -> "10.0000". The point stays after the
// integer digits.
[[nodiscard]] std::optional<ReadoutChars> PrepareReadoutText(std::string_view text, char decimalSeparator,
                                                             bool padWithZeros);

}  // namespace Tavric
