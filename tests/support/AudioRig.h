#pragma once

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
