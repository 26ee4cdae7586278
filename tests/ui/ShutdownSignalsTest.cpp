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

// nohup starts the program with SIGHUP ignored; a hang-up must neither close the window nor end
// the process, and the old disposition is back once the handlers go.
TEST(ShutdownSignals, AnIgnoredHangUpStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  int calls = 0;
  {
    ShutdownSignals signalsSeen([&] { ++calls; });
    ASSERT_EQ(std::raise(SIGHUP), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);  // the others are still caught
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
  }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGHUP, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace Tavric
