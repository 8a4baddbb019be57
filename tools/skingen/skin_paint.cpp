/*
 * Colour arithmetic, cairo drawing shortcuts and the reading of state names into flags. The colour
 * functions work on values and return new ones. The Set functions change the context's source,
 * which stays until something replaces it, while RoundedRect only adds to the path and leaves
 * filling or stroking to the caller. FillRect and the line helpers built on it do both steps, so
 * they replace the source and use up the current path.
 */
#include "tools/skingen/skin_paint.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The bytes promote to int, so b - a may be negative: from 200 to 100 at 0.25 gives 175. Clamping
// t keeps the result between the two ends.
std::uint8_t Lerp(std::uint8_t a, std::uint8_t b, double t) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0)));
}

// Undoes the sRGB curve, giving light intensity from 0 to 1. Bytes 0 to 10 fall on the straight
// part near black.
double Linear(std::uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether `token` is one of the "_"-separated words of `s`.
bool HasWord(const std::string& s, const std::string& token) {
  std::size_t start = 0;
  while (start <= s.size()) {
    // Without another "_" the word runs to the end of the text, and start then passes the size and
    // stops the loop.
    const std::size_t end = std::min(s.find('_', start), s.size());
    if (s.compare(start, end - start, token) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

TSkinColour Mix(TSkinColour a, TSkinColour b, double t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
// The white end carries c's own alpha, so only the colour channels move.
TSkinColour Lighten(TSkinColour c, double amount) { return Mix(c, {255, 255, 255, c.a}, amount); }
TSkinColour Darken(TSkinColour c, double amount) { return Mix(c, {0, 0, 0, c.a}, amount); }
TSkinColour WithAlpha(TSkinColour c, int alpha) {
  c.a = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
  return c;
}

double RelativeLuminance(TSkinColour c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

// Argument order doesn't matter and alpha is ignored. Black against white gives 1.05 / 0.05 = 21,
// equal colours give 1.
double ContrastRatio(TSkinColour a, TSkinColour b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void SetColour(cairo_t* cr, TSkinColour c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

void SetVerticalGradient(cairo_t* cr, double y0, double y1, TSkinColour top, TSkinColour bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0, top.a / 255.0);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0, bottom.a / 255.0);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern, so this releases only the local one.
  cairo_pattern_destroy(p);
}

void SetHorizontalGradient(cairo_t* cr, double x0, double x1, TSkinColour left, TSkinColour right) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, left.r / 255.0, left.g / 255.0, left.b / 255.0, left.a / 255.0);
  cairo_pattern_add_color_stop_rgba(p, 1, right.r / 255.0, right.g / 255.0, right.b / 255.0, right.a / 255.0);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  // Starts without a current point; otherwise the first arc would be joined to an earlier path by
  // a line.
  cairo_new_sub_path(cr);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, TSkinColour c) {
  SetColour(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Filled rather than stroked, since a stroke centres on its path and would straddle two pixel
// rows. x1 itself is excluded.
void HLine(cairo_t* cr, double x0, double x1, double y, TSkinColour c, double thickness) {
  FillRect(cr, x0, y, x1 - x0, thickness, c);
}

void VLine(cairo_t* cr, double x, double y0, double y1, TSkinColour c, double thickness) {
  FillRect(cr, x, y0, thickness, y1 - y0, c);
}

// Case is ignored and the flags are independent: "dev_sel_dis" is both selected and disabled.
TSkinLook LookOf(const std::string& state) {
  const std::string s = Lower(state);
  TSkinLook look;
  look.disabled = s.find("disab") != std::string::npos || HasWord(s, "dis") || s.ends_with("dis");
  look.hover = s.find("over") != std::string::npos || s.find("hot") != std::string::npos ||
               s.find("hover") != std::string::npos;
  // A bare "down" isn't enough, only these beginnings count, so "dropdown" doesn't read as
  // pressed.
  look.down = s.find("press") != std::string::npos || s.find("click") != std::string::npos ||
              s.starts_with("imagedown") || s.starts_with("dndown") || s.starts_with("updown") ||
              s.starts_with("buttondown") || s.starts_with("comboboxbtndown");
  look.selected = s.find("select") != std::string::npos || HasWord(s, "sel");
  // "unchecked" contains "checked" and has to be ruled out separately.
  look.checked = (s.find("checked") != std::string::npos && s.find("unchecked") == std::string::npos) ||
                 s == "itempic_checkbox";
  look.focus = s.find("focus") != std::string::npos;
  return look;
}
