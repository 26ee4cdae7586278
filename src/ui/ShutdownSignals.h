#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a signalled process
// closes its window the same way the close box does. A SIGHUP ignored at start (nohup) stays
// ignored; the destructor puts back what was there before.

#include <QObject>
#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace Tavric {

class ShutdownSignals : public QObject {
  Q_OBJECT

 public:
  // One instance per process; `onSignal` runs on the GUI thread after signals arrived.
  ShutdownSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~ShutdownSignals() override;

  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

 private:
  void Drain();

  static constexpr std::array<int, 3> HandledSignals = {SIGTERM, SIGINT, SIGHUP};

  std::function<void()> OnSignal;
  std::array<struct sigaction, HandledSignals.size()> Previous{};
  QSocketNotifier* Notifier = nullptr;
};

}  // namespace Tavric
