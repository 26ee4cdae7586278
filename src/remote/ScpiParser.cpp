/*
 * Parses SCPI program lines. ScpiLine::Take cuts Text at semicolons outside quotes into units, one
 * per call, and splits each unit into a header and comma-separated parameters. The header's
 * colon-separated nodes are uppercased and prefixed with Path, which Take keeps across calls so
 * later relative headers continue from the previous one. Any error moves Position to the end,
 * which drops the rest of the line. ScpiPattern turns a pattern with bracketed optional nodes into
 * short and long forms, and Matches compares a command's nodes against them with backtracking.
 */
#include "remote/ScpiParser.h"

#include <cctype>

namespace Tavric {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHeaderCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':' || c == '*' || c == '?';
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Where the unit starting at `from` ends: at the next ';' outside a quoted string, or the end.
// Nothing when a quote is left open.
std::optional<size_t> UnitEnd(std::string_view text, size_t from) {
  // quote holds the opening quote character. The other kind of quote inside it is literal, and a
  // doubled quote closes and reopens the string, so the split is unaffected.
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return i;
    }
  }
  // A quote left open fails the whole unit rather than splitting at a later ';'.
  if (quote != 0) return std::nullopt;
  return text.size();
}

// Parameters separated by commas outside quoted strings; capitals outside them.
std::optional<std::vector<std::string>> SplitParameters(std::string_view text) {
  // Text inside quotes keeps its case. An empty parameter, as in "1,,2" or a trailing comma, makes
  // the split fail.
  std::vector<std::string> parameters;
  std::string current;
  char quote = 0;
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      current += c;
    } else if (c == ',') {
      parameters.emplace_back(Trim(current));
      current.clear();
    } else {
      current += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  // The last parameter, after the final comma; "A," leaves it empty, and it is rejected below.
  parameters.emplace_back(Trim(current));
  for (const std::string& parameter : parameters)
    if (parameter.empty()) return std::nullopt;
  return parameters;
}

}  // namespace

// True when only whitespace and semicolons remain.
bool ScpiLine::AtEnd() const {
  for (size_t i = Position; i < Text.size(); ++i)
    if (!IsSpace(Text[i]) && Text[i] != ';') return false;
  return true;
}

ScpiLine::Next ScpiLine::Take() {
  while (true) {
    // A default Next, with neither a command nor an error, tells the caller that the line is used
    // up.
    if (Position >= Text.size()) return {};
    const std::optional<size_t> end = UnitEnd(Text, Position);
    if (!end) {
      Position = Text.size();
      return {std::nullopt, ScpiParseError{ScpiError::Syntax, "unterminated string"}};
    }
    const std::string_view unit = Trim(std::string_view(Text).substr(Position, *end - Position));
    // When the unit ran to the end, Position goes one past the size, which the >= check above
    // handles.
    Position = *end + 1;
    // Empty units, as in ";;", are skipped.
    if (unit.empty()) continue;

    size_t headerEnd = 0;
    while (headerEnd < unit.size() && !IsSpace(unit[headerEnd])) ++headerEnd;
    std::string_view header = unit.substr(0, headerEnd);
    const std::string_view rest = Trim(unit.substr(headerEnd));
    // Fails the unit and moves Position to the end, so no later unit of this line is parsed.
    const auto fail = [this](ScpiError error, std::string_view detail) {
      Position = Text.size();
      return Next{std::nullopt, ScpiParseError{error, std::string(detail)}};
    };
    for (const char c : header)
      if (!IsHeaderCharacter(c)) return fail(ScpiError::InvalidCharacter, "in the header");

    ScpiCommand command;
    // header cannot be empty here, because unit is trimmed and not empty, so back() has a
    // character to read.
    if (header.back() == '?') {
      command.Query = true;
      header.remove_suffix(1);
    }
    const bool common = !header.empty() && header.front() == '*';
    const bool absolute = !header.empty() && header.front() == ':';
    if (absolute) header.remove_prefix(1);
    if (header.empty() || header.find('?') != std::string_view::npos ||
        (common && header.find(':') != std::string_view::npos) ||
        header.find('*', 1) != std::string_view::npos)
      return fail(ScpiError::Syntax, header);

    std::vector<std::string> nodes;
    // A doubled or trailing colon gives an empty node and a Syntax error. substr clamps the count
    // when no colon is found.
    for (size_t from = 0;;) {
      const size_t colon = header.find(':', from);
      const std::string_view node = header.substr(from, colon - from);
      if (node.empty()) return fail(ScpiError::Syntax, header);
      nodes.push_back(Upper(node));
      if (colon == std::string_view::npos) break;
      from = colon + 1;
    }
    // Typed counts only the nodes written in this unit, not those taken from Path.
    command.Typed = nodes.size();
    if (common) {
      command.Nodes = std::move(nodes);
    } else {
      if (absolute) Path.clear();
      command.Nodes = Path;
      command.Nodes.insert(command.Nodes.end(), nodes.begin(), nodes.end());
      // Path becomes all nodes but the last: after "SENS:FREQ:RANG 1", the unit "STAT ON" resolves
      // to SENS:FREQ:STAT.
      Path.assign(command.Nodes.begin(), command.Nodes.end() - 1);
    }
    if (!rest.empty()) {
      auto parameters = SplitParameters(rest);
      if (!parameters) return fail(ScpiError::Syntax, "empty parameter");
      command.Parameters = std::move(*parameters);
    }
    return {std::move(command), std::nullopt};
  }
}

// '[' and ']' switch the optional flag for the words that follow. The short form keeps the
// capitals, digits and '*' as written, and the long form is the whole word uppercased. For
// example, "[SENSe:]FREQuency" yields optional SENS/SENSE and required FREQ/FREQUENCY.
ScpiPattern::ScpiPattern(std::string_view pattern) {
  bool optional = false;
  std::string word;
  const auto close = [&] {
    if (word.empty()) return;
    Node node{{}, Upper(word), optional};
    for (const char c : word)
      if (std::isupper(static_cast<unsigned char>(c)) || c == '*' ||
          std::isdigit(static_cast<unsigned char>(c)))
        node.Short += c;
    Nodes.push_back(std::move(node));
    word.clear();
  };
  for (const char c : pattern) {
    if (c == '[') {
      close();
      optional = true;
    } else if (c == ']') {
      close();
      optional = false;
    } else if (c == ':') {
      close();
    } else {
      word += c;
    }
  }
  close();
}

bool ScpiPattern::Matches(const std::vector<std::string>& nodes) const {
  return MatchFrom(0, nodes, 0);
}

// First tries to consume the node with this pattern node, then, for an optional node, skips it.
// With the pattern above, FREQ alone matches by skipping SENSe.
bool ScpiPattern::MatchFrom(size_t pattern, const std::vector<std::string>& nodes, size_t node) const {
  // The match succeeds only if the pattern and the command's nodes run out together.
  if (pattern == Nodes.size()) return node == nodes.size();
  const Node& want = Nodes[pattern];
  if (node < nodes.size() && (nodes[node] == want.Short || nodes[node] == want.Long) &&
      MatchFrom(pattern + 1, nodes, node + 1))
    return true;
  return want.Optional && MatchFrom(pattern + 1, nodes, node);
}

}  // namespace Tavric
