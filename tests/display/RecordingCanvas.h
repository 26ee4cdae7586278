#pragma once

// A canvas that keeps every call with the attributes in force at that moment, and a decoder that
// reads the shapes back as read-out tokens ("5@6" a digit 5 at position 6, ".3" the point after
// position 3, "k" a complete k glyph), so a test states what is drawn rather than raw vertices.

#include <string>
#include <vector>

#include "display/Canvas.h"

namespace Tavric::Testing {

enum class CallKind { FillRect, Polygon, Ellipse, TextOut };

struct Call {
  CallKind Kind = CallKind::FillRect;
  std::vector<Point> Points;  // Polygon
  Rect Box;                   // FillRect, Ellipse
  Point At;                   // TextOut
  std::string Text;           // TextOut
  Color Brush = 0;
  Color Pen = 0;
  Color FontColor = 0;
  bool Bold = false;
};

class RecordingCanvas final : public Canvas {
 public:
  std::vector<Call> Calls;
  int AttributeCalls = 0;

  void SetBrushColor(Color color) override;
  void SetPenColor(Color color) override;
  void SetFontColor(Color color) override;
  void SetFontBold(bool bold) override;
  void FillRect(const Rect& rect) override;
  void Polygon(std::span<const Point> points) override;
  void Ellipse(const Rect& rect) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;

 private:
  Call Current(CallKind kind) const;

  Color Brush = 0xFFFFFF;
  Color Pen = 0;
  Color FontColor = 0;
  bool Bold = false;
};

// Tokens separated by blanks: "clear" (the whole surface filled), "z", "H", "k", "M", "5@6", ".3",
// "Averaging(388,3)". A shape that matches nothing known reads "?"; segments that form no digit
// read "segs[abc]@p".
std::string Decode(const std::vector<Call>& calls);

// The six vertices of a segment, from its shape: horizontal bars start at the left tip, vertical
// bars at the top tip and lean 6 pixels to the right.
std::vector<Point> SegmentVertices(char orientation, int32_t x, int32_t y);

}  // namespace Tavric::Testing
