/*
 * Gives each ScpiFunction its SCPI header text through a table sized to AllFunctions, and reads
 * the steady clock as seconds in a double.
 */
#include "remote/Measurement.h"

#include <array>
#include <chrono>
#include <utility>

namespace Tavric {

namespace {

constexpr std::array<std::pair<ScpiFunction, std::string_view>, AllFunctions.size()> Names{{
    {ScpiFunction::Frequency, "FREQuency"},
    {ScpiFunction::Period, "PERiod"},
    {ScpiFunction::FrequencyRatio, "FREQuency:RATio"},
    {ScpiFunction::Phase, "PHASe"},
    {ScpiFunction::DutyCycle, "DCYCle"},
    {ScpiFunction::PositiveWidth, "PWIDth"},
    {ScpiFunction::NegativeWidth, "NWIDth"},
    {ScpiFunction::TimeInterval, "TINTerval"},
    {ScpiFunction::Totalize, "TOTalize"},
}};

}  // namespace

std::string_view ToString(ScpiFunction function) {
  for (const auto& [named, name] : Names)
    if (named == function) return name;
  // A value that is not in Names yields the empty text.
  return "";
}

double SteadySeconds() {
  using namespace std::chrono;
  // steady_clock's epoch is unspecified, so only the difference between two results has meaning.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Tavric
