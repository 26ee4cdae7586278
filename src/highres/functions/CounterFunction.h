#pragma once

// What a universal counter measures besides frequency, and a reading of any of them: a value,
// its standard uncertainty and what makes it doubtful.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "highres/SignalWarnings.h"

namespace Tavric {

enum class CounterFunction {
  Frequency,      // Hz, by the estimators
  Period,         // s, 1 / frequency
  Duty,           // %, high time over period
  WidthPositive,  // s, rising edge to the next falling edge
  WidthNegative,  // s, falling edge to the next rising edge
  Ratio,          // channel A's frequency over channel B's
  Phase,          // degrees, B relative to A, for tones of one frequency
  Interval,       // s, from an edge of A to the next edge of B
  Totalize,       // rising edges of A counted over the run
};

// The functions' table: each with its name and a few words of help.
struct CounterFunctionEntry {
  CounterFunction Function;
  std::string_view Name;
  std::string_view Help;
};

[[nodiscard]] std::span<const CounterFunctionEntry> CounterFunctions();
// "frequency, period, ... or totalize", of the functions for which `which` holds.
[[nodiscard]] std::string CounterFunctionNames(bool (*which)(CounterFunction) = nullptr);

// "frequency", "period", "duty", "width+", "width-", "ratio", "phase", "interval", "totalize".
[[nodiscard]] std::string_view ToString(CounterFunction function);
[[nodiscard]] std::optional<CounterFunction> CounterFunctionFromString(std::string_view text);
// "Hz", "s", "%", "" (a ratio), "deg", "edges".
[[nodiscard]] std::string_view UnitOf(CounterFunction function);
// Ratio, phase and interval need a second channel.
[[nodiscard]] bool UsesTwoChannels(CounterFunction function);

enum class FunctionFlag : uint32_t {
  Silent = 1,             // a channel never leaves the band
  NoCommonFrequency = 2,  // the two tones' frequencies differ beyond their uncertainties
  Ringing = 4,            // an edge crossed the level more than once: ringing or noise at the threshold
  FewEdges = 8,           // too few edges in the gate for this function
  Narrow = 16,            // a pulse shorter than two samples: its edges cannot be timed apart
  NoTone = 32,            // the fit found no tone on a channel
  Coinciding = 64,        // an edge of B within the noise of an edge of A: which comes next is a toss-up
};

inline constexpr FunctionFlag AllFunctionFlags[] = {FunctionFlag::Silent,    FunctionFlag::NoCommonFrequency,
                                                    FunctionFlag::Ringing,   FunctionFlag::FewEdges,
                                                    FunctionFlag::Narrow,    FunctionFlag::NoTone,
                                                    FunctionFlag::Coinciding};

// What a flag says: to the operator beside the reading, and in tavric-count's summary once a
// record ends ({count}, {gates} and {trigger} as in a warning's summary).
struct FunctionFlagText {
  FunctionFlag Which;
  std::string_view Name;
  std::string_view Explanation;
  std::string_view Summary;
};

[[nodiscard]] const FunctionFlagText& TextOf(FunctionFlag flag);

// "silent", "no-common-frequency", "ringing", "few-edges", "narrow", "no-tone", "coinciding".
[[nodiscard]] std::string_view ToString(FunctionFlag flag);

struct FunctionFlags {
  uint32_t Bits = 0;
  void Add(FunctionFlag flag) { Bits |= static_cast<uint32_t>(flag); }
  [[nodiscard]] bool Has(FunctionFlag flag) const { return (Bits & static_cast<uint32_t>(flag)) != 0; }
  [[nodiscard]] bool Empty() const { return Bits == 0; }
};

struct FunctionReading {
  int64_t Index = 0;       // gates since the stream's start, from 0
  double Start = 0;        // seconds from the stream's start
  double Value = 0;        // in the function's unit
  double Uncertainty = 0;  // standard uncertainty of Value
  int64_t Count = 0;       // edges or pulses the value rests on; totalize: edges so far
  int64_t Doubtful = 0;    // of those, the doubtful ones
  double ToneHz = 0;       // phase: the frequency both tones were fitted at, Hz, calibrated
  FunctionFlags Flags;
  WarningSet Warnings;  // the estimators' own, where the value comes from one
  bool Valid = false;
};

// The names of the flags and warnings joined by '|', or "-" for none.
[[nodiscard]] std::string FlagNames(const FunctionReading& reading);

}  // namespace Tavric
