/*
 * Serves DeviceMessageEvent allocations from a fixed array of slots claimed through atomic flags,
 * from any thread, and falls back to the global heap when every slot is taken.
 */
#include "ui/DeviceMessage.h"

#include <array>
#include <atomic>
#include <new>

namespace Tavric {

namespace {

struct alignas(DeviceMessageEvent) Slot {
  std::byte Storage[sizeof(DeviceMessageEvent)];
};

std::array<Slot, DeviceMessageEvent::PoolSize> Slots;
std::array<std::atomic<bool>, DeviceMessageEvent::PoolSize> Taken{};

}  // namespace

QEvent::Type DeviceMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void* DeviceMessageEvent::operator new(std::size_t size) {
  if (size == sizeof(Slot)) {
    for (std::size_t i = 0; i < Slots.size(); ++i) {
      bool expected = false;
      // One thread alone wins a given flag; the acquire pairs with the release in operator delete.
      if (Taken[i].compare_exchange_strong(expected, true, std::memory_order_acquire))
        return Slots[i].Storage;
    }
  }
  return ::operator new(size);
}

void DeviceMessageEvent::operator delete(void* pointer) noexcept {
  const auto* slot = static_cast<const std::byte*>(pointer);
  const auto* first = reinterpret_cast<const std::byte*>(Slots.data());
  // Only pointers inside the slot array were pooled; the flag's index is the byte offset divided
  // by the slot size.
  if (slot >= first && slot < first + sizeof(Slots)) {
    Taken[static_cast<std::size_t>(slot - first) / sizeof(Slot)].store(false, std::memory_order_release);
  } else {
    ::operator delete(pointer);
  }
}

std::size_t DeviceMessageEvent::PooledInFlight() {
  std::size_t count = 0;
  for (const auto& taken : Taken) count += taken.load() ? 1 : 0;
  return count;
}

}  // namespace Tavric
