#pragma once

#include <QApplication>
#include <chrono>
#include <thread>

namespace Tavric {

// Runs the window's event loop until `done` holds or `limit` has passed; the time it took.
template <typename Condition>
std::chrono::milliseconds RunUntil(Condition done, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  while (!done() && std::chrono::steady_clock::now() - start < limit) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace Tavric
