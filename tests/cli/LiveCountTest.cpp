// Live counting on a simulated device, where the test decides when input arrives and when it
// finds no buffer.

#include "cli/live/LiveCount.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <thread>

#include <unistd.h>
#include <csignal>

#include "BlockedOutput.h"
#include "cli/Writers.h"
#include "platform/wavein/SimulatedWaveIn.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
constexpr size_t Second = 44100;

class OneInput final : public InputChooser {
 public:
  std::vector<InputDevice> Inputs() override {
    auto inputs = ListInputs({}, {});
    inputs.push_back({InputKind::PortAudioDevice, "sim", "simulated", 1, 0});
    return inputs;
  }
  void Choose(const InputDevice& /*input*/, uint16_t /*channel*/) override {}
};

TEST(LiveCount, InputLostForWantOfABufferIsFlaggedAndCounted) {
  std::vector<int16_t> tone(Second);
  for (size_t i = 0; i < Second; ++i)
    tone[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * 700 * i / Second)));
  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::SampleArray(tone));
  OneInput inputs;
  CountOptions options;
  options.Device = "sim";
  std::atomic<bool> stop = false;
  BlockedOutput output;
  testing::internal::CaptureStderr();
  int status = -1;
  std::thread counting([&] { status = CountLive(options, sound, inputs, output.Out, stop); });

  ASSERT_TRUE(sound.AwaitStart(10s));
  // The counter takes the first second and stays in its write; the three buffers left take
  // three more seconds, and two find none.
  EXPECT_EQ(sound.FillFrames(Second), Second);
  EXPECT_EQ(sound.FillFrames(5 * Second), 3 * Second);
  EXPECT_EQ(output.Lines(4), "700 Hz\n700 Hz\n700 Hz\n700 Hz\n");
  EXPECT_EQ(sound.FillFrames(Second), Second);
  EXPECT_EQ(output.Lines(5), "700 Hz\n700 Hz\n700 Hz\n700 Hz\n700 Hz  gap\n");
  stop = true;
  counting.join();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavric-count: sim: 5 seconds of input, 1 buffer lost\n");
}

// A device whose input ends by itself (its sound server went away), or one that falls silent,
// ends counting with a line that says so and status 2, after the summary of what was counted.
TEST(LiveCount, InputThatGoesAwayEndsWithItsReasonAndStatusTwo) {
  for (const bool silent : {false, true}) {
    SimulatedWaveIn sound;
    sound.SetSignal(SimulatedSignal::Sine(700, 10000));
    if (!silent) sound.FailCall(WaveInOp::Input, 2, MMRESULT::MMSYSERR_NODRIVER);
    OneInput inputs;
    CountOptions options;
    options.Device = "sim";
    std::atomic<bool> stop = false;
    BlockedOutput output;
    testing::internal::CaptureStderr();
    int status = -1;
    std::thread counting([&] { status = CountLive(options, sound, inputs, output.Out, stop); });
    ASSERT_TRUE(sound.AwaitStart(10s));
    EXPECT_EQ(sound.FillFrames(2 * Second), 2 * Second);
    if (!silent) (void)sound.FillFrames(Second);
    EXPECT_EQ(output.Lines(2), "700 Hz\n700 Hz\n");
    counting.join();  // no stop: the input's end, or 5 s of silence, ends it
    EXPECT_EQ(status, 2) << silent;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(
                  "tavric-count: sim: 2 seconds of input, 0 buffers lost\ntavric-count: sim: input lost: ") +
                  (silent ? "no sound for 5 s" : "The sound system is not available.") + "\n");
  }
}

// What CountLive writes for `options` from a 700 Hz sine, as fast as it takes the buffers.
std::string CountedTone(CountOptions options) {
  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::Sine(700, 10000));
  sound.SetPacing(SimulatedPacing::AsFastAsQueued);
  OneInput inputs;
  options.Device = "sim";
  std::atomic<bool> stop = false;
  std::FILE* out = std::tmpfile();
  testing::internal::CaptureStderr();
  EXPECT_EQ(CountLive(options, sound, inputs, out, stop), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("tavric-count: sim: "));
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

TEST(LiveCount, CsvHasOneHeaderAndTheWholeRecordComesWhenInputEnds) {
  CountOptions options;
  options.Seconds = 3;
  options.Format = FindWriter("csv");
  // UTC times; no fractional deviation without a nominal frequency.
  const std::string row =
      "20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]{8}\\.[0-9]{3}Z,700\\.00,0\\.14,,[^\n]*,gate\n";
  EXPECT_THAT(CountedTone(options),
              testing::MatchesRegex("time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,"
                                    "flags,method\n" +
                                    row + row + row));

  options.Method = Method::Fit;
  options.Format = FindWriter("phase");
  options.Nominal = 699.99;  // 700 Hz is 1.4286e-5 fast: the time error grows by that each second
  options.Seconds = 4;
  EXPECT_THAT(CountedTone(options), testing::MatchesRegex("0\\.000000000000e\\+00\n1\\.42859[0-9]{7}e-05\n"
                                                          "2\\.85718[0-9]{7}e-05\n4\\.28577[0-9]{7}e-05\n"));

  // The gate counter's own lines cannot say these: its readings are written as the other methods'.
  options = CountOptions();
  options.Seconds = 3;
  options.Stats = true;
  options.Nominal = 700;
  EXPECT_THAT(CountedTone(options), testing::StartsWith("700.00 Hz ± 0.14  y 0.000e+00\n"
                                                        "700.00 Hz ± 0.14  y 0.000e+00\n"
                                                        "700.00 Hz ± 0.14  y 0.000e+00\n"
                                                        "readings  3, 1 s apart\nmean      700 Hz\n"));
}

// A reader that closes its end (`| head -3`) ends live input as it ends a file: quietly, status 0.
TEST(LiveCount, AClosedOutputPipeEndsInputQuietly) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::FILE* out = fdopen(ends[1], "w");
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // as the sound libraries leave it
  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::Sine(700, 10000));
  sound.SetPacing(SimulatedPacing::AsFastAsQueued);
  OneInput inputs;
  CountOptions options;
  options.Device = "sim";
  options.Seconds = 30;
  std::atomic<bool> stop = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CountLive(options, sound, inputs, out, stop), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::signal(SIGPIPE, previous);
  std::fclose(out);
}

TEST(LiveCount, AnUnknownInputIsAnErrorThatListsTheChoices) {
  SimulatedWaveIn sound;
  OneInput inputs;
  CountOptions options;
  options.Device = "nothing";
  std::atomic<bool> stop = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CountLive(options, sound, inputs, stdout, stop), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tavric-count: no input \"nothing\"; the inputs are:\n"
            "  0  default  the system's default input\n"
            "  1  sim      simulated\n");
}

}  // namespace
}  // namespace Tavric
