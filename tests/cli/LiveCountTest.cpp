// Live counting on a simulated device, where the test decides when input arrives and when it
// finds no buffer.

#include "cli/LiveCount.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>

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

// A pipe the counter writes its lines into, full at first, so the counter holds its first
// buffer in its first write until the test starts reading.
class BlockedOutput {
 public:
  BlockedOutput() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe");
    Read = ends[0];
    const int size = fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const std::string padding(static_cast<size_t>(size), '#');
    if (write(ends[1], padding.data(), padding.size()) != size) throw std::runtime_error("pipe not filled");
    Padding = static_cast<size_t>(size);
    Out = fdopen(ends[1], "w");
  }
  ~BlockedOutput() {
    std::fclose(Out);
    close(Read);
  }

  // Reads until `count` lines have come after the padding.
  std::string Lines(int count) {
    while (std::count(Text.begin(), Text.end(), '\n') < count) {
      char chunk[256];
      const ssize_t got = read(Read, chunk, sizeof chunk);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (Padding > 0) {
          --Padding;
        } else {
          Text += chunk[i];
        }
      }
    }
    return Text;
  }

  std::FILE* Out = nullptr;

 private:
  int Read = -1;
  size_t Padding = 0;
  std::string Text;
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
