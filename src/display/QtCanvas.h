#pragma once

// The read-out's surface: a QImage of 452 x 104 units painted without antialiasing with a 1-unit
// pen, so shapes land exactly on the pixels their coordinates name. At a device pixel ratio r the
// image holds 452r x 104r pixels and the painter scales, so the renderer keeps its coordinates
// and the edges are drawn at the finer resolution. Text needs a QGuiApplication.
//
// Once warmed up, a reading costs no heap allocation: the painter stays on the image between
// readings, brushes and pens are kept per colour, and each status word is rendered once and
// copied in afterwards.

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <array>
#include <string>

#include "display/Canvas.h"

namespace Tavric {

class QtCanvas final : public Canvas {
 public:
  explicit QtCanvas(qreal devicePixelRatio = 1.0);
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;
  ~QtCanvas() override;

  // The painter stays active on it, so a copy is a deep one: it keeps the reading it was taken
  // of. Drawing it onto another device shares the pixels without a copy.
  [[nodiscard]] const QImage& Image() const { return Surface; }
  [[nodiscard]] qreal DevicePixelRatio() const { return Surface.devicePixelRatio(); }

  void SetBrushColor(Color color) override;
  void SetPenColor(Color color) override;
  void SetFontColor(Color color) override;
  void SetFontBold(bool bold) override;
  void FillRect(const Rect& rect) override;
  void Polygon(std::span<const Point> points) override;
  void Ellipse(const Rect& rect) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;

 private:
  // The read-out uses two or three colours; a few more only cost a rebuild when they return.
  static constexpr size_t CacheSize = 4;
  template <typename Tool>
  struct ToolCache {
    std::array<Color, CacheSize> Colors{};
    std::array<Tool, CacheSize> Tools{};
    size_t Used = 0;
    size_t Next = 0;  // the slot a new colour takes once all are used
    const Tool& Get(Color color);
  };

  // A word as TextOut draws it: glyphs in the font colour on a box of the brush colour.
  struct Word {
    std::string Text;
    Color Font = 0;
    Color Background = 0;
    bool Bold = false;
    QImage Pixels;
  };
  const QImage& WordImage(std::string_view text);

  QImage Surface;
  QPainter ActivePainter;  // on Surface for the canvas' whole life
  ToolCache<QBrush> Brushes;
  ToolCache<QPen> Pens;
  Color BrushColor;
  Color PenColor;
  Color FontColor;
  bool FontBold = false;
  QFont Font;
  QPolygon PolygonBuffer;  // reused: a polygon costs no allocation after the first
  std::array<Word, CacheSize> Words;
  size_t WordsUsed = 0;
  size_t NextWord = 0;
};

}  // namespace Tavric
