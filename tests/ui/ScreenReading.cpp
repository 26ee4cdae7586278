#include "ScreenReading.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "display/QtCanvas.h"

namespace Tavric {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

VirtualScreen::VirtualScreen() {
  // Xvfb takes a free display itself and writes its number on the descriptor given: two tests
  // that each looked for a free number at once found the same, and shared one server.
  Server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  if (!Server.waitForStarted(5000)) return;
  const auto deadline = Clock::now() + 10s;
  QByteArray number;
  while (!number.endsWith('\n') && Clock::now() < deadline && Server.state() == QProcess::Running) {
    Server.waitForReadyRead(100);
    number += Server.readAllStandardOutput();
  }
  if (!number.endsWith('\n')) return;
  Name = ":" + number.trimmed().toStdString();
  while (Clock::now() < deadline && Server.state() == QProcess::Running) {
    Probe = std::make_unique<XWindowProbe>(Name);
    if (Probe->Connected()) return;
    Probe.reset();
    std::this_thread::sleep_for(50ms);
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
