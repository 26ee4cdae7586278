#pragma once

// The one place where errors no handler dealt with are shown; the program goes on afterwards.

#include <functional>
#include <string>

class QWidget;

namespace Tavric {

using ErrorReporter = std::function<void(const std::string& text)>;

// A modal error box titled with the program's title, with an error icon and the text, over
// `parent` (centred on the screen when there is none).
void ShowErrorBox(QWidget* parent, const std::string& text);

// Runs `handler`; an exception it lets out goes to `report` instead of further up.
template <typename Handler>
void Guarded(const ErrorReporter& report, Handler&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    report(error.what());
  } catch (...) {
    report("Unknown error");
  }
}

}  // namespace Tavric
