/*
 * Holds the table of counter functions with their names and help, the unit and channel count each
 * needs, and the names and texts of function flags. Lookups by value or name scan the tables in
 * order. FlagNames merges a reading's signal warnings and function flags into one list joined by
 * '|'.
 */
#include "highres/functions/CounterFunction.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Tavric {

namespace {

// The table's order sets the order of the names that CounterFunctionNames lists.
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

std::string CounterFunctionNames(bool (*which)(CounterFunction)) {
  std::vector<std::string_view> chosen;
  for (const CounterFunctionEntry& entry : Entries)
    if (which == nullptr || which(entry.Function)) chosen.push_back(entry.Name);
  std::string names;
  for (size_t k = 0; k < chosen.size(); ++k) {
    // Joins the names as prose: three give "a, b or c", two give "a or b", one stands alone, and
    // none gives an empty string.
    names += k == 0 ? "" : k + 1 == chosen.size() ? " or " : ", ";
    names += chosen[k];
  }
  return names;
}

std::string_view ToString(CounterFunction function) {
  for (const CounterFunctionEntry& entry : Entries)
    if (entry.Function == function) return entry.Name;
  // A value not in the table gives "?" rather than failing.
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
      // A ratio of two frequencies has no unit.
      return "";
    case CounterFunction::Phase:
      return "deg";
    case CounterFunction::Totalize:
      return "edges";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

bool UsesTwoChannels(CounterFunction function) {
  // These three functions need one gate from each channel.
  return function == CounterFunction::Ratio || function == CounterFunction::Phase ||
         function == CounterFunction::Interval;
}

namespace {

// Summaries carry {count} and {gates}, and the silent one also carries {trigger}, like the
// warnings' summary patterns.
constexpr FunctionFlagText FlagTexts[] = {
    {FunctionFlag::Silent, "silent", "A channel is silent: it never leaves the trigger band.",
     "a channel silent in {count} of {gates} gates: it never leaves the band of {trigger}"},
    {FunctionFlag::NoCommonFrequency, "no-common-frequency",
     "The two tones differ in frequency: their phase drifts.",
     "no common frequency in {count} of {gates} gates: the phase of tones of two frequencies drifts"},
    {FunctionFlag::Ringing, "ringing",
     "Edges ring or hover at the level: their times and counts are doubtful.",
     "edges that ring or hover at the level in {count} of {gates} gates: their times and counts are "
     "doubtful"},
    {FunctionFlag::FewEdges, "few-edges", "Too few edges in the gate for this function.",
     "too few edges in {count} of {gates} gates"},
    {FunctionFlag::Narrow, "narrow", "Pulses shorter than two samples: their edges cannot be timed apart.",
     "pulses shorter than two samples in {count} of {gates} gates: their edges cannot be timed apart"},
    {FunctionFlag::NoTone, "no-tone", "No tone was found on a channel.",
     "no tone found on a channel in {count} of {gates} gates"},
    {FunctionFlag::Coinciding, "coinciding",
     "Edges of B coincide with edges of A within their noise: the interval mixes about 0 and a whole period.",
     "edges of B coinciding with A's in {count} of {gates} gates: the interval mixes about 0 and a whole "
     "period; delay one channel"},
};

// This checks only the counts; TextOf still needs each flag listed, because it dereferences the
// match.
static_assert(std::size(FlagTexts) == std::size(AllFunctionFlags));

}  // namespace

const FunctionFlagText& TextOf(FunctionFlag flag) {
  return *std::find_if(std::begin(FlagTexts), std::end(FlagTexts),
                       [flag](const FunctionFlagText& text) { return text.Which == flag; });
}

std::string_view ToString(FunctionFlag flag) {
  return TextOf(flag).Name;
}

std::string FlagNames(const FunctionReading& reading) {
  // WarningNames gives "-" for an empty set, so it is called only when there are warnings; warning
  // names come first, then flags in AllFunctionFlags order.
  std::string names = reading.Warnings.Empty() ? "" : WarningNames(reading.Warnings);
  for (const FunctionFlag flag : AllFunctionFlags) {
    if (!reading.Flags.Has(flag)) continue;
    if (!names.empty()) names += '|';
    names += ToString(flag);
  }
  // Example: Clipped with NoTone gives "clipped|no-tone"; with nothing set the result is "-".
  return names.empty() ? "-" : names;
}

}  // namespace Tavric
