#pragma once

#include <optional>
#include <string_view>

namespace Tavric {

// How a gate's frequency is found.
enum class Method {
  Gate,        // the band-exit count of the window, half a count per second
  Fit,         // a sine fitted to every sample
  Reciprocal,  // crossing times against crossing numbers
  Auto,        // Fit for sine-like signals, Reciprocal for the rest, chosen per gate
};

[[nodiscard]] std::string_view ToString(Method method);
[[nodiscard]] std::optional<Method> MethodFromString(std::string_view text);

}  // namespace Tavric
