#pragma once

// What a capture's own timing says of samples it did not deliver. A device stamps each block of
// frames with the time its first frame was sampled; a block that starts later than the one
// before it ended, or that is shorter than the blocks asked for, follows a gap in the input:
// a sound server that skipped samples under load, say. The next buffer then says so in
// dwFramesLost, as it does after input that found no buffer.

#include <cstddef>
#include <cstdint>

namespace Tavric {

class CaptureTiming {
 public:
  // A later start than this is a gap; the servers' stamps wander by a few milliseconds.
  static constexpr double ToleranceSeconds = 0.05;
  // Blocks on time in a row before a late one counts: PortAudio's ALSA path over a sound server
  // moves its stamps by a third of a second a block or two after the start (seen at the third).
  static constexpr int SettledBlocks = 4;

  CaptureTiming(double rate, size_t framesPerBlock) : Rate(rate), FramesPerBlock(framesPerBlock) {}

  // The audio thread, for each block: `startSeconds` is the stamp of its first frame (0 when the
  // device gives none). Answers the frames missing before it or, for a short block, in it: at
  // least 1 when some are, 0 when none are. Allocates nothing.
  [[nodiscard]] uint32_t FramesMissing(double startSeconds, size_t frames);

 private:
  double Rate;
  size_t FramesPerBlock;
  double ExpectedStart = 0;  // where the last block ended; 0 before the first block
  int OnTimeBlocks = 0;      // blocks in a row on time since the start, up to SettledBlocks
};

}  // namespace Tavric
