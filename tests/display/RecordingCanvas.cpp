/*
 * Records each drawing call as a Call snapshot of the brush, pen, font colour and bold state set
 * before it; setters only update that state and count themselves. Decode reads the list back by
 * exact geometry, naming the full-surface fill, point ellipses, segment polygons grouped by
 * 60-pixel cell into digits, and fixed stroke runs for unit glyphs, so drawing order is part of
 * its output.
 */
#include "RecordingCanvas.h"

#include <array>
#include <string_view>

namespace Tavric::Testing {

// Setters draw nothing; they bump AttributeCalls, so a test can see that a drawing function set no
// attribute at all.
void RecordingCanvas::SetBrushColor(Color color) {
  Brush = color;
  ++AttributeCalls;
}
void RecordingCanvas::SetPenColor(Color color) {
  Pen = color;
  ++AttributeCalls;
}
void RecordingCanvas::SetFontColor(Color color) {
  FontColor = color;
  ++AttributeCalls;
}
void RecordingCanvas::SetFontBold(bool bold) {
  Bold = bold;
  ++AttributeCalls;
}

// Each drawing call starts from this copy, so a recorded call keeps its own attributes after later
// setters run.
Call RecordingCanvas::Current(CallKind kind) const {
  Call call;
  call.Kind = kind;
  call.Brush = Brush;
  call.Pen = Pen;
  call.FontColor = FontColor;
  call.Bold = Bold;
  return call;
}

void RecordingCanvas::FillRect(const Rect& rect) {
  Call call = Current(CallKind::FillRect);
  call.Box = rect;
  Calls.push_back(call);
}
void RecordingCanvas::Polygon(std::span<const Point> points) {
  Call call = Current(CallKind::Polygon);
  call.Points.assign(points.begin(), points.end());
  Calls.push_back(call);
}
void RecordingCanvas::Ellipse(const Rect& rect) {
  Call call = Current(CallKind::Ellipse);
  call.Box = rect;
  Calls.push_back(call);
}
void RecordingCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  Call call = Current(CallKind::TextOut);
  call.At = {x, y};
  call.Text = std::string(text);
  Calls.push_back(call);
}

// Only 'H' gives the horizontal bar, 36 pixels tip to tip; any other character gives the vertical
// one, whose bottom tip is 36 down and 6 left, so 'V' at (66, 12) ends at (60, 48).
std::vector<Point> SegmentVertices(char orientation, int32_t x, int32_t y) {
  if (orientation == 'H') {
    return {{x, y}, {x + 2, y - 2}, {x + 34, y - 2}, {x + 36, y}, {x + 34, y + 2}, {x + 2, y + 2}};
  }
  return {{x, y}, {x + 2, y + 2}, {x - 4, y + 34}, {x - 6, y + 36}, {x - 8, y + 34}, {x - 2, y + 2}};
}

namespace {

struct Glyph {
  std::string_view Name;
  std::vector<std::vector<Point>> Strokes;
};

// The unit glyphs stroke by stroke, in drawing order.
const std::vector<Glyph>& Glyphs() {
  // Built once on first use. "k" and "M" share their first stroke, so a glyph counts only when all
  // its strokes follow in order.
  static const std::vector<Glyph> glyphs{
      {"z",
       {{{446, 93}, {446, 89}, {430, 89}, {430, 93}},
        {{446, 71}, {446, 75}, {430, 75}, {430, 71}},
        {{446, 75}, {442, 75}, {430, 89}, {434, 89}}}},
      {"H",
       {{{406, 60}, {406, 93}, {410, 93}, {410, 60}},
        {{422, 60}, {422, 93}, {418, 93}, {418, 60}},
        {{410, 77}, {410, 73}, {418, 73}, {418, 77}}}},
      {"M",
       {{{382, 60}, {382, 93}, {386, 93}, {386, 60}},
        {{398, 60}, {398, 93}, {394, 93}, {394, 60}},
        {{386, 60}, {390, 67}, {390, 72}, {386, 65}},
        {{394, 60}, {390, 67}, {390, 72}, {394, 65}}}},
      {"k",
       {{{382, 60}, {382, 93}, {386, 93}, {386, 60}},
        {{386, 86}, {398, 73}, {393, 73}, {386, 81}},
        {{386, 81}, {398, 93}, {393, 93}, {386, 86}}}},
  };
  return glyphs;
}

struct SegmentPlace {
  char Letter;
  char Orientation;
  int32_t X;
  int32_t Y;
};

constexpr std::array<SegmentPlace, 7> Places{{
    {'a', 'H', 27, 10},
    {'b', 'V', 66, 12},
    {'c', 'V', 59, 54},
    {'d', 'H', 13, 93},
    {'e', 'V', 17, 54},
    {'f', 'V', 24, 12},
    {'g', 'H', 20, 51},
}};

// Indexed by digit, letters in a-to-g order; a digit is recognised only if its segments were drawn
// in that order, so "abdeg" reads 2.
constexpr std::array<std::string_view, 10> Patterns{"abcdef", "bc",    "abdeg", "abcdg",   "bcfg",
                                                    "acdfg",  "cdefg", "abc",   "abcdefg", "abcfg"};

struct Segment {
  char Letter;
  int Position;
};

// The letter and digit position of a six-point polygon, if it is a segment of some cell.
bool FindSegment(const std::vector<Point>& points, Segment& found) {
  if (points.size() != 6) {
    return false;
  }
  for (const SegmentPlace& place : Places) {
    // A start vertex at (87, 10) matches place a (27, 10) with x0 = 60, giving position 2;
    // negative or non-multiple offsets belong to no cell.
    const int32_t x0 = points[0].X - place.X;
    if (points[0].Y != place.Y || x0 < 0 || x0 % 60 != 0) {
      continue;
    }
    if (points == SegmentVertices(place.Orientation, points[0].X, points[0].Y)) {
      found = {place.Letter, x0 / 60 + 1};
      return true;
    }
  }
  return false;
}

std::string DigitToken(const std::string& letters, int position) {
  for (size_t d = 0; d < Patterns.size(); ++d) {
    if (letters == Patterns[d]) {
      return std::to_string(d) + "@" + std::to_string(position);
    }
  }
  return "segs[" + letters + "]@" + std::to_string(position);
}

}  // namespace

std::string Decode(const std::vector<Call>& calls) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < calls.size()) {
    const Call& call = calls[i];
    if (call.Kind == CallKind::FillRect) {
      tokens.push_back(call.Box == Rect{0, 0, 452, 104} ? "clear" : "?");
      ++i;
    } else if (call.Kind == CallKind::Ellipse) {
      // A point for position p has its left edge at 60 * p, the right end of cell p: {420, 90,
      // 426, 96} gives 7 and reads ".7"; any other box reads "?".
      const int32_t p = call.Box.Left / 60;
      const bool isPoint = call.Box == Rect{60 * p, 90, 60 * p + 6, 96};
      tokens.push_back(isPoint ? "." + std::to_string(p) : "?");
      ++i;
    } else if (call.Kind == CallKind::TextOut) {
      tokens.push_back(call.Text + "(" + std::to_string(call.At.X) + "," + std::to_string(call.At.Y) + ")");
      ++i;
    } else if (Segment segment; FindSegment(call.Points, segment)) {
      // Consecutive segments of one position make one digit.
      std::string letters;
      const int position = segment.Position;
      // The first pass re-finds the current call; the run ends at a non-polygon, a non-segment, or
      // a segment of another position, which then starts its own token.
      while (i < calls.size() && calls[i].Kind == CallKind::Polygon &&
             FindSegment(calls[i].Points, segment) && segment.Position == position) {
        letters += segment.Letter;
        ++i;
      }
      tokens.push_back(DigitToken(letters, position));
    } else {
      std::string token = "?";
      for (const Glyph& glyph : Glyphs()) {
        const size_t n = glyph.Strokes.size();
        bool whole = i + n <= calls.size();
        // All n strokes must remain and match exactly; on a match i moves to the last stroke so
        // the ++i below passes all n, otherwise one call reads "?".
        for (size_t s = 0; whole && s < n; ++s) {
          whole = calls[i + s].Kind == CallKind::Polygon && calls[i + s].Points == glyph.Strokes[s];
        }
        if (whole) {
          token = std::string(glyph.Name);
          i += n - 1;
          break;
        }
      }
      tokens.push_back(token);
      ++i;
    }
  }
  std::string out;
  for (const std::string& token : tokens) {
    out += (out.empty() ? "" : " ") + token;
  }
  return out;
}

}  // namespace Tavric::Testing
