#pragma once

// What makes a reading doubtful, said plainly beside it.

#include <cstdint>
#include <string>
#include <string_view>

namespace Tavric {

enum class Warning : uint32_t {
  Gap = 1,         // samples are missing before this gate; the phase record starts afresh
  Clipped = 2,     // samples at full scale
  Weak = 4,        // sampled peaks may stay inside the band, or no tone stands out of the noise
  NoiseExits = 8,  // the band is narrow enough for noise alone to leave it
  Offset = 16,     // the signal leaves the band on one side only (a DC offset)
  // What the model leaves is not noise: a second tone near this one, a modulation, a step. The
  // reading's uncertainty holds the bias that parts of the gate disagree by.
  Interference = 32,
  Ringing = 64,  // edges do not come once a period: ringing or noise counted as edges
};

inline constexpr Warning AllWarnings[] = {Warning::Gap,        Warning::Clipped, Warning::Weak,
                                          Warning::NoiseExits, Warning::Offset,  Warning::Interference,
                                          Warning::Ringing};

// "gap", "clipped", "weak", "noise", "offset", "interference", "ringing".
[[nodiscard]] std::string_view ToString(Warning warning);

// What a warning says: to the operator beside the reading, and in tavric-count's summary once a
// record ends, where {count}, {gates}, {trigger} and {safe} stand for the gates warned, the gates
// counted, the trigger level and a level that would be safe.
struct WarningText {
  Warning Which;
  std::string_view Name;
  std::string_view Explanation;
  std::string_view Summary;
};

[[nodiscard]] const WarningText& TextOf(Warning warning);

struct SummaryFacts {
  int64_t Count = 0;
  int64_t Gates = 0;
  int64_t Trigger = 0;
  int64_t Safe = 0;
};

// `pattern` with {count}, {gates}, {trigger} and {safe} filled in from `facts`.
[[nodiscard]] std::string FilledIn(std::string_view pattern, const SummaryFacts& facts);

// The summary line of `warning` with the facts filled in.
[[nodiscard]] std::string SummaryLine(Warning warning, const SummaryFacts& facts);

struct WarningSet {
  uint32_t Bits = 0;
  void Add(Warning warning) { Bits |= static_cast<uint32_t>(warning); }
  [[nodiscard]] bool Has(Warning warning) const { return (Bits & static_cast<uint32_t>(warning)) != 0; }
  [[nodiscard]] bool Empty() const { return Bits == 0; }
};

// The names joined by '|', or "-" for none.
[[nodiscard]] std::string WarningNames(WarningSet warnings);

// One gate as the checks see it; levels in 16-bit sample units.
struct GateSignal {
  double Min = 0;
  double Max = 0;
  double Frequency = 0;  // cycles per sample; 0 when unknown
  double NoiseRms = 0;   // 0 when unknown
  double EdgeStep = 0;   // mean step between the two samples around a centre crossing; 0 when unknown
  bool WentAbove = false;
  bool WentBelow = false;
};

inline constexpr double FullScale = 32768;
inline constexpr double MaxTriggerLevel = 15000;  // the highest band half-width an operator can set

struct BandCheck {
  WarningSet Warnings;
  // A band half-width that the noise would not beat, when NoiseExits: within 1 to
  // MaxTriggerLevel and below the sampled peaks; 0 when no level separates signal from noise.
  double SafeLevel = 0;
};

// The checks of a method that counts band exits, for a band of half-width `level`. A sampled
// peak reaches only A cos(pi f / fs): with that below the level, cycles can pass uncounted.
// The noise is judged only where the peaks do reach the band. To leave the band backwards, the
// noise must beat the band's half-width plus half the signal's step between two samples at a
// crossing: a slow signal lingers and noise of a fifth of the level suffices; an edge that
// steps across the whole band at once needs noise near the size of the signal.
[[nodiscard]] BandCheck CheckBand(const GateSignal& signal, double level);

[[nodiscard]] bool Clipped(const GateSignal& signal);

}  // namespace Tavric
