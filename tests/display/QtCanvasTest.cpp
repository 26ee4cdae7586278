#include "display/QtCanvas.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/SevenSegment.h"

namespace Tavric {
namespace {

const QRgb Red = qRgb(192, 0, 0);
const QRgb Silver = qRgb(192, 192, 192);

struct Centre {
  char Letter;
  int X;  // relative to the cell
  int Y;
};

// The middle pixel of each segment: a bar's midpoint, a vertical bar's half-way point (it leans 3
// pixels left by then).
constexpr std::array<Centre, 7> Centres{{
    {'a', 27 + 18, 10},
    {'b', 66 - 3, 12 + 18},
    {'c', 59 - 3, 54 + 18},
    {'d', 13 + 18, 93},
    {'e', 17 - 3, 54 + 18},
    {'f', 24 - 3, 12 + 18},
    {'g', 20 + 18, 51},
}};

constexpr std::array<std::string_view, 10> Lit{"abcdef", "bc",    "abdeg", "abcdg",   "bcfg",
                                               "acdfg",  "cdefg", "abc",   "abcdefg", "abcfg"};

// digits: what positions 1 to 6 show, a blank where nothing is.
void ExpectDigits(const QImage& image, const std::string& digits) {
  ASSERT_EQ(digits.size(), 6u);
  for (int p = 1; p <= 6; ++p) {
    const char shown = digits[p - 1];
    const std::string_view lit = shown == ' ' ? "" : Lit[shown - '0'];
    for (const Centre& centre : Centres) {
      const int x = 60 * (p - 1) + centre.X;
      const bool on = lit.find(centre.Letter) != std::string_view::npos;
      EXPECT_EQ(image.pixel(x, centre.Y), on ? Red : Silver)
          << "position " << p << " segment " << centre.Letter << " at (" << x << ", " << centre.Y << ")";
    }
  }
}

// The red pixels' bounding box inside an area.
QRect RedBox(const QImage& image, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixel(x, y) == Red) {
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

constexpr DisplayStatus Plain{AveragingOff, false, '.'};
constexpr DisplayStatus BothWords{AveragingOn, true, '.'};

struct PixelCase {
  std::string Text;
  bool PadWithZeros;
  std::string Digits;
};

class DisplayPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(DisplayPixels, LitSegmentsRedUnlitSilver) {
  QtCanvas canvas;
  DrawReading(canvas, GetParam().Text, 'k', GetParam().PadWithZeros, Plain);
  ExpectDigits(canvas.Image(), GetParam().Digits);
}

INSTANTIATE_TEST_SUITE_P(Readings, DisplayPixels,
                         testing::Values(PixelCase{"12.345", false, " 12345"},
                                         PixelCase{"12.3", true, "000123"},
                                         PixelCase{"6789.0", false, " 67890"},
                                         PixelCase{"150.0003", false, "150000"}));

TEST(DisplayPixelsPoint, For12Point345CoversX180To185OnTheBaseline) {
  QtCanvas canvas;
  DrawReading(canvas, "12.345", 'k', false, Plain);
  // Between the lower right bar of position 3 and the lower left bar of position 4 only the point
  // is drawn.
  EXPECT_EQ(RedBox(canvas.Image(), QRect(174, 91, 17, 13)), QRect(180, 91, 6, 5));
  EXPECT_EQ(canvas.Image().pixel(182, 90), Red);
}

TEST(DisplayPixelsUnit, PrefixGlyphFollowsTheText) {
  const QRect prefixArea(378, 56, 24, 42);
  const QRect hzArea(402, 56, 48, 42);
  QtCanvas canvas;
  DrawReading(canvas, "1", ' ', false, Plain);
  EXPECT_TRUE(RedBox(canvas.Image(), prefixArea).isNull());
  EXPECT_EQ(RedBox(canvas.Image(), hzArea), QRect(406, 60, 41, 34));

  DrawReading(canvas, "1", 'k', false, Plain);
  EXPECT_EQ(RedBox(canvas.Image(), prefixArea), QRect(382, 60, 17, 34));
  EXPECT_EQ(canvas.Image().pixel(384, 76), Red);     // stem
  EXPECT_EQ(canvas.Image().pixel(390, 88), Red);     // lower leg
  EXPECT_EQ(canvas.Image().pixel(396, 66), Silver);  // M's right stem is not there

  DrawReading(canvas, "1", 'M', false, Plain);
  EXPECT_EQ(canvas.Image().pixel(396, 66), Red);
  EXPECT_EQ(canvas.Image().pixel(390, 88), Silver);  // k's lower leg is gone
}

TEST(DisplayPixelsStatus, WordsRedOnSilverInTheirLines) {
  const QRect averagingLine(388, 3, 64, 14);
  const QRect recordingLine(388, 18, 64, 14);
  QtCanvas canvas;
  DrawReading(canvas, "1", ' ', false, {AveragingOff, true, '.'});
  EXPECT_TRUE(RedBox(canvas.Image(), averagingLine).isNull());
  const QRect recording = RedBox(canvas.Image(), recordingLine);
  ASSERT_FALSE(recording.isNull());
  EXPECT_GE(recording.left(), 388);
  EXPECT_GE(recording.top(), 18);
  EXPECT_GT(recording.width(), 30);  // a word, not a speck

  DrawReading(canvas, "1", ' ', false, BothWords);
  const QRect averaging = RedBox(canvas.Image(), averagingLine);
  ASSERT_FALSE(averaging.isNull());
  EXPECT_GE(averaging.top(), 3);
  EXPECT_LT(averaging.bottom(), 18);  // clear of the line below
  EXPECT_EQ(RedBox(canvas.Image(), recordingLine), recording);
}

TEST(DisplayPixelsCrisp, OnlyTheTwoColoursAppear) {
  QtCanvas canvas;
  DrawReading(canvas, "88.8888", 'M', false, BothWords);
  const QImage& image = canvas.Image();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      ASSERT_TRUE(pixel == Red || pixel == Silver) << "(" << x << ", " << y << ") is " << std::hex << pixel;
    }
  }
}

TEST(DisplayPixelsRepaint, NothingOfTheEarlierReadingSurvives) {
  QtCanvas fresh;
  DrawReading(fresh, "", ' ', false, Plain);

  QtCanvas reused;
  DrawReading(reused, "88.8888", 'M', false, BothWords);
  const QImage earlier = reused.Image();  // a copy must keep the earlier reading
  DrawReading(reused, "", ' ', false, Plain);

  EXPECT_EQ(reused.Image(), fresh.Image());
  EXPECT_NE(earlier, fresh.Image());
  ExpectDigits(earlier, "888888");
}

TEST(DisplayPixelsSurface, SizeAndUntouchedUntilTheFirstReading) {
  QtCanvas canvas;
  EXPECT_EQ(canvas.Image().size(), QSize(452, 104));
  EXPECT_EQ(canvas.Image().pixel(200, 50), qRgba(0, 0, 0, 0));
}

}  // namespace
}  // namespace Tavric
