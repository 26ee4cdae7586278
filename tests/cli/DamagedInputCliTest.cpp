// tavric-count on damaged and crafted files: sound files cut short or with rates no card uses,
// and odd readings files. Each fails with one line that says why, status 2, and takes no more
// than the file holds.

#include <sys/stat.h>

#include "cli/CountCliFixture.h"
#include "support/ChildSanitizer.h"

namespace Tavric {
namespace {

// Runs tavric-count within 1 GB of address space and 20 s. AddressSanitizer reserves terabytes of
// address space for its shadow memory, so there the limit is left to the other builds.
std::string Bounded(const std::string& arguments) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  const std::string limit = "ulimit -v 1000000; ";
#endif
  return limit + "timeout 20 '" + std::string(TAVRIC_COUNT_PATH) + "' " + arguments;
}

// A file that holds less than its header promises fails on every path; RF64 keeps its size in
// the ds64 chunk, and its data chunk says 0xFFFFFFFF.
TEST_F(CountCli, FilesCutShortFailOnEveryPath) {
  const auto stereo = [](const std::vector<int16_t>& mono) {
    std::vector<int16_t> frames;
    for (const int16_t sample : mono) frames.insert(frames.end(), {sample, sample});
    return frames;
  };
  const std::vector<int16_t> tone = Sine(1000, 10000, 3);
  const std::string wav = Write("cut.wav", stereo(tone), Rate, 2);
  const std::string rf64 = Write("cut.rf64", stereo(tone), Rate, 2, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  for (const std::string& path : {wav, rf64}) fs::resize_file(path, fs::file_size(path) / 3 * 2);
  for (const std::string& path : {wav, rf64}) {
    for (const char* options :
         {"", "--method fit", "--method reciprocal", "--method auto", "--reference 1000"}) {
      const CommandOutcome run = Count(std::string(options) + " " + path);
      EXPECT_EQ(run.Status, 2) << options << " " << path;
      EXPECT_THAT(run.Err, HasSubstr(path + ": cut short: the header promises 3.0 s, 2.0 s are there"))
          << options << " " << path;
    }
  }
}

// A W64 chunk's size is padded to a multiple of 8 bytes: an odd number of frames is whole.
TEST_F(CountCli, AW64FileOfAnyLengthIsWhole) {
  for (const int extra : {1, 2, 3}) {
    const std::string path =
        Write("odd" + std::to_string(extra) + ".w64", Sine(1000, 10000, 2.0 + extra / 44100.0), Rate, 1,
              SF_FORMAT_W64 | SF_FORMAT_PCM_16);
    for (const char* options : {"", "--method fit"}) {
      const CommandOutcome run = Count(std::string(options) + " " + path);
      EXPECT_EQ(run.Status, 0) << extra << " " << options << ": " << run.Err;
      EXPECT_THAT(run.Err, testing::Not(HasSubstr("cut short"))) << extra << " " << options;
    }
  }
}

// A header's rate that no card or format uses is refused before anything is sized by it: under a
// limit of 1 GB of address space, a 2 KB file with a rate of 2^30 ends with its line.
TEST_F(CountCli, RatesNoSoundCardUsesAreRefusedWithTheRange) {
  const std::string huge = Write("huge.wav", Sine(1000, 10000, 0.02), 1 << 30);
  const std::string slow = Write("slow.wav", std::vector<int16_t>(1000, 0), 999);
  for (const std::string& path : {huge, slow}) {
    for (const char* options : {"", "--method auto --gate 100", "--method reciprocal", "--reference 1000"}) {
      const CommandOutcome run = RunCommand(Bounded(std::string(options) + " " + path));
      EXPECT_EQ(run.Status, 2) << options << " " << path << ": " << run.Err;
      EXPECT_THAT(run.Err, HasSubstr("Hz: rates from 1000 to 768000 Hz are accepted"))
          << options << " " << path;
    }
  }
  // The highest accepted rate, a file of 0.1 s and a gate of 100 s: said short, not allocated for.
  const std::string fast = Write("fast.wav", Sine(1000, 10000, 0.1, 768000), 768000);
  const CommandOutcome run = RunCommand(Bounded("--method auto --gate 100 " + fast));
  EXPECT_EQ(run.Status, 2) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("shorter than one gate"));
}

// Readings from what is not a plain file: a directory, an endless device, a FIFO whose writer
// comes before or after the reader, standard input. None waits for good or grows without bound.
TEST_F(CountCli, ReadingsFromOddInputsEndWithTheirLine) {
  const std::string fifo = (Dir / "readings.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // The writer waits for a reader, so it is bounded too: a reader that never comes fails the case.
  const std::string writer = "timeout 20 sh -c \"printf '1000\\n1002\\n' > " + fifo + "\"";
  const struct {
    std::string Command;
    int Status;
    std::string Err;
  } cases[] = {
      {"--readings " + Dir.string(), 2, Dir.string() + ": is a directory"},
      {"--readings /dev/zero", 2, "/dev/zero: line 1 is longer than 4096 bytes"},
      {"--readings " + fifo + " & " + writer + "; wait $!", 0, ""},
      {"--readings " + fifo + " & sleep 0.5; " + writer + "; wait $!", 0, ""},
      {"--readings - < /dev/null", 2, "-: holds no readings"},
  };
  for (const auto& c : cases) {
    const CommandOutcome run = RunCommand(Bounded(c.Command));
    EXPECT_EQ(run.Status, c.Status) << c.Command << ": " << run.Err;
    if (c.Err.empty()) {
      EXPECT_THAT(run.Out, HasSubstr("mean      1001 Hz")) << c.Command;
    } else {
      EXPECT_EQ(run.Err, "tavric-count: " + c.Err + "\n") << c.Command;
    }
  }
  const CommandOutcome piped =
      RunCommand("printf '1000\\n1002\\n' | '" + std::string(TAVRIC_COUNT_PATH) + "' --readings -");
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_THAT(piped.Out, HasSubstr("mean      1001 Hz"));
}

// Output that cannot be written is a failure, help and version too; options that would
// overflow are refused; statistics that would be no numbers are said so.
TEST_F(CountCli, WriteErrorsOverflowsAndNonNumbersFail) {
  for (const char* options : {"--help", "--version", "--list-devices"}) {
    // --list-devices loads the sound libraries, whose lifelong allocations the suppressions name.
    const CommandOutcome run = RunCommand(Testing::ChildSanitizerSettings() + "'" + TAVRIC_COUNT_PATH + "' " +
                                          options + " > /dev/full");
    EXPECT_EQ(run.Status, 1) << options;
    EXPECT_EQ(run.Err, "tavric-count: cannot write the output\n") << options;
  }
  const CommandOutcome seconds = Count("--device --seconds 1e308");
  EXPECT_EQ(seconds.Status, 2);
  EXPECT_THAT(seconds.Err, HasSubstr("--seconds"));
  const std::string readings = (Dir / "readings.txt").string();
  std::ofstream(readings) << "1000\n1001\n";
  const CommandOutcome tiny = Count("--readings --nominal 1e-308 " + readings);
  EXPECT_EQ(tiny.Status, 2);
  EXPECT_EQ(tiny.Out, "");
  EXPECT_THAT(tiny.Err, HasSubstr("overflow: no statistics"));
}

}  // namespace
}  // namespace Tavric
