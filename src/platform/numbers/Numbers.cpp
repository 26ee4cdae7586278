/*
 * Converts the program's numbers to and from text with the decimal separator given by the caller.
 * TextToInt and TextToFloat parse, giving nothing on malformed or overflowing text, and
 * TextToFloat rebuilds its input for from_chars. FormatGeneral and FormatFixed round through
 * ToDecimalDigits and print plain digits, switching to FormatExponent when the magnitude leaves
 * their plain range; non-finite values print as NAN, INF or -INF.
 */
#include "platform/numbers/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/numbers/DecimalDigits.h"

namespace Tavric {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the fixed-point format needs a 64-bit significand (x86 extended precision)");

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// d[.ddd]E[-]x: the digits without trailing zeros, no plus sign, no leading zeros in the exponent.
std::string FormatExponent(bool negative, const char* digits, int count, int exponent,
                           char decimalSeparator) {
  while (count > 1 && digits[count - 1] == '0') --count;
  std::string text;
  if (negative) text += '-';
  text += digits[0];
  if (count > 1) {
    text += decimalSeparator;
    text.append(digits + 1, count - 1);
  }
  text += 'E';
  // DecimalDigits gives E for 0.d1d2... x 10^E, so the printed exponent is one less: digits "150"
  // with E 3 print as 1.5E2.
  text += std::to_string(exponent - 1);
  return text;
}

std::string NonFinite(long double value) {
  // NaN is tested first because it compares false with zero and would otherwise print as INF.
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::optional<int32_t> TextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, blanks only or a lone sign give nothing; any character after the digits, trailing
  // blanks included, fails the loop below.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The bound is one above the int32 maximum so that 2147483648 survives for its negative form,
    // and it keeps the int64 from overflowing on long digit runs; the positive case is rejected
    // after the sign.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> TextToFloat(std::string_view text, char decimalSeparator) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;

  // Rebuilt with '.' for from_chars, which is locale-independent.
  std::string plain;
  plain.reserve(end - begin);
  size_t i = begin;
  bool negative = false;
  // A '+' is read but not copied, since from_chars takes no leading plus sign.
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    if (negative) plain += '-';
    ++i;
  }
  int mantissaDigits = 0;
  bool separatorSeen = false;
  bool nonZeroSeen = false;
  long long decimalPosition = 0;  // power of ten of the first non-zero digit, plus one
  for (; i < end; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      ++mantissaDigits;
      if (c != '0' && !nonZeroSeen) nonZeroSeen = true;
      if (nonZeroSeen && !separatorSeen) ++decimalPosition;
      // Zeros between the separator and the first non-zero digit lower the position: 0.004 ends at
      // -2, 123.4 at 3.
      if (!nonZeroSeen && separatorSeen) --decimalPosition;
      plain += c;
    } else if (c == decimalSeparator && !separatorSeen) {
      separatorSeen = true;
      plain += '.';
    } else {
      break;
    }
  }
  // Nothing for text without a digit in its mantissa, such as ".", "-" or "e5".
  if (mantissaDigits == 0) return std::nullopt;
  if (i < end) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    plain += 'e';
    ++i;
    bool exponentNegative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      plain += text[i++];
    }
    if (i == end) return std::nullopt;
    long long exponent = 0;
    for (; i < end; ++i) {
      if (!IsDigit(text[i])) return std::nullopt;
      // The count stops growing past a million, enough to tell overflow from underflow, while
      // every digit still goes to from_chars.
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
      plain += text[i];
    }
    decimalPosition += exponentNegative ? -exponent : exponent;
  }
  double value = 0.0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (result.ptr != plain.data() + plain.size()) return std::nullopt;
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large does not fit.
    if (!nonZeroSeen || decimalPosition < 0) return negative ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (result.ec != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatGeneral(double value, char decimalSeparator) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0.0) return "0";
  constexpr int Precision = 15;
  const bool negative = value < 0;
  DecimalDigits d = ToDecimalDigits(std::fabs(value), Precision);
  // Plain digits for E from -3 to 15: 0.0001 (E -3) prints as 0.0001, 0.00001 as 1E-5, and 1e15 (E
  // 16) as 1E15.
  if (d.Exponent > Precision || d.Exponent < -3) {
    return FormatExponent(negative, d.Digits.data(), d.Count, d.Exponent, decimalSeparator);
  }
  int count = d.Count;
  while (count > 0 && d.Digits[count - 1] == '0' && count > d.Exponent) --count;
  std::string text;
  if (negative) text += '-';
  if (d.Exponent <= 0) {
    text += '0';
  } else {
    text.append(d.Digits.data(), std::min(count, d.Exponent));
    text.append(std::max(0, d.Exponent - count), '0');
  }
  if (count > d.Exponent) {
    text += decimalSeparator;
    // 0.0012 has E -2, so two zeros come between the separator and its digits 12.
    if (d.Exponent < 0) text.append(-d.Exponent, '0');
    const int firstFraction = std::max(d.Exponent, 0);
    text.append(d.Digits.data() + firstFraction, count - firstFraction);
  }
  return text;
}

std::string FormatFixed(long double value, int decimals, char decimalSeparator) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Seven significant digits are kept and places beyond them print as zeros, so 1234567.891 with
  // two decimals gives 1234568.00.
  constexpr int Precision = 7;
  constexpr int MaxDecimals = 17;
  // Fewer than none is read as whole units, so the text stays digits with at most one separator.
  const int d = std::clamp(decimals, 0, MaxDecimals);
  const auto zero = [&] {
    std::string text = "0";
    if (d > 0) {
      text += decimalSeparator;
      text.append(d, '0');
    }
    return text;
  };
  if (value == 0) return zero();

  // The 18-digit form makes a decimal half that binary cannot hold exactly round as a half.
  DecimalDigits digits = ToDecimalDigits(std::fabs(value), 18);
  int e = digits.Exponent;
  // n counts the integer digits plus the wanted decimals, capped at Precision; Digits[n] is the
  // first dropped digit and decides the rounding.
  const int n = std::min(e + d, Precision);
  // Below zero the first dropped digit lies past the rounding place, so the value rounds to zero:
  // 0.0001 with two decimals has n -1.
  if (n < 0) return zero();

  std::array<char, 8> kept{};
  int keptCount = n;
  if (digits.Digits[n] >= '5') {
    int k = n - 1;
    for (; k >= 0; --k) {
      kept[k] = digits.Digits[k];
    }
    for (k = n - 1; k >= 0 && kept[k] == '9'; --k) kept[k] = '0';
    // All kept digits were nines, or none were kept: the carry leaves a single 1 one place higher,
    // so 9.996 with two decimals gives 10.00 and 0.005 gives 0.01.
    if (k < 0) {
      kept[0] = '1';
      keptCount = 1;
      ++e;
    } else {
      ++kept[k];
    }
  } else {
    if (n == 0) return zero();
    for (int k = 0; k < n; ++k) kept[k] = digits.Digits[k];
  }

  const bool negative = value < 0;
  // Above seven integer digits the kept digits go to the exponent form: 123456789 with no decimals
  // gives 1.234568E8.
  if (e > Precision) return FormatExponent(negative, kept.data(), keptCount, e, decimalSeparator);

  std::string text;
  text.reserve(static_cast<size_t>(e > 0 ? e : 1) + static_cast<size_t>(d) + 2);
  if (negative) text += '-';
  int written = 0;
  if (e <= 0) {
    text += '0';
  } else {
    for (; written < e; ++written) text += written < keptCount ? kept[written] : '0';
  }
  if (d > 0) {
    text += decimalSeparator;
    int fraction = 0;
    for (; fraction < -e && fraction < d; ++fraction) text += '0';
    for (; fraction < d; ++fraction, ++written) text += written < keptCount ? kept[written] : '0';
  }
  return text;
}

}  // namespace Tavric
