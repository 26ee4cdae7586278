/*
 * Maps each Method to its name, help text and estimator factory through one constant table. Name
 * lookups, parsing, estimator creation and the joined list of names all read the same entries, in
 * the same order.
 */
#include "highres/Method.h"

#include <algorithm>
#include <iterator>

#include "highres/AutoEstimator.h"
#include "highres/FitEstimator.h"
#include "highres/HarmonicEstimator.h"
#include "highres/ReciprocalEstimator.h"

namespace Tavric {

namespace {

// Lookups compare values, so this order need not follow the enum's; it is the order Methods and
// MethodNames give. Gate has no factory.
constexpr MethodEntry Table[] = {
    {Method::Gate, "gate", "the window's count, default", nullptr},
    {Method::Fit, "fit", "sines", MakeFitEstimator},
    {Method::Reciprocal, "reciprocal", "any waveform", MakeReciprocalEstimator},
    {Method::Harmonic, "harmonic", "periodic waveforms", MakeHarmonicEstimator},
    {Method::Auto, "auto", "fit, harmonic or reciprocal, chosen each gate", MakeAutoEstimator},
};

}  // namespace

std::span<const MethodEntry> Methods() {
  return Table;
}

std::string_view ToString(Method method) {
  const auto* it = std::find_if(std::begin(Table), std::end(Table),
                                [method](const MethodEntry& entry) { return entry.Value == method; });
  return it == std::end(Table) ? "?" : it->Name;
}

std::optional<Method> MethodFromString(std::string_view text) {
  const auto* it = std::find_if(std::begin(Table), std::end(Table),
                                [text](const MethodEntry& entry) { return entry.Name == text; });
  if (it == std::end(Table)) return std::nullopt;
  return it->Value;
}

std::unique_ptr<Estimator> MakeEstimator(Method method, size_t samples) {
  // Both Gate, whose Make is null, and a value with no entry fall through to null.
  for (const MethodEntry& entry : Table)
    if (entry.Value == method && entry.Make != nullptr) return entry.Make(samples);
  return nullptr;
}

std::string MethodNames() {
  std::string text;
  for (size_t k = 0; k < std::size(Table); ++k) {
    // The separator before entry k is ", " and, before the last, " or ": five entries give "gate,
    // fit, reciprocal, harmonic or auto".
    if (k > 0) text += k + 1 == std::size(Table) ? " or " : ", ";
    text += Table[k].Name;
  }
  return text;
}

}  // namespace Tavric
