#include "display/SevenSegment.h"

#include <gtest/gtest.h>

#include <string>

#include "RecordingCanvas.h"

namespace Tavric {
namespace {

using Testing::Call;
using Testing::CallKind;
using Testing::Decode;
using Testing::RecordingCanvas;
using Testing::SegmentVertices;

// Status is given positionally: an averaging value, a recording flag, the separator and, in the
// no-input cases, a fourth flag set true.
struct ReadingCase {
  std::string Text;
  char Prefix;
  bool PadWithZeros;
  DisplayStatus Status;
  std::string Drawn;
};

// A fresh canvas per case, so Calls holds only this reading.
std::string Draw(const ReadingCase& c) {
  RecordingCanvas canvas;
  DrawReading(canvas, c.Text, c.Prefix, c.PadWithZeros, c.Status);
  return Decode(canvas.Calls);
}

// The third member is the separator DrawReading accepts; "12,345" needs Comma, and "12.345" under
// a ',' status draws only background and unit.
constexpr DisplayStatus Plain{AveragingOff, false, '.'};
constexpr DisplayStatus Comma{AveragingOff, false, ','};
constexpr DisplayStatus BothWords{AveragingOn, true, '.'};

class DisplayReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(DisplayReading, DrawsExactlyTheseShapes) {
  EXPECT_EQ(Draw(GetParam()), GetParam().Drawn);
}

// Digits come from the right; a point is drawn when met, after the digit that comes next.
INSTANTIATE_TEST_SUITE_P(
    Digits, DisplayReading,
    testing::Values(ReadingCase{"12.345", 'k', false, Plain, "clear z H k 5@6 4@5 3@4 .3 2@3 1@2"},
                    ReadingCase{"12,345", 'k', false, Comma, "clear z H k 5@6 4@5 3@4 .3 2@3 1@2"},
                    ReadingCase{"0", ' ', false, Plain, "clear z H 0@6"},
                    ReadingCase{"5.", ' ', false, Plain, "clear z H .6 5@6"},
                    ReadingCase{".5", ' ', false, Plain, "clear z H 5@6 .5"},
                    ReadingCase{"12.3", ' ', true, Plain, "clear z H 3@6 .5 2@5 1@4 0@3 0@2 0@1"},
                    ReadingCase{"012345", ' ', false, Plain, "clear z H 5@6 4@5 3@4 2@3 1@2 0@1"},
                    ReadingCase{"6789.", 'M', false, Plain, "clear z H M .6 9@6 8@5 7@4 6@3"},
                    // Seven digits: rounded to six, never cut off on the left.
                    ReadingCase{"150.0003", 'k', false, Plain, "clear z H k 0@6 0@5 0@4 .3 0@3 5@2 1@1"},
                    ReadingCase{"199.9996", 'k', false, Plain, "clear z H k 0@6 0@5 0@4 .3 0@3 0@2 2@1"},
                    ReadingCase{"1.411200", 'M', false, Plain, "clear z H M 0@6 2@5 1@4 1@3 4@2 .1 1@1"},
                    ReadingCase{"9.999996", 'M', false, Plain, "clear z H M 0@6 0@5 0@4 0@3 .2 0@2 1@1"}));

// A prefix other than exactly k or M draws none; z and H always come first.
INSTANTIATE_TEST_SUITE_P(Prefixes, DisplayReading,
                         testing::Values(ReadingCase{"1", ' ', false, Plain, "clear z H 1@6"},
                                         ReadingCase{"1", 'k', false, Plain, "clear z H k 1@6"},
                                         ReadingCase{"1", 'M', false, Plain, "clear z H M 1@6"},
                                         ReadingCase{"1", 'K', false, Plain, "clear z H 1@6"},
                                         ReadingCase{"1", 'm', false, Plain, "clear z H 1@6"},
                                         ReadingCase{"1", '\0', false, Plain, "clear z H 1@6"}));

// The words follow the two flags; "Recording" keeps its line without "Averaging".
INSTANTIATE_TEST_SUITE_P(
    StatusWords, DisplayReading,
    testing::Values(
        ReadingCase{"1", ' ', false, {AveragingOff, false, '.'}, "clear z H 1@6"},
        ReadingCase{"1", ' ', false, {AveragingOn, false, '.'}, "clear z H 1@6 Averaging(388,3)"},
        ReadingCase{"1", ' ', false, {AveragingOff, true, '.'}, "clear z H 1@6 Recording(388,18)"},
        ReadingCase{"1", ' ', false, BothWords, "clear z H 1@6 Averaging(388,3) Recording(388,18)"},
        ReadingCase{"1", ' ', false, {2, true, '.'}, "clear z H 1@6 Recording(388,18)"}));

// No input: blank digits with "No input" on the third line, beneath the other words.
INSTANTIATE_TEST_SUITE_P(
    NoInput, DisplayReading,
    testing::Values(
        ReadingCase{"", ' ', false, {AveragingOff, false, '.', true}, "clear z H No input(388,33)"},
        ReadingCase{"",
                    ' ',
                    false,
                    {AveragingOn, true, '.', true},
                    "clear z H Averaging(388,3) Recording(388,18) No input(388,33)"},
        ReadingCase{"-1", 'k', false, {AveragingOff, false, '.', true}, "clear z H k No input(388,33)"}));

// Anything but digits and one separator: background and unit only, even with both flags set.
INSTANTIATE_TEST_SUITE_P(InvalidTexts, DisplayReading,
                         testing::Values(ReadingCase{"", 'k', false, BothWords, "clear z H k"},
                                         ReadingCase{"-1.5", 'k', false, BothWords, "clear z H k"},
                                         ReadingCase{" 1", 'k', false, BothWords, "clear z H k"},
                                         ReadingCase{"1 ", 'k', false, BothWords, "clear z H k"},
                                         ReadingCase{"12a", 'k', false, BothWords, "clear z H k"},
                                         ReadingCase{"1E6", 'M', false, BothWords, "clear z H M"},
                                         ReadingCase{"1.2.3", ' ', true, BothWords, "clear z H"},
                                         ReadingCase{
                                             "12.345", 'k', false, {AveragingOn, true, ','}, "clear z H k"},
                                         ReadingCase{"1234567", ' ', false, BothWords, "clear z H"},
                                         ReadingCase{"999999.5", ' ', false, BothWords, "clear z H"}));

// Every digit is 8, so all seven segments of six cells are drawn along with a point, the M glyph
// and both words, giving every call kind a sample.
TEST(DisplayReadingColours, SegmentsInSegmentColorOnSilverWordsBoldOnSilver) {
  RecordingCanvas canvas;
  DrawReading(canvas, "88.8888", 'M', false, BothWords);
  // Asserted first so the colour loop runs only over the expected shapes.
  ASSERT_EQ(Decode(canvas.Calls),
            "clear z H M 8@6 8@5 8@4 8@3 .2 8@2 8@1 Averaging(388,3) Recording(388,18)");
  for (const Call& call : canvas.Calls) {
    // Each failure is labelled with the token of the call that caused it.
    SCOPED_TRACE(Decode({call}));
    switch (call.Kind) {
      // The only FillRect here is the background, and it must use the silver brush.
      case CallKind::FillRect:
        EXPECT_EQ(call.Brush, clSilver);
        break;
      // Glyph strokes, segments and points are all polygons or ellipses, so they share one colour
      // for fill and outline.
      case CallKind::Polygon:
      case CallKind::Ellipse:
        EXPECT_EQ(call.Brush, SegmentColor);
        EXPECT_EQ(call.Pen, SegmentColor);
        break;
      case CallKind::TextOut:
        EXPECT_EQ(call.Brush, clSilver);
        EXPECT_EQ(call.FontColor, SegmentColor);
        EXPECT_TRUE(call.Bold);
        break;
    }
  }
}

TEST(DisplaySegment, VerticesInDrawingOrder) {
  RecordingCanvas canvas;
  // Lower-case 'h' and 'v' draw the same shapes as 'H' and 'V', and 'x' draws nothing, so five
  // calls leave four polygons.
  DrawSegment(canvas, 'H', 27, 10);
  DrawSegment(canvas, 'h', 100, 50);
  DrawSegment(canvas, 'V', 66, 12);
  DrawSegment(canvas, 'v', 17, 54);
  DrawSegment(canvas, 'x', 1, 1);
  // Horizontal bars span 36 pixels from the start tip; vertical bars reach 36 down and end 6
  // pixels left of their start.
  const std::vector<std::vector<Point>> expected{
      {{27, 10}, {29, 8}, {61, 8}, {63, 10}, {61, 12}, {29, 12}},
      {{100, 50}, {102, 48}, {134, 48}, {136, 50}, {134, 52}, {102, 52}},
      {{66, 12}, {68, 14}, {62, 46}, {60, 48}, {58, 46}, {64, 14}},
      {{17, 54}, {19, 56}, {13, 88}, {11, 90}, {9, 88}, {15, 56}},
  };
  // Asserted so the loop never indexes past a missing call.
  ASSERT_EQ(canvas.Calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(canvas.Calls[i].Points, expected[i]) << "segment " << i;
    EXPECT_EQ(canvas.Calls[i].Brush, SegmentColor);
  }
}

TEST(DisplayDigit, EightLightsAllSegmentsAtTheirOriginsInOrder) {
  RecordingCanvas canvas;
  DrawDigit(canvas, 8, 2);  // cell starts at x 60
  // Each origin is the first-cell place shifted 60 right, so a (27, 10) becomes (87, 10), in the
  // order a to g.
  const std::vector<std::vector<Point>> expected{
      SegmentVertices('H', 87, 10), SegmentVertices('V', 126, 12), SegmentVertices('V', 119, 54),
      SegmentVertices('H', 73, 93), SegmentVertices('V', 77, 54),  SegmentVertices('V', 84, 12),
      SegmentVertices('H', 80, 51),
  };
  ASSERT_EQ(canvas.Calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(canvas.Calls[i].Points, expected[i]) << "segment " << i;
  }
}

TEST(DisplayDigit, PositionSevenDrawsAndOutOfRangeDrawsNothing) {
  RecordingCanvas seventh;
  // Position 7 is still drawn, one cell beyond the six a reading uses, and its point sits at x
  // 420.
  DrawDigit(seventh, 1, 7);
  DrawDecimalPoint(seventh, 7);
  EXPECT_EQ(Decode(seventh.Calls), "1@7 .7");
  ASSERT_EQ(seventh.Calls.back().Box, (Rect{420, 90, 426, 96}));

  RecordingCanvas untouched;
  // Digit values 10 and 255 and positions 0 and 8 are all refused, as are points at 0 and 8.
  DrawDigit(untouched, 10, 3);
  DrawDigit(untouched, 255, 3);
  DrawDigit(untouched, 8, 0);
  DrawDigit(untouched, 8, 8);
  DrawDecimalPoint(untouched, 0);
  DrawDecimalPoint(untouched, 8);
  EXPECT_TRUE(untouched.Calls.empty());
  // Zero attribute calls shows the range check comes before any colour is set, not just before the
  // shapes.
  EXPECT_EQ(untouched.AttributeCalls, 0);
}

}  // namespace
}  // namespace Tavric
