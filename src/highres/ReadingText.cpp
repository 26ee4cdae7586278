/*
 * Formats a value and its uncertainty to the same number of decimals, chosen so that the
 * uncertainty shows two significant digits.
 */
#include "highres/ReadingText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tavric {

namespace {

constexpr int MaxDecimals = 15;

}  // namespace

int SupportedDecimals(double uncertainty) {
  // Zero, negative, NaN or infinite uncertainties give the full 15 decimals.
  if (!(uncertainty > 0) || !std::isfinite(uncertainty)) return MaxDecimals;
  const int exponent = static_cast<int>(std::floor(std::log10(uncertainty)));
  // Example: 0.000026 has log10 about -4.59, floor -5, so 1 - (-5) = 6 decimals, printing
  // 0.000026.
  return std::clamp(1 - exponent, 0, MaxDecimals);
}

std::string FixedText(double value, int decimals, char decimalSeparator) {
  // 400 characters hold the largest finite double written in fixed form with 15 decimals.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, result.ptr);
  // No "-0.000" for a value that rounds to zero.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  std::replace(out.begin(), out.end(), '.', decimalSeparator);
  return out;
}

std::string UncertainReading(double hz, double uncertainty, char decimalSeparator) {
  const int decimals = SupportedDecimals(uncertainty);
  return FixedText(hz, decimals, decimalSeparator) + " Hz \u00b1 " +
         FixedText(uncertainty, decimals, decimalSeparator);
}

}  // namespace Tavric
