#include "highres/functions/CounterFunction.h"

#include <iterator>

namespace Tavric {

namespace {

constexpr CounterFunctionEntry Entries[] = {
    {CounterFunction::Frequency, "frequency", "Hz, the default"},
    {CounterFunction::Period, "period", "s, 1 / frequency"},
    {CounterFunction::Duty, "duty", "%, high time over period"},
    {CounterFunction::WidthPositive, "width+", "s, high time"},
    {CounterFunction::WidthNegative, "width-", "s, low time"},
    {CounterFunction::Ratio, "ratio", "channel A's frequency over B's"},
    {CounterFunction::Phase, "phase", "degrees, B relative to A, tones of one frequency"},
    {CounterFunction::Interval, "interval", "s, from a rising edge of A to the next of B"},
    {CounterFunction::Totalize, "totalize", "rising edges of A over the run"},
};

}  // namespace

std::span<const CounterFunctionEntry> CounterFunctions() {
  return Entries;
}

std::string CounterFunctionNames() {
  std::string names;
  for (size_t k = 0; k < std::size(Entries); ++k) {
    names += k == 0 ? "" : k + 1 == std::size(Entries) ? " or " : ", ";
    names += Entries[k].Name;
  }
  return names;
}

std::string_view ToString(CounterFunction function) {
  for (const CounterFunctionEntry& entry : Entries)
    if (entry.Function == function) return entry.Name;
  return "?";
}

std::optional<CounterFunction> CounterFunctionFromString(std::string_view text) {
  for (const CounterFunctionEntry& entry : Entries)
    if (entry.Name == text) return entry.Function;
  return std::nullopt;
}

std::string_view UnitOf(CounterFunction function) {
  switch (function) {
    case CounterFunction::Frequency:
      return "Hz";
    case CounterFunction::Period:
    case CounterFunction::WidthPositive:
    case CounterFunction::WidthNegative:
    case CounterFunction::Interval:
      return "s";
    case CounterFunction::Duty:
      return "%";
    case CounterFunction::Ratio:
      return "";
    case CounterFunction::Phase:
      return "deg";
    case CounterFunction::Totalize:
      return "edges";
  }
  return "";
}

bool UsesTwoChannels(CounterFunction function) {
  return function == CounterFunction::Ratio || function == CounterFunction::Phase ||
         function == CounterFunction::Interval;
}

std::string_view ToString(FunctionFlag flag) {
  switch (flag) {
    case FunctionFlag::Silent:
      return "silent";
    case FunctionFlag::NoCommonFrequency:
      return "no-common-frequency";
    case FunctionFlag::Ringing:
      return "ringing";
    case FunctionFlag::FewEdges:
      return "few-edges";
    case FunctionFlag::Narrow:
      return "narrow";
    case FunctionFlag::NoTone:
      return "no-tone";
  }
  return "?";
}

std::string FlagNames(const FunctionReading& reading) {
  std::string names = reading.Warnings.Empty() ? "" : WarningNames(reading.Warnings);
  for (const FunctionFlag flag : AllFunctionFlags) {
    if (!reading.Flags.Has(flag)) continue;
    if (!names.empty()) names += '|';
    names += ToString(flag);
  }
  return names.empty() ? "-" : names;
}

}  // namespace Tavric
