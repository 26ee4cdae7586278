#include "ui/InputWatch.h"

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
  Now = State::Live;
  LastBuffer = Clock::now();
  RetryTimer.stop();
  Watchdog.start(SilenceLimit);
}

void InputWatch::StopWatching() {
  Now = State::Idle;
  Watchdog.stop();
  RetryTimer.stop();
}

void InputWatch::BufferArrived() {
  LastBuffer = Clock::now();
  if (Now == State::Reopened) Now = State::Live;
}

void InputWatch::InputEnded(std::string_view reason) {
  if (Now == State::Live || Now == State::Reopened) Lose(reason);
}

void InputWatch::CheckSilence() {
  if (Now != State::Live && Now != State::Reopened) return;
  const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - LastBuffer);
  if (silent < SilenceLimit) {
    Watchdog.start(SilenceLimit - silent);
  } else {
    Lose(SilenceReason);
  }
}

void InputWatch::Lose(std::string_view reason) {
  const bool wasLive = Now == State::Live;
  Now = State::Lost;
  Watchdog.stop();
  if (wasLive) Do.Report("tavric: sound input lost: " + std::string(reason));
  Do.Stop();
  RetryTimer.start();
}

void InputWatch::Retry() {
  if (Now != State::Lost || !Do.Reopen()) return;
  RetryTimer.stop();
  Watch();
  Now = State::Reopened;
}

}  // namespace Tavric
