#pragma once

// The limits of the high-resolution gates and of a reference channel, in one place for the
// window, its Analysis window and tavric-count. (A reference further than MaxClockErrorPpm from
// its nominal frequency is refused where it is measured, highres/Reference.h.)

namespace Tavric {

inline constexpr double MinGateSeconds = 0.1;
inline constexpr double MaxGateSeconds = 100;

[[nodiscard]] constexpr bool GateSecondsValid(double seconds) {
  return seconds >= MinGateSeconds && seconds <= MaxGateSeconds;
}

// A reference at half the sample rate or above cannot be told from its alias.
[[nodiscard]] constexpr bool ReferenceHzValid(double hz, double sampleRate) {
  return hz > 0 && hz < sampleRate / 2;
}

}  // namespace Tavric
