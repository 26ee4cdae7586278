#include "remote/Measurement.h"

#include <chrono>

namespace Tavric {

std::string_view ToString(Function function) {
  switch (function) {
    case Function::Frequency:
      return "FREQuency";
    case Function::Period:
      return "PERiod";
    case Function::FrequencyRatio:
      return "FREQuency:RATio";
    case Function::Phase:
      return "PHASe";
    case Function::DutyCycle:
      return "DCYCle";
    case Function::PositiveWidth:
      return "PWIDth";
    case Function::NegativeWidth:
      return "NWIDth";
    case Function::TimeInterval:
      return "TINTerval";
    case Function::Totalize:
      return "TOTalize";
  }
  return "";
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Tavric
