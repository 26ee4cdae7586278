#include <gtest/gtest.h>
#include <QCoreApplication>
#include <csignal>

#include "ui/ShutdownSignals.h"

namespace Tavric {
namespace {

TEST(ShutdownSignals, EachSignalReachesTheGuiThreadAndTheProcessLives) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    int calls = 0;
    ShutdownSignals signalsSeen([&] { ++calls; });
    ASSERT_EQ(std::raise(signalNumber), 0);
    EXPECT_EQ(calls, 0) << "the handler itself must not run the callback";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << signalNumber;
  }
}

}  // namespace
}  // namespace Tavric
