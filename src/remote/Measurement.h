#pragma once

// What the SCPI server knows of a measurement: the readings it is handed and the settings it asks
// for. The server never measures; whoever measures pushes each finished reading into it and
// applies, at its next gate, the settings the server asks for.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace Tavric {

enum class ScpiFunction : uint8_t {
  Frequency,
  Period,
  FrequencyRatio,
  Phase,
  DutyCycle,
  PositiveWidth,
  NegativeWidth,
  TimeInterval,
  Totalize,
};

inline constexpr std::array AllFunctions{
    ScpiFunction::Frequency,     ScpiFunction::Period,       ScpiFunction::FrequencyRatio,
    ScpiFunction::Phase,         ScpiFunction::DutyCycle,    ScpiFunction::PositiveWidth,
    ScpiFunction::NegativeWidth, ScpiFunction::TimeInterval, ScpiFunction::Totalize};

// The function's SCPI header below CONFigure and MEASure, long form (short form in capitals).
[[nodiscard]] std::string_view ToString(ScpiFunction function);

class FunctionSet {
 public:
  constexpr FunctionSet() = default;
  constexpr FunctionSet(std::initializer_list<ScpiFunction> functions) {
    for (const ScpiFunction function : functions) Add(function);
  }
  constexpr void Add(ScpiFunction function) { Bits |= Bit(function); }
  [[nodiscard]] constexpr bool Has(ScpiFunction function) const { return (Bits & Bit(function)) != 0; }

 private:
  static constexpr uint32_t Bit(ScpiFunction function) { return 1u << static_cast<uint32_t>(function); }
  uint32_t Bits = 0;
};

// What the measurement offers. A gate that cannot be chosen has Min == Max == Default.
struct MeasurementOffer {
  FunctionSet Functions{ScpiFunction::Frequency, ScpiFunction::Period};
  double GateMin = 1;      // seconds
  double GateMax = 1;      // seconds
  double GateDefault = 1;  // seconds
};

struct MeasurementSettings {
  ScpiFunction Function = ScpiFunction::Frequency;
  double GateSeconds = 1;

  friend bool operator==(const MeasurementSettings&, const MeasurementSettings&) = default;
};

struct ScpiReading {
  double Value = 0;              // in the function's unit: Hz, s, cycles, ratio, degrees, counts
  double Uncertainty = 0;        // standard uncertainty of Value; 0 when unknown
  bool Doubtful = false;         // the measurement warned about this gate
  bool AfterGap = false;         // input was lost before this gate
  MeasurementSettings Settings;  // what this reading was measured with
  double GateEnd = 0;            // seconds of the steady clock (SteadySeconds) when its gate ended
  bool Valid = true;             // false: the gate found nothing to measure
  // Not empty: the measurement cannot make Settings' function from its input (a text that lives
  // as long as the program); queries waiting for such readings are answered at once, with -221.
  std::string_view Refused;
};

// The steady clock in seconds, the clock of ScpiReading::GateEnd.
[[nodiscard]] double SteadySeconds();

// The measurement's side of the settings: called on the server's thread whenever a client
// changes them; the measurement applies them at its next gate and tags its readings with them.
// It must return at once.
class MeasurementControl {
 public:
  virtual ~MeasurementControl() = default;
  virtual void Apply(const MeasurementSettings& settings) = 0;
};

}  // namespace Tavric
