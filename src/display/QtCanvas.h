#pragma once

// The read-out's surface: a 452 x 104 QImage painted without antialiasing with a 1-pixel pen, so
// shapes land exactly on the pixels their coordinates name. Text needs a QGuiApplication.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QString>

#include "display/Canvas.h"

namespace Tavric {

class QtCanvas final : public Canvas {
 public:
  QtCanvas();
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;
  ~QtCanvas() override;

  // Ends any painting in progress first, so the image may be copied or shown safely.
  [[nodiscard]] const QImage& Image() const;

  void SetBrushColor(Color color) override;
  void SetPenColor(Color color) override;
  void SetFontColor(Color color) override;
  void SetFontBold(bool bold) override;
  void FillRect(const Rect& rect) override;
  void Polygon(std::span<const Point> points) override;
  void Ellipse(const Rect& rect) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;

 private:
  QPainter& Painter();

  QImage Surface;
  mutable QPainter ActivePainter;  // begun lazily by Painter(), ended by Image()
  QColor Brush;
  QColor Pen;
  QColor FontColor;
  QFont Font;
  QPolygon PolygonBuffer;  // reused: a polygon costs no allocation after the first
  QString TextBuffer;      // reused likewise for the status words
};

}  // namespace Tavric
