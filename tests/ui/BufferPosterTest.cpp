#include "ui/BufferPoster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <thread>
#include <vector>

namespace Tavric {
namespace {

class Receiver : public QObject {
 public:
  std::vector<const WAVEHDR*> Received;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != BufferFilledEvent::EventType()) return QObject::event(event);
    Received.push_back(static_cast<BufferFilledEvent*>(event)->Header);
    return true;
  }
};

TEST(BufferPoster, FilledBuffersFromAnotherThreadArriveInOrderAndGiveTheirSlotsBack) {
  constexpr int Count = BufferFilledEvent::PoolSize + 4;  // the last four overflow to the heap
  std::array<WAVEHDR, Count + 1> headers{};
  Receiver receiver;
  BufferPoster poster(receiver);
  std::thread audio([&] {
    for (int i = 0; i < Count; ++i) {
      poster.PostDeviceMessage(MM_WIM_OPEN, 1, 0);  // no answer needed: not posted
      poster.PostDeviceMessage(MM_WIM_DATA, 1, reinterpret_cast<intptr_t>(&headers[i]));
    }
  });
  audio.join();
  EXPECT_EQ(BufferFilledEvent::PooledInFlight(), BufferFilledEvent::PoolSize);
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(BufferFilledEvent::PooledInFlight(), 0u);
  ASSERT_EQ(receiver.Received.size(), static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) EXPECT_EQ(receiver.Received[i], &headers[i]);

  // Freed slots serve again.
  poster.PostDeviceMessage(MM_WIM_DATA, 1, reinterpret_cast<intptr_t>(&headers[Count]));
  EXPECT_EQ(BufferFilledEvent::PooledInFlight(), 1u);
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.Received.back(), &headers[Count]);
}

}  // namespace
}  // namespace Tavric
