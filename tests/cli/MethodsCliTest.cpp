// tavric-count's fit, reciprocal and auto methods, its statistics and its files of readings.

#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>

#include "cli/CountCliFixture.h"

namespace Tavric {
namespace {

using testing::StartsWith;

// "1000.123456 Hz ± 0.000026" into its two numbers.
std::pair<double, double> ValueAndUncertainty(const std::string& line) {
  // The line must hold ±. The value is the number before the first space, and the uncertainty
  // starts past the two bytes ± takes in UTF-8. For "1000.123456 Hz ± 0.000026" that gives
  // 1000.123456, and stod skips the space before 0.000026.
  const size_t plusMinus = line.find("\u00b1");
  return {std::stod(line.substr(0, line.find(' '))), std::stod(line.substr(plusMinus + 2))};
}

// getline drops each '\n', and a final newline adds no empty line, so the output of three readings
// gives three entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A field that is empty between two separators is kept: "a,,b" gives three fields. An empty field
// at the end is dropped: "a,b," gives two.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// The sample count is seconds × rate, truncated. Each sample is +amplitude in the first half of
// its cycle and -amplitude in the second, judged by the fractional part of hz·i/rate. At 1000 Hz
// and 44100 samples a second, a cycle spans 44.1 samples, so the edges shift from one cycle to the
// next.
std::vector<int16_t> Square(double hz, int16_t amplitude, double seconds, int rate = Rate) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = std::fmod(hz * static_cast<double>(i) / rate, 1.0) < 0.5 ? amplitude
                                                                      : static_cast<int16_t>(-amplitude);
  return out;
}

// Three seconds give three readings. Each must lie within three uncertainties of the tone, and
// each uncertainty must be under 1e-5 Hz, at every rate.
TEST_F(CountCli, FitReadsASineWithinItsUncertaintyAtAnyRate) {
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    const std::string path = Write("sine.wav", Sine(1234.5678, 16000, 3, rate), rate);
    const CommandOutcome run = Count("--method fit " + path);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    for (const std::string& line : lines) {
      const auto [hz, uncertainty] = ValueAndUncertainty(line);
      EXPECT_LE(std::abs(hz - 1234.5678), 3 * uncertainty) << line;
      EXPECT_LT(uncertainty, 1e-5) << line;
    }
  }
  // The gate counter keeps its one rate.
  const std::string fast = Write("48k.wav", Sine(1000, 10000, 2, 48000), 48000);
  // A 48 kHz file is refused by the default gate counter.
  EXPECT_THAT(Count(fast).Err, HasSubstr("sample rate is 48000 Hz, not 44100 Hz"));
}

// Tones made by sox (with its dither, seeded the same each run: -R) across the band, as a user
// would make them.
TEST_F(CountCli, SoxMadeSinesReadWithinThreeUncertainties) {
  // When `command -v` finds no sox, the test is skipped rather than failed.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  for (const double hz : {10.0, 97.3, 1000.123, 4321.5, 15000.0, 20000.0}) {
    SCOPED_TRACE(hz);
    const std::string path = (Dir / "sox.wav").string();
    // -R makes sox's dither the same each run. std::to_string writes six decimals, so 97.3 reaches
    // sox as "97.300000".
    const std::string make =
        "sox -R -q -n -r 44100 -c 1 -b 16 '" + path + "' synth 3 sine " + std::to_string(hz) + " vol 0.5";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const CommandOutcome run = Count("--method fit " + path);
    EXPECT_EQ(run.Status, 0) << run.Err;
    const auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    for (const std::string& line : lines) {
      const auto [read, uncertainty] = ValueAndUncertainty(line);
      EXPECT_LE(std::abs(read - hz), 3 * uncertainty) << line;
    }
  }
}

// sox makes its squares band-limited: they ring, and the sampling sets their edge times. Neither
// is noise.
TEST_F(CountCli, SoxMadeSquaresReadCleanly) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const std::string path = (Dir / "square.wav").string();
  // The file is a 2 s, mono, 16-bit square of 1234.5 Hz at half scale, which gives two one-second
  // gates.
  ASSERT_EQ(
      std::system(("sox -q -n -r 44100 -c 1 -b 16 '" + path + "' synth 2 square 1234.5 vol 0.5").c_str()), 0);
  const CommandOutcome run = Count("--method auto --format csv " + path);
  EXPECT_EQ(run.Status, 0);
  // auto's tally on stderr: both gates went to the harmonic method, none to fit or reciprocal.
  EXPECT_EQ(run.Err,
            "tavric-count: " + path + ": auto: fit for 0 of 2 gates, reciprocal for 0, harmonic for 2\n");
  // Rows 1 and 2 follow the header. Field 1 is the frequency, field 2 its uncertainty and field 6
  // the flags, where "-" stands for none.
  for (const std::string& line : {Lines(run.Out).at(1), Lines(run.Out).at(2)}) {
    const auto fields = Split(line, ',');
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_LE(std::abs(std::stod(fields[1]) - 1234.5), 3 * std::stod(fields[2])) << line;
    EXPECT_EQ(fields[6], "-") << line;
  }
}

// The gate counter loses the exit between two seconds; the reciprocal method carries it over.
TEST_F(CountCli, ReciprocalReadsAOneKilohertzSquareAsOneThousand) {
  // A 3 s square of 1 kHz. The tsv rows carry csv's eight columns: frequency in field 1, flags in
  // field 6 and the method in field 7.
  const std::string path = Write("square.wav", Square(1000, 12000, 3));
  const CommandOutcome run = Count("--method reciprocal --format tsv " + path);
  EXPECT_EQ(run.Status, 0) << run.Err;
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  for (const std::string& line : lines) {
    const auto fields = Split(line, '\t');
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_NEAR(std::stod(fields[1]), 1000, 1e-3) << line;
    EXPECT_EQ(fields[6], "-");
    EXPECT_EQ(fields[7], "reciprocal");
  }
}

// --format tsv has csv's columns for every method; --tsv alone keeps the gate counter's own five.
TEST_F(CountCli, TsvHasOneLayoutForEveryMethod) {
  const std::string path = Write("tone.wav", Sine(1000, 12000, 2));
  // Each method must give two rows of eight tab-separated fields for the 2 s tone.
  for (const char* method : {"gate", "fit", "reciprocal", "auto"}) {
    const auto lines = Lines(Count(std::string("--format tsv --method ") + method + " " + path).Out);
    ASSERT_EQ(lines.size(), 2u) << method;
    for (const std::string& line : lines) EXPECT_EQ(Split(line, '\t').size(), 8u) << method << ": " << line;
  }
  EXPECT_EQ(Split(Lines(Count("--tsv " + path).Out).at(0), '\t').size(), 5u);
}

TEST_F(CountCli, AutoOnTheSecondChannelSaysWhatItUsed) {
  // Frames interleave the channels: the 440 Hz sine goes first and the 3 kHz square second, so
  // channel 1 is the sine and channel 2 the square.
  const auto sine = Sine(440, 10000, 2), square = Square(3000, 10000, 2);
  std::vector<int16_t> frames;
  for (size_t i = 0; i < sine.size(); ++i) {
    frames.push_back(sine[i]);
    frames.push_back(square[i]);
  }
  const std::string stereo = Write("stereo.wav", frames, Rate, 2);
  const CommandOutcome first = Count("--method auto " + stereo);
  EXPECT_NEAR(ValueAndUncertainty(Lines(first.Out).at(0)).first, 440, 1e-4);
  // On the sine, auto fits both gates; on the square, it switches to reciprocal for both.
  EXPECT_THAT(first.Err, HasSubstr("auto: fit for 2 of 2 gates, reciprocal for 0"));
  const CommandOutcome second = Count("--method auto --channel 2 " + stereo);
  EXPECT_NEAR(ValueAndUncertainty(Lines(second.Out).at(0)).first, 3000, 1e-3);
  EXPECT_THAT(second.Err, HasSubstr("auto: fit for 0 of 2 gates, reciprocal for 2"));
  // A channel past the file's two is refused.
  EXPECT_THAT(Count("--method auto --channel 3 " + stereo).Err, HasSubstr("has 2 channels, no channel 3"));
}

// Writing through libsndfile directly lets the file carry a broadcast (bext) chunk whose
// origination date and time become the csv times.
TEST_F(CountCli, CsvHasAHeaderAndTheFilesStartTime) {
  const std::string path = (Dir / "bwf.wav").string();
  SF_INFO info{};
  info.samplerate = Rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  SF_BROADCAST_INFO bext{};
  // Only the characters are copied, with no terminator; the rest of bext stays zeroed from its
  // initializer.
  std::memcpy(bext.origination_date, "2026-12-14", 10);
  std::memcpy(bext.origination_time, "10:00:59", 8);
  ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  const auto samples = Sine(1000, 16000, 2);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);

  // A 0.5 s gate over 2 s gives four readings and one header, five lines. The times step 0.5 s
  // from 10:00:59 and cross into the next minute at the third reading.
  const CommandOutcome run = Count("--method fit --gate 0.5 --nominal 999.999 --format csv " + path);
  EXPECT_EQ(run.Status, 0) << run.Err;
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 5u) << run.Out;
  EXPECT_EQ(lines[0], "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method");
  const char* times[] = {"2026-12-14T10:00:59.000Z", "2026-12-14T10:00:59.500Z", "2026-12-14T10:01:00.000Z",
                         "2026-12-14T10:01:00.500Z"};
  for (size_t k = 0; k < 4; ++k) {
    const auto fields = Split(lines[k + 1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[k + 1];
    EXPECT_EQ(fields[0], times[k]);
    // With a nominal of 999.999 Hz, the deviation of a 1000 Hz tone is 1000/999.999 − 1, about
    // 1.000001e-6.
    EXPECT_NEAR(std::stod(fields[3]), 1000 / 999.999 - 1, 1e-9);
    // An amplitude of 16000 of 32768 is 20·log10(0.48828), about −6.23 dBFS.
    EXPECT_NEAR(std::stod(fields[4]), 20 * std::log10(16000 / 32768.0), 0.05);
    EXPECT_GT(std::stod(fields[5]), 80);  // 16-bit rounding alone
  }
  // Without a start time, the offset from the file's start.
  const CommandOutcome plain = Count("--method fit --format csv " + Write("plain.wav", samples));
  // With no bext chunk, the time column holds seconds from the file's start, so the second reading
  // is at 1.000.
  EXPECT_THAT(Lines(plain.Out).at(2), StartsWith("1.000,"));
}

// The NBS data (NIST SP 1065) as readings with a nominal frequency of 1 Hz: the deviations in
// the data's own units, each a line for scripts.
TEST_F(CountCli, ReadingsFilesGiveTheirStatistics) {
  // Nine readings, one per line. With a nominal of 1, the deviations come out in the data's own
  // units.
  const std::string bare = (Dir / "nbs.txt").string();
  std::ofstream(bare) << "892\n809\n823\n798\n671\n644\n883\n903\n677\n";
  const CommandOutcome run = Count("--readings --nominal 1 --format tsv " + bare);
  EXPECT_EQ(run.Status, 0) << run.Err;
  // Each key runs up to the tab before its value, so the value is the rest of that line.
  const struct {
    const char* Line;
    double Value;
  } expected[] = {{"count\t\t", 9},         {"adev\t1\t", 91.22945}, {"adev\t2\t", 115.8082},
                  {"oadev\t2\t", 85.95287}, {"mdev\t2\t", 74.78849}, {"tdev\t1\t", 52.67135},
                  {"tdev\t2\t", 86.35831}};
  for (const auto& e : expected) {
    // The leading "\n" lets a key on the first line be found as "\n"+key, just as the keys on
    // later lines are.
    const std::string out = "\n" + run.Out;
    const size_t at = out.find(std::string("\n") + e.Line);
    ASSERT_NE(at, std::string::npos) << e.Line << " in " << run.Out;
    // The value starts past the newline and the key: for "adev\t1\t" that is at + 1 + 7.
    const size_t start = at + 1 + std::strlen(e.Line);
    const std::string value = out.substr(start, out.find('\n', start) - start);
    // The count, 9, is a whole number and is spared the check for ten digits.
    if (e.Value != 9) {
      EXPECT_GE(value.size(), 10u) << value;  // ten significant digits at least
    }
    // The value is compared as a ratio, to within one part in a million.
    EXPECT_NEAR(std::stod(value) / e.Value, 1, 1e-6) << e.Line;
  }

  // The recorder's data file: date, time and Hz in the locale's formats, CR LF; tau0 from the times.
  const std::string recorded = (Dir / "DATA.DAT").string();
  // Binary mode writes each "\r\n" unchanged. The times run 11:59:58 PM, 12:00:00 AM and 12:00:02
  // AM across midnight, so tau0 is 2 s. With decimal commas the readings are 1000.5, 1000.7 and
  // 1000.3, and their mean is 1000.5.
  std::ofstream(recorded, std::ios::binary) << "14.12.2026\t11:59:58 PM\t1000,5\r\n"
                                               "15.12.2026\t12:00:00 AM\t1000,7\r\n"
                                               "15.12.2026\t12:00:02 AM\t1000,3\r\n";
  const CommandOutcome data = Count("--readings --stats --format csv " + recorded);
  EXPECT_EQ(data.Status, 0) << data.Err;
  EXPECT_THAT(data.Out, HasSubstr("count,,3\ntau0,,2\nmean,,1000.5\n"));
  EXPECT_THAT(data.Out, HasSubstr("\nadev,2,"));

  std::ofstream(Dir / "bad.txt") << "1000\nabc\n";
  const CommandOutcome bad = Count("--readings " + (Dir / "bad.txt").string());
  EXPECT_EQ(bad.Status, 2);
  EXPECT_THAT(bad.Err, HasSubstr("bad.txt: line 2 holds no frequency"));

  // A time whose fields are longer than a clock's is no time (its digits once overflowed).
  std::ofstream(Dir / "long.txt") << "14.12.2026\t88888888184:00:00\t1000\r\n";
  const CommandOutcome longTime = Count("--readings " + (Dir / "long.txt").string());
  EXPECT_EQ(longTime.Status, 2);
  EXPECT_THAT(longTime.Err, HasSubstr("long.txt: line 1 holds no time"));
}

TEST_F(CountCli, StatisticsFollowTheReadingsOfEveryMethod) {
  // A 9 s tone gives nine one-second readings for each method's statistics.
  const std::string path = Write("tone.wav", Sine(1000, 10000, 9));
  for (const char* method : {"gate", "fit", "reciprocal"}) {
    const CommandOutcome run = Count(std::string("--stats --method ") + method + " " + path);
    EXPECT_EQ(run.Status, 0) << method << run.Err;
    // A clean 1000 Hz tone: the mean agrees with 1000 to 1e-10 (16-bit rounding, well within
    // the readings' uncertainty).
    EXPECT_THAT(run.Out, testing::ContainsRegex("readings  9, 1 s apart\nmean      (1000|999\\.9999999)"))
        << method;
    // tau 1 and 2: the record spans 8 or 9 tau0
    EXPECT_THAT(run.Out, HasSubstr("\n2             ")) << method;
    // No tau of 4 may be listed for this record.
    EXPECT_THAT(run.Out, testing::Not(HasSubstr("\n4 "))) << method;
  }
  // One phase value per gate, one frequency between each two.
  const std::string phase = Count("--method fit --format phase " + path).Out;
  // Nine gates give nine phase values and eight frequencies, one for each neighbouring pair. The
  // first phase is zero.
  const std::string freq = Count("--method fit --format freq " + path).Out;
  EXPECT_EQ(Lines(phase).size(), 9u);
  EXPECT_EQ(Lines(freq).size(), 8u);
  EXPECT_EQ(Lines(phase).at(0), "0.000000000000e+00");
}

TEST_F(CountCli, DoubtfulSignalsAreSaidOnStderr) {
  // A fixed seed makes the noise the same each run: Gaussian, with a standard deviation of 60
  // counts.
  std::mt19937 generator(3);
  std::normal_distribution<double> noise(0, 60);
  // A 20 Hz sine crosses the trigger slowly, so the noise has time to cause extra exits there.
  auto noisy = Sine(20, 10000, 2);  // slow: it lingers in the band
  for (auto& s : noisy) s = static_cast<int16_t>(s + std::lround(noise(generator)));
  const std::string path = Write("noisy.wav", noisy);
  const CommandOutcome run = Count("--method reciprocal " + path);
  EXPECT_EQ(run.Status, 0);
  EXPECT_THAT(Lines(run.Out).at(0), HasSubstr("[noise]"));
  EXPECT_THAT(run.Err,
              HasSubstr("noise exits likely in 2 of 2 gates: the trigger level 100 lies within the noise;"));
  // A trigger of 1000 lies above the noise, so nothing is said.
  EXPECT_EQ(Count("--method reciprocal --trigger 1000 " + path).Err, "");

  // The gate counter says it too, once a new option is asked for; without, it stays as it was.
  EXPECT_THAT(Count("--method gate " + path).Err, HasSubstr("noise exits likely in 2 of 2 gates"));
  // Without --method, the gate counter keeps its old silence on the same noisy file, and likewise
  // on the silent one.
  EXPECT_EQ(Count(path).Err, "");
  // Two seconds of zeros, to draw the weak-signal note.
  const std::string quiet = Write("quiet.wav", std::vector<int16_t>(2 * Rate, 0));
  EXPECT_THAT(Count("--method gate " + quiet).Err, HasSubstr("weak signal in 2 of 2 gates"));
  EXPECT_EQ(Count(quiet).Err, "");
}

// The readings scaled by the reference's clock, through every option of the other methods.
TEST_F(CountCli, AReferencesReadingsHaveStatisticsDeviationsAveragesAndEveryFormat) {
  constexpr double Signal = 1000.123456;
  // The redirect is appended to the command line so that this fixture's stderr is dropped for the
  // runs below that do not check it.
  const std::string file = ClockSlowStereo() + " 2>/dev/null";
  // One header line and 19 readings. The clock_ppm column makes nine fields, each reading lies
  // within 1e-9 of Signal, and each reports the same clock offset.
  const auto csv = Lines(Count("--reference 5000 --format csv " + file).Out);
  ASSERT_EQ(csv.size(), 20u);
  EXPECT_EQ(csv[0],
            "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method,clock_ppm");
  std::vector<double> hz;
  for (size_t k = 1; k < csv.size(); ++k) {
    const auto fields = Split(csv[k], ',');
    ASSERT_EQ(fields.size(), 9u) << csv[k];
    hz.push_back(std::stod(fields[1]));
    EXPECT_NEAR(hz.back() / Signal - 1, 0, 1e-9) << csv[k];
    EXPECT_EQ(fields[8], "-199.960");
  }

  // From the tenth reading on, the mean of the last ten.
  const auto averaged = Lines(Count("--reference 5000 --average --format csv " + file).Out);
  ASSERT_EQ(averaged.size(), csv.size());
  for (size_t k = 1; k < averaged.size(); ++k) {
    // From row 10 on, the expected value is the mean of hz[k−10] to hz[k−1]; row 10, for example,
    // averages the first ten readings. Earlier rows equal the plain reading, since hz[k−1] belongs
    // to row k.
    const double mean = k < 10 ? hz[k - 1] : std::accumulate(&hz[k - 10], &hz[k], 0.0) / 10;
    // The tolerance is twice the 1e-8 Hz that csv prints here.
    EXPECT_NEAR(std::stod(Split(averaged[k], ',')[1]), mean, 2e-8) << k;  // csv: to 1e-8 Hz here
  }

  const CommandOutcome stats = Count("--reference 5000 --nominal 1000.123456 --stats " + ClockSlowStereo());
  EXPECT_EQ(stats.Status, 0) << stats.Err;
  const auto lines = Lines(stats.Out);
  // The first 19 lines are readings, each with y and the clock, and the summary follows.
  ASSERT_GT(lines.size(), 27u);
  for (size_t k = 0; k < 19; ++k) {
    EXPECT_THAT(lines[k], testing::MatchesRegex(".* Hz ± .*  y -?[0-9.]+e-1[0-9]  clock -199.960 ppm"));
  }
  EXPECT_EQ(lines[19], "readings  19, 1 s apart");
  // substr(10) skips "mean" and its six spaces of padding.
  EXPECT_NEAR(std::stod(lines[20].substr(10)), Signal, 1e-9 * Signal);
  EXPECT_EQ(lines[25], "nominal   1000.123456 Hz");
  EXPECT_EQ(lines[26], "(deviations from the nominal frequency)");
  EXPECT_THAT(stats.Err, HasSubstr("the sound card's clock: 44091.18 Hz (-199.96 ppm)"));

  // Uncorrected, each would be 2e-4 off.
  const auto freq = Lines(Count("--reference 5000 --nominal 1000.123456 --format freq " + file).Out);
  ASSERT_EQ(freq.size(), 19u);
  for (const std::string& y : freq) EXPECT_LT(std::abs(std::stod(y)), 1e-9) << y;
}

// A reference that is not where it is said to be (here 5000 Hz called 4000) corrects nothing:
// each reading says so, and the status is not 0.
TEST_F(CountCli, AReferenceNotWhereItIsSaidToBeCorrectsNothing) {
  // All 19 readings are uncorrected, so the status is 2 and stderr says so.
  const CommandOutcome run = Count("--reference 4000 " + ClockSlowStereo());
  EXPECT_EQ(run.Status, 2);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 19u);
  for (const std::string& line : lines) EXPECT_THAT(line, StartsWith("no reference")) << line;
  EXPECT_THAT(run.Err, HasSubstr("no reading corrected"));
}

// libsndfile scales every format to full scale: a float copy reads as the 16-bit file does.
TEST_F(CountCli, AFloatFilesReferenceCorrectsAsItsSixteenBitCopy) {
  const std::string floats = (Dir / "float.wav").string();
  // A 32-bit float copy of the same file must report the same sound-card clock.
  ASSERT_EQ(std::system(("sox '" + ClockSlowStereo() + "' -e floating-point -b 32 '" + floats + "'").c_str()),
            0);
  const CommandOutcome run = Count("--reference 5000 " + floats);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("the sound card's clock: 44091.18 Hz (-199.96 ppm)"));
}

// One table for a csv reader: a header once, the file named on each row when several are read,
// and the statistics in a table of their own.
TEST_F(CountCli, SeveralFilesMakeOneTableAndTheStatisticsAnother) {
  // Two seconds of a plus three of b give five rows after the single header: rows 1 and 2 from a,
  // rows 3 to 5 from b.
  const std::string a = Write("a.wav", Sine(1000, 10000, 2)), b = Write("b.wav", Sine(2000, 10000, 3));
  const std::string stats = (Dir / "stats.csv").string();
  const CommandOutcome run = Count("--method fit --format csv --stats-file " + stats + " " + a + " " + b);
  EXPECT_EQ(run.Status, 0) << run.Err;
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 6u) << run.Out;
  EXPECT_EQ(lines[0],
            "file,time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method");
  for (size_t k = 1; k < lines.size(); ++k) {
    const auto fields = Split(lines[k], ',');
    ASSERT_EQ(fields.size(), 9u) << lines[k];
    EXPECT_EQ(fields[0], k < 3 ? a : b);
    EXPECT_NEAR(std::stod(fields[2]), k < 3 ? 1000 : 2000, 1e-4);
    // The empty fractional deviation lies between two other fields, so Split keeps it.
    EXPECT_EQ(fields[4], "") << "no nominal, no deviation";
  }
  std::ifstream in(stats);
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The statistics table adds a file column first, and each file gets its own count row.
  EXPECT_THAT(table, StartsWith("file,statistic,tau_s,value\n" + a + ",count,,2\n"));
  EXPECT_THAT(table, HasSubstr("\n" + b + ",count,,3\n"));
}

TEST_F(CountCli, OptionsOfTheMethodsAreChecked) {
  const std::string good = Write("good.wav", Sine(440, 10000, 1));
  const struct {
    const char* Options;
    const char* Message;
  } cases[] = {
      {"--method best", "--method must be gate, fit, reciprocal, harmonic or auto, not \"best\""},
      {"--method fit --gate 0.05", "--gate must be a number of seconds from 0.1 to 100"},
      {"--gate 2", "--gate needs --method fit, reciprocal, harmonic or auto"},
      {"--method fit --stats --format phase", "--stats cannot go into a --format phase or freq file"},
      {"--format xml", "--format must be text, tsv, csv, phase or freq"},
      {"--nominal 0", "--nominal must be a positive number of hertz"},
      {"--channel 0", "--channel must be a whole number of 1 or more"},
      {"--method fit --average", "--average belongs to --method gate"},
      {"--tsv --format csv", "--tsv and --format clash"},
      {"--readings --format freq", "--readings prints statistics: --format text, tsv or csv"},
      {"--method fit --stats --format csv",
       "--stats beside --format csv: the statistics are a table of their own"},
      {"--reference 5000 --calibration 1.1", "--calibration has no place beside --reference"},
      {"--scpi localhost:5025", "--scpi must be PORT or ADDR:PORT, not \"localhost:5025\""},
      {"--scpi 70000", "--scpi must be PORT or ADDR:PORT"},
      {"--scpi 5025 --readings", "--scpi serves readings of one channel"},
  };
  // Each bad option must give status 2 and a message that starts with the program's prefix.
  for (const auto& c : cases) {
    const CommandOutcome run = Count(std::string(c.Options) + " " + good);
    EXPECT_EQ(run.Status, 2) << c.Options;
    EXPECT_THAT(run.Err, StartsWith(std::string("tavric-count: ") + c.Message)) << c.Options;
  }
  // A 1 s file cannot fill one 2 s gate.
  const CommandOutcome shortFile = Count("--method fit --gate 2 " + good);
  EXPECT_THAT(shortFile.Err, HasSubstr("shorter than one gate (44100 samples)"));
}

}  // namespace
}  // namespace Tavric
