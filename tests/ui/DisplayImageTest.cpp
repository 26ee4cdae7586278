/*
 * Checks that the TImage read-out draws its reading again at the device pixel ratio of whichever
 * screen its window is on. Both its picture and what it paints must match pixel for pixel a
 * reference drawn by DrawReading on a QtCanvas at that ratio. Window puts a frame holding the
 * read-out on one of the two screens set up by TwoRatioScreens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "display/QtCanvas.h"
#include "display/SevenSegment.h"
#include "support/TwoRatioScreens.h"
#include "ui/DisplayImage.h"

// Made at namespace scope so that the two-screen platform is set before main creates the
// application.
const Tavric::TwoRatioScreens Screens;

namespace Tavric {
namespace {

// The same status goes to the widget and to the reference drawing, so any difference can only come
// from the ratio.
constexpr DisplayStatus BothWords{AveragingOn, true, '.'};

// A window holding the read-out, on the screen of the given ratio.
struct Window {
  QWidget Frame;
  // Parented to Frame, so Qt deletes it together with the frame.
  TImage* Readout = new TImage(&Frame);

  explicit Window(qreal ratio) {
    MoveTo(ratio);
    Frame.resize(500, 150);
    Frame.show();
    QApplication::processEvents();
  }
  void MoveTo(qreal ratio) {
    QScreen* screen = TwoRatioScreens::At(ratio);
    Frame.setScreen(screen);
    Frame.move(screen->geometry().topLeft() + QPoint(40, 40));
    // Processing events lets the screen change reach the widget before the test reads its ratio.
    QApplication::processEvents();
  }
};

QImage Expected(qreal ratio) {
  QtCanvas canvas(ratio);
  DrawReading(canvas, "12.345", 'k', false, BothWords);
  return canvas.Image();
}

// What the widget paints on the screen, at the screen's resolution.
QImage Painted(TImage& readout) {
  // The grab is converted to a fixed pixel format before it is compared with the canvas image.
  return readout.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(DisplayImage, TheReadingIsDrawnAgainAtTheRatioOfTheScreenTheWindowMovesTo) {
  Window window(1.0);
  window.Readout->ShowReading("12.345", 'k', false, BothWords);
  QApplication::processEvents();
  ASSERT_EQ(window.Readout->Picture(), Expected(1.0));

  // Going to 2 and then back to 1 checks the redraw in both directions, not only on the first
  // move.
  for (const qreal ratio : {2.0, 1.0}) {
    SCOPED_TRACE(ratio);
    window.MoveTo(ratio);
    // This is asserted, because the picture checks below mean nothing unless the move changed the
    // widget's ratio.
    ASSERT_EQ(window.Readout->devicePixelRatio(), ratio);
    EXPECT_EQ(window.Readout->Picture().devicePixelRatio(), ratio);
    EXPECT_EQ(window.Readout->Picture(), Expected(ratio));
    // Shown pixel for pixel, neither magnified nor shrunk.
    EXPECT_EQ(Painted(*window.Readout), Expected(ratio));
  }
}

TEST(DisplayImage, OnASharperScreenTheFirstReadingIsDrawnAtItsRatio) {
  Window window(2.0);
  // No reading has been shown yet, so the first picture must be drawn straight at ratio 2.
  EXPECT_FALSE(window.Readout->HasPicture());
  window.Readout->ShowReading("12.345", 'k', false, BothWords);
  EXPECT_EQ(window.Readout->Picture(), Expected(2.0));
  QApplication::processEvents();
  EXPECT_EQ(Painted(*window.Readout), Expected(2.0));
}

}  // namespace
}  // namespace Tavric
