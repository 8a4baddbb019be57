// Backgrounds, strips, lines, dialog parts and the larger pictures of the pages.
#include <pango/pangocairo.h>

#include <cmath>

#include "tools/skingen/skin_recipes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A soft glow of `colour` at (cx, cy) fading out at `radius`.
void Glow(cairo_t* cr, double cx, double cy, double radius, TSkinColour colour, double strength, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  cairo_pattern_add_color_stop_rgba(p, 0, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, strength);
  cairo_pattern_add_color_stop_rgba(p, 1, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 0);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// The tint of a title strip state ("main", "repair", "detail") or of the tint parameter.
TSkinColour StripTint(const TRecipeContext& c) {
  const std::string tint = c.Param("tint", c.state.empty() ? "main" : c.state);
  if (tint == "repair") return c.C("warning");
  if (tint == "detail") return c.C("teal");
  return c.C("accent");
}

void Fill(const TRecipeContext& c) { FillRect(c.cr, 0, 0, c.w, c.h, c.ParamColour("colour", "page")); }

// A vertical gradient between two palette colours, with an optional line at the bottom.
void Gradient(const TRecipeContext& c) {
  SetVerticalGradient(c.cr, 0, c.h, c.ParamColour("top", "deep"), c.ParamColour("bottom", "page"));
  cairo_rectangle(c.cr, 0, 0, c.w, c.h);
  cairo_fill(c.cr);
  if (!c.Param("line").empty()) HLine(c.cr, 0, c.w, c.h - 1, c.ParamColour("line", "line"));
}

// The window's own background: what shows of it is its one-pixel edge.
void WindowBack(const TRecipeContext& c) {
  FillRect(c.cr, 0, 0, c.w, c.h, c.C("deep"));
  SetColour(c.cr, c.C("frame"));
  cairo_set_line_width(c.cr, 1);
  cairo_rectangle(c.cr, 0.5, 0.5, c.w - 1, c.h - 1);
  cairo_stroke(c.cr);
}

// The title strip of the main window (and the start page's strip, which continues it): the title
// bar in its top 28 rows, the tab band below, a glow of the state's tint behind the logo.
void TitleStrip(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  constexpr double kBar = 28;
  SetVerticalGradient(cr, 0, kBar, c.C("deep_top"), c.C("deep"));
  cairo_rectangle(cr, 0, 0, c.w, kBar);
  cairo_fill(cr);
  SetVerticalGradient(cr, kBar, c.h, c.C("deep"), Mix(c.C("deep"), c.C("page"), 0.45));
  cairo_rectangle(cr, 0, kBar, c.w, c.h - kBar);
  cairo_fill(cr);
  const TSkinColour tint = StripTint(c);
  Glow(cr, 40, 4, 300, tint, 0.16, c.w, c.h);
  // A hairline of the tint along the top, fading to the right.
  SetHorizontalGradient(cr, 0, c.w * 0.6, WithAlpha(tint, 170), WithAlpha(tint, 0));
  cairo_rectangle(cr, 0, 0, c.w, 1);
  cairo_fill(cr);
}

// The top area of the results page and the top bars of the data pages.
void TopBand(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  SetVerticalGradient(cr, 0, c.h, c.C("band_top"), c.C("band"));
  cairo_rectangle(cr, 0, 0, c.w, c.h);
  cairo_fill(cr);
  const std::string tone = c.Param("tone");
  if (!tone.empty()) Glow(cr, 46, c.h / 2, 220, c.C(tone), 0.10, c.w, c.h);
  HLine(cr, 0, c.w, c.h - 1, c.C("line_soft"));
}

// Panels and dialog bodies: a calm fill, a little lighter at the top.
void PanelBack(const TRecipeContext& c) {
  const TSkinColour base = c.ParamColour("colour", "page");
  SetVerticalGradient(c.cr, 0, c.h, Lighten(base, 0.025), base);
  cairo_rectangle(c.cr, 0, 0, c.w, c.h);
  cairo_fill(c.cr);
}

// The title bar of a dialog.
void DialogTitle(const TRecipeContext& c) {
  SetVerticalGradient(c.cr, 0, c.h, c.C("deep_top"), c.C("deep"));
  cairo_rectangle(c.cr, 0, 0, c.w, c.h);
  cairo_fill(c.cr);
  HLine(c.cr, 0, c.w, c.h - 1, c.C("line_soft"));
}

// The button bar at the bottom of a dialog.
void ButtonBar(const TRecipeContext& c) {
  FillRect(c.cr, 0, 0, c.w, c.h, c.C("deep"));
  HLine(c.cr, 0, c.w, 0, c.C("line_soft"));
}

// The application's mark: a rounded square in the accent with a white arrow coming back into a
// tray (recovered data).
void DrawMark(const TRecipeContext& c, double x, double y, double size) {
  cairo_t* cr = c.cr;
  SetVerticalGradient(cr, y, y + size, Lighten(c.C("accent"), 0.05), c.C("primary"));
  RoundedRect(cr, x, y, size, size, size * 0.24);
  cairo_fill(cr);
  c.Glyph("recover", x + size * 0.14, y + size * 0.12, size * 0.72, c.C("text"), 1.15);
}

void Mark(const TRecipeContext& c) {
  const double size = std::min(c.w, c.h);
  DrawMark(c, (c.w - size) / 2, (c.h - size) / 2, size);
}

// The logo: the mark and the name in the wordmark face.
void Logo(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const double size = c.h - 6;
  DrawMark(c, 3, 3, size);
  const TSkinFont& font = c.manifest->Font(c.Param("font", "wordmark"));
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(desc, font.px * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, c.Param("text", "Tovalin").c_str(), -1);
  // Hinting depends on the device scale: switch it off so the @2x file is the same drawing.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  pango_layout_context_changed(layout);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  const double x = 3 + size + 7;
  const double y = (c.h - logical.height) / 2.0;
  cairo_move_to(cr, x, y);
  SetColour(cr, c.C("text"));
  pango_cairo_show_layout(cr, layout);
  cairo_font_options_destroy(options);
  pango_font_description_free(desc);
  g_object_unref(layout);
}

// The about box: the mark large on the left half (the name and version stand below it on the
// plain page colour), the right half a shade darker for the names.
void AboutBack(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const double split = c.Number("split", 274);
  FillRect(cr, 0, 0, split, c.h, c.C("page"));
  SetVerticalGradient(cr, 0, 170, Lighten(c.C("page"), 0.03), c.C("page"));
  cairo_rectangle(cr, 0, 0, split, 170);
  cairo_fill(cr);
  FillRect(cr, split, 0, c.w - split, c.h, c.C("pane"));
  VLine(cr, split, 0, c.h, c.C("line_soft"));
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, split, 170);
  cairo_clip(cr);
  Glow(cr, split / 2, 94, 110, c.C("accent"), 0.12, split, c.h);
  cairo_restore(cr);
  DrawMark(c, split / 2 - 42, 52, 84);
}

// The veil laid over the main window while a dialog is open.
void Veil(const TRecipeContext& c) { FillRect(c.cr, 0, 0, c.w, c.h, c.C("veil")); }

// Draws a phone outline with a screen at (x, y, w, h).
void Phone(const TRecipeContext& c, double x, double y, double w, double h, TSkinColour body, TSkinColour screen) {
  cairo_t* cr = c.cr;
  RoundedRect(cr, x, y, w, h, w * 0.16);
  SetColour(cr, body);
  cairo_fill(cr);
  RoundedRect(cr, x + 5, y + 14, w - 10, h - 28, 3);
  SetColour(cr, screen);
  cairo_fill(cr);
  HLine(cr, x + w / 2 - 8, x + w / 2 + 8, y + h - 8, Lighten(body, 0.25), 2);
}

// The picture of the start page's "connect your device" page: a phone, a cable and a computer.
void SceneConnect(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const TSkinColour body = c.C("raised_hot");
  const TSkinColour screen = c.C("pane");
  Glow(cr, c.w / 2, c.h / 2, c.w / 2, c.C("accent"), 0.08, c.w, c.h);
  Phone(c, 22, 30, 64, 120, body, screen);
  c.Glyph("device", 36, 72, 36, WithAlpha(c.C("accent"), 150), 0.9);
  // The computer.
  RoundedRect(cr, 150, 46, 96, 66, 5);
  SetColour(cr, body);
  cairo_fill(cr);
  RoundedRect(cr, 156, 52, 84, 54, 2);
  SetColour(cr, screen);
  cairo_fill(cr);
  FillRect(cr, 192, 112, 12, 14, body);
  RoundedRect(cr, 176, 126, 44, 6, 3);
  SetColour(cr, body);
  cairo_fill(cr);
  // The cable, dashed while nothing is connected.
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const double dash[] = {6, 6};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, 54, 150);
  cairo_curve_to(cr, 54, 172, 120, 172, 126, 140);
  cairo_curve_to(cr, 130, 118, 140, 100, 150, 96);
  SetColour(cr, c.C("accent"));
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  c.Glyph("cable", 186, 64, 26, c.C("icon"), 0.9);
}

// The picture of the trust page: a phone asking to trust the computer, the trust choice lit.
void SceneTrust(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const TSkinColour body = c.C("raised_hot");
  Phone(c, 20, 4, 92, 168, body, c.C("pane"));
  // The question on the phone's screen: a card with two choices.
  RoundedRect(cr, 30, 56, 72, 58, 6);
  SetColour(cr, c.C("raised"));
  cairo_fill(cr);
  c.Glyph("computer", 56, 62, 20, c.C("icon"), 0.9);
  HLine(cr, 38, 94, 86, c.C("line"));
  RoundedRect(cr, 36, 92, 29, 16, 3);
  SetColour(cr, c.C("primary"));
  cairo_fill(cr);
  RoundedRect(cr, 67, 92, 29, 16, 3);
  SetColour(cr, c.C("raised_hot"));
  cairo_fill(cr);
  // A pointer at the lit choice and the steps beside the phone.
  cairo_set_line_width(cr, 2);
  SetColour(cr, c.C("accent"));
  cairo_new_sub_path(cr);
  cairo_arc(cr, 50.5, 100, 13, 0, 2 * kPi);
  cairo_stroke(cr);
  for (int i = 0; i < 3; ++i) {
    const double y = 40 + i * 42;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 150, y, 11, 0, 2 * kPi);
    SetColour(cr, i == 1 ? c.C("primary") : c.C("raised"));
    cairo_fill(cr);
    RoundedRect(cr, 172, y - 4, 200 - i * 40, 8, 4);
    SetColour(cr, c.C("raised"));
    cairo_fill(cr);
  }
  c.Glyph("device", 141, 31, 18, c.C("icon"), 0.9);
  c.Glyph("check", 141, 73, 18, c.C("text"), 1.2);
  c.Glyph("scan", 141, 115, 18, c.C("icon"), 0.9);
}

void Illustration(const TRecipeContext& c) {
  const std::string scene = c.Param("scene");
  if (scene == "connect") return SceneConnect(c);
  if (scene == "trust") return SceneTrust(c);
  c.Fail("unknown scene \"" + scene + "\"");
}

}  // namespace

std::vector<TRecipeEntry> SurfaceRecipes() {
  return {
      {"about_back", AboutBack},   {"button_bar", ButtonBar},     {"dialog_title", DialogTitle},
      {"fill", Fill},              {"gradient", Gradient},        {"illustration", Illustration},
      {"logo", Logo},              {"mark", Mark},                {"panel_back", PanelBack},
      {"title_strip", TitleStrip}, {"top_band", TopBand},         {"veil", Veil},
      {"window_back", WindowBack},
  };
}
