#pragma once

// The road of a filled buffer from the audio thread to the window: the device posts MM_WIM_DATA
// to the window's BufferPoster, which posts the window a BufferFilledEvent for its event loop.
// MM_WIM_ERROR takes the same road as an InputEndedEvent.

#include <QEvent>
#include <cstddef>
#include <cstdint>

#include "platform/wavein/WaveIn.h"

class QObject;

namespace Tavric {

// A filled buffer on its way to the GUI thread. Qt takes posted events by pointer and deletes
// them; these come from a fixed pool, so the once-a-second event allocates nothing. More events
// in flight than the pool holds use the heap.
class BufferFilledEvent final : public QEvent {
 public:
  static constexpr std::size_t PoolSize = 16;  // twice the capture's buffers

  BufferFilledEvent(HWAVEIN device, const WAVEHDR* header)
      : QEvent(EventType()), Device(device), Header(header) {}

  [[nodiscard]] static QEvent::Type EventType();

  // Any thread.
  static void* operator new(std::size_t size);
  static void operator delete(void* pointer) noexcept;

  // Pool slots taken by events not yet deleted.
  [[nodiscard]] static std::size_t PooledInFlight();

  const HWAVEIN Device;  // the device that filled it: a buffer of a closed device is late
  const WAVEHDR* const Header;
};

// A device's input ended by itself. Rare: taken from the heap.
class InputEndedEvent final : public QEvent {
 public:
  InputEndedEvent(HWAVEIN device, MMRESULT reason) : QEvent(EventType()), Device(device), Reason(reason) {}

  [[nodiscard]] static QEvent::Type EventType();

  const HWAVEIN Device;
  const MMRESULT Reason;
};

// Qt's event queue hands an event from the audio thread to the GUI thread under a lock that
// ThreadSanitizer cannot see, Qt not being built with it; these mark the hand-over for it, so
// that the buffer's samples and the event count as passed on. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_acquire(void* address);
inline void MarkHandedOver(QEvent* event) {
  __tsan_release(event);
}
inline void MarkTakenOver(QEvent* event) {
  __tsan_acquire(event);
}
#else
inline void MarkHandedOver(QEvent* /*event*/) {}
inline void MarkTakenOver(QEvent* /*event*/) {}
#endif

// The capture's message target: turns MM_WIM_DATA into a BufferFilledEvent and MM_WIM_ERROR
// into an InputEndedEvent for `window`. Opening and closing need no answer.
class BufferPoster final : public MessageTarget {
 public:
  explicit BufferPoster(QObject& window) : Window(window) {}

  // Any thread.
  void PostDeviceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  QObject& Window;
};

}  // namespace Tavric
