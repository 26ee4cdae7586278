/*
 * Checks how CaptureTiming decides that input was lost between blocks. Each case gets a fresh
 * instance built with 44100 and 22050. The case feeds it start times and frame counts, and every
 * block's FramesMissing answer is compared with the expected count. The cases cover a few
 * milliseconds of wander, a skipped tenth of a second, an early offset that counts as nothing, two
 * skips in a row, a short block, an early block and all-zero stamps.
 */
#include "platform/wavein/CaptureTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tavric {
namespace {

// Blocks of 22050 frames at 44100 Hz, each stamped with its first frame's time; what each is
// said to follow.
TEST(CaptureTiming, AJumpInTheStampsOrAShortBlockIsMissingInput) {
  // One delivery: the time of its first frame in seconds, its frame count, and the count
  // FramesMissing should give for it.
  struct Block {
    double Start;
    size_t Frames;
    uint32_t Missing;
  };
  // Worked skip: a block of 22050 frames lasts 0.5 s, so after 12.0 the next is due at 12.5;
  // arriving at 12.6 is 0.1 s late, and 0.1 × 44100 = 4410 frames.
  const struct {
    const char* Name;
    std::vector<Block> Blocks;
  } cases[] = {
      {"steady, with a few milliseconds of wander", {{10.0, 22050, 0}, {10.503, 22050, 0}, {11.0, 22050, 0}}},
      {"a tenth of a second skipped",
       {{10.0, 22050, 0},
        {10.5, 22050, 0},
        {11.0, 22050, 0},
        {11.5, 22050, 0},
        {12.0, 22050, 0},
        {12.6, 22050, 4410},
        {13.1, 22050, 0}}},
      {"the host realigning its stamps at the start",
       {{10.0, 22050, 0}, {10.5, 22050, 0}, {11.357, 22050, 0}, {11.857, 22050, 0}, {12.357, 22050, 0}}},
      {"two skips in a row",
       {{10.0, 22050, 0},
        {10.5, 22050, 0},
        {11.0, 22050, 0},
        {11.5, 22050, 0},
        {12.0, 22050, 0},
        {12.6, 22050, 4410},
        {13.2, 22050, 4410}}},
      {"a short block", {{10.0, 22050, 0}, {10.5, 1000, 1}, {10.5227, 22050, 0}}},
      {"a block that starts early is no loss", {{10.0, 22050, 0}, {10.3, 22050, 0}}},
      {"no stamps", {{0, 22050, 0}, {0, 22050, 0}, {0, 22050, 0}}},
  };
  // A new timing object for each case, so no history from one case leaks into the next.
  for (const auto& c : cases) {
    CaptureTiming timing(44100, 22050);
    for (size_t k = 0; k < c.Blocks.size(); ++k)
      EXPECT_EQ(timing.FramesMissing(c.Blocks[k].Start, c.Blocks[k].Frames), c.Blocks[k].Missing)
          << c.Name << ", block " << k;
  }
}

}  // namespace
}  // namespace Tavric
