#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstdlib>

// Tests on the real sound stack run only when scripts/audio-test-server.sh has started the
// PulseAudio test server (make test exports TAVRIC_AUDIO_RIG=1 then). Under CI the rig must start,
// so a missing rig fails there instead of skipping.
#define TAVRIC_REQUIRE_AUDIO_RIG()                                                       \
  do {                                                                                   \
    if (std::getenv("TAVRIC_AUDIO_RIG") == nullptr) {                                    \
      if (std::getenv("CI") != nullptr) FAIL() << "audio test rig not running under CI"; \
      GTEST_SKIP() << "audio test rig not running (start scripts/audio-test-server.sh)"; \
    }                                                                                    \
  } while (false)

#include <string>

namespace Tavric::Testing {

// What the gate counter reads from one second of a rig tone of `hz` (whole hertz, played by the
// server, so no second has a gap): its 2 * hz exits from the band, or one fewer, as where the
// second begins falls in the tone. `scale` is a clock correction applied after the count.
inline testing::Matcher<double> GateReadingOf(double hz, double scale = 1) {
  return testing::AnyOf(testing::DoubleNear(hz * scale, hz * 1e-8),
                        testing::DoubleNear((hz - 0.5) * scale, hz * 1e-8));
}

#ifdef TAVRIC_SOURCE_DIR
// Runs scripts/audio-test-server.sh with `arguments` (e.g. "tone2 700"); true when it succeeded.
// Tests set tones only on the rig's second and stereo sinks: the default sink's tone is shared.
inline bool RunAudioRig(const std::string& arguments) {
  const std::string command = "bash '" TAVRIC_SOURCE_DIR "/scripts/audio-test-server.sh' " + arguments;
  return std::system(command.c_str()) == 0;
}

// The two sources the input-choice tests tell apart: 700 Hz on the second sink, 1300 Hz left
// and 5000 Hz right on the stereo one. Tones that already play are left alone.
inline bool PlayInputChoiceTones() {
  return RunAudioRig("tone2 700") && RunAudioRig("stereo 1300 5000");
}
#endif

}  // namespace Tavric::Testing
