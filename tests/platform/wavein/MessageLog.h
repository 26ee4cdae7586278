#pragma once

// A message target for tests: keeps every posted message, in order, and lets the test wait
// for them. Thread-safe, like a window's message queue.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/wavein/WaveIn.h"

namespace Tavric {

// Result codes by name in test failure messages.
inline void PrintTo(MMRESULT result, std::ostream* out) {
  *out << ToString(result) << " (" << static_cast<uint32_t>(result) << ")";
}

}  // namespace Tavric

namespace Tavric::Testing {

struct PostedMessage {
  uint32_t Message;
  uintptr_t WParam;
  intptr_t LParam;

  [[nodiscard]] WAVEHDR* Header() const { return reinterpret_cast<WAVEHDR*>(LParam); }
};

class MessageLog final : public MessageTarget {
 public:
  void PostDeviceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    {
      std::lock_guard lock(Mutex);
      Messages.push_back({message, wParam, lParam});
    }
    Posted.notify_all();
  }

  // The next message not yet taken, waiting up to `timeout` for it.
  std::optional<PostedMessage> Take(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    std::unique_lock lock(Mutex);
    if (!Posted.wait_for(lock, timeout, [this] { return Taken < Messages.size(); })) return std::nullopt;
    return Messages[Taken++];
  }

  // The next message of this kind, skipping others.
  std::optional<PostedMessage> TakeNext(uint32_t kind,
                                        std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    for (;;) {
      auto message = Take(timeout);
      if (!message || message->Message == kind) return message;
    }
  }

  std::optional<PostedMessage> TakeData(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    return TakeNext(MM_WIM_DATA, timeout);
  }

  [[nodiscard]] size_t Count(uint32_t kind) const {
    std::lock_guard lock(Mutex);
    return static_cast<size_t>(std::count_if(Messages.begin(), Messages.end(),
                                             [kind](const PostedMessage& m) { return m.Message == kind; }));
  }

  [[nodiscard]] std::vector<PostedMessage> All() const {
    std::lock_guard lock(Mutex);
    return Messages;
  }

 private:
  mutable std::mutex Mutex;
  std::condition_variable Posted;
  std::vector<PostedMessage> Messages;
  size_t Taken = 0;
};

}  // namespace Tavric::Testing
