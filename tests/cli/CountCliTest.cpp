// tavric-count as the gate counter: what it printed before the other methods came, unchanged.

#include <sys/stat.h>

#include "TavricVersion.h"
#include "cli/CountCliFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace Tavric {
namespace {

TEST_F(CountCli, ReadingsAsTheDisplayShowsThem) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    const char* options;
    const char* line;
  };
  std::vector<int16_t> alternating(Rate);
  // The sign flips on every sample, a period of two samples. At 44100 Hz that is 22050 Hz, which
  // the lowest trigger of 1 lets through.
  for (int i = 0; i < Rate; ++i) alternating[i] = i % 2 == 0 ? 20000 : -20000;
  std::vector<int16_t> square(Rate);
  // Each half-period is 22 samples long, so one period is 44 samples, giving 44100 / 44 ≈ 1002.27
  // Hz, shown as 1.002 kHz.
  for (int i = 0; i < Rate; ++i) square[i] = (i / 22) % 2 == 0 ? -8000 : 8000;
  // The prescaler multiplies the reading: 20000 Hz × 1000 shows as 20.000 MHz. The calibration
  // factor scales it: 1000 × 1.001 = 1001 Hz. A 10000-amplitude sine under --trigger=10000 reads 0
  // Hz, and that case also shows the "=" form of an option being accepted.
  const Case cases[] = {
      {"1k.wav", Sine(1000, 10000, 2), "", "1.000 kHz\n"},
      {"440.wav", Sine(440, 10000, 2), "", "440 Hz\n"},
      {"silence.wav", std::vector<int16_t>(2 * Rate, 0), "", "0 Hz\n"},
      {"square.wav", square, "", "1.002 kHz\n"},  // starts below the band: 2004 exits, not 2005
      {"alternating.wav", alternating, "--trigger 1", "22.050 kHz\n"},
      {"divided.wav", Sine(20000, 16000, 2), "--prescaler 1000", "20.000 MHz\n"},
      {"calibrated.wav", Sine(1000, 10000, 2), "--calibration 1.001", "1.001 kHz\n"},
      {"band.wav", Sine(1000, 10000, 2), "--trigger=10000", "0 Hz\n"},
  };
  // Options and path are joined with a space, so an empty option string leaves only a leading
  // space.
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.samples);
    const CommandOutcome run = Count(std::string(c.options) + " " + path);
    EXPECT_EQ(run.Status, 0) << c.name << ": " << run.Err;
    // The expected text repeats the case's line once for each whole second of samples.
    EXPECT_EQ(run.Out, Repeat(c.line, static_cast<int>(c.samples.size() / Rate))) << c.name;
    EXPECT_EQ(run.Err, "") << c.name;
  }
}

// Three seconds in one file: 440 Hz at amplitude 3000, then 1234.5 Hz at 29000, then silence. The
// Hz column is the rounded reading (1234.5 becomes 1235), and the peak column matches each
// amplitude, 0 for silence.
TEST_F(CountCli, TsvGivesNumberReadingUnitHertzAndPeak) {
  const std::string path = Write(
      "mixed.wav", Concat(Concat(Sine(440, 3000, 1), Sine(1234.5, 29000, 1)), std::vector<int16_t>(Rate, 0)));
  const CommandOutcome run = Count("--tsv " + path);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "1\t440\tHz\t440\t3000\n"
            "2\t1.235\tkHz\t1235\t29000\n"
            "3\t0\tHz\t0\t0\n");
}

// Twelve seconds of 1 kHz are counted twice in one run. Seconds 1 to 9 show three decimals and
// seconds 10 to 12 show four. The second file's lines repeat the first's exactly, so the average
// does not carry over between files.
TEST_F(CountCli, AveragingAddsADecimalFromTheTenthSecondAndEachFileStartsAfresh) {
  const std::string path = Write("long.wav", Sine(1000, 10000, 12));
  const CommandOutcome run = Count("--average " + path + " " + path);
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::string oneFile = Repeat("1.000 kHz\n", 9) + Repeat("1.0000 kHz\n", 3);
  EXPECT_EQ(run.Out, oneFile + oneFile);
}

// Left and right samples are interleaved frame by frame: left 440 Hz, right 1000 Hz. Only the left
// one is expected, and the FLAC line follows it in argument order.
TEST_F(CountCli, FirstChannelOfAStereoFileAndFlac) {
  const auto left = Sine(440, 10000, 1);
  const auto right = Sine(1000, 10000, 1);
  std::vector<int16_t> frames;
  for (int i = 0; i < Rate; ++i) {
    frames.push_back(left[i]);
    frames.push_back(right[i]);
  }
  const std::string stereo = Write("stereo.wav", frames, Rate, 2);
  const std::string flac =
      Write("tone.flac", Sine(1000, 10000, 1), Rate, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const CommandOutcome run = Count(stereo + " " + flac);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "440 Hz\n1.000 kHz\n");
}

// Full scale is 1.0 in a float file: a square wave of +-0.25 is one of +-8192 in 16 bits.
TEST_F(CountCli, FloatFilesAreScaledToSixteenBits) {
  // The same 44-sample period as the 16-bit square in the first test, so the reading is again
  // 1.002 kHz. Its peak is 0.25 × 32768 = 8192.
  std::vector<float> square(Rate);
  for (int i = 0; i < Rate; ++i) square[i] = (i / 22) % 2 == 0 ? -0.25f : 0.25f;
  // The subtype's number goes into the file name, so the float and double files do not overwrite
  // each other.
  for (const int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
    const std::string path = (Dir / ("float" + std::to_string(subtype) + ".wav")).string();
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The same float buffer is written for the double subtype too, and libsndfile converts it on
    // write.
    EXPECT_EQ(sf_write_float(file, square.data(), Rate), Rate);
    sf_close(file);

    const CommandOutcome run = Count("--tsv " + path);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "1\t1.002\tkHz\t1002\t8192\n") << subtype;
  }
}

// 2.5 s gives two lines. The leftover 0.5 s (22050 samples) is reported on stderr, and the exit
// status stays 0.
TEST_F(CountCli, FinalPartOfASecondIsLeftOutAndSaidSo) {
  const std::string path = Write("partial.wav", Sine(1000, 10000, 2.5));
  const CommandOutcome run = Count(path);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "1.000 kHz\n1.000 kHz\n");
  EXPECT_EQ(run.Err, "tavric-count: " + path + ": last 22050 samples (less than one second) not counted\n");
}

// A file that holds less than its header promises is counted as far as it goes, and said to be
// damaged: exit 2.
TEST_F(CountCli, TruncatedOrLyingFilesCountWhatIsThereAndSaySo) {
  const std::string cut = Write("cut.wav", Sine(1000, 10000, 3));
  // The 3 s of samples take 264600 bytes. Cutting 88203 bytes (one second of 16-bit mono plus
  // three bytes) leaves 176397 bytes, 88198 whole samples, so only one second is counted. The
  // message rounds this to 2.0 s.
  fs::resize_file(cut, fs::file_size(cut) - 2 * Rate - 3);  // header says 3 s; 1.99 s of samples are left
  const std::string lying = Write("lying.wav", Sine(1000, 10000, 3));
  {
    // The braces close the stream, so the patched bytes are on disk before the program opens the
    // file.
    std::fstream file(lying, std::ios::in | std::ios::out | std::ios::binary);
    // 4294967040 bytes / 2 bytes per sample / 44100 Hz ≈ 48695.8 s, the length the message quotes.
    // The three real seconds are still all counted.
    const char huge[4] = {'\x00', '\xff', '\xff', '\xff'};  // data chunk of 4294967040 bytes
    // Offset 40 is the data chunk's size field in the 44-byte header libsndfile writes for this
    // mono PCM WAV.
    file.seekp(40);
    file.write(huge, 4);
  }
  const struct {
    std::string Path;
    const char* Out;
    const char* Reason;
  } cases[] = {
      {cut, "1.000 kHz\n", "cut short: the header promises 3.0 s, 2.0 s are there"},
      {lying, "1.000 kHz\n1.000 kHz\n1.000 kHz\n",
       "cut short: the header promises 48695.8 s, 3.0 s are there"},
  };
  for (const auto& c : cases) {
    const CommandOutcome run = Count(c.Path);
    // Both damaged files still print what they hold, but the exit status is 2.
    EXPECT_EQ(run.Status, 2) << c.Path;
    EXPECT_EQ(run.Out, c.Out) << c.Path;
    EXPECT_EQ(run.Err, "tavric-count: " + c.Path + ": " + c.Reason + "\n");
  }
}

// 16-bit samples are read from the file as they lie there when the container stores them
// little-endian, wherever the header puts them and whatever chunk follows them; RIFX (big-endian)
// and AIFF are decoded.
TEST_F(CountCli, SamplesAreFoundWhereverTheHeaderPutsThem) {
  // One second of 1 kHz and then one of 440 Hz, so each container must give exactly these two
  // lines, in order.
  const std::vector<int16_t> tone = Concat(Sine(1000, 10000, 1), Sine(440, 10000, 1));
  const struct {
    const char* Name;
    int Format;
  } containers[] = {
      {"plain.wav", SF_FORMAT_WAV}, {"rifx.wav", SF_FORMAT_WAV | SF_ENDIAN_BIG},
      {"ext.wav", SF_FORMAT_WAVEX}, {"sony.w64", SF_FORMAT_W64},
      {"big.rf64", SF_FORMAT_RF64}, {"apple.aiff", SF_FORMAT_AIFF},
  };
  for (const auto& c : containers) {
    const std::string path = (Dir / c.Name).string();
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = c.Format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << c.Name << ": " << sf_strerror(nullptr);
    // The result of sf_command is not checked, so containers without a broadcast chunk are still
    // written.
    SF_BROADCAST_INFO bext{};  // a chunk before the samples, where the container has one
    sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
    EXPECT_EQ(sf_write_short(file, tone.data(), static_cast<sf_count_t>(tone.size())),
              static_cast<sf_count_t>(tone.size()));
    sf_set_string(file, SF_STR_COMMENT, "a chunk after the samples, in containers that put it there");
    sf_close(file);

    // With one job, this is the output the other tests compare against.
    const CommandOutcome run = Count("-j 1 " + path);
    EXPECT_EQ(run.Status, 0) << c.Name << ": " << run.Err;
    EXPECT_EQ(run.Out, "1.000 kHz\n440 Hz\n") << c.Name;
    EXPECT_EQ(run.Err, "") << c.Name;
  }
}

// Seconds counted side by side come out as one thread prints them: files read in place and
// decoded ones, seconds of noise that wanders across the band's edges, averaging, a partial last
// second, a file cut short, one that cannot be read.
TEST_F(CountCli, JobsPrintWhatOneJobPrints) {
  // A fixed seed makes the noise, and so every expected output, the same on every run.
  std::mt19937 random(15);
  std::normal_distribution<double> noise(0, 1);
  std::vector<int16_t> noisy(static_cast<size_t>(45.3 * Rate));
  double walk = 0;
  for (size_t i = 0; i < noisy.size(); ++i) {
    // The noise level swings between 10 and 90 over a slow cycle.
    const double level = 50 + 40 * std::sin(static_cast<double>(i) * 3e-5);
    // The walk drops back to 0 for the first 500 of every 2000 samples and otherwise decays by 1%
    // per sample while taking a noise step. A 60-amplitude sine of about 70 Hz (0.01 rad per
    // sample) is added on top, and the sum is clamped to the 16-bit range.
    walk = (i / 500) % 4 == 0 ? 0 : walk * 0.99 + level * noise(random);
    noisy[i] = static_cast<int16_t>(
        std::clamp(walk + 60 * std::sin(static_cast<double>(i) * 0.01), -32768.0, 32767.0));
  }
  // 17 s of 1234.5 Hz at amplitude 3000, then 4.5 s of 440 Hz at 20000: 21.5 s in all.
  const std::vector<int16_t> tone = Concat(Sine(1234.5, 3000, 17), Sine(440, 20000, 4.5));
  std::vector<int16_t> stereo;
  // The stereo file takes noise on the left and the tone on the right, only for the tone's 21.5 s.
  for (size_t i = 0; i < tone.size(); ++i) {
    stereo.push_back(noisy[i]);
    stereo.push_back(tone[i]);
  }
  const std::string cut = Write("cut.wav", noisy);
  // 30 × 2 × 44100 bytes is 30 seconds of 16-bit mono. About 15.3 s of the 45.3 s the header
  // promises are left, so this file is reported as cut short.
  fs::resize_file(cut, fs::file_size(cut) - 30 * 2 * Rate);
  // The file order is fixed, and each job count must reproduce it. missing.wav does not exist, so
  // every run ends with status 2.
  const std::string files = Write("noisy.wav", noisy) + " " + Write("tone.wav", tone) + " " + cut + " " +
                            Write("stereo.wav", stereo, Rate, 2) + " " +
                            Write("tone.flac", tone, Rate, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) + " " +
                            Write("tone.aiff", noisy, Rate, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16) + " " +
                            (Dir / "missing.wav").string() + " " +
                            Write("float.wav", tone, Rate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Each option set is run once with one job, then with several job counts.
  const char* optionSets[] = {"", "--tsv", "--average --prescaler 10 --calibration 1.0003 --trigger 40",
                              "--channel 1 --tsv", "--method gate --format csv --trigger 70"};
  for (const char* options : optionSets) {
    const CommandOutcome one = Count(std::string("-j 1 ") + options + " " + files);
    EXPECT_EQ(one.Status, 2) << options << ": " << one.Err;
    EXPECT_THAT(one.Err, HasSubstr("cut.wav: cut short")) << options;
    // The empty string leaves the job count at the program's default.
    for (const char* jobs : {"-j 2", "--jobs=3", "-j8", ""}) {
      const CommandOutcome many = Count(std::string(jobs) + " " + options + " " + files);
      EXPECT_EQ(many.Status, one.Status) << jobs << " " << options;
      EXPECT_EQ(many.Out, one.Out) << jobs << " " << options;
      EXPECT_EQ(many.Err, one.Err) << jobs << " " << options;
    }
  }
}

// Each bad file must give status 2, nothing on stdout and exactly one stderr line that starts with
// the path and the reason.
TEST_F(CountCli, BadFilesGetOneLineNamingFileAndReason) {
  const std::string text = (Dir / "notes.wav").string();
  std::ofstream(text) << "not a sound file\n";
  const std::string cut = Write("cut-short.wav", Sine(1000, 10000, 3));
  // 44 header bytes plus 44100 sample bytes leave 22050 samples, which is 0.5 s.
  fs::resize_file(cut, 44 + Rate);  // half a second of samples left
  // An MPEG frame header and then junk: the MPEG decoder gives up, and used to say so on stderr.
  const std::string junk = (Dir / "junk.wav").string();
  std::ofstream(junk, std::ios::binary)
      << std::string("\xff\xfb\x90\x00\xff\xfb\x90\x00") << std::string(200000, '\0');
  struct Case {
    std::string path;
    const char* reason;
  };
  // A directory, a text file, undecodable data, a 48 kHz rate, a half-second file and a cut file
  // each get their own reason. StartsWith lets a library message follow the reason.
  const Case cases[] = {
      {(Dir / "missing.wav").string(), "no such file"},
      {Dir.string(), "not a sound file or a stream"},
      {text, "not a sound file it can read: Format not recognised."},
      {junk, "not a sound file it can read: no stream it can decode"},
      {Write("48k.wav", Sine(1000, 10000, 2, 48000), 48000), "sample rate is 48000 Hz, not 44100 Hz"},
      {Write("short.wav", Sine(1000, 10000, 0.5)), "shorter than one second (22050 samples)"},
      {cut, "cut short: the header promises 3.0 s, 0.5 s are there"},
  };
  for (const Case& c : cases) {
    const CommandOutcome run = Count(c.path);
    EXPECT_EQ(run.Status, 2) << c.path;
    EXPECT_EQ(run.Out, "") << c.path;
    EXPECT_THAT(run.Err, testing::StartsWith("tavric-count: " + c.path + ": " + c.reason)) << c.path;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  }
}

// Standard input, a pipe, a FIFO and /dev/stdin are streamed in order and counted as the file is;
// a stream's length is known at its end.
TEST_F(CountCli, StreamsAreCountedAsTheFileIs) {
  // 3.5 s of 1234 Hz gives three lines and a 22050-sample leftover on every route.
  const std::string file = Write("tone.wav", Sine(1234, 10000, 3.5));
  const CommandOutcome direct = Count(file);
  ASSERT_EQ(direct.Status, 0);
  const std::string fifo = (Dir / "fifo.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // These commands are shell pipelines, so the timeout prefix is built by hand instead of going
  // through Count.
  const std::string count = std::string("timeout 20 '") + TAVRIC_COUNT_PATH + "' ";
  // Three routes: "-" reads standard input from cat, /dev/stdin is fed by a redirect, and the FIFO
  // is fed by a cat running in the background. The timeout ends the run if the FIFO never opens.
  const std::string runs[] = {
      "cat '" + file + "' | " + count + "-",
      count + "/dev/stdin < '" + file + "'",
      "cat '" + file + "' > '" + fifo + "' & " + count + "'" + fifo + "'",
  };
  for (const std::string& command : runs) {
    const CommandOutcome run = RunCommand(command);
    EXPECT_EQ(run.Status, 0) << command;
    EXPECT_EQ(run.Out, direct.Out) << command;
    EXPECT_THAT(run.Err, HasSubstr("last 22050 samples (less than one second) not counted")) << command;
  }
  // A wav whose header cannot say its length, as sox and arecord write to a pipe.
  if (std::system("command -v sox >/dev/null 2>&1") == 0) {
    const CommandOutcome sox = RunCommand("sox '" + file + "' -t wav - | " + count + "--method fit -");
    EXPECT_EQ(sox.Status, 0) << sox.Err;
    // 3.5 s gives three whole seconds, so three lines come out even though the header gives no
    // length.
    EXPECT_EQ(std::count(sox.Out.begin(), sox.Out.end(), '\n'), 3) << sox.Out;
  }
}

TEST_F(CountCli, ABadFileAmongGoodOnesStillCountsTheOthers) {
  const std::string good = Write("good.wav", Sine(440, 10000, 1));
  // The missing file sits between two good ones, and both good ones are still counted.
  const CommandOutcome run = Count(good + " " + (Dir / "missing.wav").string() + " " + good);
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Out, "440 Hz\n440 Hz\n");
  EXPECT_THAT(run.Err, HasSubstr("missing.wav: no such file"));
}

TEST_F(CountCli, OptionsOutOfRangeAreRefused) {
  const std::string good = Write("good.wav", Sine(440, 10000, 1));
  struct Case {
    const char* options;
    const char* message;
  };
  // Cases that give only the start of a message leave the rest of the text unchecked. 2000000 ×
  // 1e8 is exactly 2E14, which is not below the limit, so it is refused.
  const Case cases[] = {
      {"--trigger 0", "--trigger must be a whole number from 1 to 15000, not \"0\""},
      {"--trigger 15001", "--trigger must be a whole number from 1 to 15000, not \"15001\""},
      {"--trigger 1.5", "--trigger must be a whole number from 1 to 15000"},
      {"--prescaler 0", "--prescaler must be a whole number of 1 or more, not \"0\""},
      {"--prescaler 99999999999", "--prescaler must be a whole number of 1 or more"},
      {"--calibration 0", "--calibration must be a positive number, not \"0\""},
      {"--calibration -1.5", "--calibration must be a positive number"},
      {"--calibration nan", "--calibration must be a positive number"},
      {"--calibration 1,5", "--calibration must be a positive number"},
      {"--calibration 1e300",
       "--prescaler and --calibration: the prescaler times the calibration factor "
       "must stay below 2E14"},
      {"--prescaler 2000000 --calibration 1e8", "--prescaler and --calibration: the prescaler times"},
      {"--volume 3", "unknown option \"--volume\""},
  };
  for (const Case& c : cases) {
    const CommandOutcome run = Count(std::string(c.options) + " " + good);
    EXPECT_EQ(run.Status, 2) << c.options;
    EXPECT_EQ(run.Out, "") << c.options;
    EXPECT_THAT(run.Err, testing::StartsWith(std::string("tavric-count: ") + c.message)) << c.options;
  }
  // Only a space is passed, so no file is named.
  EXPECT_EQ(Count("").Err, "tavric-count: no FILE given (try --help)\n");
  // An option given last with no value after it is reported as needing a value.
  EXPECT_EQ(Count(good + " --trigger").Err, "tavric-count: --trigger needs a value\n");
}

TEST_F(CountCli, AReferenceOnTheOtherChannelCancelsTheCardsClock) {
  const std::string file = ClockSlowStereo();
  // The 5000 Hz reference on the right channel is what lets the clock error be worked out.
  const CommandOutcome run = Count("--reference 5000 " + file);
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // Each reading must match the 1000.123456 Hz played, to within one part in 10^9. This shows
    // the 200 ppm clock error is taken out.
    EXPECT_NEAR(std::stod(line) / 1000.123456 - 1, 0, 1e-9) << line;
    // Speed 1.0002 means a clock factor of 1 / 1.0002 ≈ 0.99980004, which is −199.96 ppm, not
    // −200.
    EXPECT_THAT(line, testing::EndsWith("  clock -199.960 ppm"));
  }
  EXPECT_EQ(count, 19) << "a gate of the twentieth second is short";
  // Said as for the other methods: what was left of a gate, then the card's clock.
  EXPECT_EQ(run.Err, "tavric-count: " + file + ": last 43924 samples (less than one gate) not measured\n" +
                         "tavric-count: " + file + ": the sound card's clock: 44091.18 Hz (-199.96 ppm)\n");

  // The signal on the right, the reference on the left.
  const std::string swapped = (Dir / "swapped.wav").string();
  // remix 2 1 swaps the two channels. Then --channel 2 picks the signal, and the output must match
  // the unswapped run.
  ASSERT_EQ(std::system(("sox '" + file + "' '" + swapped + "' remix 2 1").c_str()), 0);
  const CommandOutcome right = Count("--reference 5000 --channel 2 " + swapped);
  EXPECT_EQ(right.Out, run.Out);
}

// The left channel a sine 200 ppm fast, the right a pulse each true second from -2000 to 20000,
// its edges as smooth as a sound card passes them (an error function three samples wide), so
// that the crossing of the trigger level half way up is the true second.
TEST_F(CountCli, PulsesPerSecondGiveTheTrueSampleRate) {
  constexpr double Fast = 1.0002;
  // ≈ 44091.18 samples per true second, the rate the card's clock actually gives.
  const double trueRate = Rate / Fast;
  std::vector<int16_t> frames(2 * 6 * Rate);
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    // 1000.2 Hz against the card's samples, which is 1000 Hz in true seconds.
    frames[2 * i] =
        static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * Fast * i / Rate)));
    const double t = static_cast<double>(i) - 500;  // the first edge at sample 500
    // Adding 40 before the floor makes samples up to 40 before an edge count from that coming
    // edge, with sinceEdge = −10 just before it. Without that shift, sinceEdge would wrap to about
    // 44091 there and the rising edge would become a step.
    const double sinceEdge = t - std::floor((t + 40) / trueRate) * trueRate;
    frames[2 * i + 1] = static_cast<int16_t>(
        std::lround(-2000 + 11000 * (std::erf(sinceEdge / 3) - std::erf((sinceEdge - 4410) / 3))));
  }
  const CommandOutcome run = Count("--reference pps --trigger 9000 " + Write("pps.wav", frames, Rate, 2));
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::string line;
  std::getline(lines, line);
  // The remaining lines must read 1000 Hz to within 10^−5 once the pulses set the rate.
  EXPECT_EQ(line, "no reference") << "one pulse gives no rate";
  while (std::getline(lines, line)) EXPECT_NEAR(std::stod(line), 1000, 1e-5) << line;
  EXPECT_THAT(run.Err, HasSubstr("the sound card's clock: 44091.18 Hz (-199.96 ppm)"));
}

TEST_F(CountCli, HelpAndVersion) {
  const CommandOutcome help = Count("--help");
  // Help goes to stdout with status 0 and an empty stderr.
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out,
              testing::StartsWith(
                  "Usage: tavric-count [--trigger N] [--prescaler N] [--calibration X] "
                  "[--average] [--tsv] [--method M] [--gate SECONDS] [--nominal HZ] [--stats] "
                  "[--stats-file FILE] [--format F] [--function F] [--level FRACTION] [--channel N] "
                  "[--jobs N] [--list-devices] [--device [NAME]] [--seconds N] "
                  "[--reference HZ|pps] [--readings] [--tau0 SECONDS] [--scpi [ADDR:]PORT] FILE...\n"));
  EXPECT_THAT(help.Out,
              HasSubstr("\n  --tsv               tab-separated: second, reading, unit, reading in Hz, "
                        "peak level\n  --method M          one of: gate ("));
  EXPECT_THAT(help.Out, HasSubstr("\n  --help              show this text\n"
                                  "  --version           show the version\n\n"));
  EXPECT_EQ(help.Err, "");

  const CommandOutcome version = Count("--version");
  EXPECT_EQ(version.Status, 0);
  // The version line is the program name followed by TavricVersion.
  EXPECT_EQ(version.Out, std::string("tavric-count ") + TavricVersion + "\n");
  EXPECT_EQ(version.Err, "");
}

}  // namespace
}  // namespace Tavric
