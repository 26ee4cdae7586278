#include "display/QtCanvas.h"

#include <QFontMetrics>
#include <QPen>

#include "display/SevenSegment.h"

namespace Tavric {
namespace {

QColor ToQColor(Color color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// 8 points on a 96 dpi surface, as the read-out was laid out for.
constexpr int DotsPerMeter = 3780;
constexpr int StatusPointSize = 8;

}  // namespace

QtCanvas::QtCanvas()
    : Surface(DisplayWidth, DisplayHeight, QImage::Format_ARGB32_Premultiplied),
      Brush(Qt::white),
      Pen(Qt::black),
      FontColor(Qt::black) {
  // Transparent until the first reading, so the window shows through.
  Surface.fill(Qt::transparent);
  Surface.setDotsPerMeterX(DotsPerMeter);
  Surface.setDotsPerMeterY(DotsPerMeter);
  Font.setFamily(QStringLiteral("DejaVu Sans"));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPointSize(StatusPointSize);
  Font.setStyleStrategy(QFont::NoAntialias);
}

QtCanvas::~QtCanvas() = default;

const QImage& QtCanvas::Image() const {
  if (ActivePainter.isActive()) {
    ActivePainter.end();
  }
  return Surface;
}

QPainter& QtCanvas::Painter() {
  if (!ActivePainter.isActive()) {
    ActivePainter.begin(&Surface);
    ActivePainter.setRenderHint(QPainter::Antialiasing, false);
    ActivePainter.setRenderHint(QPainter::TextAntialiasing, false);
    ActivePainter.setPen(QPen(Pen, 1));
    ActivePainter.setBrush(Brush);
    ActivePainter.setFont(Font);
  }
  return ActivePainter;
}

// Every segment sets the brush; an unchanged colour is not handed to the painter again, which
// would cost it a new brush each time.
void QtCanvas::SetBrushColor(Color color) {
  const QColor brush = ToQColor(color);
  if (brush == Brush && ActivePainter.isActive()) {
    return;
  }
  Brush = brush;
  Painter().setBrush(Brush);
}

void QtCanvas::SetPenColor(Color color) {
  const QColor pen = ToQColor(color);
  if (pen == Pen && ActivePainter.isActive()) {
    return;
  }
  Pen = pen;
  Painter().setPen(QPen(Pen, 1));
}

void QtCanvas::SetFontColor(Color color) {
  FontColor = ToQColor(color);
}

void QtCanvas::SetFontBold(bool bold) {
  Font.setBold(bold);
  Painter().setFont(Font);
}

void QtCanvas::FillRect(const Rect& rect) {
  Painter().fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top), Brush);
}

void QtCanvas::Polygon(std::span<const Point> points) {
  PolygonBuffer.resize(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    PolygonBuffer.setPoint(static_cast<int>(i), points[i].X, points[i].Y);
  }
  Painter().drawPolygon(PolygonBuffer);
}

void QtCanvas::Ellipse(const Rect& rect) {
  // Qt's outline adds a pixel to the right and below; the rectangle's edges are exclusive.
  Painter().drawEllipse(QRect(rect.Left, rect.Top, rect.Right - rect.Left - 1, rect.Bottom - rect.Top - 1));
}

void QtCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  TextBuffer.resize(static_cast<qsizetype>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    TextBuffer[static_cast<qsizetype>(i)] = QLatin1Char(text[i]);
  }
  QPainter& painter = Painter();
  const QFontMetrics metrics = painter.fontMetrics();
  painter.fillRect(QRect(x, y, metrics.horizontalAdvance(TextBuffer), metrics.height()), Brush);
  // The brush colour is the text's background; the pen draws the glyphs.
  painter.setPen(FontColor);
  painter.drawText(x, y + metrics.ascent(), TextBuffer);
  painter.setPen(QPen(Pen, 1));
}

}  // namespace Tavric
