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

#include "BlockedOutput.h"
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
  options.Format = OutputFormat::Csv;
  EXPECT_THAT(CountedTone(options),
              testing::MatchesRegex("time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,"
                                    "flags,method\n"
                                    "0.000,700,[^\n]*,gate\n1.000,700,[^\n]*,gate\n2.000,700,[^\n]*,gate\n"));

  options.Method = Method::Fit;
  options.Format = OutputFormat::Phase;
  options.Nominal = 699.99;  // 700 Hz is 1.4286e-5 fast: the time error grows by that each second
  options.Seconds = 4;
  EXPECT_THAT(CountedTone(options), testing::MatchesRegex("0\\.000000000000e\\+00\n1\\.42859[0-9]{7}e-05\n"
                                                          "2\\.85718[0-9]{7}e-05\n4\\.28577[0-9]{7}e-05\n"));

  // The gate counter's own lines cannot say these: its readings are written as the other methods'.
  options = CountOptions();
  options.Seconds = 3;
  options.Stats = true;
  options.Nominal = 700;
  // Half a count and the read-out's 1 Hz step, each uniform: sqrt(0.5^2 + 1) / sqrt(12).
  EXPECT_THAT(CountedTone(options), testing::StartsWith("700.00 Hz ± 0.32  y 0.000e+00\n"
                                                        "700.00 Hz ± 0.32  y 0.000e+00\n"
                                                        "700.00 Hz ± 0.32  y 0.000e+00\n"
                                                        "readings  3, 1 s apart\nmean      700 Hz\n"));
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
