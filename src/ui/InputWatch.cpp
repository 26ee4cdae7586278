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
  Now = State::Starting;
  Due = Clock::now() + StartLimit;
  RetryTimer.stop();
  Watchdog.start(StartLimit);
}

void InputWatch::StopWatching() {
  Now = State::Idle;
  Outage = false;
  Watchdog.stop();
  RetryTimer.stop();
}

void InputWatch::BufferArrived() {
  Due = Clock::now() + SilenceLimit;
  if (Now != State::Starting) return;
  Now = State::Live;
  Outage = false;
  Watchdog.start(SilenceLimit);
}

void InputWatch::InputEnded(std::string_view reason) {
  if (Now == State::Starting || Now == State::Live) Lose(reason);
}

void InputWatch::CheckSilence() {
  if (Now != State::Starting && Now != State::Live) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Due - Clock::now());
  if (left.count() > 0) {
    Watchdog.start(left);
  } else {
    Lose(SilenceReason);
  }
}

void InputWatch::Lose(std::string_view reason) {
  Now = State::Lost;
  Watchdog.stop();
  if (!std::exchange(Outage, true)) Do.Report("tavric: sound input lost: " + std::string(reason));
  Do.Stop();
  RetryTimer.start();
}

void InputWatch::Retry() {
  if (Now != State::Lost || !Do.Reopen()) return;
  Watch();
}

}  // namespace Tavric
