// tavric-count --function: a counter's functions over one or two channels of a sound file.

#include <map>
#include <random>
#include <span>
#include <sstream>

#include "cli/CountCliFixture.h"
#include "support/FileContent.h"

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

// Two channels of sines of amplitude 10000 (hzA, hzB), B ahead of A by `degrees`, each with white
// Gaussian noise of `noise` sample units (40 dB per sample at 70): interleaved frames.
std::vector<int16_t> TwoTones(double hzA, double hzB, double degrees, double noise, double seconds,
                              int64_t firstSample = 0) {
  std::mt19937 random(static_cast<uint32_t>(firstSample + 1));
  std::normal_distribution<double> gauss(0, noise);
  const double lead = degrees / 360;
  std::vector<int16_t> frames;
  for (int64_t i = firstSample; i < firstSample + static_cast<int64_t>(seconds * Rate); ++i) {
    const double t = static_cast<double>(i) / Rate;
    for (const double cycles : {hzA * t, hzB * t + lead})
      frames.push_back(
          static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * cycles) + gauss(random))));
  }
  return frames;
}

// The statistics table of --stats-file: "mean" or "tdev@0.1" to its value.
std::map<std::string, double> StatisticsTable(const std::string& text) {
  std::map<std::string, double> table;
  for (const std::string& line : Lines(text)) {
    const size_t first = line.find(','), second = line.find(',', first + 1);
    if (line.starts_with("statistic,") || second == std::string::npos) continue;
    const std::string tau = line.substr(first + 1, second - first - 1);
    table[line.substr(0, first) + (tau.empty() ? "" : "@" + tau)] = std::stod(line.substr(second + 1));
  }
  return table;
}

// The value and uncertainty columns of --format csv or tsv rows (the header line skipped).
struct Readings {
  std::vector<double> Values, Uncertainties;
};

Readings ReadingsOf(const std::string& rows, char separator) {
  Readings readings;
  for (const std::string& line : Lines(rows)) {
    if (line.starts_with("time")) continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    readings.Values.push_back(std::stod(fields[2]));
    readings.Uncertainties.push_back(std::stod(fields[3]));
  }
  return readings;
}

// The numbers of a phase or freq file, NaN where it breaks.
std::vector<double> NumbersOf(const std::string& text) {
  std::vector<double> numbers;
  for (const std::string& line : Lines(text)) numbers.push_back(std::stod(line));
  return numbers;
}

double MeanOf(std::span<const double> values) {
  double sum = 0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

double SdOf(std::span<const double> values) {
  const double mean = MeanOf(values);
  double squares = 0;
  for (const double value : values) squares += (value - mean) * (value - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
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
      {"--function totalize --stats", "--stats with --function totalize: a count of edges has no statistics"},
      {"--function totalize --stats-file s.csv", "a count of edges has no statistics"},
      {"--function phase --stats --format csv", "the statistics are a table of their own, --stats-file FILE"},
      {"--function ratio --method reciprocal", "--method belongs to --function frequency and period"},
      {"--function phase --level 0.5", "--level belongs to --function duty"},
      {"--function duty --prescaler 10", "--prescaler belongs to --function frequency and period"},
      {"--function duty --level 1.5", "--level must be a number from 0 to 1"},
      {"--function ratio", "no channel 2"},
      {"--function duty --format phase",
       "--function duty: --format text, tsv or csv; --format phase or freq is for --function frequency, "
       "period, ratio, phase or interval"},
      {"--function totalize --format freq", "--function totalize: --format text, tsv or csv;"},
      {"--function phase --format freq --stats", "--stats cannot go into a --format phase or freq file"},
  };
  for (const auto& [arguments, error] : rows) {
    SCOPED_TRACE(arguments);
    const CommandOutcome run = Count(arguments + " " + path);
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Err, HasSubstr(error));
  }
}

// Each function's statistics over 50 gates of a noisy signal: the spread is that of the readings
// written beside it, the mean lies within the readings' uncertainty of the truth, and the
// deviation at tau0 matches the scatter for white noise: ADEV of the fractional value for ratio
// and period, TDEV of the time error (a degree of phase is 1/360 of a period) for phase and interval.
TEST_F(FunctionsCli, StatisticsOfEachFunctionMatchItsReadings) {
  const std::string phase = Write("phase.wav", TwoTones(1000, 1000, 30, 70, 5), Rate, 2);
  const std::string ratio = Write("ratio.wav", TwoTones(1000, 1500, 0, 70, 5), Rate, 2);
  enum class Shown { Allan, Time, None };
  struct Row {
    std::string Arguments;
    std::string Path;
    double Truth;
    Shown Deviation;
    double SecondsPerUnit;  // time error of a unit of phase or interval
  };
  const Row rows[] = {
      {"--function phase", phase, 30, Shown::Time, 1 / 360.0 / 1000},
      {"--function interval", phase, 330 / 360.0 / 1000, Shown::Time, 1},
      {"--function ratio", ratio, 1000 / 1500.0, Shown::Allan, 0},
      {"--function period --method fit", ratio, 1e-3, Shown::Allan, 0},
      {"--function duty", phase, 50, Shown::None, 0},
      {"--function width- --format tsv", phase, 0.5e-3, Shown::None, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Arguments);
    const std::string stats = (Dir / "stats.csv").string();
    const bool tsv = row.Arguments.ends_with("tsv");
    const CommandOutcome run = Count(row.Arguments + (tsv ? "" : " --format csv") +
                                     " --gate 0.1 --stats-file " + stats + " " + row.Path);
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::string text = ReadWholeFile(stats);
    if (tsv) std::replace(text.begin(), text.end(), '\t', ',');
    const auto table = StatisticsTable(text);
    const auto [values, uncertainties] = ReadingsOf(run.Out, tsv ? '\t' : ',');
    ASSERT_EQ(values.size(), 50u) << run.Out;
    ASSERT_EQ(table.at("count"), 50) << text;
    const double mean = MeanOf(values), u = MeanOf(uncertainties), sd = SdOf(values);
    EXPECT_NEAR(table.at("mean"), mean, 0.05 * u);
    EXPECT_NEAR(table.at("sd"), sd, 0.1 * sd + 0.05 * u);
    EXPECT_NEAR(table.at("min"), *std::min_element(values.begin(), values.end()), 0.1 * u);
    EXPECT_NEAR(table.at("max"), *std::max_element(values.begin(), values.end()), 0.1 * u);
    EXPECT_NEAR(table.at("mean"), row.Truth, 3 * u);
    EXPECT_GT(sd, 0);
    EXPECT_LT(sd, 2 * u);
    EXPECT_EQ(table.count("adev@0.1"), row.Deviation == Shown::Allan ? 1u : 0u);
    EXPECT_EQ(table.count("tdev@0.1"), row.Deviation == Shown::None ? 0u : 1u);
    if (row.Deviation == Shown::Allan) {
      EXPECT_GT(table.at("adev@0.1"), 0.5 * sd / mean);
      EXPECT_LT(table.at("adev@0.1"), 2 * sd / mean);
      EXPECT_EQ(table.count("oadev_error@0.1"), 1u);
    } else if (row.Deviation == Shown::Time) {
      EXPECT_GT(table.at("tdev@0.1"), 0.5 * sd * row.SecondsPerUnit);
      EXPECT_LT(table.at("tdev@0.1"), 2 * sd * row.SecondsPerUnit);
      EXPECT_EQ(table.count("tdev@0.8"), 1u);  // tau0 2^k up to a quarter of the record
    }
  }
}

// The whole-record formats of the functions they mean something for, against the readings of the
// same gates: phase and interval are a time error (a degree of phase 1/360 of the tones' period),
// written as it is by --format phase and as its first differences over the gate by freq; ratio and
// period are taken as a frequency, freq their fractional deviations from their mean, whose scatter
// is the readings' relative uncertainty.
TEST_F(FunctionsCli, PhaseAndFreqFormatsOfTheFunctions) {
  const std::string phase = Write("phase.wav", TwoTones(1000, 1000, 30, 70, 5), Rate, 2);
  const std::string ratio = Write("ratio.wav", TwoTones(1000, 1500, 0, 70, 5), Rate, 2);
  struct Row {
    std::string Arguments;
    std::string Path;
    double Truth;           // of the readings, in their unit
    double SecondsPerUnit;  // of time error; 0 for a value taken as a frequency
  };
  const Row rows[] = {
      {"--function phase --format phase", phase, 30, 1 / 360.0 / 1000},
      {"--function interval --format phase", phase, 330 / 360.0 / 1000, 1},
      {"--function phase --format freq", phase, 30, 1 / 360.0 / 1000},
      {"--function ratio --format freq", ratio, 1000 / 1500.0, 0},
      {"--function period --method fit --format freq", ratio, 1e-3, 0},
  };
  constexpr double Tau0 = 0.1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Arguments);
    const std::string function = row.Arguments.substr(0, row.Arguments.find(" --format"));
    const CommandOutcome csv = Count(function + " --format csv --gate 0.1 " + row.Path);
    const CommandOutcome run = Count(row.Arguments + " --gate 0.1 " + row.Path);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, csv.Err);
    const auto [values, uncertainties] = ReadingsOf(csv.Out, ',');
    ASSERT_EQ(values.size(), 50u) << csv.Out;
    const std::vector<double> numbers = NumbersOf(run.Out);
    if (row.Arguments.ends_with("phase")) {
      // One time error a reading, each that of its reading to the digits written there.
      ASSERT_EQ(numbers.size(), values.size()) << run.Out;
      for (size_t k = 0; k < numbers.size(); ++k) {
        const double x = values[k] * row.SecondsPerUnit, u = uncertainties[k] * row.SecondsPerUnit;
        EXPECT_NEAR(numbers[k], x, 0.2 * u) << k;
        EXPECT_NEAR(numbers[k], row.Truth * row.SecondsPerUnit, 5 * u) << k;
      }
      continue;
    }
    // freq: about 0, as scattered as the readings' uncertainty says.
    const double u = MeanOf(uncertainties);
    const double scatter =
        row.SecondsPerUnit > 0 ? std::sqrt(2.0) * u * row.SecondsPerUnit / Tau0 : u / row.Truth;
    ASSERT_EQ(numbers.size(), row.SecondsPerUnit > 0 ? values.size() - 1 : values.size()) << run.Out;
    EXPECT_NEAR(MeanOf(numbers), 0, 3 * scatter / std::sqrt(static_cast<double>(numbers.size())));
    EXPECT_GT(SdOf(numbers), 0.5 * scatter);
    EXPECT_LT(SdOf(numbers), 2 * scatter);
  }
}

// The text block after the readings, in the function's unit and with what applies to it.
TEST_F(FunctionsCli, StatsFollowTheReadingsAsText) {
  const std::string phase = Write("phase.wav", TwoTones(1000, 1000, 30, 70, 2), Rate, 2);
  const std::string ratio = Write("ratio.wav", TwoTones(1000, 1500, 0, 70, 2), Rate, 2);
  const std::pair<std::string, std::string> rows[] = {
      {"--function phase " + phase,
       "readings  4, 0.5 s apart\nmean      (29\\.9|30\\.0)[0-9]+ deg\nsd        [0-9.e-]+ deg\n(.*\n){3}"
       "\\(time deviation of the time error\\)\ntau s         tdev s\n0.5           [0-9.e-]+\n"},
      {"--function ratio " + ratio,
       "readings  4, 0.5 s apart\nmean      0\\.666666[0-9]*\n(.*\n){4}\\(deviations from the mean\\)\n"
       "tau s         adev +oadev +mdev +tdev s\n0.5( +[0-9.e-]+){4}\n"},
      {"--function duty " + phase,
       "readings  4, 0.5 s apart\nmean      (49\\.9|50\\.0)[0-9]+ %\n(.*\n){3}pp +[0-9.e-]+ %\n"},
  };
  for (const auto& [arguments, block] : rows) {
    SCOPED_TRACE(arguments);
    const CommandOutcome run = Count("--gate 0.5 --stats " + arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const size_t at = run.Out.find("readings  ");
    ASSERT_NE(at, std::string::npos) << run.Out;
    EXPECT_EQ(Lines(run.Out.substr(0, at)).size(), 4u) << run.Out;
    EXPECT_THAT(run.Out.substr(at), testing::MatchesRegex(block));
  }
}

// A gate without a reading ends the run: the phase's jump across it is no time error of the
// tones, so the time deviation stays at the noise's while the spread holds both phases.
TEST_F(FunctionsCli, AGateWithoutAReadingBreaksTheRecord) {
  std::vector<int16_t> frames = TwoTones(1000, 1000, 30, 70, 1);
  frames.resize(frames.size() + 2 * 4410);  // a silent gate of 0.1 s
  const std::vector<int16_t> later = TwoTones(1000, 1000, 120, 70, 1, 11 * 4410);
  frames.insert(frames.end(), later.begin(), later.end());
  const std::string path = Write("jump.wav", frames, Rate, 2);
  const std::string stats = (Dir / "stats.csv").string();
  const CommandOutcome run = Count("--function phase --gate 0.1 --stats-file " + stats + " " + path);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 21u) << run.Out;
  EXPECT_EQ(lines[10], "no reading  [silent|no-tone]");
  const auto table = StatisticsTable(ReadWholeFile(stats));
  EXPECT_EQ(table.at("count"), 20);
  EXPECT_NEAR(table.at("sd"), 46, 1);
  // 0.012 degrees of noise at 1000 Hz is 3.3e-8 s; the 90 degrees across the gap, 2.5e-4 s, would
  // make it 3e-5 s.
  EXPECT_LT(table.at("tdev@0.1"), 1e-7) << run.Out;
  // The phase file breaks there too: each run the time error of its own phase.
  const std::vector<double> x = NumbersOf(Count("--function phase --gate 0.1 --format phase " + path).Out);
  ASSERT_EQ(x.size(), 21u);
  EXPECT_TRUE(std::isnan(x[10]));
  EXPECT_NEAR(x[9], 30 / 360.0 / 1000, 1e-7);
  EXPECT_NEAR(x[11], 120 / 360.0 / 1000, 1e-7);
}

}  // namespace
}  // namespace Tavric
