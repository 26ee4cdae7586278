#include "highres/Method.h"

#include <algorithm>
#include <iterator>

namespace Tavric {

namespace {

struct MethodName {
  Method Value;
  std::string_view Name;
};

constexpr MethodName Names[] = {
    {Method::Gate, "gate"}, {Method::Fit, "fit"},           {Method::Reciprocal, "reciprocal"},
    {Method::Auto, "auto"}, {Method::Harmonic, "harmonic"},
};

}  // namespace

std::string_view ToString(Method method) {
  const auto* it = std::find_if(std::begin(Names), std::end(Names),
                                [method](const MethodName& entry) { return entry.Value == method; });
  return it == std::end(Names) ? "?" : it->Name;
}

std::optional<Method> MethodFromString(std::string_view text) {
  const auto* it = std::find_if(std::begin(Names), std::end(Names),
                                [text](const MethodName& entry) { return entry.Name == text; });
  if (it == std::end(Names)) return std::nullopt;
  return it->Value;
}

}  // namespace Tavric
