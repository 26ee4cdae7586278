/*
 * Runs the PortAudio-backed wave-in device against a real audio rig and is skipped when the rig is
 * absent. One test records from the default input through open, prepare, add, start, reset,
 * unprepare and close. It checks that buffers come back through the MessageLog in queue order,
 * including those still queued at reset. The other test checks that unsupported formats and an
 * out-of-range device id are refused and leave the handle untouched.
 */
#include "platform/wavein/PortAudioWaveIn.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/wavein/MessageLog.h"
#include "support/AudioRig.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Testing::MessageLog;
using enum MMRESULT;

constexpr uint32_t Size = WaveHeaderSize;

// A 16-bit PCM format whose byte rate and block align follow from two bytes per sample per
// channel; for example, 44100 Hz mono gives 88200 bytes a second and a block align of 2.
WAVEFORMATEX Pcm16Mono(uint32_t rate, uint16_t channels = 1) {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.nAvgBytesPerSec = 2 * rate * channels;
  format.nBlockAlign = static_cast<uint16_t>(2 * channels);
  format.wBitsPerSample = 16;
  return format;
}

// Reads the recorded bytes as native-order 16-bit samples and returns the largest magnitude; a
// trailing odd byte is dropped by the halving.
int PeakOf(const WAVEHDR& header) {
  std::vector<int16_t> samples(header.dwBytesRecorded / 2);
  std::memcpy(samples.data(), header.lpData, samples.size() * 2);
  int peak = 0;
  for (const int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  return peak;
}

// The rig plays a sine of amplitude 0.5 into the sink whose monitor is the default input.
TEST(PortAudioWaveInAudio, DefaultInputFillsBuffersInOrderAndResetHandsBackTheRest) {
  TAVRIC_REQUIRE_AUDIO_RIG();
  constexpr size_t Count = 5;
  constexpr uint32_t Bytes = 8820;  // 0.1 s
  MessageLog log;                   // the target and the buffers outlive the device
  std::vector<std::vector<std::byte>> storage(Count, std::vector<std::byte>(Bytes));
  std::vector<WAVEHDR> headers(Count);
  PortAudioWaveIn api;
  ASSERT_GE(api.waveInGetNumDevs(), 1u);

  const WAVEFORMATEX format = Pcm16Mono(44100);
  HWAVEIN handle = 0;
  ASSERT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);

  for (size_t i = 0; i < Count; ++i) {
    headers[i].lpData = storage[i].data();
    headers[i].dwBufferLength = Bytes;
    ASSERT_EQ(api.waveInPrepareHeader(handle, &headers[i], Size), MMSYSERR_NOERROR);
  }
  // Only three of the five buffers are queued before start, so the last two can be added later and
  // still be waiting when reset comes.
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(api.waveInAddBuffer(handle, &headers[i], Size), MMSYSERR_NOERROR);
  ASSERT_EQ(api.waveInStart(handle), MMSYSERR_NOERROR);

  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto data = log.TakeData(5s);
    ASSERT_TRUE(data) << "no buffer came back";
    EXPECT_EQ(data->WParam, handle);
    ASSERT_EQ(data->Header(), &headers[i]);
    EXPECT_EQ(headers[i].dwBytesRecorded, Bytes);
  }
  // A sine of half full scale would peak near 16384; 8000 allows for level loss on the way and
  // still tells the tone from silence.
  EXPECT_GT(PeakOf(headers[2]), 8000) << "the rig's tone is not on the default input";

  // Two buffers of 0.1 s are still queued when input stops: both come back, in order.
  ASSERT_EQ(api.waveInAddBuffer(handle, &headers[3], Size), MMSYSERR_NOERROR);
  ASSERT_EQ(api.waveInAddBuffer(handle, &headers[4], Size), MMSYSERR_NOERROR);
  ASSERT_EQ(api.waveInReset(handle), MMSYSERR_NOERROR);
  for (size_t i = 3; i < Count; ++i) {
    // Zero timeout: the data messages must already be in the log when waveInReset has returned.
    const auto data = log.TakeData(0ms);
    ASSERT_TRUE(data) << "reset must hand back every queued buffer before it returns";
    EXPECT_EQ(data->Header(), &headers[i]);
    // A buffer cut short by reset may hold fewer bytes than its length, never more.
    EXPECT_LE(headers[i].dwBytesRecorded, Bytes);
  }
  for (WAVEHDR& header : headers)
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, Size), MMSYSERR_NOERROR);
  EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);
  // Once closed, the handle is no longer valid, so a second close is refused.
  EXPECT_EQ(api.waveInClose(handle), MMSYSERR_INVALHANDLE);
}

TEST(PortAudioWaveInAudio, RefusesFormatsOtherThan16BitMonoOrStereo) {
  TAVRIC_REQUIRE_AUDIO_RIG();
  MessageLog log;
  PortAudioWaveIn api;
  const WAVEFORMATEX three = Pcm16Mono(44100, 3);
  WAVEFORMATEX eightBit = Pcm16Mono(44100);
  eightBit.wBitsPerSample = 8;
  HWAVEIN handle = 0;
  EXPECT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &three, &log, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
  EXPECT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &eightBit, &log, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
  const WAVEFORMATEX mono = Pcm16Mono(44100);
  // waveInGetNumDevs() is one past the highest valid id, so asking for it must fail.
  EXPECT_EQ(api.waveInOpen(&handle, api.waveInGetNumDevs(), &mono, &log, 0, CALLBACK_WINDOW),
            MMSYSERR_BADDEVICEID);
  // None of the three refused opens may write the handle.
  EXPECT_EQ(handle, 0u);
}

}  // namespace
}  // namespace Tavric
