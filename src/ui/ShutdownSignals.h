#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a signalled process
// closes its window the same way the close box does.

#include <QObject>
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

  std::function<void()> OnSignal;
  QSocketNotifier* Notifier = nullptr;
};

}  // namespace Tavric
