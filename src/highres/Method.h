#pragma once

#include <optional>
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

[[nodiscard]] std::string_view ToString(Method method);
[[nodiscard]] std::optional<Method> MethodFromString(std::string_view text);

}  // namespace Tavric
