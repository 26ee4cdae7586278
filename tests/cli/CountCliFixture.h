#pragma once

// Runs the tavric-count program on sound files that the tests write with libsndfile.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/RunCommand.h"

namespace Tavric {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr int Rate = 44100;

inline std::vector<int16_t> Sine(double hz, double amplitude, double seconds, int rate = Rate) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
  }
  return out;
}

inline std::vector<int16_t> Concat(std::vector<int16_t> a, const std::vector<int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CountCli : public testing::Test {
 protected:
  CountCli() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() /
          (std::string("tavric-count-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~CountCli() override { fs::remove_all(Dir); }

  // Interleaved frames when channels > 1.
  std::string Write(const std::string& name, const std::vector<int16_t>& samples, int rate = Rate,
                    int channels = 1, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    const std::string path = (Dir / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
  }

  // 20 s of a 1000.123456 Hz sine on the left and a 5000 Hz sine on the right, both played
  // 200 ppm fast, as a sound card whose clock runs 200 ppm slow records them.
  std::string ClockSlowStereo() {
    const std::string path = (Dir / "clock-slow.wav").string();
    EXPECT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + path +
                           "' synth 20 sine 1000.123456 sine 5000 vol 0.5 speed 1.0002 rate -v 44100")
                              .c_str()),
              0);
    return path;
  }

  // A run that hangs (on a FIFO, say) fails with status 124 instead of stopping the tests.
  static CommandOutcome Count(const std::string& arguments) {
    return RunCommand(std::string("timeout 20 '") + TAVRIC_COUNT_PATH + "' " + arguments);
  }

  static std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
  }

  fs::path Dir;
};

}  // namespace Tavric
