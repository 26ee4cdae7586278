#pragma once

// SCPI's error/event queue: first in, first out, at most 20 entries; one more replaces the
// newest with -350 "Queue overflow". ScpiReading an empty queue answers 0,"No error".

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace Tavric {

enum class ScpiError : int16_t {
  None = 0,
  Command = -100,
  InvalidCharacter = -101,
  Syntax = -102,
  DataType = -104,
  ParameterNotAllowed = -108,
  MissingParameter = -109,
  UndefinedHeader = -113,
  SettingsConflict = -221,
  DataOutOfRange = -222,
  TooMuchData = -223,
  IllegalParameterValue = -224,
  DataStale = -230,
  DataQuestionable = -231,
  QueueOverflow = -350,
  QueryInterrupted = -410,
  QueryUnterminated = -420,
};

// SCPI's own text of the error, e.g. "Undefined header".
[[nodiscard]] std::string_view ToString(ScpiError error);

class ErrorQueue {
 public:
  static constexpr size_t Capacity = 20;

  // `detail` follows the standard text after a semicolon.
  void Push(ScpiError error, std::string_view detail = {});
  // The oldest entry as SYSTem:ERRor? answers it: -113,"Undefined header;FOO"; removed.
  [[nodiscard]] std::string Next();
  void Clear() { Entries.clear(); }
  [[nodiscard]] size_t Size() const { return Entries.size(); }

 private:
  std::deque<std::string> Entries;
};

}  // namespace Tavric
