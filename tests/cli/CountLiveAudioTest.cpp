// tavric-count on live input from the audio test rig: its second sink plays one tone, its stereo
// sink another on each side.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BlockedOutput.h"
#include "support/AudioRig.h"
#include "support/ChildSanitizer.h"
#include "support/FileContent.h"
#include "support/RunCommand.h"

namespace Tavric {
namespace {

using testing::HasSubstr;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fourth column of --tsv lines: the reading in Hz.
std::vector<double> TsvHz(const std::string& text) {
  std::vector<double> hz;
  for (const std::string& line : Lines(text)) {
    std::istringstream columns(line);
    std::string second, reading, unit, value;
    columns >> second >> reading >> unit >> value;
    hz.push_back(std::stod(value));
  }
  return hz;
}

class CountLiveAudio : public testing::Test {
 protected:
  void SetUp() override {
    TAVRIC_REQUIRE_AUDIO_RIG();
    ASSERT_TRUE(Testing::PlayInputChoiceTones());
  }
  // `prefix` goes before the program, e.g. "timeout -s INT 3".
  static CommandOutcome Count(const std::string& arguments, const std::string& prefix = "") {
    return RunCommand(Testing::ChildSanitizerSettings() + prefix + " '" + TAVRIC_COUNT_PATH + "' " +
                      arguments);
  }
};

TEST_F(CountLiveAudio, ListsBothSourcesAndEachDeviceReadsItsOwnTone) {
  const CommandOutcome list = Count("--list-devices");
  EXPECT_EQ(list.Status, 0);
  EXPECT_THAT(list.Out, testing::StartsWith("  0  default "));
  EXPECT_THAT(list.Out, HasSubstr("  tavric_sink2.monitor "));
  EXPECT_THAT(list.Out, HasSubstr("  tavric_stereo.monitor "));

  const struct {
    std::string Options;
    double Hz;
  } cases[] = {
      {"--device tavric_sink2.monitor", 700},
      {"--device tavric_stereo.monitor", 1300},
      {"--device tavric_stereo.monitor --channel 2", 5000},
      {"--device", 1000},  // the system's default input, the rig's own tone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    const CommandOutcome run = Count(c.Options + " --seconds 3 --tsv");
    EXPECT_EQ(run.Status, 0) << run.Err;
    const auto hz = TsvHz(run.Out);
    EXPECT_THAT(hz, testing::ElementsAre(Testing::GateReadingOf(c.Hz), Testing::GateReadingOf(c.Hz),
                                         Testing::GateReadingOf(c.Hz)))
        << run.Out;
    EXPECT_THAT(run.Err, HasSubstr(": 3 seconds of input, 0 buffers lost\n"));
  }
}

TEST_F(CountLiveAudio, SecondsGiveThatManyLinesAndAnUnknownInputListsTheChoices) {
  const CommandOutcome five = Count("--device tavric_sink2.monitor --seconds 5");
  EXPECT_EQ(five.Status, 0);
  // 699.5 Hz, one exit fewer, reads "700 Hz" too.
  EXPECT_THAT(Lines(five.Out), testing::ElementsAre("700 Hz", "700 Hz", "700 Hz", "700 Hz", "700 Hz"));

  const CommandOutcome unknown = Count("--device no_such_source --seconds 1");
  EXPECT_EQ(unknown.Status, 2);
  EXPECT_EQ(unknown.Out, "");
  EXPECT_THAT(unknown.Err,
              testing::StartsWith("tavric-count: no input \"no_such_source\"; the inputs are:\n"));
  EXPECT_THAT(unknown.Err, HasSubstr("tavric_sink2.monitor"));
}

// Live input from the second sink, sent `signal` once two lines are out (however long the start
// took), so that it lands inside a later gate.
CommandOutcome CountInterrupted(const std::string& signal) {
  const std::string out = std::filesystem::temp_directory_path() /
                          ("tavric-count-interrupted-" + std::to_string(getpid()) + ".out");
  const std::string command =
      ": >'" + out + "'; " + Testing::ChildSanitizerSettings() + "'" + TAVRIC_COUNT_PATH +
      "' --device tavric_sink2.monitor >'" + out + "' & pid=$!; n=0; " + "while [ \"$(wc -l <'" + out +
      "')\" -lt 2 ] && [ $n -lt 300 ]; do n=$((n + 1)); sleep 0.05; done; " + "kill -s " + signal +
      " $pid; wait $pid; status=$?; cat '" + out + "'; rm -f '" + out + "'; exit $status";
  return RunCommand(command);
}

TEST_F(CountLiveAudio, InterruptedItLeavesOnlyWholeLinesAndItsSummary) {
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    const CommandOutcome run = CountInterrupted(signal);
    EXPECT_EQ(run.Status, 0) << run.Err;
    ASSERT_FALSE(run.Out.empty());
    EXPECT_EQ(run.Out.back(), '\n');
    const auto lines = Lines(run.Out);
    EXPECT_GE(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_EQ(line, "700 Hz");
    EXPECT_EQ(run.Err, "tavric-count: tavric_sink2.monitor: " + std::to_string(lines.size()) +
                           " seconds of input, 0 buffers lost\n");
  }
}

// Both tones 200 ppm fast, as a sound card whose clock runs 200 ppm slow records 1000 Hz and
// 5000 Hz: 1000.2 Hz and 5001 Hz. The rig plays whole hertz, so the signal is 1000 Hz, which the
// reference brings to 1000 * 5000 / 5001 Hz.
TEST_F(CountLiveAudio, AReferenceOnTheOtherChannelCancelsTheCardsClock) {
  constexpr double Hz = 1000.0 * 5000 / 5001;
  ASSERT_TRUE(Testing::RunAudioRig("stereo 1000 5001"));
  const CommandOutcome run = Count("--device tavric_stereo.monitor --reference 5000 --seconds 4");
  EXPECT_EQ(run.Status, 0) << run.Err;
  const auto lines = Lines(run.Out);
  // A buffer the counter lost (a sanitizer build on a busy machine) takes its gate with it, and
  // the summary says so.
  if (run.Err.find(" 0 buffers lost") != std::string::npos) {
    ASSERT_EQ(lines.size(), 4u) << run.Err;
  } else {
    ASSERT_GE(lines.size(), 2u) << run.Err;
  }
  for (const std::string& line : lines) EXPECT_NEAR(std::stod(line) / Hz - 1, 0, 1e-8) << line;
  EXPECT_THAT(run.Err, HasSubstr("the sound card's clock: 44091.18 Hz (-199.96 ppm)"));

  // csv: its header once, a line a gate with UTC times and the clock's column; the statistics in
  // a table of their own.
  const std::string stats = std::filesystem::temp_directory_path() /
                            ("tavric-count-live-stats-" + std::to_string(getpid()) + ".csv");
  const CommandOutcome csv = Count(
      "--device tavric_stereo.monitor --reference 5000 --seconds 3 "
      "--format csv --stats-file '" +
      stats + "' --nominal 999.80004");
  EXPECT_EQ(csv.Status, 0) << csv.Err;
  const auto rows = Lines(csv.Out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_THAT(rows[0], testing::EndsWith(",method,clock_ppm"));
  for (size_t k = 1; k <= 3; ++k)
    EXPECT_THAT(rows[k], testing::MatchesRegex("[0-9-]+T[0-9:.]+Z,999.8000[34][0-9]*,.*,fit,-199.9[0-9]*"))
        << rows[k];
  std::ifstream in(stats);
  std::vector<std::string> table;
  for (std::string line; std::getline(in, line);) table.push_back(line);
  std::filesystem::remove(stats);
  ASSERT_GT(table.size(), 8u);
  EXPECT_EQ(table[0], "statistic,tau_s,value");
  EXPECT_EQ(table[1], "count,,3");
  EXPECT_EQ(table[8], "nominal,,999.80004");
}

// "0.666666666672 ± 0.000000000053" or "110.2040816 deg ± 0.0000097" into its two numbers.
std::pair<double, double> ValueAndUncertainty(const std::string& line) {
  return {std::stod(line.substr(0, line.find(' '))), std::stod(line.substr(line.find("\u00b1") + 2))};
}

// The readings' lines of a run: each gate's, or (a buffer lost in a sanitizer build on a busy
// machine takes its gate with it, and the summary says so) at least two.
std::vector<std::string> GateLines(const CommandOutcome& run, size_t gates) {
  const auto lines = Lines(run.Out);
  if (run.Err.find(" 0 buffers lost") != std::string::npos) {
    EXPECT_EQ(lines.size(), gates) << run.Out << run.Err;
  } else {
    EXPECT_GE(lines.size(), 2u) << run.Out << run.Err;
  }
  return lines;
}

// One clock samples both sides of the stereo sink: 1000 Hz over 1500 Hz is 2/3 with no clock
// error, and one frequency on both keeps one phase from gate to gate (module-sine's start phases
// are unknown, so which phase is not known). Two frequencies have no common one, and the phase
// says so. Period is 1/f of the frequency method's gates.
TEST_F(CountLiveAudio, RatioAndPhaseOfTheTwoSidesOfOneClock) {
  ASSERT_TRUE(Testing::RunAudioRig("stereo 1000 1500"));
  const CommandOutcome ratio = Count("--device tavric_stereo.monitor --function ratio --seconds 3");
  EXPECT_EQ(ratio.Status, 0) << ratio.Err;
  for (const std::string& line : GateLines(ratio, 3)) {
    const auto [value, uncertainty] = ValueAndUncertainty(line);
    EXPECT_GT(uncertainty, 0) << line;
    EXPECT_LT(uncertainty, 1e-9) << line;
    EXPECT_LE(std::abs(value - 2.0 / 3), 3 * uncertainty) << line;
  }

  const CommandOutcome drifting = Count("--device tavric_stereo.monitor --function phase --seconds 2");
  EXPECT_EQ(drifting.Status, 0) << drifting.Err;
  for (const std::string& line : GateLines(drifting, 2))
    EXPECT_THAT(line, HasSubstr("[no-common-frequency]"));
  EXPECT_THAT(drifting.Err, HasSubstr("no common frequency in "));

  ASSERT_TRUE(Testing::RunAudioRig("stereo 1000 1000"));
  const CommandOutcome phase = Count("--device tavric_stereo.monitor --function phase --seconds 4");
  EXPECT_EQ(phase.Status, 0) << phase.Err;
  const auto lines = GateLines(phase, 4);
  ASSERT_FALSE(lines.empty());
  const auto [first, firstUncertainty] = ValueAndUncertainty(lines[0]);
  for (const std::string& line : lines) {
    EXPECT_THAT(line, testing::Not(HasSubstr("[")));
    const auto [value, uncertainty] = ValueAndUncertainty(line);
    EXPECT_GT(uncertainty, 0) << line;
    EXPECT_LT(uncertainty, 0.01) << line;
    EXPECT_LE(std::abs(value - first), 3 * std::hypot(uncertainty, firstUncertainty)) << line;
  }
  EXPECT_THAT(phase.Err, testing::Not(HasSubstr("no common frequency")));

  const CommandOutcome period =
      Count("--device tavric_sink2.monitor --function period --method fit --seconds 2 --format csv");
  EXPECT_EQ(period.Status, 0) << period.Err;
  const auto rows = Lines(period.Out);
  ASSERT_GE(rows.size(), 2u) << period.Err;
  for (size_t k = 1; k < rows.size(); ++k) {
    std::vector<std::string> fields;
    std::istringstream in(rows[k]);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    ASSERT_GE(fields.size(), 4u) << rows[k];
    EXPECT_EQ(fields[1], "period");
    EXPECT_LE(std::abs(std::stod(fields[2]) - 1 / 700.0), 3 * std::stod(fields[3])) << rows[k];
  }
}

// A reader that stalls holds the counter in its write while the sound goes on: once its four
// buffers are full, input is lost, and the line after it says so. The rig's own tone, which no
// test changes.
TEST_F(CountLiveAudio, InputLostBehindAStalledReaderIsFlaggedAndCounted) {
  BlockedOutput output;
  const std::string err =
      std::filesystem::temp_directory_path() / ("tavric-count-stalled-" + std::to_string(getpid()) + ".err");
  const std::string command = Testing::ChildSanitizerSettings() + "exec '" + TAVRIC_COUNT_PATH +
                              "' --device --seconds 12 --tsv 2>'" + err + "'";
  const pid_t child = fork();
  if (child == 0) {
    dup2(fileno(output.Out), STDOUT_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  output.CloseWriteEnd();
  std::this_thread::sleep_for(std::chrono::seconds(8));
  const std::string text = output.All();
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The counter held the first buffer in its write and the sound filled the other three.
  // Where the buffers start in the tone decides between 2000 and 1999 exits: 1.000 kHz or 999.5 Hz,
  // shown as "1000 Hz".
  const auto lines = Lines(text);
  ASSERT_GE(lines.size(), 5u) << text;
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_THAT(lines[k],
                testing::MatchesRegex(std::to_string(k + 1) + "\t(1\\.000\tkHz|1000\tHz)\t1000\t[0-9]+" +
                                      (k == 4 ? "\tgap" : "")));
  }
  EXPECT_THAT(ReadWholeFile(err),
              testing::MatchesRegex("tavric-count: default: [0-9]+ seconds of input, 1 buffer lost\n"));
  std::filesystem::remove(err);
}

}  // namespace
}  // namespace Tavric
