#pragma once

// The one place where errors no handler dealt with are shown; the program goes on afterwards.

#include <functional>
#include <string>

class QWidget;

namespace Tavric {

using ErrorReporter = std::function<void(const std::string& text)>;

// An error box titled with the program's title, with an error icon and the text.
[[nodiscard]] ErrorReporter QtErrorBox(QWidget* parent);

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
