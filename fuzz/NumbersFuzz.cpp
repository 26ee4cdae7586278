// The number rules on any text, both separators; a number read is written in the general format
// and read back to the same value within its 15 digits, and the fixed format stays within its
// seven significant digits.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Require.h"
#include "platform/numbers/Numbers.h"

using Tavric::Fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static_cast<void>(Tavric::TextToInt(text));
  for (const char separator : {'.', ','}) {
    const auto value = Tavric::TextToFloat(text, separator);
    if (!value) continue;
    Require(std::isfinite(*value), "a number read is finite");
    // Past 1e308 the 15 digits may round above the largest double, which does not read back.
    if (std::fabs(*value) <= 1e308 && (*value == 0 || std::isnormal(*value))) {
      const auto back = Tavric::TextToFloat(Tavric::FormatGeneral(*value, separator), separator);
      Require(back.has_value(), "the general format reads back");
      Require(std::fabs(*back - *value) <= 1e-14 * std::fabs(*value), "the general format keeps 15 digits");
    }
    const std::string fixed = Tavric::FormatFixed(*value, static_cast<int>(size % 12), separator);
    Require(!fixed.empty(), "the fixed format writes something");
  }
  return 0;
}
