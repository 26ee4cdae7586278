#include "highres/functions/CounterFunction.h"

#include <utility>

namespace Tavric {

namespace {

constexpr std::pair<CounterFunction, std::string_view> Names[] = {{CounterFunction::Frequency, "frequency"},
                                                                  {CounterFunction::Period, "period"},
                                                                  {CounterFunction::Duty, "duty"},
                                                                  {CounterFunction::WidthPositive, "width+"},
                                                                  {CounterFunction::WidthNegative, "width-"},
                                                                  {CounterFunction::Ratio, "ratio"},
                                                                  {CounterFunction::Phase, "phase"},
                                                                  {CounterFunction::Interval, "interval"},
                                                                  {CounterFunction::Totalize, "totalize"}};

}  // namespace

std::string_view ToString(CounterFunction function) {
  for (const auto& [f, name] : Names)
    if (f == function) return name;
  return "?";
}

std::optional<CounterFunction> CounterFunctionFromString(std::string_view text) {
  for (const auto& [f, name] : Names)
    if (name == text) return f;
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
