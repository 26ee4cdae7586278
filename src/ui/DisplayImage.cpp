#include "ui/DisplayImage.h"

#include <QPainter>

namespace Tavric {

TImage::TImage(QWidget* parent)
    : QWidget(parent),
      Surface_(std::make_unique<QtCanvas>(devicePixelRatio())),
      WholeArea(0, 0, DisplayWidth, DisplayHeight) {
  setFixedSize(DisplayWidth, DisplayHeight);
  setFocusPolicy(Qt::NoFocus);
}

void TImage::ShowReading(std::string_view text, char unitPrefix, bool padWithZeros,
                         const DisplayStatus& status) {
  // A reading text fits the string's own storage: keeping it allocates nothing.
  Text_.assign(text);
  UnitPrefix_ = unitPrefix;
  PadWithZeros_ = padWithZeros;
  Status_ = status;
  MatchWindowRatio();
  Draw();
  // A drawn reading covers every pixel, so Qt need not paint the window behind it first.
  if (!HasPicture_) setAttribute(Qt::WA_OpaquePaintEvent);
  HasPicture_ = true;
  update(WholeArea);
}

bool TImage::MatchWindowRatio() {
  const qreal ratio = devicePixelRatio();
  if (ratio == Surface_->DevicePixelRatio()) return false;
  Surface_ = std::make_unique<QtCanvas>(ratio);
  return true;
}

void TImage::Draw() {
  DrawReading(*Surface_, Text_, UnitPrefix_, PadWithZeros_, Status_);
}

void TImage::paintEvent(QPaintEvent*) {
  if (!HasPicture_) return;
  // A move to a screen of another ratio repaints the whole window: the reading is drawn anew
  // for it here, rather than magnified or shrunk.
  if (MatchWindowRatio()) Draw();
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), Surface_->Image());
}

}  // namespace Tavric
