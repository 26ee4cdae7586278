#include "ui/DisplayImage.h"

#include <QPainter>

#include "display/SevenSegment.h"

namespace Tavric {

TImage::TImage(QWidget* parent) : QWidget(parent), WholeArea(0, 0, DisplayWidth, DisplayHeight) {
  setFixedSize(DisplayWidth, DisplayHeight);
  setFocusPolicy(Qt::NoFocus);
}

void TImage::Changed() {
  // A drawn reading covers every pixel, so Qt need not paint the window behind it first.
  if (!HasPicture_) setAttribute(Qt::WA_OpaquePaintEvent);
  HasPicture_ = true;
  update(WholeArea);
}

void TImage::paintEvent(QPaintEvent*) {
  if (!HasPicture_) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), Surface_.Image());
}

}  // namespace Tavric
