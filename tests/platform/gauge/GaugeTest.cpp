/*
 * Checks TGauge, a progress bar whose value is clamped to its range. It shows truncated whole
 * percent and paints the done part from the left in the fore colour and the rest in the back
 * colour, with colours given as 0xBBGGRR. It also checks painting at device pixel ratio 2 and that
 * repaints happen only when the shown percentage or a colour changes.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QScreen>

#include "platform/gauge/Gauge.h"
#include "support/TwoRatioScreens.h"

// Built once at namespace scope, before any test asks TwoRatioScreens::At for a screen.
const Tavric::TwoRatioScreens Screens;

namespace Tavric {
namespace {

TEST(Gauge, StartsEmptyBlackOnWhite) {
  TGauge gauge;
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.PercentDone(), 0);
  EXPECT_EQ(gauge.ForeColor(), 0x000000u);
  EXPECT_EQ(gauge.BackColor(), 0xFFFFFFu);
}

// Percent is truncated: 299/30000 is 0.997 % and shows 0, and 29999 shows 99. Out-of-range values
// clamp, so -1 holds 0 and 32768 holds 30000.
TEST(Gauge, HoldsProgressWithinRangeAndShowsWholePercent) {
  struct Case {
    int32_t written;
    int32_t held;
    int percent;
  };
  const Case cases[] = {
      {-1, 0, 0},         {0, 0, 0},          {299, 299, 0},       {300, 300, 1},       {599, 599, 1},
      {15000, 15000, 50}, {29999, 29999, 99}, {30000, 30000, 100}, {32768, 30000, 100},
  };
  TGauge gauge;
  gauge.SetMinValue(0);
  gauge.SetMaxValue(30000);
  for (const Case& c : cases) {
    gauge.SetProgress(c.written);
    EXPECT_EQ(gauge.Progress(), c.held) << c.written;
    EXPECT_EQ(gauge.PercentDone(), c.percent) << c.written;
  }
}

// Lowering the maximum pulls progress down to it. Raising the minimum above the maximum lifts the
// maximum to 12000 too, which leaves min equal to max.
TEST(Gauge, NarrowingTheRangePullsProgressIn) {
  TGauge gauge;
  gauge.SetMaxValue(30000);
  gauge.SetProgress(20000);
  gauge.SetMaxValue(10000);
  EXPECT_EQ(gauge.Progress(), 10000);
  EXPECT_EQ(gauge.PercentDone(), 100);
  gauge.SetMinValue(12000);
  EXPECT_EQ(gauge.MaxValue(), 12000);
  EXPECT_EQ(gauge.Progress(), 12000);
  EXPECT_EQ(gauge.PercentDone(), 0);  // an empty range shows nothing
}

// The low byte is red: 0x00B0FF gives red FF, green B0 and blue 00.
TEST(Gauge, ColourConversionReadsBlueGreenRed) {
  EXPECT_EQ(ColorFromBgr(0x00B0FF), QColor(255, 176, 0));
  EXPECT_EQ(ColorFromBgr(0x9FDFEF), QColor(239, 223, 159));
}

// A 1-pixel frame each side leaves 204 inside. 25 % of 204 is 51, so the fill covers x 1..51 and x
// 52 is the first back-colour pixel.
TEST(Gauge, FillsFromTheLeftInForeColourAndTheRestInBackColour) {
  TGauge gauge;
  gauge.resize(206, 16);
  gauge.SetMaxValue(30000);
  gauge.SetProgress(7500);  // 25 %
  gauge.SetForeColor(0x00FF00);
  gauge.SetBackColor(0xBFFFBF);
  const QImage image = gauge.grab().toImage();
  const int inner = 206 - 2;
  const int edge = 1 + inner * 25 / 100;
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(edge - 1, 2), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(edge, 2), QColor(191, 255, 191));
  EXPECT_EQ(image.pixelColor(203, 13), QColor(191, 255, 191));
}

// With progress still 0 and the default white back colour, nothing is filled.
TEST(Gauge, BeforeAnyValueTheBarIsWhite) {
  TGauge gauge;
  gauge.resize(206, 16);
  gauge.SetMaxValue(30000);
  const QImage image = gauge.grab().toImage();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(203, 13), QColor(Qt::white));
}

// 13 % of the 204 units inside the frame is 26.52 units: 26 at 1x, 53 device pixels at 2x.
TEST(Gauge, AtRatioTwoTheFrameIsWholeAndTheFillEndsOnADevicePixel) {
  // The window is placed on the ratio-2 screen so the grab comes out at twice the size, 412x32
  // device pixels.
  QWidget window;
  QScreen* sharp = TwoRatioScreens::At(2.0);
  window.setScreen(sharp);
  window.move(sharp->geometry().topLeft() + QPoint(40, 40));
  auto* gauge = new TGauge(&window);
  gauge->setGeometry(8, 24, 206, 16);
  gauge->SetMaxValue(30000);
  gauge->SetProgress(3900);
  gauge->SetForeColor(0x00FF00);
  gauge->SetBackColor(0xBFFFBF);
  window.show();
  QApplication::processEvents();
  const QImage image = gauge->grab().toImage();
  ASSERT_EQ(image.size(), QSize(412, 32));

  // The frame: the outer two device pixels all round, every one of them painted.
  const QRgb frame = gauge->palette().color(QPalette::Mid).rgb();
  // The 1-unit frame is 2 device pixels wide, and every one of them must be in the palette's Mid
  // colour.
  for (int x = 0; x < 412; ++x) {
    for (const int y : {0, 1, 30, 31}) ASSERT_EQ(image.pixel(x, y), frame) << x << ", " << y;
  }
  for (int y = 0; y < 32; ++y) {
    for (const int x : {0, 1, 410, 411}) ASSERT_EQ(image.pixel(x, y), frame) << x << ", " << y;
  }
  // The 2-pixel frame plus 53 fill pixels puts the first back-colour pixel at x 55.
  const int edge = 2 + 53;
  EXPECT_EQ(image.pixelColor(2, 4), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(edge - 1, 4), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(edge, 4), QColor(191, 255, 191));
  EXPECT_EQ(image.pixelColor(409, 29), QColor(191, 255, 191));
}

// Counts the paint events that reach the gauge and returns false so the gauge still paints.
class PaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// Counting starts after the first show has been painted. 300/30000 is 1 %, 599 is still 1 % and
// 600 is 2 %. Setting black again changes nothing, since black is the default fore colour.
TEST(Gauge, RepaintsOnlyWhenPercentageOrColourChanges) {
  TGauge gauge;
  gauge.resize(206, 16);
  gauge.SetMaxValue(30000);
  gauge.show();
  QApplication::processEvents();
  PaintCounter counter;
  gauge.installEventFilter(&counter);

  const auto paintsAfter = [&](auto change) {
    counter.Paints = 0;
    change();
    QApplication::processEvents();
    return counter.Paints;
  };
  EXPECT_EQ(paintsAfter([&] { gauge.SetProgress(300); }), 1);  // 0 % -> 1 %
  EXPECT_EQ(paintsAfter([&] { gauge.SetProgress(599); }), 0);  // still 1 %
  EXPECT_EQ(paintsAfter([&] { gauge.SetProgress(600); }), 1);
  EXPECT_EQ(paintsAfter([&] { gauge.SetForeColor(0x000000); }), 0);  // same colour
  EXPECT_EQ(paintsAfter([&] { gauge.SetForeColor(0x0000FF); }), 1);
  EXPECT_EQ(paintsAfter([&] { gauge.SetBackColor(0xBFBFFF); }), 1);
}

}  // namespace
}  // namespace Tavric
