// Live counting on a simulated device, where the test decides when input arrives and when it
// finds no buffer.

#include "cli/live/LiveCount.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// What CountLive writes for `options` from a 700 Hz sine (and a sine of `secondHz` on the second
// channel), as fast as it takes the buffers.
std::string CountedTone(CountOptions options, double secondHz = 350) {
  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::Sine(700, 10000));
  sound.SetSecondChannel(SimulatedSignal::Sine(secondHz, 10000));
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
  // UTC times; no fractional deviation without a nominal frequency; the uncertainty holds the
  // read-out's 1 Hz step.
  const std::string row =
      "20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]{8}\\.[0-9]{3}Z,700\\.00,0\\.32,,[^\n]*,gate\n";
  EXPECT_THAT(CountedTone(options),
              testing::MatchesRegex("time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,"
                                    "flags,method\n" +
                                    row + row + row));
  // The statistics in a table of their own, as for files.
  const std::string stats = testing::TempDir() + "live-stats.csv";
  options.StatsFile = stats;
  EXPECT_THAT(CountedTone(options), testing::StartsWith("time,"));
  std::FILE* table = std::fopen(stats.c_str(), "r");
  ASSERT_NE(table, nullptr);
  char start[64] = {};
  EXPECT_EQ(std::fread(start, 1, 35, table), 35u);
  std::fclose(table);
  EXPECT_STREQ(start, "statistic,tau_s,value\ncount,,3\ntau0");
  options.StatsFile.reset();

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
  // Half a count and the read-out's 1 Hz step, each uniform: sqrt(0.5^2 + 1) / sqrt(12).
  EXPECT_THAT(CountedTone(options), testing::StartsWith("700.00 Hz ± 0.32  y 0.000e+00\n"
                                                        "700.00 Hz ± 0.32  y 0.000e+00\n"
                                                        "700.00 Hz ± 0.32  y 0.000e+00\n"
                                                        "readings  3, 1 s apart\nmean      700 Hz\n"));
}

// --function on live input: the function analyser of files, a line as each gate ends, both
// channels for a ratio; csv with its header and UTC times; period by the method's gates; the
// statistics and the whole-record formats at the end.
TEST(LiveCount, FunctionsAreMeasuredAsInFiles) {
  CountOptions options;
  options.Seconds = 3;
  options.Function = CounterFunction::Duty;
  const std::string duty = "(49\\.9|50\\.0)[0-9]* % \u00b1 0\\.[0-9]+\n";
  EXPECT_THAT(CountedTone(options), testing::MatchesRegex(duty + duty + duty));
  options.Function = CounterFunction::Ratio;  // of the stereo input's two channels
  const std::string ratio = "(1\\.9999|2\\.0000)[0-9]* \u00b1 0\\.[0-9]+\n";
  EXPECT_THAT(CountedTone(options), testing::MatchesRegex(ratio + ratio + ratio));
  options.Function = CounterFunction::WidthPositive;  // half of 1/700 s
  options.Format = FindWriter("csv");
  const std::string row =
      "20[0-9-]{8}T[0-9:]{8}\\.[0-9]{3}Z,width\\+,0\\.00071[34][0-9]*,[0-9.]+,s,(69[0-9]|700),[0-9]+,[^,\n]+"
      "\n";
  EXPECT_THAT(
      CountedTone(options),
      testing::MatchesRegex("time,function,value,uncertainty,unit,count,doubtful,flags\n" + row + row + row));

  // Period: 1/700 s of the method's readings, the gate counter's seconds or the fit's gates.
  options = CountOptions();
  options.Seconds = 3;
  options.Function = CounterFunction::Period;
  for (const Method method : {Method::Gate, Method::Fit}) {
    options.Method = method;
    const std::string period = "1\\.4285[0-9]* ms \u00b1 0\\.[0-9]+\n";
    EXPECT_THAT(CountedTone(options), testing::MatchesRegex(period + period + period)) << ToString(method);
  }
  // The statistics once input ends, as for files.
  options.Function = CounterFunction::Ratio;
  options.Method = Method::Gate;
  options.Stats = true;
  EXPECT_THAT(CountedTone(options, 1400),
              testing::MatchesRegex("(0\\.(5|49999)[0-9]* \u00b1 0\\.[0-9]+\n){3}"
                                    "readings  3, 1 s apart\nmean      0\\.(5|49999)[0-9]*\n"
                                    "(.*\n){4}\\(deviations from the mean\\)\n.*\n.*\n"));
  // The whole record once input ends, as for files: a ratio's fractional deviations from its mean,
  // one a reading; the time error of a phase of 0 degrees, one a reading.
  options.Stats = false;
  options.Format = FindWriter("freq");
  const std::string small = "(0\\.0{12}e\\+00|-?[1-9]\\.[0-9]{12}e-(0[7-9]|[1-9][0-9]))\n";
  EXPECT_THAT(CountedTone(options, 1400), testing::MatchesRegex(small + small + small));
  options.Function = CounterFunction::Phase;
  options.Format = FindWriter("phase");
  EXPECT_THAT(CountedTone(options, 700), testing::MatchesRegex(small + small + small));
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

// --scpi: each second of input becomes a reading that a waiting client gets, and nothing is
// written to the output.
TEST(LiveCount, ServesItsReadingsToAScpiClient) {
  // A port that was free a moment ago.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);

  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::Sine(700.125, 10000));
  OneInput inputs;
  CountOptions options;
  options.Device = "sim";
  options.Method = Method::Fit;
  options.Scpi = std::to_string(ntohs(address.sin_port));
  std::atomic<bool> stop = false;
  BlockedOutput output;
  testing::internal::CaptureStderr();
  int status = -1;
  std::thread counting([&] { status = CountLive(options, sound, inputs, output.Out, stop); });
  ASSERT_TRUE(sound.AwaitStart(10s));

  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string ask = "SAMP:COUN 2;:READ?\n";
  ASSERT_EQ(::send(client, ask.data(), ask.size(), 0), static_cast<ssize_t>(ask.size()));
  std::this_thread::sleep_for(200ms);  // the server has the query before the seconds come
  EXPECT_EQ(sound.FillFrames(2 * Second), 2 * Second);
  timeval wait{10, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  for (char c = 0; ::recv(client, &c, 1, 0) == 1 && c != '\n';) answer += c;
  ::close(client);
  stop = true;
  counting.join();

  ASSERT_EQ(answer.size(), 2 * 17 + 1) << answer;  // the fit's digits: +7.00125000E+002
  EXPECT_NEAR(std::stod(answer.substr(0, answer.find(','))), 700.125, 1e-3) << answer;
  EXPECT_EQ(status, 0);
  output.CloseWriteEnd();
  EXPECT_EQ(output.All(), "");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::StartsWith("tavric-count: serving SCPI on port " + *options.Scpi + "\n"));
}

}  // namespace
}  // namespace Tavric
