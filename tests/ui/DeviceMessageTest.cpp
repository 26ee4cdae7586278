/*
 * Checks that DeviceMessageEvents posted from another thread arrive in posting order, even past
 * the pool. Each event holds a pool slot while it is queued and gives it back when it is
 * delivered.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <thread>
#include <vector>

#include "ui/DeviceMessage.h"

namespace Tavric {
namespace {

class Receiver : public QObject {
 public:
  std::vector<intptr_t> Received;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != DeviceMessageEvent::EventType()) return QObject::event(event);
    // Only the last argument is kept, since it alone differs between the posted events.
    Received.push_back(static_cast<DeviceMessageEvent*>(event)->LParam);
    return true;
  }
};

TEST(DeviceMessage, MessagesFromAnotherThreadArriveInOrderAndGiveTheirSlotsBack) {
  constexpr int Count = DeviceMessageEvent::PoolSize + 4;  // the last four overflow to the heap
  Receiver receiver;
  // The first two arguments stay fixed and the last is the index i, so each arrival can be matched
  // to its post.
  std::thread audio([&] {
    for (int i = 0; i < Count; ++i)
      QCoreApplication::postEvent(&receiver, new DeviceMessageEvent(0x3C0, 1, i));
  });
  audio.join();
  // Posting is done before any delivery, so the full pool is held; the four heap events are not
  // counted.
  EXPECT_EQ(DeviceMessageEvent::PooledInFlight(), DeviceMessageEvent::PoolSize);
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(DeviceMessageEvent::PooledInFlight(), 0u);
  ASSERT_EQ(receiver.Received.size(), static_cast<size_t>(Count));
  // Value i in place i shows that the heap events kept their order among the pooled ones.
  for (int i = 0; i < Count; ++i) EXPECT_EQ(receiver.Received[i], i);

  // Freed slots serve again.
  QCoreApplication::postEvent(&receiver, new DeviceMessageEvent(0x3C0, 1, 99));
  // One event in flight means that the new event reused a freed pool slot.
  EXPECT_EQ(DeviceMessageEvent::PooledInFlight(), 1u);
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.Received.back(), 99);
}

}  // namespace
}  // namespace Tavric
