#include <gmock/gmock.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "capture/CaptureSetup.h"
#include "measurement/BufferAnalysis.h"
#include "platform/wavein/MessageLog.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "support/AudioRig.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;

// The rig plays a 1000 Hz sine of amplitude 0.5 into the sink whose monitor is the default
// input; the capture opens that input through PortAudio as the program does at start-up.
TEST(CaptureAudio, ReceivesOneSecondBuffersInOrderThatCount1000Hz) {
  TAVRIC_REQUIRE_AUDIO_RIG();
  Testing::MessageLog log;
  PortAudioWaveIn api;
  CaptureOwner owner{&log, &api, nullptr};
  OpenCapture(owner, 44100, 88200);
  StartCapture(owner);
  ASSERT_NE(owner.WaveIn, nullptr);
  TWaveIn& waveIn = *owner.WaveIn;
  ASSERT_TRUE(waveIn.Recording) << waveIn.LastError;

  std::vector<int16_t> samples(44100);
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto data = log.TakeData(10s);
    ASSERT_TRUE(data) << "no buffer within 10 s";
    EXPECT_EQ(data->WParam, waveIn.DeviceHandle);
    const WAVEHDR* header = data->Header();
    ASSERT_EQ(header, waveIn.Headers[k].get());
    ASSERT_EQ(header->dwBytesRecorded, 88200u);
    std::memcpy(samples.data(), header->lpData, 88200);
    // Two band exits per period; the buffer lasts one second.
    const double frequency = CountCrossings(samples, 1000) / 2.0;
    EXPECT_NEAR(frequency, 1000.0, 1.0);

    { const auto handBack = waveIn.HandBackOnExit(); }
    EXPECT_EQ(waveIn.BuffersReturned(), k + 1);
  }
  EXPECT_EQ(waveIn.LastError, "");

  ShutDownCapture(owner);
  EXPECT_EQ(api.OpenDeviceCount(), 0u);
}

}  // namespace
}  // namespace Tavric
