/*
 * Tests TWaveIn against SimulatedWaveIn, which logs each call and can fail a chosen one, with
 * MessageLog collecting the messages the device posts for filled buffers. The fixture builds
 * objects whose OnError reports go to Reports. It fills the buffer at the head of the device's
 * queue and takes its message, and it hands a buffer back as the window does, through the
 * HandBackOnExit guard. The tests cover the open, start, stop and reopen states, the ring that
 * queues each buffer again one step late, and the limits on buffer count and size. A table of
 * failing calls is driven to each stage to check the reports, the closed end state and the release
 * of any device left open.
 */
#include "capture/UWavein.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "platform/wavein/MessageLog.h"
#include "platform/wavein/SimulatedWaveIn.h"

namespace Tavric {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Testing::MessageLog;
using enum MMRESULT;

// A std::string, so a literal followed by + CR concatenates; two literals added together would not
// compile.
const std::string CR = "\r";

// The calls of one operation in the simulated device's log, with their headers.
std::vector<const WAVEHDR*> HeadersOf(const std::vector<WaveInCall>& calls, WaveInOp op) {
  // The matching calls keep their log order, so tests can compare sequences.
  std::vector<const WAVEHDR*> headers;
  for (const WaveInCall& call : calls) {
    if (call.Op == op) headers.push_back(call.Header);
  }
  return headers;
}

std::vector<WaveInOp> OpsOf(const std::vector<WaveInCall>& calls) {
  std::vector<WaveInOp> ops;
  for (const WaveInCall& call : calls) ops.push_back(call.Op);
  return ops;
}

class WaveInTest : public testing::Test {
 protected:
  // Logging is on from the start; tests call ClearCalls just before the step they inspect.
  WaveInTest() { Api.LogCalls(true); }

  // A TWaveIn whose reports after construction are collected in Reports.
  std::unique_ptr<TWaveIn> Make(int32_t bufferSize = 800, int32_t bufferCount = TWaveIn::MaxBuffers) {
    // OnError is set after construction, so errors raised in the constructor appear only in
    // LastError.
    auto waveIn = std::make_unique<TWaveIn>(&Log, bufferSize, bufferCount, Api);
    waveIn->OnError = [this](const std::string& text) { Reports.push_back(text); };
    return waveIn;
  }

  // Completes the buffer at the head of the device's queue and takes its message.
  WAVEHDR* FillAndTake() {
    // Returns nullptr when the device has nothing queued or no message arrived.
    if (!Api.FillNextBuffer()) return nullptr;
    const auto data = Log.TakeData();
    return data ? data->Header() : nullptr;
  }

  // What the window does with a filled buffer; true when the next one was queued.
  static bool HandBack(TWaveIn& waveIn) {
    const int32_t added = waveIn.BuffersAdded();
    { const auto handBack = waveIn.HandBackOnExit(); }
    // Exactly one more added buffer means the answering AddBuffer succeeded.
    return waveIn.BuffersAdded() == added + 1;
  }

  // Log is declared before Api, so it is destroyed after the device that posts to it.
  MessageLog Log;  // outlives the device
  SimulatedWaveIn Api;
  std::vector<std::string> Reports;
};

TEST_F(WaveInTest, WalksTheStateTable) {
  auto waveIn = Make();
  // Constructed
  EXPECT_TRUE(waveIn->Ready);
  EXPECT_FALSE(waveIn->Opened);
  EXPECT_FALSE(waveIn->Recording);
  EXPECT_EQ(waveIn->DeviceHandle, 0u);
  EXPECT_EQ(waveIn->LastError, "");
  const WAVEFORMATEX& format = *waveIn->WaveFormat;
  EXPECT_EQ(format.wFormatTag, 1);
  EXPECT_EQ(format.nChannels, 1);
  // The default format is 20000 Hz mono 16-bit, so the byte rate is 20000 × 2 = 40000.
  EXPECT_EQ(format.nSamplesPerSec, 20000u);
  EXPECT_EQ(format.nAvgBytesPerSec, 40000u);
  EXPECT_EQ(format.nBlockAlign, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.cbSize, 0);

  // Open: every header filled in and prepared, nothing queued.
  ASSERT_TRUE(waveIn->OpenDevice());
  EXPECT_TRUE(waveIn->Opened);
  EXPECT_FALSE(waveIn->Recording);
  EXPECT_NE(waveIn->DeviceHandle, 0u);
  EXPECT_EQ(waveIn->HeaderLength, 800);
  for (int32_t i = 0; i < TWaveIn::MaxBuffers; ++i) {
    SCOPED_TRACE(i);
    const WAVEHDR& header = *waveIn->Headers[i];
    EXPECT_EQ(header.lpData, waveIn->Buffers[i].get());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(header.lpData) % 64, 0u);  // the counting reads whole cache lines
    EXPECT_EQ(header.dwBufferLength, 800u);
    EXPECT_EQ(header.dwBytesRecorded, 0u);
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
  }
  // Opening prepares the headers but queues none; queuing is StartRecording's job.
  EXPECT_THAT(HeadersOf(Api.Calls(), WaveInOp::AddBuffer), testing::IsEmpty());

  // Running
  ASSERT_TRUE(waveIn->StartRecording());
  EXPECT_TRUE(waveIn->Opened);
  EXPECT_TRUE(waveIn->Recording);

  // Closed: the reset hands back the seven queued buffers, every header is unprepared.
  Api.ClearCalls();
  waveIn->StopRecording();
  EXPECT_FALSE(waveIn->Opened);
  EXPECT_FALSE(waveIn->Recording);
  for (const auto& header : waveIn->Headers) EXPECT_EQ(header->dwFlags & WHDR_PREPARED, 0u);
  EXPECT_EQ(Api.OpenDeviceCount(), 0u);
  // Reset, then one unprepare for each of the eight headers (including the one never queued), then
  // Close: ten calls.
  EXPECT_THAT(OpsOf(Api.Calls()),
              ElementsAre(WaveInOp::Reset, WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader,
                          WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader,
                          WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader,
                          WaveInOp::Close));

  // Stopping or closing a closed object does nothing at all.
  Api.ClearCalls();
  waveIn->StopRecording();
  waveIn->CloseDevice();
  // On a closed object, neither call reaches the device.
  EXPECT_THAT(Api.Calls(), testing::IsEmpty());

  // Closed -> Open again.
  ASSERT_TRUE(waveIn->OpenDevice());
  EXPECT_TRUE(waveIn->Opened);
  EXPECT_THAT(Reports, testing::IsEmpty());
}

TEST_F(WaveInTest, StartRecordingStartsFirstThenQueuesAllButTheLastHeader) {
  auto waveIn = Make();
  ASSERT_TRUE(waveIn->OpenDevice());
  Api.ClearCalls();
  ASSERT_TRUE(waveIn->StartRecording());

  ASSERT_FALSE(Api.Calls().empty());
  EXPECT_EQ(Api.Calls().front().Op, WaveInOp::Start);
  std::vector<const WAVEHDR*> expected;
  // Headers 0 to 6 are queued and 7 is kept back, so NextHeader is 7.
  for (int32_t i = 0; i <= 6; ++i) expected.push_back(waveIn->Headers[i].get());
  EXPECT_THAT(HeadersOf(Api.Calls(), WaveInOp::AddBuffer), ElementsAreArray(expected));
  EXPECT_EQ(waveIn->NextHeader, 7);
  EXPECT_EQ(waveIn->BuffersAdded(), 7);
}

TEST_F(WaveInTest, OpenDeviceOnARunningObjectStopsAndClosesFirst) {
  auto waveIn = Make();
  ASSERT_TRUE(waveIn->OpenDevice());
  ASSERT_TRUE(waveIn->StartRecording());
  // One buffer is returned and answered first, so the counters are non-zero before the reopen and
  // the reopen must clear them.
  ASSERT_TRUE(HandBack(*waveIn));
  ASSERT_EQ(waveIn->BuffersReturned(), 1);
  const HWAVEIN first = waveIn->DeviceHandle;
  Api.ClearCalls();

  ASSERT_TRUE(waveIn->OpenDevice());
  const std::vector<WaveInOp> ops = OpsOf(Api.Calls());
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], WaveInOp::Reset);
  // After the Reset, the eight unprepares take indexes 1 to 8, so Close is at 9 and the new Open
  // at 10.
  EXPECT_EQ(ops[9], WaveInOp::Close);
  EXPECT_EQ(ops[10], WaveInOp::Open);
  EXPECT_TRUE(waveIn->Opened);
  EXPECT_FALSE(waveIn->Recording);
  EXPECT_NE(waveIn->DeviceHandle, first);
  EXPECT_EQ(waveIn->NextHeader, 0);
  EXPECT_EQ(waveIn->BuffersAdded(), 0);
  EXPECT_EQ(waveIn->BuffersReturned(), 0);
  EXPECT_THAT(Reports, testing::IsEmpty());
}

// Each returned buffer is answered with the header returned just before it (the first time
// with the one never queued), so a returned buffer stays as delivered for one more buffer.
TEST_F(WaveInTest, RingAnswersEachBufferWithTheOneReturnedBeforeIt) {
  // A ramp gives the buffers varying content, so the check that a returned buffer is left alone
  // has something to compare.
  std::vector<int16_t> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  Api.SetSignal(SimulatedSignal::SampleArray(ramp));
  auto waveIn = Make(/*bufferSize=*/200);
  ASSERT_TRUE(waveIn->OpenDevice());
  ASSERT_TRUE(waveIn->StartRecording());

  // Header 7 was kept back by StartRecording, so it is the first one queued in answer.
  const WAVEHDR* previous = waveIn->Headers[7].get();
  std::vector<std::byte> previousContent;
  for (int32_t k = 0; k < 20; ++k) {
    SCOPED_TRACE(k);
    WAVEHDR* returned = FillAndTake();
    ASSERT_NE(returned, nullptr);
    // The eight headers come back in turn: 0, 1, …, 7, 0, …
    EXPECT_EQ(returned, waveIn->Headers[k % 8].get()) << "buffers come back in queue order";
    if (k > 0) {
      // The buffer returned at the previous step has not been queued again yet, so its data must
      // still match the copy.
      const std::vector<std::byte> now(previous->lpData, previous->lpData + previous->dwBytesRecorded);
      EXPECT_EQ(now, previousContent) << "the buffer returned before was written again";
    }
    Api.ClearCalls();
    ASSERT_TRUE(HandBack(*waveIn));
    // Each hand-back queues exactly the buffer returned one step earlier.
    EXPECT_THAT(HeadersOf(Api.Calls(), WaveInOp::AddBuffer), ElementsAre(previous));
    previous = returned;
    previousContent.assign(returned->lpData, returned->lpData + returned->dwBytesRecorded);
  }
  // 7 added at start plus 20 answered gives 27, so NextHeader is 27 % 8 = 3.
  EXPECT_EQ(waveIn->BuffersAdded(), 27);
  EXPECT_EQ(waveIn->BuffersReturned(), 20);
  EXPECT_EQ(waveIn->NextHeader, 27 % 8);
}

TEST_F(WaveInTest, UnansweredBuffersLetTheDeviceRunDrySilently) {
  auto waveIn = Make();
  ASSERT_TRUE(waveIn->OpenDevice());
  ASSERT_TRUE(waveIn->StartRecording());
  // The seven queued buffers fill without answers; the eighth was never queued.
  for (int k = 0; k < 7; ++k) ASSERT_NE(FillAndTake(), nullptr) << k;
  EXPECT_FALSE(Api.FillNextBuffer()) << "nothing left with the device";
  // Running dry is neither reported nor a stop.
  EXPECT_EQ(waveIn->LastError, "");
  EXPECT_TRUE(waveIn->Recording);
}

TEST_F(WaveInTest, OneBufferIsNeverQueued) {
  // With one buffer, that buffer is the one kept back, so the device never gets one.
  auto waveIn = Make(800, 1);
  EXPECT_EQ(waveIn->BufferCount, 1);
  ASSERT_TRUE(waveIn->OpenDevice());
  ASSERT_TRUE(waveIn->StartRecording());
  EXPECT_THAT(HeadersOf(Api.Calls(), WaveInOp::AddBuffer), testing::IsEmpty());
  EXPECT_EQ(waveIn->BuffersAdded(), 0);
  EXPECT_EQ(waveIn->NextHeader, 0);
  EXPECT_FALSE(Api.FillNextBuffer());
  EXPECT_FALSE(Log.TakeData());
}

TEST_F(WaveInTest, BufferCountIsLimitedToTheArrays) {
  // Counts below 1 are raised to 1, and 9 is lowered to MaxBuffers.
  EXPECT_EQ(TWaveIn(&Log, 8, 0, Api).BufferCount, 1);
  EXPECT_EQ(TWaveIn(&Log, 8, -3, Api).BufferCount, 1);
  EXPECT_EQ(TWaveIn(&Log, 8, 9, Api).BufferCount, TWaveIn::MaxBuffers);
}

TEST_F(WaveInTest, OddBufferSizeKeepsTheWholeBlockButRecordsWholeSamples) {
  auto waveIn = Make(801);
  ASSERT_TRUE(waveIn->OpenDevice());
  // 801 bytes are rounded down to 800, so the header holds whole 16-bit samples.
  EXPECT_EQ(waveIn->HeaderLength, 800);
  for (int32_t i = 0; i < TWaveIn::MaxBuffers; ++i) {
    EXPECT_EQ(waveIn->Headers[i]->dwBufferLength, 800u);
    // The marker in the odd byte checks, after recording, that the device writes only 800 bytes.
    waveIn->Buffers[i][800] = std::byte{0x5A};  // the odd last byte belongs to the block
  }
  Api.SetSignal(SimulatedSignal::Square(1000, 1000));  // takes effect at the open below
  ASSERT_TRUE(waveIn->OpenDevice());
  ASSERT_TRUE(waveIn->StartRecording());
  WAVEHDR* returned = FillAndTake();
  ASSERT_NE(returned, nullptr);
  EXPECT_EQ(returned->dwBytesRecorded, 800u);
  EXPECT_EQ(returned->lpData[800], std::byte{0x5A});
}

TEST_F(WaveInTest, EmptyBufferSizeFailsTheConstructionAndTheOpenPreparesNothing) {
  // With size 0 the constructor fails with the locking message; headers exist, but no buffers.
  auto waveIn = Make(0);
  EXPECT_FALSE(waveIn->Ready);
  EXPECT_EQ(waveIn->LastError, "Error Locking wave buffer memory");
  EXPECT_NE(waveIn->Headers[7], nullptr);
  EXPECT_EQ(waveIn->Buffers[0], nullptr);

  // No PrepareHeader reaches the device; the prepare is reported as NOMEM, then all eight headers
  // are unprepared and the device is closed.
  EXPECT_FALSE(waveIn->OpenDevice());
  EXPECT_FALSE(waveIn->Opened);
  EXPECT_THAT(OpsOf(Api.Calls()),
              ElementsAre(WaveInOp::Open, WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader,
                          WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader,
                          WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader, WaveInOp::UnprepareHeader,
                          WaveInOp::Close));
  // Starting an object that failed to open reports an invalid handle.
  EXPECT_FALSE(waveIn->StartRecording());
  EXPECT_THAT(
      Reports,
      ElementsAre("Error preparing header for recording: " + CR + WaveInErrorText(MMSYSERR_NOMEM),
                  "Error starting wavein, close attempted: " + WaveInErrorText(MMSYSERR_INVALHANDLE)));
  EXPECT_EQ(Api.OpenDeviceCount(), 0u);
}

TEST_F(WaveInTest, NoDeviceGivesThreeReportsAndNoBuffers) {
  SimulatedWaveIn noDevice(0);
  TWaveIn waveIn(&Log, 800, TWaveIn::MaxBuffers, noDevice);
  // The constructor's report is read from LastError, because OnError is attached afterwards.
  std::vector<std::string> reports{waveIn.LastError};
  waveIn.OnError = [&reports](const std::string& text) { reports.push_back(text); };
  EXPECT_FALSE(waveIn.Ready);
  EXPECT_NE(waveIn.WaveFormat, nullptr);
  EXPECT_EQ(waveIn.Headers[0], nullptr);
  EXPECT_EQ(waveIn.Buffers[0], nullptr);

  EXPECT_FALSE(waveIn.OpenDevice());
  EXPECT_FALSE(waveIn.StartRecording());
  EXPECT_THAT(reports, ElementsAre("No wave audio recording devices found",
                                   "Could not open the input device for recording: " + CR + " " +
                                       WaveInErrorText(MMSYSERR_BADDEVICEID),
                                   "Error starting wavein, close attempted: " +
                                       WaveInErrorText(MMSYSERR_INVALHANDLE)));
  // Adding on an object that never opened fails without posting any message.
  EXPECT_FALSE(waveIn.AddNextBuffer());
  EXPECT_FALSE(Log.Take()) << "no message at all";
}

// After a failing waveInAddBuffer the reset hands back the queued buffers; each still comes
// to the window, and its AddNextBuffer returns false without touching the device.
TEST_F(WaveInTest, FailingAddWhileRunningClosesForGood) {
  auto waveIn = Make();
  ASSERT_TRUE(waveIn->OpenDevice());
  ASSERT_TRUE(waveIn->StartRecording());
  ASSERT_EQ(FillAndTake(), waveIn->Headers[0].get());
  ASSERT_TRUE(HandBack(*waveIn));

  // Arms a failure for the next AddBuffer after the first answered hand-back.
  Api.FailCall(WaveInOp::AddBuffer, 1, MMSYSERR_NOMEM);
  ASSERT_EQ(FillAndTake(), waveIn->Headers[1].get());
  // The failed add stops recording; the reset returns the queued headers 2 to 7 without data.
  EXPECT_FALSE(HandBack(*waveIn));
  EXPECT_FALSE(waveIn->Opened);
  EXPECT_FALSE(waveIn->Recording);
  EXPECT_THAT(Reports, ElementsAre("Error adding buffer, recording stopped"));

  Api.ClearCalls();
  for (int32_t i : {2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(i);
    const auto data = Log.TakeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Header(), waveIn->Headers[i].get());
    EXPECT_EQ(data->Header()->dwBytesRecorded, 0u);
    // Each of these hand-backs fails without any device call, as the empty call log below
    // confirms.
    EXPECT_FALSE(HandBack(*waveIn));
  }
  EXPECT_FALSE(Log.TakeData());
  EXPECT_THAT(Api.Calls(), testing::IsEmpty());
  EXPECT_EQ(Reports.size(), 1u);
  // 7 at start plus one successful answer makes 8; the failed add is not counted.
  EXPECT_EQ(waveIn->BuffersAdded(), 8);
}

// The stage names the last step the test drives the object through.
enum class Stage { Open, Start, Running, Stop, Close };

struct FailureCase {
  const char* Name;
  WaveInOp Op;
  int Nth;
  MMRESULT Code;
  Stage Until;
  std::vector<std::string> Reports;
  // Checked before destruction, then again after it, when the count must be 0.
  size_t DevicesLeftOpen;  // by the failure, until the TWaveIn goes
};

// Lets gtest print a case by its name.
void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.Name;
}

class FailureTest : public WaveInTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ReportsInOrderAndEndsClosed) {
  const FailureCase& failure = GetParam();
  auto waveIn = Make();
  // The failure is armed before the open, so Nth counts from the object's first call of that kind.
  Api.FailCall(failure.Op, failure.Nth, failure.Code);

  const bool opened = waveIn->OpenDevice();
  if (failure.Until != Stage::Open) {
    ASSERT_TRUE(opened);
    // The Close stage closes an opened object that was never started.
    if (failure.Until == Stage::Close) {
      waveIn->CloseDevice();
    } else {
      const bool started = waveIn->StartRecording();
      if (failure.Until == Stage::Stop) {
        ASSERT_TRUE(started);
        waveIn->StopRecording();
      } else if (failure.Until == Stage::Running) {
        ASSERT_TRUE(started);
        ASSERT_NE(FillAndTake(), nullptr);
        // At the Running stage, the first hand-back carries the failing add.
        EXPECT_FALSE(HandBack(*waveIn));
      } else {
        EXPECT_FALSE(started);
      }
    }
  } else {
    EXPECT_FALSE(opened);
  }

  EXPECT_THAT(Reports, ElementsAreArray(failure.Reports));
  // LastError keeps the final report.
  EXPECT_EQ(waveIn->LastError, failure.Reports.back());
  EXPECT_FALSE(waveIn->Opened);
  EXPECT_FALSE(waveIn->Recording);
  EXPECT_EQ(Api.OpenDeviceCount(), failure.DevicesLeftOpen);
  waveIn.reset();
  EXPECT_EQ(Api.OpenDeviceCount(), 0u) << "the destructor releases a device left open";
}

// Builds a list of the same report repeated count times.
std::vector<std::string> Repeated(const std::string& text, size_t count) {
  return std::vector(count, text);
}

// Appends b to a copy of a.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case gives the failing call, the number of the call of that operation to fail, its code,
// the stage to reach, the expected reports and the devices left open. AddFailsWhileStarting fails
// the second add inside StartRecording and yields two reports; a failing Close leaves one device
// open.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureTest,
    testing::Values(
        FailureCase{
            "OpenFails",
            WaveInOp::Open,
            1,
            MMSYSERR_ALLOCATED,
            Stage::Open,
            {"Could not open the input device for recording: \r " + WaveInErrorText(MMSYSERR_ALLOCATED)},
            0},
        FailureCase{"PrepareFailsAtTheThirdHeader",
                    WaveInOp::PrepareHeader,
                    3,
                    MMSYSERR_NOMEM,
                    Stage::Open,
                    {"Error preparing header for recording: \r" + WaveInErrorText(MMSYSERR_NOMEM)},
                    0},
        FailureCase{"StartFails",
                    WaveInOp::Start,
                    1,
                    MMSYSERR_NODRIVER,
                    Stage::Start,
                    {"Error starting wavein, close attempted: " + WaveInErrorText(MMSYSERR_NODRIVER)},
                    0},
        FailureCase{"AddFailsWhileStarting",
                    WaveInOp::AddBuffer,
                    2,
                    MMSYSERR_NOMEM,
                    Stage::Start,
                    {"Error adding buffer, recording stopped", "AddNextBuffer failed from open"},
                    0},
        FailureCase{"AddFailsWhileRunning",
                    WaveInOp::AddBuffer,
                    8,
                    MMSYSERR_NOMEM,
                    Stage::Running,
                    {"Error adding buffer, recording stopped"},
                    0},
        // The reset did nothing, so seven buffers are still queued: they cannot be unprepared
        // and the device cannot close.
        FailureCase{
            "ResetFails", WaveInOp::Reset, 1, MMSYSERR_ERROR, Stage::Stop,
            Concat(Concat({"Error in waveInReset"},
                          Repeated("Error in waveInUnprepareHeader Buffer still being propcessed", 7)),
                   {"Error closing input device"}),
            1},
        FailureCase{"UnprepareInvalidHandle",
                    WaveInOp::UnprepareHeader,
                    3,
                    MMSYSERR_INVALHANDLE,
                    Stage::Close,
                    {"Error in waveInUnprepareHeader Specified device handle is invalid"},
                    0},
        FailureCase{"UnprepareNoDriver",
                    WaveInOp::UnprepareHeader,
                    1,
                    MMSYSERR_NODRIVER,
                    Stage::Close,
                    {"Error in waveInUnprepareHeader No device driver is present"},
                    0},
        FailureCase{"UnprepareNoMemory",
                    WaveInOp::UnprepareHeader,
                    8,
                    MMSYSERR_NOMEM,
                    Stage::Close,
                    {"Error in waveInUnprepareHeader Unable to allocate or lock memory"},
                    0},
        FailureCase{"UnprepareStillPlaying",
                    WaveInOp::UnprepareHeader,
                    2,
                    WAVERR_STILLPLAYING,
                    Stage::Close,
                    {"Error in waveInUnprepareHeader Buffer still being propcessed"},
                    0},
        FailureCase{"UnprepareOtherCode",
                    WaveInOp::UnprepareHeader,
                    1,
                    WAVERR_BADFORMAT,
                    Stage::Close,
                    {"Error in waveInUnprepareHeader Unknown Error"},
                    0},
        FailureCase{"CloseFails",
                    WaveInOp::Close,
                    1,
                    MMSYSERR_INVALHANDLE,
                    Stage::Close,
                    {"Error closing input device"},
                    1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

// The wrapper must match the system's own text for a known code, and for an unknown code it must
// contain the number.
TEST(WaveInErrorText, IsTheSystemTextOfAtMost254Characters) {
  char text[255];
  ASSERT_EQ(waveInGetErrorTextA(WAVERR_STILLPLAYING, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveInErrorText(WAVERR_STILLPLAYING), text);
  EXPECT_THAT(WaveInErrorText(static_cast<MMRESULT>(77)), testing::HasSubstr("77"));
}

}  // namespace
}  // namespace Tavric
