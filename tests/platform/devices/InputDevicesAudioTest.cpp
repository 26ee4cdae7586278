/*
 * Tests input listing and recording against a sound server, and only on a machine with the audio
 * rig, marked by TAVRIC_AUDIO_RIG. The suite setup starts the rig's tones once. Each test lists
 * the inputs through a PortAudioWaveIn, records half a second from a named input with the waveIn
 * calls, and measures the tone's frequency from its rising zero crossings. The tests check the
 * order and kinds of the list, that each source carries its own tone, and how the mono and stereo
 * channels are taken.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/devices/InputDevices.h"
#include "platform/wavein/MessageLog.h"
#include "support/AudioRig.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Testing::MessageLog;
using enum MMRESULT;

constexpr uint32_t Rate = 44100;
// The header size passed to every header call in Record.
constexpr uint32_t Size = WaveHeaderSize;

// The rig's second sink plays one tone, its stereo sink another on each side.
constexpr double Sink2Hz = 700;
constexpr double LeftHz = 1300;
constexpr double RightHz = 5000;
// The server's sines are exact; the crossings of 16-bit samples find them within a few mHz.
constexpr double Exact = 0.01;

// Frequency from the rising crossings of zero, each interpolated between its two samples.
double CrossingFrequency(const std::vector<int16_t>& samples) {
  // -1 means no crossing found yet.
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      // Linear interpolation between the two samples. With -100 then 300, t = (i - 1) + 0.25.
      const double t = static_cast<double>(i - 1) + samples[i - 1] / double(samples[i - 1] - samples[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  // n crossings span n - 1 periods between the first and the last, which gives periods per second.
  // With fewer than two crossings there is nothing to measure, so the result is 0.
  return crossings < 2 ? 0 : (crossings - 1) * Rate / (last - first);
}

// The first half second of `input`, interleaved when `channels` is 2. The rig's tones play in the
// sound server, so a stream holds its tone from its first frame.
std::vector<int16_t> Record(PortAudioWaveIn& api, const InputDevice& input, uint16_t channels) {
  RouteServerSource(input);
  MessageLog log;
  // 22050 frames of 2 bytes each: 44100 bytes for mono and 88200 for stereo.
  const uint32_t bytes = Rate / 2 * 2 * channels;
  std::vector<std::vector<std::byte>> storage(2, std::vector<std::byte>(bytes));
  std::vector<WAVEHDR> headers(2);  // the second keeps the stream going while the first is taken
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = Rate;
  format.nBlockAlign = static_cast<uint16_t>(2 * channels);
  format.nAvgBytesPerSec = Rate * format.nBlockAlign;
  format.wBitsPerSample = 16;
  HWAVEIN handle = 0;
  std::vector<int16_t> samples;
  // The log is passed as the callback target, and TakeData waits up to 5 s for it to report a
  // filled buffer.
  if (api.waveInOpen(&handle, input.DeviceId, &format, &log, 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
    ADD_FAILURE() << "cannot open " << input.Name;
    return samples;
  }
  for (size_t i = 0; i < 2; ++i) {
    headers[i].lpData = storage[i].data();
    headers[i].dwBufferLength = bytes;
    EXPECT_EQ(api.waveInPrepareHeader(handle, &headers[i], Size), MMSYSERR_NOERROR);
    EXPECT_EQ(api.waveInAddBuffer(handle, &headers[i], Size), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(api.waveInStart(handle), MMSYSERR_NOERROR);
  const bool filled = log.TakeData(5s).has_value();
  // Reset comes before the copy, and only the first buffer is read.
  EXPECT_EQ(api.waveInReset(handle), MMSYSERR_NOERROR);
  if (filled) {
    samples.resize(bytes / 2);
    std::memcpy(samples.data(), headers[0].lpData, bytes);
  } else {
    ADD_FAILURE() << "no input from " << input.Name;
  }
  // Both headers are unprepared before the handle is closed.
  for (WAVEHDR& header : headers)
    EXPECT_EQ(api.waveInUnprepareHeader(handle, &header, Size), MMSYSERR_NOERROR);
  EXPECT_EQ(api.waveInClose(handle), MMSYSERR_NOERROR);
  return samples;
}

std::vector<int16_t> Channel(const std::vector<int16_t>& interleaved, size_t channel) {
  std::vector<int16_t> samples;
  for (size_t i = channel; i < interleaved.size(); i += 2) samples.push_back(interleaved[i]);
  return samples;
}

class InputDevicesAudio : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without TAVRIC_AUDIO_RIG, no tones are started and TonesPlaying stays false.
    if (std::getenv("TAVRIC_AUDIO_RIG") == nullptr) return;
    TonesPlaying = Testing::PlayInputChoiceTones();
  }

  void SetUp() override {
    TAVRIC_REQUIRE_AUDIO_RIG();
    ASSERT_TRUE(TonesPlaying) << "the rig did not play the tones";
    Inputs = ListInputs(Api);
  }

  const InputDevice& Named(std::string_view name) {
    const auto index = FindInput(Inputs, name);
    // The error lists every input found, so a missing name shows what was there instead.
    if (!index) throw std::runtime_error("no input " + std::string(name) + " in\n" + InputListText(Inputs));
    return Inputs[*index];
  }

  static inline bool TonesPlaying = false;
  PortAudioWaveIn Api;
  std::vector<InputDevice> Inputs;
};

TEST_F(InputDevicesAudio, ListsTheServersSourcesAfterTheDefault) {
  ASSERT_FALSE(Inputs.empty());
  EXPECT_EQ(Inputs[0].Kind, InputKind::SystemDefault);
  EXPECT_THAT(Inputs[0].Description, testing::HasSubstr("(now tavric_sink.monitor)"));
  EXPECT_EQ(Named("tavric_sink2.monitor").Kind, InputKind::ServerSource);
  EXPECT_EQ(Named("tavric_stereo.monitor").Channels, 2);
  EXPECT_EQ(Named("pulse").Kind, InputKind::PortAudioDevice);
}

TEST_F(InputDevicesAudio, EachSourceReadsItsOwnTone) {
  const struct {
    std::string_view Input;
    double Hz;
  } cases[] = {{"tavric_sink2.monitor", Sink2Hz}, {"tavric_stereo.monitor", LeftHz}, {"default", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    EXPECT_NEAR(CrossingFrequency(Record(Api, Named(c.Input), 1)), c.Hz, Exact);
  }
}

TEST_F(InputDevicesAudio, MonoTakesTheChosenChannelAndStereoBoth) {
  const InputDevice& stereo = Named("tavric_stereo.monitor");
  // Channel 1 makes a mono recording take the right side.
  Api.SetMonoChannel(1);
  EXPECT_NEAR(CrossingFrequency(Record(Api, stereo, 1)), RightHz, Exact);
  Api.SetMonoChannel(0);
  // A stereo recording interleaves left then right, which Channel separates by index 0 and 1.
  const auto both = Record(Api, stereo, 2);
  EXPECT_NEAR(CrossingFrequency(Channel(both, 0)), LeftHz, Exact);
  EXPECT_NEAR(CrossingFrequency(Channel(both, 1)), RightHz, Exact);
}

}  // namespace
}  // namespace Tavric
