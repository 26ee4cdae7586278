/*
 * Formats a frequency with a Hz, k or M prefix, parses such text back into hertz, and names the
 * unit.
 */
#include "measurement/ReadingFormat.h"

#include <cmath>

#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

// Digits of the prescaler minus one: 0 for 1 to 9, 1 for 10 to 99, ...
int32_t PrescalerDigitsBeyondFirst(int32_t prescaler) {
  int32_t digits = 0;
  // A prescaler of 0 or below gives 0.
  for (int32_t p = prescaler; p >= 10; p /= 10) ++digits;
  return digits;
}

}  // namespace

Reading FormatReading(double frequency, bool averaged, int32_t prescaler, char decimalSeparator) {
  // Because of trunc, 999.7 stays in Hz; negative frequencies and those of 1000000 or more take
  // the M branch.
  const double whole = std::trunc(frequency);
  const int32_t extra = averaged ? 1 : 0;
  const int32_t l = PrescalerDigitsBeyondFirst(prescaler);
  // The quotients stay in extended precision up to the formatting.
  if (whole >= 0 && whole <= 999) return {FormatFixed(frequency, extra, decimalSeparator), ' '};
  if (whole >= 1000 && whole <= 999999) {
    // Each prescaler digit beyond the first takes one decimal away: prescaler 100, not averaged,
    // shows kHz with 3 + 0 - 2 = 1 decimal.
    return {FormatFixed(static_cast<long double>(frequency) / 1000, extra + 3 - l, decimalSeparator), 'k'};
  }
  return {FormatFixed(static_cast<long double>(frequency) / 1000000, extra + 6 - l, decimalSeparator), 'M'};
}

// A failed parse gives nullopt, and any prefix other than M or k means hertz.
std::optional<double> ReadingInHz(std::string_view text, char unitPrefix, char decimalSeparator) {
  const std::optional<double> value = TextToFloat(text, decimalSeparator);
  if (!value) return std::nullopt;
  if (unitPrefix == 'M') return *value * 1000000;
  if (unitPrefix == 'k') return *value * 1000;
  return *value;
}

std::string_view UnitName(char unitPrefix) {
  if (unitPrefix == 'M') return "MHz";
  if (unitPrefix == 'k') return "kHz";
  return "Hz";
}

}  // namespace Tavric
