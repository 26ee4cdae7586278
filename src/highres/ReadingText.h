#pragma once

// A reading with its standard uncertainty, showing the digits the uncertainty supports and no
// more: the uncertainty to two significant digits and the value to the same place,
// "1000.123456 Hz ± 0.000026".

#include <string>

namespace Tavric {

// Digits after the separator for an uncertainty of `uncertainty` (0 to 15).
[[nodiscard]] int SupportedDecimals(double uncertainty);

// `value` with `decimals` digits after `decimalSeparator`.
[[nodiscard]] std::string FixedText(double value, int decimals, char decimalSeparator);

[[nodiscard]] std::string UncertainReading(double hz, double uncertainty, char decimalSeparator);

}  // namespace Tavric
