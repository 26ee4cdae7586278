// tavric-count on damaged and crafted files: sound files cut short or with rates no card uses,
// and odd readings files. Each fails with one line that says why, status 2, and takes no more
// than the file holds.

#include "cli/CountCliFixture.h"

namespace Tavric {
namespace {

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
    for (const char* options : {"", "--method fit", "--method reciprocal", "--method auto", "--reference 1000"}) {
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
    const std::string path = Write("odd" + std::to_string(extra) + ".w64", Sine(1000, 10000, 2.0 + extra / 44100.0),
                                   Rate, 1, SF_FORMAT_W64 | SF_FORMAT_PCM_16);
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
      const CommandOutcome run =
          RunCommand("ulimit -v 1000000; timeout 20 '" + std::string(TAVRIC_COUNT_PATH) + "' " + options + " " + path);
      EXPECT_EQ(run.Status, 2) << options << " " << path << ": " << run.Err;
      EXPECT_THAT(run.Err, HasSubstr("Hz: rates from 1000 to 768000 Hz are accepted")) << options << " " << path;
    }
  }
  // The highest accepted rate, a file of 0.1 s and a gate of 100 s: said short, not allocated for.
  const std::string fast = Write("fast.wav", Sine(1000, 10000, 0.1, 768000), 768000);
  const CommandOutcome run =
      RunCommand("ulimit -v 1000000; timeout 20 '" + std::string(TAVRIC_COUNT_PATH) + "' --method auto --gate 100 " + fast);
  EXPECT_EQ(run.Status, 2) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("shorter than one gate"));
}

}  // namespace
}  // namespace Tavric
