#include "display/ReadoutText.h"

#include <algorithm>
#include <cstddef>

namespace Tavric {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The kept integer digits and the fraction digits after them, from Digits[1] on; Digits[0] is a
// spare '0' that takes a carry out of the first digit.
struct RoundedDigits {
  std::array<char, ReadoutLength + 1> Digits{};
  int32_t IntegerCount = 0;
  int32_t FractionCount = 0;
};

// Room for fraction digits when the integer part has integerCount digits. A point needs a digit
// position left of it, so a text without integer digits keeps at most five.
int32_t FractionRoom(int32_t integerCount) {
  return integerCount == 0 ? ReadoutDigits - 1 : ReadoutDigits - integerCount;
}

std::optional<RoundedDigits> RoundToSixDigits(std::string_view integer, std::string_view fraction) {
  // Leading zeros carry nothing, but "0.123" keeps its zero.
  while (integer.size() > 1 && integer.front() == '0') {
    integer.remove_prefix(1);
  }
  if (integer.size() > static_cast<size_t>(ReadoutDigits)) {
    return std::nullopt;
  }
  RoundedDigits result;
  result.IntegerCount = static_cast<int32_t>(integer.size());
  result.FractionCount = std::min(static_cast<int32_t>(fraction.size()), FractionRoom(result.IntegerCount));
  result.Digits[0] = '0';
  char* kept = result.Digits.data() + 1;
  std::copy(integer.begin(), integer.end(), kept);
  std::copy_n(fraction.begin(), result.FractionCount, kept + result.IntegerCount);

  const bool roundUp =
      static_cast<size_t>(result.FractionCount) < fraction.size() && fraction[result.FractionCount] >= '5';
  if (!roundUp) {
    return result;
  }
  int32_t i = result.IntegerCount + result.FractionCount;  // index of the last kept digit in Digits
  while (result.Digits[i] == '9') {
    result.Digits[i] = '0';
    --i;
  }
  ++result.Digits[i];
  if (i == 0) {
    // The carry ran past the first digit: 9.999996 -> 10.00000, one integer digit more.
    ++result.IntegerCount;
    if (result.IntegerCount > ReadoutDigits) {
      return std::nullopt;
    }
    // The digits that no longer fit are zeros left by the carry.
    result.FractionCount = std::min(result.FractionCount, FractionRoom(result.IntegerCount));
  }
  return result;
}

void RightAlign(std::string_view text, bool padWithZeros, ReadoutChars& out) {
  const size_t padding = out.size() - text.size();
  std::fill_n(out.begin(), padding, padWithZeros ? '0' : ' ');
  std::copy(text.begin(), text.end(), out.begin() + padding);
}

}  // namespace

std::optional<ReadoutChars> PrepareReadoutText(std::string_view text, char decimalSeparator,
                                               bool padWithZeros) {
  if (text.empty()) {
    return std::nullopt;
  }
  const size_t separatorAt = text.find(decimalSeparator);
  int32_t digitCount = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == separatorAt) {
      continue;
    }
    if (!IsDigit(text[i])) {
      return std::nullopt;
    }
    ++digitCount;
  }

  ReadoutChars out{};
  if (digitCount <= ReadoutDigits) {
    // At most six digits and one separator: never longer than the read-out.
    RightAlign(text, padWithZeros, out);
    return out;
  }

  const bool hasSeparator = separatorAt != std::string_view::npos;
  const std::string_view integer = text.substr(0, separatorAt);
  const std::string_view fraction = hasSeparator ? text.substr(separatorAt + 1) : std::string_view{};
  const std::optional<RoundedDigits> rounded = RoundToSixDigits(integer, fraction);
  if (!rounded) {
    return std::nullopt;
  }

  // The carry slot is part of the text only when it took the carry.
  const char* first = rounded->Digits.data() + 1;
  if (rounded->Digits[0] != '0') {
    --first;
  }
  std::array<char, ReadoutLength> shown{};
  char* end = std::copy_n(first, rounded->IntegerCount, shown.begin());
  if (hasSeparator) {
    *end++ = decimalSeparator;
    end = std::copy_n(first + rounded->IntegerCount, rounded->FractionCount, end);
  }
  RightAlign(std::string_view(shown.data(), static_cast<size_t>(end - shown.data())), padWithZeros, out);
  return out;
}

}  // namespace Tavric
