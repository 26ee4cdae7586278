#pragma once

// The read-out's place in the window: shows the drawing surface unscaled and nothing before the
// first drawing, so the window's background shows through until then. The surface has the
// window's device pixel ratio; when the window reaches a screen of another ratio, the reading is
// drawn again at that one.

#include <QRegion>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "display/QtCanvas.h"
#include "display/SevenSegment.h"

namespace Tavric {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // Draws the reading (as DrawReading does) and asks Qt to show it.
  void ShowReading(std::string_view text, char unitPrefix, bool padWithZeros, const DisplayStatus& status);

  [[nodiscard]] bool HasPicture() const { return HasPicture_; }
  [[nodiscard]] const QImage& Picture() const { return Surface_->Image(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // True when the surface had to be made anew for the window's present ratio.
  bool MatchWindowRatio();
  void Draw();

  // Painted straight from the surface: a copy of it would copy every pixel, as it is being drawn on.
  std::unique_ptr<QtCanvas> Surface_;
  // The reading shown, kept for a redraw at another ratio.
  std::string Text_;
  char UnitPrefix_ = ' ';
  bool PadWithZeros_ = false;
  DisplayStatus Status_;
  // Handed to update(): Qt keeps a shared copy as the dirty area, where a rectangle would cost it
  // a new region for every reading.
  const QRegion WholeArea;
  bool HasPicture_ = false;
};

}  // namespace Tavric
