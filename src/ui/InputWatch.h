#pragma once

// Tells a lost sound input from a live one, and paces the attempts to get it back.
//
// While the capture runs, a device that reports the end of its input, or no whole buffer for
// SilenceLimit, means the input is lost: the owner stops the capture and says "No input", one
// line goes to the operator, and every RetryInterval the owner is asked to open the capture
// again, until it runs. "No input" stands until the first whole buffer after that; a reopened
// capture that stays silent is lost again, without a second line.
//
// Between buffers the watch does nothing: its watchdog is not restarted for each buffer (every
// start of a Qt timer allocates), but re-armed when it fires, for what is left of the limit after
// the latest buffer.

#include <QTimer>
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/diagnostics/Diagnostics.h"

namespace Tavric {

class InputWatch {
 public:
  static constexpr std::chrono::milliseconds SilenceLimit{2500};
  static constexpr std::chrono::milliseconds RetryInterval{2000};
  static constexpr std::string_view SilenceReason = "no sound for 2.5 s";

  struct Actions {
    std::function<void()> Stop;    // stop the capture and say "No input"
    std::function<bool()> Reopen;  // open and start the capture again; true when it runs
    DiagnosticLog Report;          // the one line for the operator
  };

  explicit InputWatch(Actions actions);
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // The capture was started: a buffer is due within SilenceLimit from now on.
  void Watch();
  // For good, at program end: no timer fires any more.
  void StopWatching();

  // Each whole buffer of the capture. Allocates nothing.
  void BufferArrived();
  // The capture's device reported that its input ended.
  void InputEnded(std::string_view reason);

  // From the loss until the first whole buffer after a reopen.
  [[nodiscard]] bool InputLost() const { return Now == State::Lost || Now == State::Reopened; }

 private:
  enum class State {
    Idle,      // not watching
    Live,      // buffers arrive
    Lost,      // the capture is stopped; reopened every RetryInterval
    Reopened,  // running again; its first buffer is awaited
  };

  using Clock = std::chrono::steady_clock;

  void CheckSilence();
  void Lose(std::string_view reason);
  void Retry();

  Actions Do;
  State Now = State::Idle;
  Clock::time_point LastBuffer;
  QTimer Watchdog;
  QTimer RetryTimer;
};

}  // namespace Tavric
