#include "remote/Measurement.h"

#include <chrono>

namespace Tavric {

std::string_view ToString(ScpiFunction function) {
  switch (function) {
    case ScpiFunction::Frequency:
      return "FREQuency";
    case ScpiFunction::Period:
      return "PERiod";
    case ScpiFunction::FrequencyRatio:
      return "FREQuency:RATio";
    case ScpiFunction::Phase:
      return "PHASe";
    case ScpiFunction::DutyCycle:
      return "DCYCle";
    case ScpiFunction::PositiveWidth:
      return "PWIDth";
    case ScpiFunction::NegativeWidth:
      return "NWIDth";
    case ScpiFunction::TimeInterval:
      return "TINTerval";
    case ScpiFunction::Totalize:
      return "TOTalize";
  }
  return "";
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Tavric
