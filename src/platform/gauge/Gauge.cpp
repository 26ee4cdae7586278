#include "platform/gauge/Gauge.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace Tavric {

QColor ColorFromBgr(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Every pixel is painted, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMinValue(int32_t value) {
  MinValue_ = value;
  MaxValue_ = std::max(MaxValue_, value);
  Progress_ = std::clamp(Progress_, MinValue_, MaxValue_);
  RefreshPercent();
}

void TGauge::SetMaxValue(int32_t value) {
  MaxValue_ = value;
  MinValue_ = std::min(MinValue_, value);
  Progress_ = std::clamp(Progress_, MinValue_, MaxValue_);
  RefreshPercent();
}

void TGauge::SetProgress(int32_t value) {
  Progress_ = std::clamp(value, MinValue_, MaxValue_);
  RefreshPercent();
}

void TGauge::SetForeColor(uint32_t color) {
  ChangeColor(ForeColor_, color);
}

void TGauge::SetBackColor(uint32_t color) {
  ChangeColor(BackColor_, color);
}

void TGauge::SetLevel(int32_t progress, uint32_t foreColor, uint32_t backColor) {
  SetProgress(progress);
  SetForeColor(foreColor);
  SetBackColor(backColor);
}

int TGauge::PercentDone() const {
  const int64_t range = int64_t{MaxValue_} - MinValue_;
  if (range <= 0) return 0;
  return static_cast<int>((int64_t{Progress_} - MinValue_) * 100 / range);
}

void TGauge::RefreshPercent() {
  const int percent = PercentDone();
  if (percent == ShownPercent_) return;
  ShownPercent_ = percent;
  update(WholeArea_);
}

void TGauge::ChangeColor(uint32_t& field, uint32_t color) {
  if (field == color) return;
  field = color;
  update(WholeArea_);
}

void TGauge::resizeEvent(QResizeEvent* event) {
  WholeArea_ = QRegion(rect());
  QWidget::resizeEvent(event);
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect();
  const QRect inner = frame.adjusted(1, 1, -1, -1);
  // The frame is what the inner area leaves of a fill: a stroked outline would be offset by half
  // its width at a device pixel ratio of 2 and leave a row and a column unpainted.
  painter.fillRect(frame, palette().color(QPalette::Mid));
  painter.fillRect(inner, ColorFromBgr(BackColor_));
  // The fill follows the shown percentage, so bar and text always agree; its end falls on a
  // whole device pixel, so at a higher ratio it moves in finer steps.
  const qreal ratio = painter.device()->devicePixelRatio();
  const qreal filled = std::floor(inner.width() * ratio * ShownPercent_ / 100) / ratio;
  painter.fillRect(QRectF(inner.left(), inner.top(), filled, inner.height()), ColorFromBgr(ForeColor_));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(inner, Qt::AlignCenter, QString::number(ShownPercent_) + QLatin1Char('%'));
}

}  // namespace Tavric
