// tavric-count --function: a counter's functions over one or two channels of a sound file.

#include <sstream>

#include "cli/CountCliFixture.h"

namespace Tavric {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "29.99988 deg ± 0.00010" into its two numbers.
std::pair<double, double> ValueAndUncertainty(const std::string& line) {
  return {std::stod(line.substr(0, line.find(' '))), std::stod(line.substr(line.find("\u00b1") + 2))};
}

// Pulses of `width` samples every `period` samples, from -amplitude to +amplitude.
std::vector<int16_t> Pulses(int period, int width, int16_t amplitude, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * Rate));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int>(i % static_cast<size_t>(period)) < width ? amplitude
                                                                       : static_cast<int16_t>(-amplitude);
  return out;
}

class FunctionsCli : public CountCli {
 protected:
  // 3 s of two 1000 Hz sines, the right one leading by 30 degrees (sox takes the phase in
  // percent of a cycle: 8.3333 % is 29.99988 degrees).
  std::string LeadingBy30() {
    const std::string path = (Dir / "phase.wav").string();
    EXPECT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + path +
                           "' synth 3 sine 1000 0 0 sine 1000 0 8.3333 vol 0.5")
                              .c_str()),
              0);
    return path;
  }
};

TEST_F(FunctionsCli, PhaseRatioAndIntervalOfTwoChannelsAndChannelSaysWhichIsA) {
  const std::string path = LeadingBy30();
  struct Row {
    std::string Arguments;
    double Truth;
  };
  const Row rows[] = {{"--function phase", 29.99988},
                      {"--function phase --channel 2", -29.99988},
                      {"--function ratio", 1},
                      // From a rising edge of A to the next of B: 330 degrees of a millisecond.
                      {"--function interval", 330 / 360.0 * 1000},
                      {"--function interval --channel 2", 30 / 360.0 * 1000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Arguments);
    const CommandOutcome run = Count(row.Arguments + " " + path);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    for (const std::string& line : lines) {
      const auto [value, uncertainty] = ValueAndUncertainty(line);
      EXPECT_GT(uncertainty, 0) << line;
      EXPECT_LE(std::abs(value - row.Truth), 5 * uncertainty) << line;
    }
  }
}

TEST_F(FunctionsCli, PulsesInEveryFormat) {
  // 100 Hz, high for 110 of its 441 samples.
  const std::string path = Write("pulses.wav", Pulses(441, 110, 12000, 2));
  // 110 samples; a step from one sample to the next may lie anywhere between them, and the
  // uncertainty says so: each edge's place within its sample is uniform, 0.29 samples.
  const CommandOutcome text = Count("--function width+ " + path);
  EXPECT_EQ(text.Out, "2.4943 ms \u00b1 0.0093\n2.4943 ms \u00b1 0.0093\n") << text.Err;
  const CommandOutcome duty = Count("--function duty --format csv " + path);
  const auto lines = Lines(duty.Out);
  ASSERT_EQ(lines.size(), 3u) << duty.Out;
  EXPECT_EQ(lines[0], "time,function,value,uncertainty,unit,count,doubtful,flags");
  // The first pulse starts the file: no edge leads into it, and its width is not measured.
  EXPECT_EQ(lines[1], "0.000,duty,24.943,0.093,%,99,0,-");
  EXPECT_EQ(lines[2], "1.000,duty,24.943,0.093,%,100,0,-");
  // Several files: one header, and each row names its file.
  const CommandOutcome two = Count("--function duty --format csv " + path + " " + path);
  const auto both = Lines(two.Out);
  ASSERT_EQ(both.size(), 5u) << two.Out;
  EXPECT_EQ(both[0], "file,time,function,value,uncertainty,unit,count,doubtful,flags");
  EXPECT_EQ(both[4], path + ",1.000,duty,24.943,0.093,%,100,0,-");
  const CommandOutcome total = Count("--function totalize --format tsv " + path);
  EXPECT_THAT(total.Out, testing::EndsWith("\ttotalize\t199\t0\tedges\t199\t0\t-\n"));
}

TEST_F(FunctionsCli, ASilentChannelIsSaid) {
  std::vector<int16_t> frames;
  for (const int16_t sample : Sine(1000, 12000, 2)) frames.insert(frames.end(), {sample, 0});
  const std::string path = Write("one-silent.wav", frames, Rate, 2);
  const CommandOutcome run = Count("--function ratio " + path);
  EXPECT_EQ(run.Out, "no reading  [silent|no-tone]\nno reading  [silent|no-tone]\n");
  EXPECT_THAT(run.Err, HasSubstr("a channel silent in 2 of 2 gates"));
}

TEST_F(FunctionsCli, FrequencyIsTheCounterOfOld) {
  const std::string path = Write("tone.wav", Sine(1234, 12000, 3));
  EXPECT_EQ(Count("--function frequency " + path).Out, Count(path).Out);
}

TEST_F(FunctionsCli, OptionsThatDoNotGoWithAFunctionAreRefused) {
  const std::string path = Write("tone.wav", Sine(1000, 12000, 2));
  const std::pair<std::string, std::string> rows[] = {
      {"--function speed", "--function must be frequency, period, duty"},
      {"--function phase --channel 3", "--function phase: channels A and B are the first two"},
      {"--function duty --stats", "--stats with --function duty is not there yet"},
      {"--function ratio --method reciprocal", "--method belongs to --function frequency and period"},
      {"--function phase --level 0.5", "--level belongs to --function duty"},
      {"--function duty --prescaler 10", "--prescaler belongs to --function frequency and period"},
      {"--function duty --level 1.5", "--level must be a number from 0 to 1"},
      {"--function ratio", "no channel 2"},
      {"--function period --device", "--function period reads FILEs; live input is not there yet"},
  };
  for (const auto& [arguments, error] : rows) {
    SCOPED_TRACE(arguments);
    const CommandOutcome run = Count(arguments + " " + path);
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Err, HasSubstr(error));
  }
}

}  // namespace
}  // namespace Tavric
