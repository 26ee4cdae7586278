#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Tavric {

// How a gate's frequency is found.
enum class Method {
  Gate,        // the band-exit count of the window, half a count per second
  Fit,         // a sine fitted to every sample
  Reciprocal,  // crossing times against crossing numbers
  Auto,        // chosen per gate: Fit for sines, Harmonic for other periodic waveforms, else Reciprocal
  Harmonic,    // fundamental and harmonics fitted together with one frequency
};

class Estimator;

struct MethodEntry {
  Method Value;
  std::string_view Name;
  std::string_view Help;  // what it suits, a few words
  // Its estimator for gates of `samples` samples; none for the gate counter, which counts in the
  // measurement core.
  std::unique_ptr<Estimator> (*Make)(size_t samples);
};

// Every method, in the order the help lists them: a new method is a unit behind Estimator
// (Estimator.h), its value above and its line in this table.
[[nodiscard]] std::span<const MethodEntry> Methods();

[[nodiscard]] std::string_view ToString(Method method);
[[nodiscard]] std::optional<Method> MethodFromString(std::string_view text);
// "gate, fit, reciprocal, harmonic or auto"
[[nodiscard]] std::string MethodNames();

}  // namespace Tavric
