#include "display/QtCanvas.h"

#include <gtest/gtest.h>

#include <QtMath>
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

// digits: what positions 1 to 6 show, a blank where nothing is. At a device pixel ratio, each
// centre is looked up in the device pixel that covers the middle of its unit pixel.
void ExpectDigits(const QImage& image, const std::string& digits, qreal ratio = 1.0) {
  ASSERT_EQ(digits.size(), 6u);
  const auto device = [ratio](int unit) { return static_cast<int>((unit + 0.5) * ratio); };
  for (int p = 1; p <= 6; ++p) {
    const char shown = digits[p - 1];
    const std::string_view lit = shown == ' ' ? "" : Lit[shown - '0'];
    for (const Centre& centre : Centres) {
      const int x = 60 * (p - 1) + centre.X;
      const bool on = lit.find(centre.Letter) != std::string_view::npos;
      EXPECT_EQ(image.pixel(device(x), device(centre.Y)), on ? Red : Silver)
          << "position " << p << " segment " << centre.Letter << " at (" << x << ", " << centre.Y
          << ") ratio " << ratio;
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

class DisplayPixelsCrisp : public testing::TestWithParam<qreal> {};

TEST_P(DisplayPixelsCrisp, OnlyTheTwoColoursAppear) {
  QtCanvas canvas(GetParam());
  DrawReading(canvas, "88.8888", 'M', false, BothWords);
  const QImage& image = canvas.Image();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      ASSERT_TRUE(pixel == Red || pixel == Silver) << "(" << x << ", " << y << ") is " << std::hex << pixel;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, DisplayPixelsCrisp, testing::Values(1.0, 1.5, 2.0));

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

// Brushes, pens and rendered words are kept between calls; whatever colours come and go, every
// drawing uses the ones set at that moment.
TEST(DisplayPixelsCanvas, ColoursSetLastAreTheOnesDrawn) {
  constexpr std::array<Color, 6> Colours{0x0000C0, 0xC0C0C0, 0x00FF00, 0xFF0000, 0x808080, 0x00FFFF};
  // Colours that return, then more than a few at once, then old ones again.
  constexpr std::array<int, 13> Order{0, 1, 2, 0, 1, 2, 3, 4, 5, 0, 3, 1, 5};
  const auto rgb = [](Color c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  const std::array<Point, 4> square{{{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
  QtCanvas canvas;
  for (size_t step = 0; step < Order.size(); ++step) {
    const Color brush = Colours[Order[step]];
    const Color pen = Colours[Order[(step + 1) % Order.size()]];
    canvas.SetBrushColor(brush);
    canvas.SetPenColor(pen);
    canvas.FillRect({40, 10, 50, 20});
    canvas.Polygon(square);
    EXPECT_EQ(canvas.Image().pixel(45, 15), rgb(brush)) << "step " << step;
    EXPECT_EQ(canvas.Image().pixel(20, 20), rgb(brush)) << "step " << step;
    EXPECT_EQ(canvas.Image().pixel(10, 20), rgb(pen)) << "step " << step;
  }
}

TEST(DisplayPixelsCanvas, WordsFollowTheirColoursAndWeight) {
  const QRect area(0, 0, 120, 20);
  const auto drawn = [&](Color font, Color background, bool bold) {
    QtCanvas canvas;
    canvas.SetFontColor(font);
    canvas.SetBrushColor(background);
    canvas.SetFontBold(bold);
    canvas.TextOut(0, 0, "Averaging");
    return canvas.Image().copy(area);
  };
  // Each case on a line of its own, so a wider word before it leaves nothing in its box.
  QtCanvas reused;
  struct WordCase {
    Color Font;
    Color Background;
    bool Bold;
  };
  const std::array<WordCase, 5> cases{{{0x0000C0, 0xC0C0C0, true},
                                       {0x0000C0, 0xFFFFFF, true},
                                       {0x0000C0, 0xC0C0C0, false},
                                       {0x000000, 0xFFFFFF, true},
                                       {0x0000C0, 0xC0C0C0, true}}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const WordCase& c = cases[i];
    const int y = 20 * static_cast<int>(i);
    reused.SetFontColor(c.Font);
    reused.SetBrushColor(c.Background);
    reused.SetFontBold(c.Bold);
    reused.TextOut(0, y, "Averaging");
    EXPECT_EQ(reused.Image().copy(area.translated(0, y)), drawn(c.Font, c.Background, c.Bold))
        << std::hex << c.Font << " on " << c.Background << (c.Bold ? " bold" : "");
  }
  // The weight shows: bold glyphs cover more pixels.
  const QImage bold = drawn(0x0000C0, 0xC0C0C0, true);
  const QImage regular = drawn(0x0000C0, 0xC0C0C0, false);
  EXPECT_GT(RedBox(bold, area).width(), RedBox(regular, area).width());
}

TEST(DisplayPixelsSurface, SizeAndUntouchedUntilTheFirstReading) {
  QtCanvas canvas;
  EXPECT_EQ(canvas.Image().size(), QSize(452, 104));
  EXPECT_EQ(canvas.Image().pixel(200, 50), qRgba(0, 0, 0, 0));
}

// The number of 2 x 2 pixel blocks inside an area that hold both colours: detail a drawing at
// 1x magnified twice never has.
int MixedBlocks(const QImage& image, const QRect& area) {
  int mixed = 0;
  for (int y = area.top(); y < area.bottom(); y += 2) {
    for (int x = area.left(); x < area.right(); x += 2) {
      const QRgb first = image.pixel(x, y);
      if (image.pixel(x + 1, y) != first || image.pixel(x, y + 1) != first ||
          image.pixel(x + 1, y + 1) != first) {
        ++mixed;
      }
    }
  }
  return mixed;
}

// A pixel whose eight neighbours all share its colour: where a shape's edge is not.
bool IsInterior(const QImage& image, int x, int y) {
  const QRgb pixel = image.pixel(x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (image.pixel(x + dx, y + dy) != pixel) return false;
    }
  }
  return true;
}

TEST(DisplayPixelsRatio, TwoDrawsEachDigitInPlaceWithEdgesOfItsOwn) {
  const QRect digits(0, 0, 376, 104);  // left of the unit
  const QRect fineDigits(0, 0, 752, 208);
  for (const char digit : std::string_view("0123456789")) {
    QtCanvas one;
    QtCanvas two(2.0);
    for (QtCanvas* canvas : {&one, &two}) DrawReading(*canvas, std::string(1, digit), ' ', false, Plain);
    // Not a magnified 1x image: the slanted edges step by single device pixels...
    EXPECT_GT(MixedBlocks(two.Image(), fineDigits), 20) << digit;
    // ...of a digit in the same place, to the device pixel.
    const QRect coarse = RedBox(one.Image(), digits);
    const QRect fine = RedBox(two.Image(), fineDigits);
    EXPECT_NEAR(fine.left(), 2 * coarse.left(), 1) << digit;
    EXPECT_NEAR(fine.top(), 2 * coarse.top(), 1) << digit;
    EXPECT_NEAR(fine.right(), 2 * coarse.right() + 1, 1) << digit;
    EXPECT_NEAR(fine.bottom(), 2 * coarse.bottom() + 1, 1) << digit;
  }
}

TEST(DisplayPixelsRatio, TwoDownscaledIsTheOneXImageAwayFromTheEdges) {
  QtCanvas one;
  QtCanvas two(2.0);
  for (QtCanvas* canvas : {&one, &two}) DrawReading(*canvas, "12.345", 'k', false, Plain);
  const QImage& coarse = one.Image();
  const QImage& fine = two.Image();
  ASSERT_EQ(fine.size(), QSize(904, 208));
  EXPECT_EQ(fine.devicePixelRatio(), 2.0);
  ExpectDigits(fine, " 12345", 2.0);
  // Every 1x pixel off an edge is a 2 x 2 block of its colour.
  int compared = 0;
  for (int y = 1; y < coarse.height() - 1; ++y) {
    for (int x = 1; x < coarse.width() - 1; ++x) {
      if (!IsInterior(coarse, x, y)) continue;
      ++compared;
      const QRgb pixel = coarse.pixel(x, y);
      ASSERT_TRUE(fine.pixel(2 * x, 2 * y) == pixel && fine.pixel(2 * x + 1, 2 * y) == pixel &&
                  fine.pixel(2 * x, 2 * y + 1) == pixel && fine.pixel(2 * x + 1, 2 * y + 1) == pixel)
          << "(" << x << ", " << y << ")";
    }
  }
  EXPECT_GT(compared, coarse.width() * coarse.height() * 8 / 10);
}

TEST(DisplayPixelsRatio, FractionalRatiosCoverTheWholeReadout) {
  for (const qreal ratio : {1.25, 1.5, 1.75, 3.0}) {
    QtCanvas canvas(ratio);
    DrawReading(canvas, "6789.0", 'M', false, Plain);
    EXPECT_EQ(canvas.Image().size(), QSize(qCeil(452 * ratio), qCeil(104 * ratio))) << ratio;
    ExpectDigits(canvas.Image(), " 67890", ratio);
    // The silver background reaches the last row and column.
    EXPECT_EQ(canvas.Image().pixel(canvas.Image().width() - 1, canvas.Image().height() - 1), Silver) << ratio;
  }
}

TEST(DisplayPixelsRatio, StatusWordsAreSetAtTheRatioInTheirLines) {
  QtCanvas one;
  QtCanvas two(2.0);
  for (QtCanvas* canvas : {&one, &two}) DrawReading(*canvas, "1", ' ', false, BothWords);
  const QRect averagingLine(388, 3, 64, 15);
  const QRect recordingLine(388, 18, 64, 14);
  for (const QRect& line : {averagingLine, recordingLine}) {
    const QRect coarse = RedBox(one.Image(), line);
    const QRect fine = RedBox(two.Image(), QRect(line.topLeft() * 2, line.size() * 2));
    ASSERT_FALSE(fine.isNull());
    // Where the word stands at 1x, give or take a pixel of hinting...
    EXPECT_NEAR(fine.left(), 2 * coarse.left(), 2);
    EXPECT_NEAR(fine.top(), 2 * coarse.top(), 2);
    EXPECT_NEAR(fine.width(), 2 * coarse.width(), 4);
    EXPECT_NEAR(fine.height(), 2 * coarse.height(), 4);
    // ...with glyphs drawn at the finer resolution, not 1x glyphs magnified.
    EXPECT_GT(MixedBlocks(two.Image(), fine.adjusted(-(fine.left() % 2), -(fine.top() % 2), 1, 1)), 20);
  }
}

}  // namespace
}  // namespace Tavric
