#pragma once

// A device message carried from the audio thread to the window's event loop. Qt takes posted
// events by pointer and deletes them; these come from a fixed pool, so the once-a-second
// message allocates nothing. More messages in flight than the pool holds use the heap.

#include <QEvent>
#include <cstddef>
#include <cstdint>

namespace Tavric {

class DeviceMessageEvent final : public QEvent {
 public:
  static constexpr std::size_t PoolSize = 16;  // twice the capture's buffers

  DeviceMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), Message(message), WParam(wParam), LParam(lParam) {}

  [[nodiscard]] static QEvent::Type EventType();

  // Any thread.
  static void* operator new(std::size_t size);
  static void operator delete(void* pointer) noexcept;

  // Pool slots taken by messages not yet deleted.
  [[nodiscard]] static std::size_t PooledInFlight();

  const uint32_t Message;
  const uintptr_t WParam;
  const intptr_t LParam;
};

}  // namespace Tavric
