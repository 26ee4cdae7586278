#include "display/SevenSegment.h"

#include <array>
#include <optional>

#include "display/ReadoutText.h"
#include "measurement/MeasurementState.h"

namespace Tavric {
namespace {

constexpr int32_t DigitPitch = 60;
constexpr uint8_t LastPosition = 7;

struct SegmentPlace {
  char Orientation;
  int32_t X;  // relative to the digit's cell
  int32_t Y;
};

// a (top), b (upper right), c (lower right), d (bottom), e (lower left), f (upper left), g (middle)
constexpr std::array<SegmentPlace, 7> Segments{{
    {'H', 27, 10},
    {'V', 66, 12},
    {'V', 59, 54},
    {'H', 13, 93},
    {'V', 17, 54},
    {'V', 24, 12},
    {'H', 20, 51},
}};

// Bit n lights segment n of the table above (bit 0 = a).
constexpr std::array<uint8_t, 10> DigitPatterns{
    0b0111111,  // 0: a b c d e f
    0b0000110,  // 1: b c
    0b1011011,  // 2: a b d e g
    0b1001111,  // 3: a b c d g
    0b1100110,  // 4: b c f g
    0b1101101,  // 5: a c d f g
    0b1111100,  // 6: c d e f g, no top bar
    0b0000111,  // 7: a b c
    0b1111111,  // 8
    0b1100111,  // 9: a b c f g, no bottom bar
};

using Stroke = std::array<Point, 4>;

constexpr std::array<Stroke, 6> HzStrokes{{
    {{{446, 93}, {446, 89}, {430, 89}, {430, 93}}},  // z bottom bar
    {{{446, 71}, {446, 75}, {430, 75}, {430, 71}}},  // z top bar
    {{{446, 75}, {442, 75}, {430, 89}, {434, 89}}},  // z diagonal
    {{{406, 60}, {406, 93}, {410, 93}, {410, 60}}},  // H left stem
    {{{422, 60}, {422, 93}, {418, 93}, {418, 60}}},  // H right stem
    {{{410, 77}, {410, 73}, {418, 73}, {418, 77}}},  // H crossbar
}};

constexpr std::array<Stroke, 4> MegaStrokes{{
    {{{382, 60}, {382, 93}, {386, 93}, {386, 60}}},  // left stem
    {{{398, 60}, {398, 93}, {394, 93}, {394, 60}}},  // right stem
    {{{386, 60}, {390, 67}, {390, 72}, {386, 65}}},  // left diagonal
    {{{394, 60}, {390, 67}, {390, 72}, {394, 65}}},  // right diagonal
}};

constexpr std::array<Stroke, 3> KiloStrokes{{
    {{{382, 60}, {382, 93}, {386, 93}, {386, 60}}},  // stem
    {{{386, 86}, {398, 73}, {393, 73}, {386, 81}}},  // upper arm
    {{{386, 81}, {398, 93}, {393, 93}, {386, 86}}},  // lower leg
}};

template <size_t N>
void DrawStrokes(Canvas& canvas, const std::array<Stroke, N>& strokes) {
  for (const Stroke& stroke : strokes) {
    canvas.Polygon(stroke);
  }
}

bool IsDrawablePosition(uint8_t position) {
  return position >= 1 && position <= LastPosition;
}

}  // namespace

void DrawSegment(Canvas& canvas, char orientation, uint16_t x, uint16_t y) {
  canvas.SetBrushColor(SegmentColor);
  const int32_t ox = x;
  const int32_t oy = y;
  if (orientation == 'H' || orientation == 'h') {
    const std::array<Point, 6> bar{
        {{ox, oy}, {ox + 2, oy - 2}, {ox + 34, oy - 2}, {ox + 36, oy}, {ox + 34, oy + 2}, {ox + 2, oy + 2}}};
    canvas.Polygon(bar);
  } else if (orientation == 'V' || orientation == 'v') {
    // The bottom tip lies 6 pixels left of the top one: the read-out leans to the right.
    const std::array<Point, 6> bar{{{ox, oy},
                                    {ox + 2, oy + 2},
                                    {ox - 4, oy + 34},
                                    {ox - 6, oy + 36},
                                    {ox - 8, oy + 34},
                                    {ox - 2, oy + 2}}};
    canvas.Polygon(bar);
  }
}

void DrawDigit(Canvas& canvas, uint8_t value, uint8_t position) {
  if (!IsDrawablePosition(position) || value >= DigitPatterns.size()) {
    return;
  }
  const int32_t x0 = DigitPitch * (position - 1);
  const uint8_t pattern = DigitPatterns[value];
  for (size_t s = 0; s < Segments.size(); ++s) {
    if ((pattern >> s) & 1U) {
      const SegmentPlace& place = Segments[s];
      DrawSegment(canvas, place.Orientation, static_cast<uint16_t>(x0 + place.X),
                  static_cast<uint16_t>(place.Y));
    }
  }
}

void DrawDecimalPoint(Canvas& canvas, uint8_t position) {
  if (!IsDrawablePosition(position)) {
    return;
  }
  canvas.SetBrushColor(SegmentColor);
  const int32_t left = DigitPitch * position;
  canvas.Ellipse({left, 90, left + 6, 96});
}

namespace {

void DrawStatusWords(Canvas& canvas, const DisplayStatus& status) {
  canvas.SetFontColor(SegmentColor);
  canvas.SetFontBold(true);
  canvas.SetBrushColor(clSilver);
  if (status.AverageSpan == AveragingOn) {
    canvas.TextOut(388, 3, "Averaging");
  }
  if (status.RecorderActive) {
    canvas.TextOut(388, 18, "Recording");
  }
  if (status.NoInput) {
    canvas.TextOut(388, 33, "No input");
  }
}

}  // namespace

void DrawReading(Canvas& canvas, std::string_view text, char unitPrefix, bool padWithZeros,
                 const DisplayStatus& status) {
  canvas.SetBrushColor(clSilver);
  canvas.FillRect({0, 0, DisplayWidth, DisplayHeight});
  canvas.SetPenColor(SegmentColor);
  canvas.SetBrushColor(SegmentColor);
  DrawStrokes(canvas, HzStrokes);
  if (unitPrefix == 'M') {
    DrawStrokes(canvas, MegaStrokes);
  } else if (unitPrefix == 'k') {
    DrawStrokes(canvas, KiloStrokes);
  }

  const std::optional<ReadoutChars> chars = PrepareReadoutText(text, status.DecimalSeparator, padWithZeros);
  if (!chars) {
    // A text that is no reading shows no status words, unless it stands for no input at all.
    if (status.NoInput) DrawStatusWords(canvas, status);
    return;
  }
  // From the right: a point goes after the digit that comes next, so it keeps the position.
  uint8_t position = ReadoutDigits;
  for (auto it = chars->rbegin(); it != chars->rend(); ++it) {
    const char c = *it;
    if (c == status.DecimalSeparator) {
      DrawDecimalPoint(canvas, position);
      continue;
    }
    if (c != ' ') {
      DrawDigit(canvas, static_cast<uint8_t>(c - '0'), position);
    }
    --position;
  }
  DrawStatusWords(canvas, status);
}

}  // namespace Tavric
