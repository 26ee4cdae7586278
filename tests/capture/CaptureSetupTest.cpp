#include "capture/CaptureSetup.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/wavein/MessageLog.h"
#include "platform/wavein/SimulatedWaveIn.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Testing::MessageLog;

class CaptureSetupTest : public testing::Test {
 protected:
  MessageLog Log;  // outlives the device
  SimulatedWaveIn Api;
  CaptureOwner Owner{&Log, &Api, nullptr};
};

TEST_F(CaptureSetupTest, OpenAndStartGiveARunningCaptureOfEightOneSecondBuffers) {
  StartCapture(Owner);
  EXPECT_EQ(Owner.WaveIn, nullptr) << "nothing to start before OpenCapture";

  OpenCapture(Owner, 44100, 88200);
  ASSERT_NE(Owner.WaveIn, nullptr);
  const TWaveIn& waveIn = *Owner.WaveIn;
  EXPECT_EQ(waveIn.WindowHandle, &Log);
  EXPECT_EQ(waveIn.BufferSize, 88200);
  EXPECT_EQ(waveIn.BufferCount, 8);
  EXPECT_EQ(waveIn.HeaderLength, 88200);
  const WAVEFORMATEX& format = *waveIn.WaveFormat;
  EXPECT_EQ(format.wFormatTag, 1);
  EXPECT_EQ(format.nChannels, 1);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nAvgBytesPerSec, 88200u);
  EXPECT_EQ(format.nBlockAlign, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.cbSize, 0);
  EXPECT_TRUE(waveIn.Opened);
  EXPECT_FALSE(waveIn.Recording);

  StartCapture(Owner);
  EXPECT_TRUE(waveIn.Recording);
  EXPECT_EQ(waveIn.BuffersAdded(), 7);
  ASSERT_TRUE(Api.FillNextBuffer());
  const auto data = Log.TakeData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Header()->dwBytesRecorded, 88200u);
  EXPECT_EQ(waveIn.LastError, "");
}

// The existing object is kept with its buffer size; the new rate takes effect, and the
// running capture is stopped and does not run again until StartCapture.
TEST_F(CaptureSetupTest, SecondOpenCaptureReusesTheObjectWithTheNewRate) {
  OpenCapture(Owner, 44100, 88200);
  StartCapture(Owner);
  const TWaveIn* first = Owner.WaveIn.get();
  const HWAVEIN firstHandle = first->DeviceHandle;

  OpenCapture(Owner, 22050, 1000);
  ASSERT_EQ(Owner.WaveIn.get(), first);
  const TWaveIn& waveIn = *Owner.WaveIn;
  EXPECT_EQ(waveIn.BufferSize, 88200);
  EXPECT_EQ(waveIn.HeaderLength, 88200);
  EXPECT_EQ(waveIn.WaveFormat->nSamplesPerSec, 22050u);
  EXPECT_EQ(waveIn.WaveFormat->nAvgBytesPerSec, 44100u);
  EXPECT_TRUE(waveIn.Opened);
  EXPECT_FALSE(waveIn.Recording);
  EXPECT_FALSE(Api.FillNextBuffer());

  // The buffers the stop handed back carry the old device's handle.
  int stale = 0;
  while (const auto data = Log.TakeData()) {
    EXPECT_EQ(data->WParam, firstHandle);
    EXPECT_NE(data->WParam, waveIn.DeviceHandle);
    ++stale;
  }
  EXPECT_EQ(stale, 7);

  StartCapture(Owner);
  EXPECT_TRUE(waveIn.Recording);
  EXPECT_TRUE(Api.FillNextBuffer());
  EXPECT_EQ(waveIn.LastError, "");
}

TEST_F(CaptureSetupTest, ShutDownStopsTheAudioThreadAndEmptiesTheField) {
  Api.SetPacing(SimulatedPacing::RealTime);
  OpenCapture(Owner, 8000, 160);  // 10 ms buffers
  StartCapture(Owner);
  ASSERT_TRUE(Log.TakeData(2s)) << "the capture runs";

  ShutDownCapture(Owner);
  EXPECT_EQ(Owner.WaveIn, nullptr);
  EXPECT_EQ(Api.OpenDeviceCount(), 0u);
  ShutDownCapture(Owner);  // a second time is harmless
}

// Destroying a running capture without stopping it first must not leave the device writing
// into the freed buffers (AddressSanitizer and ThreadSanitizer watch this one).
TEST_F(CaptureSetupTest, DestroyingARunningCaptureReleasesTheDevice) {
  Api.SetPacing(SimulatedPacing::AsFastAsQueued);
  OpenCapture(Owner, 8000, 16);
  StartCapture(Owner);
  ASSERT_TRUE(Log.TakeData(2s));
  Owner.WaveIn.reset();
  EXPECT_EQ(Api.OpenDeviceCount(), 0u);
  std::this_thread::sleep_for(20ms);
}

}  // namespace
}  // namespace Tavric
