#pragma once

// The few X11 requests the end-to-end test needs, kept apart so Xlib's macros stay out of the
// test's other headers.

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace Tavric {

class XWindowProbe {
 public:
  using WindowId = unsigned long;

  // Connects to the X server `displayName`; Connected() tells whether it answered.
  explicit XWindowProbe(const std::string& displayName);
  ~XWindowProbe();
  XWindowProbe(const XWindowProbe&) = delete;
  XWindowProbe& operator=(const XWindowProbe&) = delete;

  [[nodiscard]] bool Connected() const { return Connection != nullptr; }
  // The mapped top-level window with this title.
  [[nodiscard]] std::optional<WindowId> FindWindow(const std::string& title) const;
  // The window's pixels as the screen shows them.
  [[nodiscard]] QImage WindowImage(WindowId window) const;
  // What a window manager sends when the window's close box is clicked.
  void SendDeleteWindow(WindowId window) const;
  // Gives the window the keyboard, as a click on it would.
  void Focus(WindowId window) const;
  // Presses and releases the key named `key` ("Alt_L", "Right", "Return") on the keyboard, as a
  // person would: the focused window gets it.
  void TypeKey(const std::string& key) const;

 private:
  void* Connection = nullptr;  // Display*
};

}  // namespace Tavric
