/*
 * Formats counter-function readings two ways: as one table row matching FunctionColumns and as a
 * short text with its unit. Both take the number of decimals from the uncertainty through
 * SupportedDecimals. The row writes '.' as the decimal point, while the text uses the caller's
 * separator.
 */
#include "stats/FunctionRow.h"

#include <cmath>
#include <utility>

#include "highres/ReadingText.h"

namespace Tavric {

namespace {

// A value and its uncertainty to the digits the uncertainty supports; a count as it is.
std::pair<std::string, std::string> Fields(const FunctionReading& reading) {
  if (!reading.Valid) return {};
  // An uncertainty of 0 or below gives no decimals instead of going to SupportedDecimals.
  const int decimals = reading.Uncertainty > 0 ? SupportedDecimals(reading.Uncertainty) : 0;
  return {FixedText(reading.Value, decimals, '.'), FixedText(reading.Uncertainty, decimals, '.')};
}

}  // namespace

void AppendFunctionRow(const FunctionReading& reading, CounterFunction function, RowTime time, char separator,
                       std::string& out) {
  const auto [value, uncertainty] = Fields(reading);
  const std::string columns[] = {
      time.SinceEpoch ? IsoTime(time.Seconds) : FixedText(time.Seconds, 3, '.'),
      std::string(ToString(function)),
      value,
      uncertainty,
      std::string(UnitOf(function)),
      std::to_string(reading.Count),
      std::to_string(reading.Doubtful),
      FlagNames(reading),
  };
  for (const std::string& column : columns) {
    // The first column is recognised by its address, so the separator falls only between columns.
    if (&column != columns) out += separator;
    out += column;
  }
  out += '\n';
}

std::string FunctionValueText(const FunctionReading& reading, CounterFunction function,
                              char decimalSeparator) {
  if (function == CounterFunction::Totalize)
    return std::to_string(reading.Count) + " edges (" + std::to_string(reading.Doubtful) + " doubtful)";
  double scale = 1;
  std::string unit(UnitOf(function));
  // Only seconds are rescaled: below 1 ms to µs, below 1 s to ms. Example: 0.00011338 s is under
  // 1e-3, so value and uncertainty are both multiplied by 1e6 and shown as 113.38 µs.
  if (unit == "s") {
    const double size = std::abs(reading.Value);
    if (size < 1e-3) {
      scale = 1e6;
      unit = "\u00b5s";
    } else if (size < 1) {
      scale = 1e3;
      unit = "ms";
    }
  }
  const double u = reading.Uncertainty * scale;
  const int decimals = SupportedDecimals(u);
  return FixedText(reading.Value * scale, decimals, decimalSeparator) + (unit.empty() ? "" : " " + unit) +
         " \u00b1 " + FixedText(u, decimals, decimalSeparator);
}

}  // namespace Tavric
