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
