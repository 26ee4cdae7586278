#include "platform/wavein/CaptureTiming.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

uint32_t CaptureTiming::FramesMissing(double startSeconds, size_t frames) {
  double missing = frames < FramesPerBlock ? 1 : 0;
  if (startSeconds > 0 && ExpectedStart > 0) {
    const double late = startSeconds - ExpectedStart;
    if (late <= ToleranceSeconds) {
      if (OnTimeBlocks < SettledBlocks) ++OnTimeBlocks;
    } else if (OnTimeBlocks >= SettledBlocks) {
      missing = std::max(missing, std::round(late * Rate));
    } else {
      // Until the stamps have kept time, a jump is the host realigning its clock, not lost input.
      OnTimeBlocks = 0;
    }
  }
  ExpectedStart = startSeconds > 0 ? startSeconds + static_cast<double>(frames) / Rate : 0;
  return static_cast<uint32_t>(std::min(missing, 4.0e9));
}

}  // namespace Tavric
