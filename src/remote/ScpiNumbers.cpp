/*
 * Converts between doubles and SCPI number text with std::to_chars and std::from_chars, which do
 * not depend on the locale.
 */
#include "remote/ScpiNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Tavric {

int SupportedDigits(double value, double uncertainty) {
  constexpr int Most = 15;
  // A zero, negative, NaN or infinite uncertainty, or a zero or non-finite value, gives the 15
  // digits.
  if (!(uncertainty > 0) || !std::isfinite(uncertainty) || value == 0 || !std::isfinite(value)) return Most;
  // Example: value 1000.123 with uncertainty 0.05 gives 3 − (−2) + 1 = 6 digits.
  const double digits = std::floor(std::log10(std::abs(value))) - std::floor(std::log10(uncertainty)) + 1;
  return static_cast<int>(std::clamp(digits, 1.0, static_cast<double>(Most)));
}

void AppendNr3(double value, int digits, std::string& out) {
  if (!std::isfinite(value)) value = NotANumber;
  char text[40];
  // to_chars writes 1.25e+03: the sign goes first, the exponent gets three digits.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, std::abs(value),
                                       std::chars_format::scientific, std::clamp(digits, 1, 17) - 1);
  const std::string_view written(text, static_cast<size_t>(end - text));
  const size_t e = written.find('e');
  // The sign comes from signbit because to_chars was given the absolute value; -0.0 writes '-'.
  out += std::signbit(value) ? '-' : '+';
  for (const char c : written.substr(0, e)) out += c;
  out += 'E';
  out += written[e + 1];
  const std::string_view exponent = written.substr(e + 2);
  // Example: 1234.5 at 3 digits becomes "1.23e+03" and then "+1.23E+003".
  out.append(exponent.size() < 3 ? 3 - exponent.size() : 0, '0');
  out += exponent;
}

std::optional<double> ParseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars accepts no '+', so one '+' is stripped and a second is refused. Whitespace,
  // trailing text, infinities, NaN and out-of-range values are also refused.
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace Tavric
