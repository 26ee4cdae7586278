#pragma once

// Tells a lost sound input from a live one, and paces the attempts to get it back.
//
// While the capture runs, a device that reports the end of its input, or no whole buffer for
// SilenceLimit (StartLimit for the first one after a start), means the input is lost: the owner
// stops the capture and says "No input", one line goes to the operator, and every RetryInterval
// the owner is asked to open the capture again, until it runs. "No input" stands until the first
// whole buffer after that; a reopened capture that stays silent is lost again, without a second
// line. A window that starts without input is treated the same way.
//
// Between buffers the watch does nothing: its watchdog is not restarted for each buffer (every
// start of a Qt timer allocates), only for the first one after a start; otherwise it is re-armed
// when it fires, for what is left until the next buffer is due.

#include <QTimer>
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/diagnostics/Diagnostics.h"

namespace Tavric {

class InputWatch {
 public:
  static constexpr std::chrono::milliseconds SilenceLimit{2500};
  // The first buffer comes after a second of sound and the device's own start-up: a PulseAudio
  // server that has just started delivers its first samples about 2.5 s after the stream starts.
  static constexpr std::chrono::milliseconds StartLimit{5000};
  static constexpr std::chrono::milliseconds RetryInterval{2000};
  static constexpr std::string_view SilenceReason = "no sound for 2.5 s";
  // A watchdog that fires this much later than it was due says that this program, not its input,
  // was held up (stopped and continued, or the machine stalled): it is re-armed, not believed.
  static constexpr std::chrono::milliseconds StallLimit{1000};

  struct Actions {
    std::function<void()> Stop;    // stop the capture and say "No input"
    std::function<bool()> Reopen;  // open and start the capture again; true when it runs
    DiagnosticLog Report;          // the one line for the operator
  };

  explicit InputWatch(Actions actions);
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // The capture was started: its first buffer is due within StartLimit.
  void Watch();
  // The capture could not be started (the sound server not up yet): as after a loss, "No input"
  // and a reopen every RetryInterval.
  void NotStarted(std::string_view reason);
  // For good, at program end: no timer fires any more.
  void StopWatching();

  // Each whole buffer of the capture. Allocates nothing but at the first one after a start.
  void BufferArrived();
  // The capture's device reported that its input ended.
  void InputEnded(std::string_view reason);

  // From the loss until the first whole buffer after a reopen.
  [[nodiscard]] bool InputLost() const { return Outage; }

 private:
  enum class State {
    Idle,      // not watching
    Starting,  // the capture was started; its first buffer is awaited
    Live,      // buffers arrive
    Lost,      // the capture is stopped; reopened every RetryInterval
  };

  using Clock = std::chrono::steady_clock;

  void CheckSilence();
  void Arm(std::chrono::milliseconds wait);
  void Lose(std::string_view line);
  void Retry();

  Actions Do;
  State Now = State::Idle;
  bool Outage = false;            // lost, and no buffer since: "No input" stands, and no second line
  Clock::time_point Due;          // of the next buffer
  Clock::time_point WatchdogDue;  // when the watchdog should fire
  QTimer Watchdog;
  QTimer RetryTimer;
};

}  // namespace Tavric
