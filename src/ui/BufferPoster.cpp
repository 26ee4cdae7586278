/*
 * Turns the device's messages into events posted to the window, and serves BufferFilledEvent
 * allocations from a fixed array of slots, each with an atomic taken flag. operator new claims the
 * first free slot, operator delete frees it by its place in the array, and memory outside the
 * array goes back to the global heap.
 */
#include "ui/BufferPoster.h"

#include <QCoreApplication>
#include <array>
#include <atomic>
#include <new>

namespace Tavric {

namespace {

struct alignas(BufferFilledEvent) Slot {
  std::byte Storage[sizeof(BufferFilledEvent)];
};

std::array<Slot, BufferFilledEvent::PoolSize> Slots;
std::array<std::atomic<bool>, BufferFilledEvent::PoolSize> Taken{};

}  // namespace

QEvent::Type BufferFilledEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void* BufferFilledEvent::operator new(std::size_t size) {
  if (size == sizeof(Slot)) {
    for (std::size_t i = 0; i < Slots.size(); ++i) {
      bool expected = false;
      // The compare-and-swap lets one thread alone claim a slot; its acquire pairs with the
      // release in operator delete, so the slot's last user is done with it.
      if (Taken[i].compare_exchange_strong(expected, true, std::memory_order_acquire))
        return Slots[i].Storage;
    }
  }
  return ::operator new(size);
}

void BufferFilledEvent::operator delete(void* pointer) noexcept {
  const auto* slot = static_cast<const std::byte*>(pointer);
  const auto* first = reinterpret_cast<const std::byte*>(Slots.data());
  // Only a pointer inside the slot array came from the pool; its index is the byte offset over the
  // slot size, e.g. an offset of 3 * sizeof(Slot) frees slot 3.
  if (slot >= first && slot < first + sizeof(Slots)) {
    Taken[static_cast<std::size_t>(slot - first) / sizeof(Slot)].store(false, std::memory_order_release);
  } else {
    ::operator delete(pointer);
  }
}

std::size_t BufferFilledEvent::PooledInFlight() {
  std::size_t count = 0;
  for (const auto& taken : Taken) count += taken.load() ? 1 : 0;
  return count;
}

QEvent::Type InputEndedEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void BufferPoster::PostDeviceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  QEvent* event = nullptr;
  if (message == MM_WIM_DATA) {
    event = new BufferFilledEvent(wParam, reinterpret_cast<const WAVEHDR*>(lParam));
  } else if (message == MM_WIM_ERROR) {
    event = new InputEndedEvent(wParam, static_cast<MMRESULT>(lParam));
  } else {
    // Other messages, such as opening and closing, post nothing.
    return;
  }
  // Marked before posting: once postEvent has it, the GUI thread may take and delete the event.
  MarkHandedOver(event);
  QCoreApplication::postEvent(&Window, event);
}

}  // namespace Tavric
