#include "ScreenReading.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "display/QtCanvas.h"

namespace Tavric {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

VirtualScreen::VirtualScreen() {
  for (int number = 90; number < 140; ++number) {
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    Name = ":" + std::to_string(number);
    Server.start("Xvfb", {QString::fromStdString(Name), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!Server.waitForStarted(5000)) break;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && Server.state() == QProcess::Running) {
      Probe = std::make_unique<XWindowProbe>(Name);
      if (Probe->Connected()) return;
      Probe.reset();
      std::this_thread::sleep_for(50ms);
    }
    Server.kill();
    Server.waitForFinished();
  }
}

VirtualScreen::~VirtualScreen() {
  Probe.reset();
  Server.terminate();
  if (!Server.waitForFinished(3000)) Server.kill();
}

QProcessEnvironment ProgramEnvironment(const VirtualScreen& screen) {
  const std::string sourceDir = std::getenv("TAVRIC_SOURCE_DIR");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(screen.Name));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  // Under AddressSanitizer: full stacks, so that what libraries keep for the life of the process
  // is told apart from ours by the suppressions (no effect on other builds).
  const QString asanOptions = environment.value("ASAN_OPTIONS");
  environment.insert("ASAN_OPTIONS",
                     asanOptions + (asanOptions.isEmpty() ? "" : ":") + "fast_unwind_on_malloc=0");
  environment.insert("LSAN_OPTIONS",
                     QString::fromStdString("suppressions=" + sourceDir +
                                            "/tests/ui/lsan-third-party.supp:print_suppressions=0"));
  return environment;
}

QImage Readout(std::string_view text, char unitPrefix, const DisplayStatus& status) {
  QtCanvas canvas;
  DrawReading(canvas, text, unitPrefix, false, status);
  return canvas.Image().convertToFormat(QImage::Format_RGB32);
}

bool Contains(const QImage& haystack, const QImage& needle) {
  for (int top = 0; top + needle.height() <= haystack.height(); ++top) {
    for (int left = 0; left + needle.width() <= haystack.width(); ++left) {
      bool same = true;
      for (int y = 0; y < needle.height() && same; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(haystack.constScanLine(top + y)) + left;
        same = std::equal(row, row + needle.width(), reinterpret_cast<const QRgb*>(needle.constScanLine(y)));
      }
      if (same) return true;
    }
  }
  return false;
}

XWindowProbe::WindowId AwaitMainWindow(const VirtualScreen& screen) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto window = screen.Probe->FindWindow(MainWindowTitle)) return *window;
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

}  // namespace Tavric
