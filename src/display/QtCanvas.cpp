#include "display/QtCanvas.h"

#include <QFontMetrics>
#include <QtMath>
#include <algorithm>
#include <type_traits>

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

constexpr Color White = 0xFFFFFF;
constexpr Color Black = 0x000000;

// width x height units at the given ratio; a fractional ratio rounds the pixels up, so every
// unit is covered.
QImage NewSurface(int width, int height, qreal ratio) {
  QImage image(qCeil(width * ratio), qCeil(height * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.setDotsPerMeterX(DotsPerMeter);
  image.setDotsPerMeterY(DotsPerMeter);
  return image;
}

// The slot a new entry takes: a free one, else the oldest taken.
size_t TakeSlot(size_t& used, size_t& next, size_t size) {
  if (used < size) return used++;
  const size_t slot = next;
  next = (next + 1) % size;
  return slot;
}

}  // namespace

template <typename Tool>
const Tool& QtCanvas::ToolCache<Tool>::Get(Color color) {
  for (size_t i = 0; i < Used; ++i) {
    if (Colors[i] == color) return Tools[i];
  }
  const size_t slot = TakeSlot(Used, Next, CacheSize);
  Colors[slot] = color;
  if constexpr (std::is_same_v<Tool, QPen>) {
    Tools[slot] = QPen(ToQColor(color), 1);
  } else {
    Tools[slot] = QBrush(ToQColor(color));
  }
  return Tools[slot];
}

QtCanvas::QtCanvas(qreal devicePixelRatio)
    : Surface(NewSurface(DisplayWidth, DisplayHeight, devicePixelRatio)),
      BrushColor(White),
      PenColor(Black),
      FontColor(Black) {
  // Transparent until the first reading, so the window shows through.
  Surface.fill(Qt::transparent);
  Font.setFamily(QStringLiteral("DejaVu Sans"));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPointSize(StatusPointSize);
  Font.setStyleStrategy(QFont::NoAntialias);
  ActivePainter.begin(&Surface);
  ActivePainter.setRenderHint(QPainter::Antialiasing, false);
  ActivePainter.setPen(Pens.Get(PenColor));
  ActivePainter.setBrush(Brushes.Get(BrushColor));
}

QtCanvas::~QtCanvas() = default;

void QtCanvas::SetBrushColor(Color color) {
  if (color == BrushColor) return;
  BrushColor = color;
  ActivePainter.setBrush(Brushes.Get(color));
}

void QtCanvas::SetPenColor(Color color) {
  if (color == PenColor) return;
  PenColor = color;
  ActivePainter.setPen(Pens.Get(color));
}

void QtCanvas::SetFontColor(Color color) {
  FontColor = color;
}

void QtCanvas::SetFontBold(bool bold) {
  FontBold = bold;
}

void QtCanvas::FillRect(const Rect& rect) {
  ActivePainter.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                         Brushes.Get(BrushColor));
}

void QtCanvas::Polygon(std::span<const Point> points) {
  PolygonBuffer.resize(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    PolygonBuffer.setPoint(static_cast<int>(i), points[i].X, points[i].Y);
  }
  ActivePainter.drawPolygon(PolygonBuffer);
}

void QtCanvas::Ellipse(const Rect& rect) {
  // Qt's outline adds a pixel to the right and below; the rectangle's edges are exclusive.
  ActivePainter.drawEllipse(
      QRect(rect.Left, rect.Top, rect.Right - rect.Left - 1, rect.Bottom - rect.Top - 1));
}

void QtCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  ActivePainter.drawImage(QPoint(x, y), WordImage(text));
}

const QImage& QtCanvas::WordImage(std::string_view text) {
  for (size_t i = 0; i < WordsUsed; ++i) {
    const Word& word = Words[i];
    if (word.Text == text && word.Font == FontColor && word.Background == BrushColor &&
        word.Bold == FontBold) {
      return word.Pixels;
    }
  }
  const size_t slot = TakeSlot(WordsUsed, NextWord, CacheSize);

  const QString qtext = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  Font.setBold(FontBold);
  // Measured on the surface, so the point size maps to the same units at every ratio.
  const QFontMetrics metrics(Font, &Surface);
  QImage pixels = NewSurface(std::max(metrics.horizontalAdvance(qtext), 1), std::max(metrics.height(), 1),
                             Surface.devicePixelRatio());
  // The brush colour is the text's background; the glyphs are drawn solid in the font colour.
  pixels.fill(ToQColor(BrushColor));
  {
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(Font);
    painter.setPen(ToQColor(FontColor));
    painter.drawText(0, metrics.ascent(), qtext);
  }
  Words[slot] = Word{std::string(text), FontColor, BrushColor, FontBold, std::move(pixels)};
  return Words[slot].Pixels;
}

}  // namespace Tavric
