#pragma once

// The significant digits behind the number formats. Internal to the numbers library; the tests
// hold the long double conversion against the standard library's.

#include <array>

namespace Tavric {

// Significant digits of a finite non-zero magnitude, rounded to `count` digits (half to even on
// the exact binary value), and E such that the value is 0.d1d2... x 10^E.
struct DecimalDigits {
  std::array<char, 24> Digits{};
  int Count = 0;
  int Exponent = 0;
};

// `count` from 1 to 19.
[[nodiscard]] DecimalDigits ToDecimalDigits(double magnitude, int count);
[[nodiscard]] DecimalDigits ToDecimalDigits(long double magnitude, int count);

}  // namespace Tavric
