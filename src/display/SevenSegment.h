#pragma once

// The slanted seven-segment read-out: up to six digits with one point, the unit (Hz, kHz, MHz)
// and the status words, drawn on a 452 x 104 surface. Every DrawReading repaints it whole.

#include <cstdint>
#include <string_view>

#include "display/Canvas.h"
#include "measurement/MeasurementState.h"

namespace Tavric {

inline constexpr int32_t DisplayWidth = 452;
inline constexpr int32_t DisplayHeight = 104;

inline constexpr Color SegmentColor = 0x0000C0;  // red 192
inline constexpr Color clSilver = 0xC0C0C0;

// What the read-out shows besides the reading; the caller owns these values.
struct DisplayStatus {
  int32_t AverageSpan = AveragingOff;  // "Averaging" when AveragingOn
  bool RecorderActive = false;
  char DecimalSeparator = '.';
  bool NoInput = false;  // "No input": the sound input is lost and the digits are blank
};

// text: digits with at most one DecimalSeparator; anything else draws the unit glyphs only.
// unitPrefix: 'k' or 'M' draws that prefix before "Hz"; any other character none.
// padWithZeros: short texts get leading zeros instead of blanks.
void DrawReading(Canvas& canvas, std::string_view text, char unitPrefix, bool padWithZeros,
                 const DisplayStatus& status);

// value 0 to 9 at position 1 to 7 (counted from the left); anything else draws nothing.
void DrawDigit(Canvas& canvas, uint8_t value, uint8_t position);

// orientation 'H'/'h' (origin = left tip) or 'V'/'v' (origin = top tip); anything else draws nothing.
void DrawSegment(Canvas& canvas, char orientation, uint16_t x, uint16_t y);

// The point after digit position 1 to 7; anything else draws nothing.
void DrawDecimalPoint(Canvas& canvas, uint8_t position);

}  // namespace Tavric
