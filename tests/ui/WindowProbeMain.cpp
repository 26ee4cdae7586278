// A helper for the cost script: starts the program in the X server named by DISPLAY and waits
// until its read-out shows the first reading, or sends a window the close-box request.
//
//   ui_window_probe launch PROGRAM   prints "PID SECONDS" (start to first reading); the program
//                                    keeps running
//   ui_window_probe close            asks the program's window to close, as its close box does

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QColor>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "XWindowProbe.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const WindowTitle = "Tavric v1.00";
constexpr int ClientHeight = 176;

// The read-out's first drawing fills it with silver; before that the window background shows.
bool ReadoutDrawn(const QImage& window) {
  if (window.height() < ClientHeight) return false;
  const QColor corner = window.pixelColor(8 + 4, window.height() - ClientHeight + 8 + 4);
  return corner == QColor(192, 192, 192);
}

int Launch(const char* program) {
  Tavric::XWindowProbe probe(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
  if (!probe.Connected()) {
    std::fprintf(stderr, "probe: no X server at DISPLAY\n");
    return 2;
  }
  const auto start = Clock::now();
  pid_t pid = 0;
  char* const argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "probe: cannot start %s\n", program);
    return 2;
  }
  while (Clock::now() - start < 30s) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "probe: the program ended early\n");
      return 1;
    }
    if (const auto window = probe.FindWindow(WindowTitle);
        window && ReadoutDrawn(probe.WindowImage(*window))) {
      const std::chrono::duration<double> took = Clock::now() - start;
      std::printf("%d %.3f\n", static_cast<int>(pid), took.count());
      return 0;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::fprintf(stderr, "probe: no reading within 30 s\n");
  kill(pid, SIGTERM);
  return 1;
}

int Close() {
  Tavric::XWindowProbe probe(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
  const auto window = probe.Connected() ? probe.FindWindow(WindowTitle) : std::nullopt;
  if (!window) {
    std::fprintf(stderr, "probe: no window titled %s\n", WindowTitle);
    return 1;
  }
  probe.SendDeleteWindow(*window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "launch") == 0) return Launch(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
  std::fprintf(stderr, "usage: ui_window_probe launch PROGRAM | close\n");
  return 2;
}
