#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/numbers/DecimalDigits.h"

namespace Tavric {
namespace {

// "d.ddd...e+XX" as the standard library writes the value to `count` significant digits.
std::string LibraryText(long double magnitude, int count) {
  std::array<char, 64> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                 std::chars_format::scientific, count - 1)
                       .ptr;
  return {buffer.data(), end};
}

// The same form from the digits.
std::string Text(const DecimalDigits& digits) {
  std::string text(1, digits.Digits[0]);
  if (digits.Count > 1)
    text += '.' + std::string(digits.Digits.data() + 1, digits.Digits.data() + digits.Count);
  const int exponent = digits.Exponent - 1;
  const std::string power = std::to_string(std::abs(exponent));
  return text + (exponent < 0 ? "e-" : "e+") + (power.size() < 2 ? "0" : "") + power;
}

void ExpectLikeTheLibrary(long double magnitude, int count) {
  ASSERT_EQ(Text(ToDecimalDigits(magnitude, count)), LibraryText(magnitude, count))
      << static_cast<double>(magnitude) << " to " << count << " digits";
}

TEST(DecimalDigits, LongDoublesHaveTheLibrarysDigitsAtEveryScale) {
  std::mt19937_64 generator(15);
  std::uniform_int_distribution<uint64_t> significand(uint64_t{1} << 63, ~uint64_t{0});
  for (int binaryExponent = -80; binaryExponent <= 80; ++binaryExponent) {
    for (int i = 0; i < 300; ++i) {
      const long double magnitude =
          std::ldexp(static_cast<long double>(significand(generator)), binaryExponent - 64);
      for (int count : {1, 7, 15, 18, 19}) ExpectLikeTheLibrary(magnitude, count);
    }
  }
}

TEST(DecimalDigits, LongDoublesRoundLikeTheLibraryAtHalvesAndPowersOfTen) {
  std::mt19937_64 generator(7);
  // j / 2^18 with j odd has 19 significant digits from 1 up, the last a 5: a half at 18 digits,
  // which goes to the even neighbour.
  std::uniform_int_distribution<int> odd(1 << 17, 5 << 18);
  for (int i = 0; i < 2000; ++i) ExpectLikeTheLibrary(std::ldexp(2.0L * odd(generator) + 1, -18), 18);
  // Quotients as the reading forms them, and the neighbours of powers of ten, where the
  // decimal exponent changes.
  for (int hz = 1; hz < 200000; hz += 7) {
    ExpectLikeTheLibrary(hz / 2.0L / 1000, 18);
    ExpectLikeTheLibrary(hz / 20.0L / 1000000, 18);
  }
  for (int power = -12; power <= 22; ++power) {
    const long double ten = std::pow(10.0L, power);
    for (long double value : {ten, std::nextafter(ten, 0.0L), std::nextafter(ten, 2 * ten)}) {
      for (int count : {1, 3, 18, 19}) ExpectLikeTheLibrary(value, count);
    }
  }
  // Rounding up to the next power: 9.99...95 and its neighbours.
  for (long double value : {9.9999999999999999995L, 0.99999999999999999995L, 999999.99999999999995L}) {
    for (int count : {1, 17, 18, 19}) ExpectLikeTheLibrary(value, count);
  }
}

TEST(DecimalDigits, ExtremeLongDoublesToo) {
  for (long double value : {std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
                            std::numeric_limits<long double>::denorm_min(), 1e-300L, 3e300L, 1e4000L}) {
    for (int count : {1, 18, 19}) ExpectLikeTheLibrary(value, count);
  }
}

}  // namespace
}  // namespace Tavric
