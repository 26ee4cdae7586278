/*
 * Checks BufferPoster, which turns wave-in device messages posted from another thread into Qt
 * events on a receiver. A filled buffer becomes a BufferFilledEvent that carries its header and
 * device, and an error becomes an InputEndedEvent that carries its reason. These events come from
 * a fixed pool of slots counted by PooledInFlight, and a queue longer than the pool spills to the
 * heap. The tests check the arrival order, the return of slots and where the end of the input
 * falls among the buffers.
 */
#include "ui/BufferPoster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <string>
#include <thread>
#include <vector>

namespace Tavric {
namespace {

// Records what each of the two event types carries, in arrival order; any other event goes on to
// QObject.
class Receiver : public QObject {
 public:
  std::vector<const WAVEHDR*> Received;
  std::vector<MMRESULT> Ended;
  std::vector<HWAVEIN> Devices;  // of every event, in arrival order
  std::string Kinds;             // 'D' a filled buffer, 'E' the end of the input, in arrival order

 protected:
  bool event(QEvent* event) override {
    if (event->type() == BufferFilledEvent::EventType()) {
      Received.push_back(static_cast<BufferFilledEvent*>(event)->Header);
      Devices.push_back(static_cast<BufferFilledEvent*>(event)->Device);
      Kinds += 'D';
      return true;
    }
    if (event->type() == InputEndedEvent::EventType()) {
      Ended.push_back(static_cast<InputEndedEvent*>(event)->Reason);
      Devices.push_back(static_cast<InputEndedEvent*>(event)->Device);
      Kinds += 'E';
      return true;
    }
    return QObject::event(event);
  }
};

TEST(BufferPoster, FilledBuffersFromAnotherThreadArriveInOrderAndGiveTheirSlotsBack) {
  constexpr int Count = BufferFilledEvent::PoolSize + 4;  // the last four overflow to the heap
  // Holds one header more than Count, for the message posted after the pool has drained.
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
  // All posting ends before any delivery, so the whole pool is held at once; the four extra events
  // are not counted here.
  EXPECT_EQ(BufferFilledEvent::PooledInFlight(), BufferFilledEvent::PoolSize);
  QCoreApplication::sendPostedEvents(&receiver);
  // Delivery gives every slot back, so nothing stays in flight.
  EXPECT_EQ(BufferFilledEvent::PooledInFlight(), 0u);
  ASSERT_EQ(receiver.Received.size(), static_cast<size_t>(Count));
  // Pooled and heap events keep their posting order: header i arrives in place i.
  for (int i = 0; i < Count; ++i) EXPECT_EQ(receiver.Received[i], &headers[i]);

  // Freed slots serve again.
  poster.PostDeviceMessage(MM_WIM_DATA, 1, reinterpret_cast<intptr_t>(&headers[Count]));
  // A count of one shows that the new event took a pool slot rather than the heap.
  EXPECT_EQ(BufferFilledEvent::PooledInFlight(), 1u);
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.Received.back(), &headers[Count]);
}

TEST(BufferPoster, TheEndOfTheInputFollowsTheBuffersBeforeItWithItsDeviceAndReason) {
  std::array<WAVEHDR, 2> headers{};
  Receiver receiver;
  BufferPoster poster(receiver);
  std::thread audio([&] {
    poster.PostDeviceMessage(MM_WIM_DATA, 7, reinterpret_cast<intptr_t>(&headers[0]));
    poster.PostDeviceMessage(MM_WIM_DATA, 7, reinterpret_cast<intptr_t>(&headers[1]));
    // The reason travels in the last argument, cast to intptr_t.
    poster.PostDeviceMessage(MM_WIM_ERROR, 7, static_cast<intptr_t>(MMRESULT::MMSYSERR_NODRIVER));
    poster.PostDeviceMessage(MM_WIM_CLOSE, 7, 0);
  });
  audio.join();
  QCoreApplication::sendPostedEvents(&receiver);
  // The end comes after both buffers, and the close that follows adds no further D or E.
  EXPECT_EQ(receiver.Kinds, "DDE");
  EXPECT_EQ(receiver.Received, (std::vector<const WAVEHDR*>{&headers[0], &headers[1]}));
  EXPECT_EQ(receiver.Ended, std::vector<MMRESULT>{MMRESULT::MMSYSERR_NODRIVER});
  // Device 7 from the posts is carried by every event, the end of the input included.
  EXPECT_EQ(receiver.Devices, (std::vector<HWAVEIN>{7, 7, 7}));
}

}  // namespace
}  // namespace Tavric
