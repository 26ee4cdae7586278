/*
 * Formats SCPI error entries as code,"text;detail" strings and keeps them in ErrorQueue's deque,
 * oldest at the front. Push appends until Capacity is reached and from then on overwrites the
 * newest entry with the overflow entry. Next removes and returns the oldest entry, or returns the
 * No error entry when the queue is empty.
 */
#include "remote/ErrorQueue.h"

#include <array>
#include <utility>

namespace Tavric {

namespace {

// Maps each error code to SCPI's standard text. ToString gives an empty text for a code not listed
// here.
constexpr std::array<std::pair<ScpiError, std::string_view>, 17> Texts{{
    {ScpiError::None, "No error"},
    {ScpiError::Command, "Command error"},
    {ScpiError::InvalidCharacter, "Invalid character"},
    {ScpiError::Syntax, "Syntax error"},
    {ScpiError::DataType, "Data type error"},
    {ScpiError::ParameterNotAllowed, "Parameter not allowed"},
    {ScpiError::MissingParameter, "Missing parameter"},
    {ScpiError::UndefinedHeader, "Undefined header"},
    {ScpiError::SettingsConflict, "Settings conflict"},
    {ScpiError::DataOutOfRange, "Data out of range"},
    {ScpiError::TooMuchData, "Too much data"},
    {ScpiError::IllegalParameterValue, "Illegal parameter value"},
    {ScpiError::DataStale, "Data corrupt or stale"},
    {ScpiError::DataQuestionable, "Data questionable"},
    {ScpiError::QueueOverflow, "Queue overflow"},
    {ScpiError::QueryInterrupted, "Query INTERRUPTED"},
    {ScpiError::QueryUnterminated, "Query UNTERMINATED"},
}};

std::string Entry(ScpiError error, std::string_view detail) {
  std::string text = std::to_string(static_cast<int>(error)) + ",\"" + std::string(ToString(error));
  if (!detail.empty()) {
    text += ';';
    // A quote inside a string is doubled; control characters and bytes past ASCII become '?'.
    for (const char c : detail.substr(0, 80)) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"')
        text += "\"\"";
      else
        text += (byte < 0x20 || byte > 0x7E) ? '?' : c;
    }
  }
  return text + '"';
}

}  // namespace

std::string_view ToString(ScpiError error) {
  for (const auto& [code, text] : Texts)
    if (code == error) return text;
  return "";
}

void ErrorQueue::Push(ScpiError error, std::string_view detail) {
  if (Entries.size() >= Capacity) {
    // The queue stays at Capacity and later pushes rewrite the same last entry, so the oldest
    // errors survive.
    Entries.back() = Entry(ScpiError::QueueOverflow, {});
    return;
  }
  Entries.push_back(Entry(error, detail));
}

std::string ErrorQueue::Next() {
  // Answering from an empty queue leaves it unchanged.
  if (Entries.empty()) return Entry(ScpiError::None, {});
  std::string entry = std::move(Entries.front());
  Entries.pop_front();
  return entry;
}

}  // namespace Tavric
