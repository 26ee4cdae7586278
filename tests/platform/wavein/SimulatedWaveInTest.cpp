/*
 * Drives SimulatedWaveIn through the wave-in contract. Buffers are prepared and queued, then
 * filled either by hand with FillNextBuffer and FillFrames or by an audio thread under a pacing
 * setting. Each open, completion, close and error is read back from a MessageLog in the order it
 * was posted. The SimulatedDeviceTest fixture holds the log and the buffers alongside the device;
 * MakeHeaders has to run before OpenAndQueueAll. Parameterized tables cover refused opens, failing
 * input, signal shapes and pacing, and the last tests check the error texts and code names.
 */
#include "platform/wavein/SimulatedWaveIn.h"

#include <gmock/gmock.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/wavein/MessageLog.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Testing::MessageLog;
using Testing::PostedMessage;
using enum MMRESULT;

// The header size passed to every call; the prepare test shows one byte less being refused.
constexpr uint32_t Size = WaveHeaderSize;

// 16-bit mono PCM; at the fixture's default of 8000 Hz that is 16000 bytes a second.
WAVEFORMATEX Pcm16Mono(uint32_t rate) {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.nAvgBytesPerSec = 2 * rate;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  return format;
}

// Reads only the bytes reported as recorded, so an unfilled tail of the buffer never enters a
// comparison.
std::vector<int16_t> SamplesOf(const WAVEHDR& header) {
  std::vector<int16_t> samples(header.dwBytesRecorded / 2);
  std::memcpy(samples.data(), header.lpData, samples.size() * 2);
  return samples;
}

// Samples 0 to count-1, so each sample equals its frame index and a buffer's first value tells how
// many frames came before it.
std::vector<int16_t> Ramp(int16_t count) {
  std::vector<int16_t> ramp;
  for (int16_t i = 0; i < count; ++i) ramp.push_back(i);
  return ramp;
}

// A device with `count` buffers of `frames` samples each.
class SimulatedDeviceTest : public testing::Test {
 protected:
  // Each buffer holds `frames` 16-bit mono samples, that is frames*2 bytes. Storage is reassigned
  // first and the headers are then pointed at the new vectors, because any earlier pointers into
  // Storage are gone after the assign.
  void MakeHeaders(size_t count, uint32_t frames) {
    Storage.assign(count, std::vector<std::byte>(frames * 2));
    Headers.assign(count, WAVEHDR{});
    for (size_t i = 0; i < count; ++i) {
      Headers[i].lpData = Storage[i].data();
      Headers[i].dwBufferLength = frames * 2;
    }
  }

  // Opens a mono device, then prepares and queues every header in index order. That order is the
  // order in which they are filled. Input is left stopped until the test calls waveInStart.
  void OpenAndQueueAll(uint32_t rate = 8000) {
    const WAVEFORMATEX format = Pcm16Mono(rate);
    ASSERT_EQ(Api.waveInOpen(&Handle, WAVE_MAPPER, &format, &Log, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    for (WAVEHDR& header : Headers) {
      ASSERT_EQ(Api.waveInPrepareHeader(Handle, &header, Size), MMSYSERR_NOERROR);
      ASSERT_EQ(Api.waveInAddBuffer(Handle, &header, Size), MMSYSERR_NOERROR);
    }
  }

  // The target and the buffers outlive the device, whose audio thread may still be running.
  MessageLog Log;
  // Sample bytes of each header; these and Headers are destroyed after Api, since members go in
  // reverse order of declaration.
  std::vector<std::vector<std::byte>> Storage;
  // Headers point into Storage, and index i is the i-th buffer queued by OpenAndQueueAll.
  std::vector<WAVEHDR> Headers;
  SimulatedWaveIn Api;
  // Stays zero until a successful open writes it.
  HWAVEIN Handle = 0;
};

TEST_F(SimulatedDeviceTest, FillsQueuedBuffersInQueueOrderWithOneMessageEach) {
  // With Ramp(100), buffer i of four frames holds frames 4i to 4i+3, for example 8, 9, 10, 11 for
  // the third.
  Api.SetSignal(SimulatedSignal::SampleArray(Ramp(100)));
  MakeHeaders(3, 4);
  OpenAndQueueAll();
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);

  // Each manual fill completes the oldest queued buffer; with three queued, the fourth call finds
  // none and returns false.
  EXPECT_TRUE(Api.FillNextBuffer());
  EXPECT_TRUE(Api.FillNextBuffer());
  EXPECT_TRUE(Api.FillNextBuffer());
  EXPECT_FALSE(Api.FillNextBuffer()) << "nothing is queued any more";

  // The open message is posted first, ahead of any data message.
  const auto opened = Log.Take();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Message, MM_WIM_OPEN);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto data = Log.Take();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Message, MM_WIM_DATA);
    EXPECT_EQ(data->WParam, Handle);
    ASSERT_EQ(data->Header(), &Headers[i]);
    EXPECT_EQ(Headers[i].dwBytesRecorded, 8u);
    // Done and still prepared, with the in-queue flag cleared.
    EXPECT_EQ(Headers[i].dwFlags, WHDR_DONE | WHDR_PREPARED);
    const auto first = static_cast<int16_t>(4 * i);
    EXPECT_THAT(SamplesOf(Headers[i]), testing::ElementsAre(first, first + 1, first + 2, first + 3));
  }
  // Nothing beyond one open and three data messages was posted.
  EXPECT_FALSE(Log.Take());
}

TEST_F(SimulatedDeviceTest, ResetHandsBackEveryQueuedBufferAsItStands) {
  // A one-sample array repeats 7, so only byte counts matter here, not content.
  Api.SetSignal(SimulatedSignal::SampleArray({7}));
  MakeHeaders(3, 4);
  OpenAndQueueAll();
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  // Three of the four frames go into the first buffer, which therefore stays queued.
  EXPECT_EQ(Api.FillFrames(3), 3u);
  ASSERT_FALSE(Log.TakeData()) << "a buffer is posted only when full";

  ASSERT_EQ(Api.waveInReset(Handle), MMSYSERR_NOERROR);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto data = Log.TakeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Header(), &Headers[i]);
    EXPECT_EQ(Headers[i].dwFlags, WHDR_DONE | WHDR_PREPARED);
  }
  // The part-filled first buffer keeps its three frames, 3 × 2 = 6 bytes; the two it never reached
  // come back empty.
  EXPECT_EQ(Headers[0].dwBytesRecorded, 6u);
  EXPECT_EQ(Headers[1].dwBytesRecorded, 0u);
  EXPECT_EQ(Headers[2].dwBytesRecorded, 0u);

  // Input stays stopped: a buffer queued now is not filled until the next start.
  ASSERT_EQ(Api.waveInAddBuffer(Handle, &Headers[0], Size), MMSYSERR_NOERROR);
  // Queued but not filled: reset stopped input, and only waveInStart resumes it.
  EXPECT_FALSE(Api.FillNextBuffer());
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  EXPECT_TRUE(Api.FillNextBuffer());
}

// Input runs on while no buffer is queued: the next buffer says how much was lost before it.
TEST_F(SimulatedDeviceTest, ANewBufferCountsTheFramesLostBeforeIt) {
  Api.SetSignal(SimulatedSignal::SampleArray(Ramp(100)));
  MakeHeaders(2, 4);
  OpenAndQueueAll();
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  // Six frames fill buffer 0 with frames 0 to 3 and put frames 4 and 5 into buffer 1.
  EXPECT_EQ(Api.FillFrames(6), 6u);
  // Frames 6 and 7 complete buffer 1; frames 8 to 10 find no buffer and are dropped, so only 2 of
  // the 5 count as filled.
  EXPECT_EQ(Api.FillFrames(5), 2u) << "the queue ran dry after two frames";
  ASSERT_TRUE(Log.TakeData());
  ASSERT_TRUE(Log.TakeData());
  EXPECT_EQ(Headers[0].dwFramesLost, 0u);
  EXPECT_EQ(Headers[1].dwFramesLost, 0u);

  ASSERT_EQ(Api.waveInAddBuffer(Handle, &Headers[0], Size), MMSYSERR_NOERROR);
  EXPECT_EQ(Headers[0].dwFramesLost, 0u) << "nothing is known until input reaches it";
  EXPECT_EQ(Api.FillFrames(4), 4u);
  ASSERT_TRUE(Log.TakeData());
  // The three dropped frames 8, 9 and 10 are charged to the next buffer the input reaches, which
  // then starts at frame 11.
  EXPECT_EQ(Headers[0].dwFramesLost, 3u);
  EXPECT_THAT(SamplesOf(Headers[0]), testing::ElementsAre(11, 12, 13, 14));
}

TEST_F(SimulatedDeviceTest, AnswersOfTheHeaderOperations) {
  MakeHeaders(2, 4);
  const WAVEFORMATEX format = Pcm16Mono(8000);
  ASSERT_EQ(Api.waveInOpen(&Handle, WAVE_MAPPER, &format, &Log, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  WAVEHDR& header = Headers[0];

  // Unpreparing a header that was never prepared is accepted.
  EXPECT_EQ(Api.waveInUnprepareHeader(Handle, &header, Size), MMSYSERR_NOERROR) << "never prepared";
  EXPECT_EQ(Api.waveInAddBuffer(Handle, &header, Size), WAVERR_UNPREPARED);
  // A size argument one byte below the header size is an invalid parameter.
  EXPECT_EQ(Api.waveInPrepareHeader(Handle, &header, Size - 1), MMSYSERR_INVALPARAM);
  WAVEHDR noData = Headers[1];
  noData.lpData = nullptr;
  EXPECT_EQ(Api.waveInPrepareHeader(Handle, &noData, Size), MMSYSERR_INVALPARAM);
  WAVEHDR oneByte = Headers[1];
  oneByte.dwBufferLength = 1;
  // One byte can be prepared but cannot hold a 16-bit sample, so queuing it is refused.
  ASSERT_EQ(Api.waveInPrepareHeader(Handle, &oneByte, Size), MMSYSERR_NOERROR);
  EXPECT_EQ(Api.waveInAddBuffer(Handle, &oneByte, Size), MMSYSERR_INVALPARAM) << "no room for a sample";

  ASSERT_EQ(Api.waveInPrepareHeader(Handle, &header, Size), MMSYSERR_NOERROR);
  EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
  ASSERT_EQ(Api.waveInAddBuffer(Handle, &header, Size), MMSYSERR_NOERROR);
  EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  // While the header is queued, adding it again, unpreparing it and closing the device are all
  // refused.
  EXPECT_EQ(Api.waveInAddBuffer(Handle, &header, Size), WAVERR_STILLPLAYING);
  EXPECT_EQ(Api.waveInUnprepareHeader(Handle, &header, Size), WAVERR_STILLPLAYING);
  EXPECT_EQ(Api.waveInClose(Handle), WAVERR_STILLPLAYING);

  // Reset returns the queued header with one MM_WIM_DATA, which unblocks the unprepare and the
  // close.
  ASSERT_EQ(Api.waveInReset(Handle), MMSYSERR_NOERROR);
  EXPECT_EQ(Api.waveInUnprepareHeader(Handle, &header, Size), MMSYSERR_NOERROR);
  EXPECT_EQ(Api.waveInClose(Handle), MMSYSERR_NOERROR);
  EXPECT_EQ(Api.OpenDeviceCount(), 0u);

  // After close the same handle value is invalid for every call.
  EXPECT_EQ(Api.waveInPrepareHeader(Handle, &header, Size), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Api.waveInUnprepareHeader(Handle, &header, Size), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Api.waveInAddBuffer(Handle, &header, Size), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Api.waveInStart(Handle), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Api.waveInReset(Handle), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(Api.waveInClose(Handle), MMSYSERR_INVALHANDLE);

  std::vector<uint32_t> messages;
  for (const PostedMessage& message : Log.All()) messages.push_back(message.Message);
  // Refused calls post nothing: the log holds the open, the data from the reset and the close.
  EXPECT_THAT(messages, testing::ElementsAre(MM_WIM_OPEN, MM_WIM_DATA, MM_WIM_CLOSE));
}

// One refused open: how many devices the simulated API has, the id asked for, an edit applied to a
// valid 44100 Hz mono format, the open flags, and the result expected.
struct OpenRefusal {
  const char* Name;
  uint32_t DeviceCount;
  uint32_t DeviceId;
  void (*Change)(WAVEFORMATEX&);
  uint32_t Flags;
  MMRESULT Expected;
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const OpenRefusal& refusal, std::ostream* out) {
  *out << refusal.Name;
}

class OpenRefusalTest : public testing::TestWithParam<OpenRefusal> {};

TEST_P(OpenRefusalTest, RefusesAndLeavesTheHandle) {
  const OpenRefusal& refusal = GetParam();
  // DeviceCount sets how many devices this instance reports, so an id at or past it is out of
  // range.
  SimulatedWaveIn api(refusal.DeviceCount);
  MessageLog log;
  WAVEFORMATEX format = Pcm16Mono(44100);
  refusal.Change(format);
  HWAVEIN handle = 0;
  EXPECT_EQ(api.waveInOpen(&handle, refusal.DeviceId, &format, &log, 0, refusal.Flags), refusal.Expected);
  // A refused open must leave the handle at the zero it was given.
  EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(log.Take()) << "no MM_WIM_OPEN";
  // A refusal opens nothing, so no device is left behind.
  EXPECT_EQ(api.OpenDeviceCount(), 0u);
}

// Leaves the format valid, for cases refused for another reason.
void Unchanged(WAVEFORMATEX&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenRefusalTest,
    testing::Values(OpenRefusal{"NoDevice", 0, WAVE_MAPPER, Unchanged, CALLBACK_WINDOW, MMSYSERR_BADDEVICEID},
                    OpenRefusal{"DeviceIdBeyondCount", 1, 1, Unchanged, CALLBACK_WINDOW,
                                MMSYSERR_BADDEVICEID},
                    OpenRefusal{"ThreeChannels", 1, WAVE_MAPPER,
                                [](WAVEFORMATEX& f) {
                                  // The block align is kept consistent with three 16-bit channels,
                                  // so the channel count is the only fault.
                                  f.nChannels = 3;
                                  f.nBlockAlign = 6;
                                },
                                CALLBACK_WINDOW, WAVERR_BADFORMAT},
                    OpenRefusal{"EightBit", 1, WAVE_MAPPER, [](WAVEFORMATEX& f) { f.wBitsPerSample = 8; },
                                CALLBACK_WINDOW, WAVERR_BADFORMAT},
                    OpenRefusal{"NotPcm", 1, WAVE_MAPPER, [](WAVEFORMATEX& f) { f.wFormatTag = 3; },
                                CALLBACK_WINDOW, WAVERR_BADFORMAT},
                    OpenRefusal{"BlockAlignZero", 1, WAVE_MAPPER, [](WAVEFORMATEX& f) { f.nBlockAlign = 0; },
                                CALLBACK_WINDOW, WAVERR_BADFORMAT},
                    OpenRefusal{"RateZero", 1, WAVE_MAPPER, [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; },
                                CALLBACK_WINDOW, WAVERR_BADFORMAT},
                    OpenRefusal{"NoCallbackFlag", 1, WAVE_MAPPER, Unchanged, 0, MMSYSERR_INVALFLAG}),
    [](const testing::TestParamInfo<OpenRefusal>& info) { return std::string(info.param.Name); });

TEST_F(SimulatedDeviceTest, InjectedFaultHitsExactlyTheNthCall) {
  MakeHeaders(3, 4);
  const WAVEFORMATEX format = Pcm16Mono(8000);
  ASSERT_EQ(Api.waveInOpen(&Handle, WAVE_MAPPER, &format, &Log, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  for (WAVEHDR& header : Headers) ASSERT_EQ(Api.waveInPrepareHeader(Handle, &header, Size), MMSYSERR_NOERROR);
  // Logging starts here, so the open and the prepares above are not in Calls().
  Api.LogCalls(true);
  // Only the second waveInAddBuffer call fails, with MMSYSERR_NOMEM; the first and third succeed.
  Api.FailCall(WaveInOp::AddBuffer, 2, MMSYSERR_NOMEM);

  EXPECT_EQ(Api.waveInAddBuffer(Handle, &Headers[0], Size), MMSYSERR_NOERROR);
  EXPECT_EQ(Api.waveInAddBuffer(Handle, &Headers[1], Size), MMSYSERR_NOMEM);
  EXPECT_EQ(Headers[1].dwFlags & WHDR_INQUEUE, 0u) << "a failed call does nothing";
  EXPECT_EQ(Api.waveInAddBuffer(Handle, &Headers[2], Size), MMSYSERR_NOERROR);
  EXPECT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);

  const auto& calls = Api.Calls();
  // Four logged calls: three adds, including the failed one with its result, then the start.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].Op, WaveInOp::AddBuffer);
  EXPECT_EQ(calls[1].Header, &Headers[1]);
  EXPECT_EQ(calls[1].Result, MMSYSERR_NOMEM);
  EXPECT_EQ(calls[3].Op, WaveInOp::Start);
  EXPECT_EQ(ToString(calls[3].Op), "waveInStart");
}

// The input fails in the middle of a buffer: what the device does afterwards, and what it says.
struct InputFailure {
  const char* Name;
  // The code the failing input reports; with MMSYSERR_NOERROR the input just stops and nothing is
  // posted.
  MMRESULT Result;
  bool Posted;  // MM_WIM_ERROR with Result
};

void PrintTo(const InputFailure& failure, std::ostream* out) {
  *out << failure.Name;
}

// Combines the device fixture with the failure table, so each failure case gets fresh buffers.
class InputFailureTest : public SimulatedDeviceTest, public testing::WithParamInterface<InputFailure> {};

TEST_P(InputFailureTest, EndsTheInputAndResetHandsBackThePartBufferAsItStands) {
  Api.SetSignal(SimulatedSignal::SampleArray({7}));
  MakeHeaders(2, 4);
  OpenAndQueueAll();
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  // Three frames go into the first buffer before the failure, leaving it part-filled.
  ASSERT_EQ(Api.FillFrames(3), 3u);
  Api.LogCalls(true);
  // The next input delivery fails with this case's code.
  Api.FailCall(WaveInOp::Input, 1, GetParam().Result);

  // The failing delivery writes no frame.
  EXPECT_EQ(Api.FillFrames(1), 0u);
  EXPECT_FALSE(Api.FillNextBuffer()) << "the input stays ended";
  EXPECT_TRUE(Api.Calls().empty()) << "deliveries are not logged";
  EXPECT_EQ(Log.Count(MM_WIM_ERROR), GetParam().Posted ? 1u : 0u);
  if (GetParam().Posted) {
    const auto error = Log.TakeNext(MM_WIM_ERROR);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->WParam, Handle);
    EXPECT_EQ(static_cast<MMRESULT>(error->LParam), GetParam().Result);
  }
  EXPECT_EQ(Log.Count(MM_WIM_DATA), 0u) << "no buffer comes back before the reset";

  // After the failure, only reset gives the buffers back: first the part-filled one, then the
  // empty second one.
  ASSERT_EQ(Api.waveInReset(Handle), MMSYSERR_NOERROR);
  const auto first = Log.TakeData();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Header(), &Headers[0]);
  EXPECT_EQ(Headers[0].dwBytesRecorded, 6u) << "the three frames from before the failure";
  ASSERT_TRUE(Log.TakeData());
  EXPECT_EQ(Log.Count(MM_WIM_ERROR), GetParam().Posted ? 1u : 0u) << "reported once";
}

// Error posts MM_WIM_ERROR carrying its code; SilentStall stops the same way and posts nothing.
INSTANTIATE_TEST_SUITE_P(Table, InputFailureTest,
                         testing::Values(InputFailure{"Error", MMSYSERR_NODRIVER, true},
                                         InputFailure{"SilentStall", MMSYSERR_NOERROR, false}),
                         [](const testing::TestParamInfo<InputFailure>& info) {
                           return std::string(info.param.Name);
                         });

// One signal shape and the samples a single buffer sized to Expected should hold after one fill;
// Second, when set, opens the device in stereo with that signal on the second channel.
struct SignalCase {
  const char* Name;
  SimulatedSignal Signal;
  std::vector<int16_t> Expected;                         // the first samples at 8000 Hz, frames interleaved
  std::optional<SimulatedSignal> Second = std::nullopt;  // a stereo device's second channel
};

void PrintTo(const SignalCase& signalCase, std::ostream* out) {
  *out << signalCase.Name;
}

class SignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, FirstSamples) {
  const SignalCase& signalCase = GetParam();
  SimulatedWaveIn api;
  api.SetSignal(signalCase.Signal);
  MessageLog log;
  // The buffer is exactly as long as Expected, so one fill yields exactly those samples.
  std::vector<std::byte> storage(signalCase.Expected.size() * 2);
  WAVEHDR header;
  header.lpData = storage.data();
  header.dwBufferLength = static_cast<uint32_t>(storage.size());
  WAVEFORMATEX format = Pcm16Mono(8000);
  // Stereo at 8000 Hz: four bytes a frame and 32000 bytes a second.
  if (signalCase.Second) {
    api.SetSecondChannel(*signalCase.Second);
    format.nChannels = 2;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 4 * 8000;
  }
  HWAVEIN handle = 0;
  ASSERT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  ASSERT_EQ(api.waveInPrepareHeader(handle, &header, Size), MMSYSERR_NOERROR);
  ASSERT_EQ(api.waveInAddBuffer(handle, &header, Size), MMSYSERR_NOERROR);
  ASSERT_EQ(api.waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(api.FillNextBuffer());
  EXPECT_EQ(SamplesOf(header), signalCase.Expected);
}

// At 8000 Hz, Square(2000, 300) has a period of four samples, two at +300 and then two at -300.
// Sine(2000, 40000) gives 40000 times 0, 1, 0 and -1, clipped to 32767 and -32768. The stereo case
// interleaves that square on the first channel with the 1000 Hz sine on the second.
INSTANTIATE_TEST_SUITE_P(
    Table, SignalTest,
    testing::Values(
        SignalCase{"Silence", SimulatedSignal::Silence(), {0, 0, 0, 0}},
        // 1000 Hz at 8000 Hz: eight samples a period, 10000 * sin(k * 45 degrees).
        SignalCase{
            "Sine", SimulatedSignal::Sine(1000, 10000), {0, 7071, 10000, 7071, 0, -7071, -10000, -7071, 0}},
        SignalCase{"Square", SimulatedSignal::Square(2000, 300), {300, 300, -300, -300, 300, 300}},
        SignalCase{"SampleArrayLoops", SimulatedSignal::SampleArray({5, -6, 7}), {5, -6, 7, 5, -6}},
        SignalCase{"SineClipped", SimulatedSignal::Sine(2000, 40000), {0, 32767, 0, -32768}},
        SignalCase{"StereoInterleaved",
                   SimulatedSignal::Square(2000, 300),
                   {300, 0, 300, 7071, -300, 10000, -300, 7071, 300, 0},
                   SimulatedSignal::Sine(1000, 10000)}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.Name); });

// Runs each threaded test once per pacing.
class PacedDeviceTest : public SimulatedDeviceTest, public testing::WithParamInterface<SimulatedPacing> {};

TEST_P(PacedDeviceTest, AudioThreadFillsInQueueOrder) {
  Api.SetPacing(GetParam());
  Api.SetSignal(SimulatedSignal::SampleArray(Ramp(1000)));
  MakeHeaders(4, 80);  // 10 ms each
  OpenAndQueueAll();
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  EXPECT_FALSE(Api.FillNextBuffer()) << "only a manual device is filled by hand";

  for (size_t i = 0; i < Headers.size(); ++i) {
    SCOPED_TRACE(i);
    const auto data = Log.TakeData(5s);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->Header(), &Headers[i]);
    EXPECT_EQ(Headers[i].dwBytesRecorded, 160u);
    // Ramp(1000) numbers the frames, so buffer i must start at frame 80·i; a skipped or repeated
    // frame between buffers would shift it.
    EXPECT_EQ(SamplesOf(Headers[i]).front(), static_cast<int16_t>(80 * i));
  }
}

TEST_P(PacedDeviceTest, ClosingWhileRunningStopsTheAudioThread) {
  Api.SetPacing(GetParam());
  // One-second buffers at 8000 Hz, so the reset comes long before either could fill.
  MakeHeaders(2, 8000);
  OpenAndQueueAll();
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  ASSERT_EQ(Api.waveInReset(Handle), MMSYSERR_NOERROR);
  // A copy of the second buffer right after reset, to compare with after the thread has had time
  // to write.
  const std::vector<std::byte> afterReset = Storage[1];
  for (WAVEHDR& header : Headers)
    ASSERT_EQ(Api.waveInUnprepareHeader(Handle, &header, Size), MMSYSERR_NOERROR);
  ASSERT_EQ(Api.waveInClose(Handle), MMSYSERR_NOERROR);
  // Gives a still-running audio thread time to write.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(Storage[1], afterReset) << "nothing is written after the reset";
}

TEST_P(PacedDeviceTest, FailedInputStopsTheAudioThreadsDeliveriesAndIsReportedOnce) {
  Api.SetPacing(GetParam());
  MakeHeaders(3, 80);
  OpenAndQueueAll();
  // The second input delivery fails, so one buffer completes before the error.
  Api.FailCall(WaveInOp::Input, 2, MMSYSERR_ERROR);
  ASSERT_EQ(Api.waveInStart(Handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(Log.TakeData(5s)) << "the first delivery fills a buffer";
  const auto error = Log.Take(5s);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message, MM_WIM_ERROR);
  EXPECT_EQ(static_cast<MMRESULT>(error->LParam), MMSYSERR_ERROR);
  // Waits long enough for a still-running thread to post more.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Log.Take()) << "nothing more arrives";
}

INSTANTIATE_TEST_SUITE_P(Pacing, PacedDeviceTest,
                         testing::Values(SimulatedPacing::RealTime, SimulatedPacing::AsFastAsQueued),
                         [](const testing::TestParamInfo<SimulatedPacing>& info) {
                           return std::string(ToString(info.param));
                         });

TEST(SimulatedWaveIn, DestroyedWhileRunningJoinsItsAudioThread) {
  MessageLog log;
  std::vector<std::byte> storage(800);
  WAVEHDR header;
  header.lpData = storage.data();
  header.dwBufferLength = 800;
  {
    SimulatedWaveIn api;
    api.SetPacing(SimulatedPacing::RealTime);
    const WAVEFORMATEX format = Pcm16Mono(8000);
    HWAVEIN handle = 0;
    ASSERT_EQ(api.waveInOpen(&handle, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(api.waveInPrepareHeader(handle, &header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(api.waveInAddBuffer(handle, &header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(api.waveInStart(handle), MMSYSERR_NOERROR);
    // Lets the thread start filling, so the device is destroyed while still running.
    std::this_thread::sleep_for(20ms);
  }
  // If destruction joined the thread, nothing writes to the header afterwards and the recorded
  // count stays fixed.
  const uint32_t recorded = header.dwBytesRecorded;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(header.dwBytesRecorded, recorded);
}

// Every listed code must have its own text of more than ten characters and its own name; a
// duplicate would shrink either set below the code count.
TEST(WaveInErrorTexts, EveryCodeHasItsOwnText) {
  const MMRESULT codes[] = {
      MMSYSERR_NOERROR,  MMSYSERR_ERROR,      MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE,
      MMSYSERR_NODRIVER, MMSYSERR_NOMEM,      MMSYSERR_BADERRNUM,   MMSYSERR_INVALFLAG, MMSYSERR_INVALPARAM,
      WAVERR_BADFORMAT,  WAVERR_STILLPLAYING, WAVERR_UNPREPARED};
  std::set<std::string> texts;
  std::set<std::string_view> names;
  for (const MMRESULT code : codes) {
    char text[255];
    EXPECT_EQ(waveInGetErrorTextA(code, text, sizeof text), MMSYSERR_NOERROR) << ToString(code);
    EXPECT_GT(std::strlen(text), 10u);
    texts.insert(text);
    names.insert(ToString(code));
  }
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_EQ(names.size(), std::size(codes));
  EXPECT_EQ(ToString(WAVERR_STILLPLAYING), "WAVERR_STILLPLAYING");
}

TEST(WaveInErrorTexts, UnknownCodeShortBufferAndNoBuffer) {
  char text[255];
  // An unknown code returns MMSYSERR_BADERRNUM but still writes a text that gives the number.
  EXPECT_EQ(waveInGetErrorTextA(static_cast<MMRESULT>(4000000000u), text, sizeof text), MMSYSERR_BADERRNUM);
  EXPECT_STREQ(text, "Unknown sound input error 4000000000.");
  // An unlisted value gets the name "unknown".
  EXPECT_EQ(ToString(static_cast<MMRESULT>(99)), "unknown");

  // An eight-byte buffer gets seven characters and the terminator, so the text is cut and the call
  // still succeeds.
  char shortText[8];
  std::memset(shortText, 'x', sizeof shortText);
  EXPECT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, shortText, sizeof shortText), MMSYSERR_NOERROR);
  EXPECT_EQ(std::strlen(shortText), 7u);

  // No room and no buffer are both invalid parameters.
  EXPECT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, text, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, nullptr, 255), MMSYSERR_INVALPARAM);
}

}  // namespace
}  // namespace Tavric
