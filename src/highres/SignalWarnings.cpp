/*
 * Puts warnings into words and decides two of them from a gate's signal. Texts pairs each Warning
 * with a name, an explanation for the operator and a summary pattern. TextOf, ToString and
 * WarningNames read that table. FilledIn puts SummaryFacts into a pattern for SummaryLine. Clipped
 * and CheckBand judge a gate's extremes, its reach and its noise against a band's half-width.
 */
#include "highres/SignalWarnings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

namespace Tavric {

namespace {

// Gaussian noise beyond 5 sigma against the signal's own step: rare enough.
constexpr double SafeNoiseMultiple = 5;

}  // namespace

namespace {

// The NoiseExits summary is joined at compile time into the exact text "{safe} or more would be
// safe" that FilledIn searches for, so keep that wording intact.
constexpr WarningText Texts[] = {
    {Warning::Gap, "gap", "Samples were lost: the phase record starts afresh.",
     "samples missing before {count} of {gates} gates: the phase record starts afresh there"},
    {Warning::Clipped, "clipped", "The signal is clipped: lower the input level.",
     "clipped in {count} of {gates} gates: lower the input level"},
    {Warning::Weak, "weak",
     "The tone is too weak for its frequency: its sampled peaks may stay inside the trigger band.",
     "weak signal in {count} of {gates} gates: the sampled peaks may stay inside the band of {trigger}, or "
     "no "
     "tone stands out of the noise"},
    {Warning::NoiseExits, "noise", "The trigger level lies inside the noise: noise alone can leave the band.",
     "noise exits likely in {count} of {gates} gates: the trigger level {trigger} lies within the noise; "
     "{safe} "
     "or more would be safe"},
    {Warning::Offset, "offset", "The signal leaves the band on one side only (a DC offset).",
     "the signal leaves the band on one side only in {count} of {gates} gates (a DC offset?)"},
    {Warning::Interference, "interference",
     "Something beside the tone and the noise (a second tone, a modulation): the reading may be biased by "
     "its uncertainty.",
     "interference or modulation in {count} of {gates} gates: what the model leaves is not noise; the "
     "uncertainty holds the disagreement within the gate"},
    {Warning::Ringing, "ringing",
     "Edges do not come once a period: ringing or noise is counted. Raise the trigger level.",
     "irregular edges in {count} of {gates} gates: ringing or noise counted as edges; raise the trigger "
     "level"},
};

// This checks only the counts; TextOf still needs every Warning listed, because it dereferences
// whatever find_if returns.
static_assert(std::size(Texts) == std::size(AllWarnings));

}  // namespace

const WarningText& TextOf(Warning warning) {
  return *std::find_if(std::begin(Texts), std::end(Texts),
                       [warning](const WarningText& text) { return text.Which == warning; });
}

std::string_view ToString(Warning warning) {
  return TextOf(warning).Name;
}

std::string FilledIn(std::string_view pattern, const SummaryFacts& facts) {
  const std::pair<std::string_view, int64_t> fields[] = {{"{count}", facts.Count},
                                                         {"{gates}", facts.Gates},
                                                         {"{trigger}", facts.Trigger},
                                                         {"{safe}", facts.Safe}};
  std::string line(pattern);
  // No level above the noise stays below the signal's peak.
  constexpr std::string_view SafeAdvice = "{safe} or more would be safe";
  // When Safe is 0 or less, the advice is reworded before the fields are filled, so the operator
  // never reads "0 or more would be safe"; only the first occurrence is reworded.
  if (const size_t at = line.find(SafeAdvice); facts.Safe <= 0 && at != std::string::npos)
    line.replace(at, SafeAdvice.size(), "no trigger level separates the signal from the noise");
  // Every occurrence of every field is replaced; searching on from the replaced spot cannot match
  // again, since digits hold no braces. Example: count 3 and gates 40 turn "in {count} of {gates}"
  // into "in 3 of 40".
  for (const auto& [field, value] : fields)
    for (size_t at = line.find(field); at != std::string::npos; at = line.find(field, at))
      line.replace(at, field.size(), std::to_string(value));
  return line;
}

std::string SummaryLine(Warning warning, const SummaryFacts& facts) {
  return FilledIn(TextOf(warning).Summary, facts);
}

std::string WarningNames(WarningSet warnings) {
  std::string names;
  // Names follow AllWarnings order, whatever order the bits were added in: Weak and Gap give
  // "gap|weak".
  for (const Warning warning : AllWarnings) {
    if (!warnings.Has(warning)) continue;
    if (!names.empty()) names += '|';
    names += ToString(warning);
  }
  return names.empty() ? "-" : names;
}

bool Clipped(const GateSignal& signal) {
  // 32767 and -32768 are the extremes of a 16-bit sample.
  return signal.Max >= FullScale - 1 || signal.Min <= -FullScale;
}

BandCheck CheckBand(const GateSignal& signal, double level) {
  BandCheck check;
  // Crossing on exactly one side means the signal sits off centre.
  if (signal.WentAbove != signal.WentBelow) check.Warnings.Add(Warning::Offset);
  // The smaller side's peak, so an offset signal is judged by the side that barely reaches.
  const double peak = std::min(signal.Max, -signal.Min);
  // Example: a peak of 10000 at 0.25 cycles per sample reaches 10000 cos(pi/4), about 7071, so a
  // level of 8000 gives Weak.
  const double reach = peak * std::cos(std::numbers::pi * std::clamp(signal.Frequency, 0.0, 0.5));
  if (!signal.WentAbove || !signal.WentBelow || reach <= level) {
    // Cycles may be missed, and the noise seen in the crossing times is then no measure.
    check.Warnings.Add(Warning::Weak);
  } else if (SafeNoiseMultiple * signal.NoiseRms > level + signal.EdgeStep / 2) {
    // Example: noise 300, level 1000, step 200 gives 1500 > 1100; safe is then ceil(1500 - 100) =
    // 1400, kept if it is at most min(15000, reach), else 0.
    check.Warnings.Add(Warning::NoiseExits);
    const double safe = std::max(1.0, std::ceil(SafeNoiseMultiple * signal.NoiseRms - signal.EdgeStep / 2));
    check.SafeLevel = safe <= std::min(MaxTriggerLevel, reach) ? safe : 0;
  }
  return check;
}

}  // namespace Tavric
