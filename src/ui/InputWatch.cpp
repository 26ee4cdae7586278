/*
 * Drives the watch with two Qt timers: Watch and BufferArrived move it through Starting and Live,
 * the single-shot Watchdog checks Due, and Lose stops the capture and runs RetryTimer until Reopen
 * succeeds and Watch starts again.
 */
#include "ui/InputWatch.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Tavric {

InputWatch::InputWatch(Actions actions) : Do(std::move(actions)) {
  Watchdog.setSingleShot(true);
  Watchdog.setTimerType(Qt::PreciseTimer);
  Watchdog.callOnTimeout([this] { CheckSilence(); });
  RetryTimer.setInterval(RetryInterval);
  RetryTimer.callOnTimeout([this] { Retry(); });
}

void InputWatch::Watch() {
  Now = State::Starting;
  Due = Clock::now() + StartLimit;
  RetryTimer.stop();
  Arm(StartLimit);
}

void InputWatch::NotStarted(std::string_view reason) {
  std::string line = "tavric: no sound input: " + std::string(reason) + "; trying again every 2 s";
  // Control characters in the reason become spaces, so the report stays on one line.
  std::replace_if(
      line.begin(), line.end(), [](unsigned char c) { return c < ' '; }, ' ');
  Lose(line);
}

void InputWatch::StopWatching() {
  Now = State::Idle;
  Outage = false;
  Watchdog.stop();
  RetryTimer.stop();
}

void InputWatch::BufferArrived() {
  // Only Due moves for each buffer; the timer is started just at the first buffer after a start.
  Due = Clock::now() + SilenceLimit;
  if (Now != State::Starting) return;
  Now = State::Live;
  Outage = false;
  Arm(SilenceLimit);
}

void InputWatch::InputEnded(std::string_view reason) {
  if (Now == State::Starting || Now == State::Live) Lose("tavric: sound input lost: " + std::string(reason));
}

void InputWatch::CheckSilence() {
  if (Now != State::Starting && Now != State::Live) return;
  const auto now = Clock::now();
  // E.g. due at 2.5 s but run at 4 s, more than StallLimit late: it is given a full wait again,
  // not taken as silence.
  if (now - WatchdogDue > StallLimit) {
    // Buffers that came meanwhile wait in the event queue behind this timer.
    const auto wait = Now == State::Starting ? StartLimit : SilenceLimit;
    Due = now + wait;
    Arm(wait);
    return;
  }
  // Rounded up, so 0.2 ms left is armed as 1 ms rather than taken as a loss.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Due - now);
  if (left.count() > 0) {
    Arm(left);
  } else {
    Lose("tavric: sound input lost: " + std::string(SilenceReason));
  }
}

void InputWatch::Arm(std::chrono::milliseconds wait) {
  WatchdogDue = Clock::now() + wait;
  Watchdog.start(wait);
}

void InputWatch::Lose(std::string_view line) {
  Now = State::Lost;
  Watchdog.stop();
  // The line is reported only on the first loss of an outage; a reopen that goes silent again
  // stays quiet.
  if (!std::exchange(Outage, true)) Do.Report(line);
  Do.Stop();
  RetryTimer.start();
}

void InputWatch::Retry() {
  // A failed reopen leaves the state Lost and RetryTimer running for the next try.
  if (Now != State::Lost || !Do.Reopen()) return;
  Watch();
}

}  // namespace Tavric
