/*
 * Draws small named icons with cairo, each designed on a grid of 24 x 24 units with y growing
 * downwards. DrawGlyph finds the name in the table of Glyphs, maps the grid onto the wanted
 * square, sets colour and stroke, and hands a TPen to the glyph's function. That function builds
 * paths and paints them with Stroke or Fill, each of which also clears the path. HasGlyph and
 * GlyphNames read the same table, so a glyph exists for callers once it has an entry there.
 */
#include "tools/skingen/skin_glyphs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "tools/skingen/skin_paint.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The pen a glyph draws with: the context in grid units, the stroke set up.
struct TPen {
  // Borrowed from DrawGlyph's caller and not freed here. DrawGlyph's save and restore undo what a
  // glyph changes in its state.
  cairo_t* cr;
  void Stroke() const { cairo_stroke(cr); }
  void Fill() const { cairo_fill(cr); }
  // Strokes at once, together with whatever path is still pending, so paint an earlier shape
  // before calling this if it is to be filled.
  void Line(double x0, double y0, double x1, double y1) const {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Stroke();
  }
  // Only builds the path; the caller picks Stroke or Fill. With `close` the last point is joined
  // to the first by a proper corner instead of two round line ends.
  void Poly(std::initializer_list<std::pair<double, double>> points, bool close = false) const {
    bool first = true;
    for (auto [x, y] : points) {
      if (first) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
      first = false;
    }
    if (close) cairo_close_path(cr);
  }
  void Circle(double cx, double cy, double r) const {
    // Starts a fresh subpath; otherwise cairo_arc would draw a line from the current point to the
    // start of the circle.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  }
  void Box(double x, double y, double w, double h, double r) const { RoundedRect(cr, x, y, w, h, r); }
  // Scales the stroke for one part of a glyph (1: the glyph's own).
  void Width(double factor) const { cairo_set_line_width(cr, base_width * factor); }
  // The stroke in grid units, set by DrawGlyph. Width multiplies this and not the current width,
  // so factors do not add up: 0.8 after 1.6 gives 0.8 of the base. A factor holds until the next
  // call of Width or the end of the glyph.
  double base_width = 2;
};

void Close(const TPen& p) {
  p.Line(6.5, 6.5, 17.5, 17.5);
  p.Line(17.5, 6.5, 6.5, 17.5);
}
void Minimize(const TPen& p) { p.Line(6, 13, 18, 13); }
void Maximize(const TPen& p) {
  p.Box(6, 6, 12, 12, 1);
  p.Stroke();
}
void Restore(const TPen& p) {
  p.Box(5, 9, 10, 10, 1);
  p.Stroke();
  // Only the visible part of the rear window: the line starts at (9, 9) on the front box's top
  // edge and ends at (15, 15) on its right edge, so nothing crosses the front box.
  p.Poly({{9, 9}, {9, 5}, {19, 5}, {19, 15}, {15, 15}});
  p.Stroke();
}
void Settings(const TPen& p) {
  // A wheel with eight teeth around a hub.
  const double cx = 12, cy = 12;
  const int teeth = 8;
  cairo_new_sub_path(p.cr);
  // Four points a tooth, 11.25 degrees apart: two on the outer radius 9.5, then two on the inner
  // 7. The first tooth has its outer points at -16.875 and -5.625 degrees.
  for (int i = 0; i < teeth * 4; ++i) {
    const double a = (i - 1.5) * 2 * kPi / (teeth * 4);
    const double r = (i % 4 == 0 || i % 4 == 1) ? 9.5 : 7.0;
    const double x = cx + r * std::cos(a);
    const double y = cy + r * std::sin(a);
    if (i == 0) cairo_move_to(p.cr, x, y);
    else cairo_line_to(p.cr, x, y);
  }
  cairo_close_path(p.cr);
  p.Stroke();
  p.Circle(cx, cy, 3);
  p.Stroke();
}
void Check(const TPen& p) {
  p.Poly({{5, 12.5}, {10, 17.5}, {19, 7}});
  p.Stroke();
}
void ChevronUp(const TPen& p) {
  p.Poly({{6.5, 15}, {12, 9.5}, {17.5, 15}});
  p.Stroke();
}
void ChevronDown(const TPen& p) {
  p.Poly({{6.5, 9.5}, {12, 15}, {17.5, 9.5}});
  p.Stroke();
}
void ChevronLeft(const TPen& p) {
  p.Poly({{15, 6.5}, {9.5, 12}, {15, 17.5}});
  p.Stroke();
}
void ChevronRight(const TPen& p) {
  p.Poly({{9.5, 6.5}, {15, 12}, {9.5, 17.5}});
  p.Stroke();
}
void TriangleUp(const TPen& p) {
  p.Poly({{6, 15}, {12, 8.5}, {18, 15}}, true);
  p.Fill();
}
void TriangleDown(const TPen& p) {
  p.Poly({{6, 9}, {12, 15.5}, {18, 9}}, true);
  p.Fill();
}
void TriangleLeft(const TPen& p) {
  p.Poly({{15, 6}, {8.5, 12}, {15, 18}}, true);
  p.Fill();
}
void TriangleRight(const TPen& p) {
  p.Poly({{9, 6}, {15.5, 12}, {9, 18}}, true);
  p.Fill();
}
void Messages(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 7, 4);
  cairo_line_to(cr, 17, 4);
  cairo_curve_to(cr, 19.2, 4, 21, 5.8, 21, 8);
  cairo_line_to(cr, 21, 13);
  cairo_curve_to(cr, 21, 15.2, 19.2, 17, 17, 17);
  cairo_line_to(cr, 11, 17);
  cairo_line_to(cr, 6.5, 20.5);
  cairo_line_to(cr, 7, 17);
  cairo_curve_to(cr, 4.8, 17, 3, 15.2, 3, 13);
  cairo_line_to(cr, 3, 8);
  cairo_curve_to(cr, 3, 5.8, 4.8, 4, 7, 4);
  cairo_close_path(cr);
  p.Stroke();
}
void Text(const TPen& p) {
  // Messages has already stroked the bubble at full width when it returns, so the thinner stroke
  // set next affects only the two text lines.
  Messages(p);
  p.Width(0.8);
  p.Line(7.5, 9, 16.5, 9);
  p.Line(7.5, 12.5, 13.5, 12.5);
}
void Contacts(const TPen& p) {
  p.Circle(12, 8.5, 4);
  p.Stroke();
  cairo_new_sub_path(p.cr);
  // With y downwards, the angles from pi to 2 pi are the upper half: shoulders from (4.5, 21) over
  // (12, 13.5) to (19.5, 21).
  cairo_arc(p.cr, 12, 21, 7.5, kPi, 2 * kPi);
  p.Stroke();
}
// Leaves its closed path unpainted on purpose of reuse: Calls strokes it, while Chat shrinks and
// fills it. Callers must paint it themselves.
void Handset(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 6.5, 3.5);
  cairo_line_to(cr, 9.5, 3.5);
  cairo_line_to(cr, 11, 8);
  cairo_line_to(cr, 9, 9.5);
  cairo_curve_to(cr, 10, 12, 12, 14, 14.5, 15);
  cairo_line_to(cr, 16, 13);
  cairo_line_to(cr, 20.5, 14.5);
  cairo_line_to(cr, 20.5, 17.5);
  cairo_curve_to(cr, 20.5, 19.2, 19.3, 20.5, 17.5, 20.5);
  cairo_curve_to(cr, 10, 20, 4, 14, 3.5, 6.5);
  cairo_curve_to(cr, 3.5, 4.7, 4.8, 3.5, 6.5, 3.5);
  cairo_close_path(cr);
}
void Calls(const TPen& p) {
  Handset(p);
  p.Stroke();
}
void Calendar(const TPen& p) {
  p.Box(4, 5.5, 16, 14.5, 2);
  p.Stroke();
  p.Line(4, 10, 20, 10);
  p.Line(8.5, 3, 8.5, 7.5);
  p.Line(15.5, 3, 15.5, 7.5);
  p.Box(7.5, 13, 3.5, 3.5, 0.5);
  p.Fill();
}
void Notes(const TPen& p) {
  p.Box(5, 3, 14, 18, 2);
  p.Stroke();
  p.Width(0.8);
  p.Line(8.5, 8, 15.5, 8);
  p.Line(8.5, 12, 15.5, 12);
  p.Line(8.5, 16, 12.5, 16);
}
void Bookmarks(const TPen& p) {
  p.Poly({{7, 3.5}, {17, 3.5}, {17, 20.5}, {12, 16.5}, {7, 20.5}}, true);
  p.Stroke();
}
void History(const TPen& p) {
  p.Circle(12, 12, 8.5);
  p.Stroke();
  p.Poly({{12, 7}, {12, 12}, {15.5, 14}});
  p.Stroke();
}
void Chat(const TPen& p) {
  // A round speech bubble with a handset inside.
  cairo_t* cr = p.cr;
  cairo_new_sub_path(cr);
  // The arc runs from 2.2 radians (126 degrees) nearly all the way round and stops 0.55 short, at
  // about 94.5 degrees. The gap at the lower left is closed through (3.5, 20.5), which makes the
  // bubble's tail.
  cairo_arc(cr, 12.5, 11.5, 8.5, 2.2, 2.2 + 2 * kPi - 0.55);
  cairo_line_to(cr, 3.5, 20.5);
  cairo_close_path(cr);
  p.Stroke();
  cairo_save(cr);
  // Points pass through these steps in reverse: the grid's centre moves to the origin, shrinks to
  // 0.42 and lands on the bubble's centre. The handset's first point (6.5, 3.5) thus comes to
  // (10.19, 7.93).
  cairo_translate(cr, 12.5, 11.5);
  cairo_scale(cr, 0.42, 0.42);
  cairo_translate(cr, -12, -12);
  Handset(p);
  // The path is not part of the saved state, so the small handset survives the restore and can be
  // filled after it.
  cairo_restore(cr);
  p.Fill();
}
void Photos(const TPen& p) {
  p.Box(3, 5, 18, 14, 2);
  p.Stroke();
  p.Poly({{3.5, 17}, {9, 11.5}, {13, 15.5}, {15.5, 13}, {20.5, 17.5}});
  p.Stroke();
  p.Circle(16, 9, 1.6);
  p.Fill();
}
void Videos(const TPen& p) {
  p.Box(3, 6, 13, 12, 2);
  p.Stroke();
  p.Poly({{16, 10.5}, {21, 7.5}, {21, 16.5}, {16, 13.5}}, true);
  p.Stroke();
}
void Reminders(const TPen& p) {
  p.Width(0.85);
  p.Poly({{3.5, 7}, {5, 8.5}, {7.5, 5.5}});
  p.Stroke();
  p.Line(11, 7, 20, 7);
  p.Circle(5.5, 12.5, 1.5);
  p.Stroke();
  p.Line(11, 12.5, 20, 12.5);
  p.Circle(5.5, 18, 1.5);
  p.Stroke();
  p.Line(11, 18, 17, 18);
}
void Device(const TPen& p) {
  p.Box(7, 2.5, 10, 19, 2.5);
  p.Stroke();
  p.Width(0.8);
  p.Line(10.5, 18.5, 13.5, 18.5);
}
void Backup(const TPen& p) {
  p.Box(3.5, 5, 17, 4.5, 1);
  p.Stroke();
  p.Box(5, 9.5, 14, 10.5, 1);
  p.Stroke();
  p.Line(10, 13.5, 14, 13.5);
}
void Repair(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_new_sub_path(cr);
  // An open ring: it stops 1.3 radians before a full turn, which leaves the jaw open between about
  // -54 and 20 degrees, to the upper right. The handle below leaves on the opposite side.
  cairo_arc(cr, 15.5, 8.5, 4.5, 0.35, 0.35 + 2 * kPi - 1.3);
  p.Stroke();
  p.Width(1.6);
  p.Line(12.2, 11.8, 5.5, 18.5);
}
void Info(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  p.Line(12, 11, 12, 16.5);
  p.Circle(12, 7.6, 1.2);
  p.Fill();
}
void Ok(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  p.Poly({{7.5, 12.5}, {10.8, 15.5}, {16.5, 9}});
  p.Stroke();
}
// A ringed square: a run stopped before its end.
void Stop(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  p.Box(8.5, 8.5, 7, 7, 1);
  p.Fill();
}
// A ringed cross: a run that failed.
void Error(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  p.Line(9, 9, 15, 15);
  p.Line(15, 9, 9, 15);
}
// A ringed exclamation mark: a run that ended with something missing.
void Warning(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  p.Line(12, 7, 12, 13);
  p.Circle(12, 16.6, 1.2);
  p.Fill();
}
void Help(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  cairo_t* cr = p.cr;
  cairo_new_sub_path(cr);
  // Goes from the left over the top and 36 degrees past the right side, ending near (14.27,
  // 11.45); the line then leads from there back to the middle as the stem of the question mark.
  cairo_arc(cr, 12, 9.8, 2.8, kPi, 2.2 * kPi);
  cairo_line_to(cr, 12, 13.8);
  p.Stroke();
  p.Circle(12, 17, 1.2);
  p.Fill();
}
void Search(const TPen& p) {
  p.Circle(10.5, 10.5, 6);
  p.Stroke();
  p.Line(15, 15, 20, 20);
}
void Like(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 12, 20);
  cairo_curve_to(cr, 5, 15, 3, 11.5, 3, 8.5);
  cairo_curve_to(cr, 3, 5.5, 5.5, 4, 7.5, 4);
  cairo_curve_to(cr, 9.5, 4, 11, 5, 12, 6.5);
  cairo_curve_to(cr, 13, 5, 14.5, 4, 16.5, 4);
  cairo_curve_to(cr, 18.5, 4, 21, 5.5, 21, 8.5);
  cairo_curve_to(cr, 21, 11.5, 19, 15, 12, 20);
  cairo_close_path(cr);
  p.Fill();
}
void Feedback(const TPen& p) {
  p.Box(3, 6, 18, 12, 1.5);
  p.Stroke();
  p.Poly({{3.5, 7}, {12, 13}, {20.5, 7}});
  p.Stroke();
}
void Update(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_new_sub_path(cr);
  // Leaves a gap at the top, 0.6 radians after it and 0.45 before it, for the arrow head. The head
  // is centred on y = 4.5, the top of a circle of radius 7.5 around 12.
  cairo_arc(cr, 12, 12, 7.5, -kPi / 2 + 0.6, 3 * kPi / 2 - 0.45);
  p.Stroke();
  // The arrow head at the top, pointing along the circle.
  p.Poly({{9.5, 0.8}, {15.5, 4.5}, {9.5, 8.2}}, true);
  p.Fill();
}
void Support(const TPen& p) {
  p.Circle(12, 12, 8.5);
  p.Stroke();
  p.Circle(12, 12, 3.5);
  p.Stroke();
  for (int i = 0; i < 4; ++i) {
    const double a = kPi / 4 + i * kPi / 2;
    // Each spoke lies on a diagonal and runs from the inner ring (3.5) to the outer one (8.5), so
    // changing a radius above means changing it here too.
    p.Line(12 + 3.5 * std::cos(a), 12 + 3.5 * std::sin(a), 12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a));
  }
}
void Lock(const TPen& p) {
  p.Box(5.5, 11, 13, 9.5, 2);
  p.Stroke();
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 8.5, 11);
  cairo_line_to(cr, 8.5, 8);
  // cairo_arc continues from the current point. The arc begins at (8.5, 8) and ends at (15.5, 8),
  // right where the two straight sides stand, so the shackle is one unbroken line.
  cairo_arc(cr, 12, 8, 3.5, kPi, 2 * kPi);
  cairo_line_to(cr, 15.5, 11);
  p.Stroke();
}
void Shield(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 12, 3);
  cairo_line_to(cr, 19.5, 6);
  cairo_line_to(cr, 19.5, 11.5);
  cairo_curve_to(cr, 19.5, 16, 16, 19.5, 12, 21);
  cairo_curve_to(cr, 8, 19.5, 4.5, 16, 4.5, 11.5);
  cairo_line_to(cr, 4.5, 6);
  cairo_close_path(cr);
  p.Stroke();
  p.Poly({{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
  p.Stroke();
}
void Audio(const TPen& p) {
  p.Line(15, 16.5, 15, 4);
  cairo_t* cr = p.cr;
  // Line has stroked the stem and cleared the path, so the flag needs its own starting point at
  // the stem's top.
  cairo_move_to(cr, 15, 4);
  cairo_curve_to(cr, 17.5, 5, 19.5, 6.5, 19.5, 9.5);
  p.Stroke();
  cairo_save(cr);
  cairo_translate(cr, 11.8, 16.8);
  // A unit circle under uneven scaling becomes an ellipse of half-axes 3.4 and 2.7. It reaches x =
  // 11.8 + 3.4 = 15.2 and so meets the stem at x = 15.
  cairo_scale(cr, 3.4, 2.7);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  p.Fill();
}
void Deleted(const TPen& p) {
  p.Line(4.5, 7, 19.5, 7);
  // The can's handle and body are open at the top; the lid line at y = 7 closes both.
  p.Poly({{9.5, 7}, {9.5, 4}, {14.5, 4}, {14.5, 7}});
  p.Stroke();
  p.Poly({{6.5, 7}, {7.5, 20}, {16.5, 20}, {17.5, 7}});
  p.Stroke();
  p.Width(0.8);
  p.Line(10.2, 10.5, 10.5, 16.5);
  p.Line(13.8, 10.5, 13.5, 16.5);
}
void Scan(const TPen& p) {
  p.Circle(12, 12, 9);
  p.Stroke();
  p.Width(0.7);
  p.Circle(12, 12, 5.5);
  p.Stroke();
  p.Circle(12, 12, 1.6);
  p.Fill();
}
void Recover(const TPen& p) {
  p.Line(12, 3.5, 12, 14.5);
  p.Poly({{7.5, 10}, {12, 14.5}, {16.5, 10}});
  p.Stroke();
  p.Poly({{4, 14.5}, {4, 19.5}, {20, 19.5}, {20, 14.5}});
  p.Stroke();
}
void Computer(const TPen& p) {
  p.Box(3, 4, 18, 12, 1.5);
  p.Stroke();
  p.Line(12, 16, 12, 20);
  p.Line(8.5, 20, 15.5, 20);
}
void Folder(const TPen& p) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 3, 7);
  cairo_curve_to(cr, 3, 5.9, 3.9, 5, 5, 5);
  cairo_line_to(cr, 9.5, 5);
  cairo_line_to(cr, 11.5, 7);
  cairo_line_to(cr, 19, 7);
  cairo_curve_to(cr, 20.1, 7, 21, 7.9, 21, 9);
  cairo_line_to(cr, 21, 18);
  cairo_curve_to(cr, 21, 19.1, 20.1, 20, 19, 20);
  cairo_line_to(cr, 5, 20);
  cairo_curve_to(cr, 3.9, 20, 3, 19.1, 3, 18);
  cairo_close_path(cr);
  p.Stroke();
}
// Builds a five-pointed star without painting it: ten points, 36 degrees apart, starting at the
// top and alternating between radius 9.5 and 4.2. The centre lies at 12.8 because the star reaches
// 9.5 up but only about 7.7 down; this way it spans about 3.3 to 20.5, nearly centred on the grid.
void StarPath(cairo_t* cr) {
  for (int i = 0; i < 10; ++i) {
    const double a = -kPi / 2 + i * kPi / 5;
    const double r = (i % 2 == 0) ? 9.5 : 4.2;
    const double x = 12 + r * std::cos(a);
    const double y = 12.8 + r * std::sin(a);
    if (i == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}
void Star(const TPen& p) {
  StarPath(p.cr);
  p.Fill();
}
void StarOutline(const TPen& p) {
  StarPath(p.cr);
  p.Stroke();
}
void StarHalf(const TPen& p) {
  StarPath(p.cr);
  cairo_save(p.cr);
  p.Stroke();
  cairo_restore(p.cr);
  // A clip can only be narrowed, so the save and restore around it are what remove it again.
  cairo_save(p.cr);
  cairo_rectangle(p.cr, 0, 0, 12, 24);
  cairo_clip(p.cr);
  // Stroke cleared the first star and cairo_clip used up the rectangle, so the star is built anew;
  // the clip lets only its left half, x below 12, be filled.
  StarPath(p.cr);
  p.Fill();
  cairo_restore(p.cr);
}
void Dot(const TPen& p) {
  p.Circle(12, 12, 4.5);
  p.Fill();
}
void Cable(const TPen& p) {
  p.Box(8.5, 2.5, 7, 8, 1.5);
  p.Stroke();
  p.Line(12, 10.5, 12, 21.5);
}

using TGlyph = void (*)(const TPen&);

// Built at the first call and kept until the program ends. The keys are the names callers pass,
// matched exactly. Of two entries with the same name only one would stay, without any error.
const std::map<std::string, TGlyph>& Glyphs() {
  static const std::map<std::string, TGlyph> glyphs = {
      {"audio", Audio},         {"backup", Backup},
      {"bookmarks", Bookmarks}, {"cable", Cable},
      {"calendar", Calendar},   {"calls", Calls},
      {"check", Check},         {"chevron_down", ChevronDown},
      {"chevron_left", ChevronLeft}, {"chevron_right", ChevronRight},
      {"chevron_up", ChevronUp}, {"close", Close},
      {"computer", Computer},   {"contacts", Contacts},
      {"deleted", Deleted},     {"device", Device},
      {"dot", Dot},             {"feedback", Feedback},
      {"folder", Folder},       {"help", Help},
      {"history", History},     {"info", Info},
      {"like", Like},           {"lock", Lock},
      {"maximize", Maximize},   {"messages", Messages},
      {"minimize", Minimize},   {"notes", Notes},
      {"ok", Ok},               {"photos", Photos},
      {"recover", Recover},     {"reminders", Reminders},
      {"repair", Repair},       {"restore", Restore},
      {"scan", Scan},           {"search", Search},
      {"settings", Settings},   {"shield", Shield},
      {"stop", Stop},           {"error", Error},
      {"warning", Warning},
      {"star", Star},           {"star_half", StarHalf},
      {"star_outline", StarOutline}, {"support", Support},
      {"text", Text},           {"triangle_down", TriangleDown},
      {"triangle_left", TriangleLeft}, {"triangle_right", TriangleRight},
      {"triangle_up", TriangleUp}, {"update", Update},
      {"videos", Videos},       {"whatsapp", Chat},
  };
  return glyphs;
}

}  // namespace

// Draws the glyph in the square of side `size` whose top left corner is (x, y), in the caller's
// units. An unknown name returns false and leaves the context untouched. `size` must be above 0,
// since the stroke width divides by the scale taken from it.
bool DrawGlyph(cairo_t* cr, const std::string& name, double x, double y, double size, TSkinColour colour,
               double weight) {
  const auto it = Glyphs().find(name);
  if (it == Glyphs().end()) return false;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  const double unit = size / 24.0;
  cairo_scale(cr, unit, unit);
  // Two grid units, but never thinner than one pixel of the picture at its own size.
  TPen pen{cr};
  // At size 48 a unit is 2 pixels and weight 1 gives 2 units, 4 pixels. At size 8 a unit is a
  // third of a pixel, so the width rises to 3 units, 1 pixel. Glyphs apply their Width factors to
  // this result.
  pen.base_width = std::max(2.0 * weight, 1.0 / unit);
  cairo_set_line_width(cr, pen.base_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetColour(cr, colour);
  it->second(pen);
  cairo_restore(cr);
  return true;
}

bool HasGlyph(const std::string& name) { return Glyphs().count(name) != 0; }

// The names come in alphabetical order, as the map keeps its keys sorted.
std::vector<std::string> GlyphNames() {
  std::vector<std::string> names;
  for (const auto& [name, glyph] : Glyphs()) names.push_back(name);
  return names;
}
