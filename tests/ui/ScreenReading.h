#pragma once

// What the end-to-end tests share: an X server of the test's own, and the read-out looked for
// in a window's pixels, rendered here by the program's own renderer.

#include <QImage>
#include <QProcess>
#include <memory>
#include <string>
#include <string_view>

#include "XWindowProbe.h"
#include "display/SevenSegment.h"

namespace Tavric {

// Xvfb on a free display number; Probe is empty when no server came up.
class VirtualScreen {
 public:
  VirtualScreen();
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  std::string Name;
  std::unique_ptr<XWindowProbe> Probe;

 private:
  QProcess Server;
};

// This process's environment for the program on `screen`; under AddressSanitizer with the
// settings that tell the libraries' leaks from ours.
[[nodiscard]] QProcessEnvironment ProgramEnvironment(const VirtualScreen& screen);

// The read-out as the window draws it.
[[nodiscard]] QImage Readout(std::string_view text, char unitPrefix, const DisplayStatus& status = {});

// The program's main window, by its title.
inline constexpr const char* MainWindowTitle = "Tavric v1.00";

// The main window on `screen` once it is there, or 0 when it did not come within 15 s.
[[nodiscard]] XWindowProbe::WindowId AwaitMainWindow(const VirtualScreen& screen);

// Whether `needle` appears, pixel for pixel, somewhere in `haystack`.
[[nodiscard]] bool Contains(const QImage& haystack, const QImage& needle);

}  // namespace Tavric
