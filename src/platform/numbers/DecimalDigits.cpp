#include "platform/numbers/DecimalDigits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace Tavric {

namespace {

template <typename Float>
DecimalDigits LibraryDigits(Float magnitude, int count) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific, count - 1);
  DecimalDigits digits;
  const char* p = buffer.data();
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.Digits[digits.Count++] = *p;
  }
  int exponent = 0;
  if (p != result.ptr) std::from_chars(p + 1 + (p[1] == '+'), result.ptr, exponent);
  digits.Exponent = exponent + 1;
  return digits;
}

__extension__ using Uint128 = unsigned __int128;

constexpr int MaxPowerOfFive = 27;  // 5^27 < 2^63

constexpr std::array<uint64_t, MaxPowerOfFive + 1> PowersOfFive = [] {
  std::array<uint64_t, MaxPowerOfFive + 1> powers{};
  powers[0] = 1;
  for (size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
  return powers;
}();

constexpr uint64_t PowerOfTen(int n) {
  uint64_t power = 1;
  for (int k = 0; k < n; ++k) power *= 10;
  return power;
}

// The library converts long doubles through printf, several times slower than this. The
// magnitude is a 64-bit significand times a power of two, so magnitude x 10^k is significand x
// 5^k (exact in 128 bits up to k = 27) shifted by a power of two: its integer part and the bits
// shifted out give the digits and the rounding exactly. Nothing when k falls outside 0 to 27
// (magnitudes from about 1e-9 up to 10^count).
std::optional<DecimalDigits> ExactDigits(long double magnitude, int count) {
  int binaryExponent = 0;
  const long double fraction = std::frexp(magnitude, &binaryExponent);  // in [0.5, 1)
  const auto significand = static_cast<uint64_t>(fraction * 0x1p64L);
  const uint64_t least = PowerOfTen(count - 1);
  const uint64_t limit = PowerOfTen(count);
  // E from the binary exponent: floor(log10 2^(b-1)) + 1, with log10 2 ~ 78913 / 2^18; the first
  // guess may be one off either way, and the loop corrects it.
  int exponent = ((binaryExponent - 1) * 78913 >> 18) + 1;
  for (;;) {
    const int k = count - exponent;
    if (k < 0 || k > MaxPowerOfFive) return std::nullopt;
    const Uint128 product = Uint128{significand} * PowersOfFive[static_cast<size_t>(k)];
    const int shift = binaryExponent - 64 + k;  // magnitude x 10^k = product x 2^shift
    if (shift >= 64 || shift <= -128) return std::nullopt;
    Uint128 whole = shift >= 0 ? product << shift : product >> -shift;
    if (whole >= limit) {
      ++exponent;
      continue;
    }
    if (whole < least) {
      --exponent;
      continue;
    }
    if (shift < 0) {
      const Uint128 half = Uint128{1} << (-shift - 1);
      const Uint128 rest = product & ((half << 1) - 1);
      if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
      if (whole == limit) {
        whole = least;
        ++exponent;
      }
    }
    DecimalDigits digits;
    const auto end = std::to_chars(digits.Digits.data(), digits.Digits.data() + digits.Digits.size(),
                                   static_cast<uint64_t>(whole))
                         .ptr;
    digits.Count = static_cast<int>(end - digits.Digits.data());
    digits.Exponent = exponent;
    return digits;
  }
}

}  // namespace

DecimalDigits ToDecimalDigits(double magnitude, int count) {
  return LibraryDigits(magnitude, count);
}

DecimalDigits ToDecimalDigits(long double magnitude, int count) {
  if (const auto exact = ExactDigits(magnitude, count)) return *exact;
  return LibraryDigits(magnitude, count);
}

}  // namespace Tavric
