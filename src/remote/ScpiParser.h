#pragma once

// One line of SCPI program text, taken apart a command at a time: commands separated by ';',
// headers of ':'-separated nodes, relative to the path the previous command left ("FREQ:GATE:TIME
// 1;TIME?" asks FREQ:GATE:TIME?), or from the root after a leading ':'; a header that means
// nothing below the path is taken from the root ("SAMP:COUN 5; READ?"), as instruments do. Common commands
// (*IDN?) leave the path alone. Mnemonics are matched in their short or long form, in any case, by
// ScpiPattern.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/ErrorQueue.h"

namespace Tavric {

struct ScpiCommand {
  std::vector<std::string> Nodes;  // from the root, in capitals; one node "*IDN" for a common command
  size_t Typed = 0;                // the last of Nodes that were typed; the others come from the path
  bool Query = false;
  std::vector<std::string> Parameters;  // trimmed, in capitals outside quoted strings
};

struct ScpiParseError {
  ScpiError Error = ScpiError::Syntax;
  std::string Detail;
};

class ScpiLine {
 public:
  explicit ScpiLine(std::string line = {}) : Text(std::move(line)) {}

  // The next command, nothing at the line's end, or the error that ends the line.
  struct Next {
    std::optional<ScpiCommand> Command;
    std::optional<ScpiParseError> Error;
  };
  [[nodiscard]] Next Take();
  [[nodiscard]] bool AtEnd() const;

 private:
  std::string Text;
  size_t Position = 0;
  std::vector<std::string> Path;
};

// A header pattern such as "[SENSe:]FREQuency:GATE:TIME" or "*IDN": nodes in square brackets may
// be left out; a node matches its capitals (the short form) or the whole word.
class ScpiPattern {
 public:
  explicit ScpiPattern(std::string_view pattern);
  [[nodiscard]] bool Matches(const std::vector<std::string>& nodes) const;

 private:
  struct Node {
    std::string Short, Long;
    bool Optional = false;
  };
  [[nodiscard]] bool MatchFrom(size_t pattern, const std::vector<std::string>& nodes, size_t node) const;
  std::vector<Node> Nodes;
};

}  // namespace Tavric
