#pragma once

// The drawing operations the read-out needs, and nothing else: the renderer draws through this,
// so a test can record every shape and the program can paint a QImage.

#include <cstdint>
#include <span>
#include <string_view>

namespace Tavric {

struct Point {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom edges are exclusive: (0, 0, 6, 6) covers pixels 0 to 5 both ways.
struct Rect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Colours are 0x00BBGGRR, the order the rest of the program uses.
using Color = uint32_t;

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Attributes stay set until changed.
  virtual void SetBrushColor(Color color) = 0;
  virtual void SetPenColor(Color color) = 0;
  virtual void SetFontColor(Color color) = 0;
  virtual void SetFontBold(bool bold) = 0;

  // Fills with the brush; no outline.
  virtual void FillRect(const Rect& rect) = 0;
  // Filled with the brush and outlined 1 pixel wide with the pen.
  virtual void Polygon(std::span<const Point> points) = 0;
  // The ellipse inscribed in the rectangle, filled with the brush and outlined with the pen.
  virtual void Ellipse(const Rect& rect) = 0;
  // Top-left corner of the text at (x, y), the box behind it filled with the brush.
  virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
};

}  // namespace Tavric
