// Icons in their states, image-list strips, badges, tiles and the small marks.
#include <cmath>

#include "tools/skingen/skin_recipes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The colour of an icon in a state. State names of the forms: "normal", "disable", "select",
// "dev_nor", "dev_sel_dis", "DnHoverIcon" ...; the parameter colours= sets them per state.
TSkinColour IconColour(const TRecipeContext& c) {
  const std::string named = c.PerState("colours");
  if (!named.empty()) return c.C(named);
  const TSkinLook look = c.Look();
  if (look.disabled) return look.selected ? c.C("accent_off") : c.C("icon_off");
  if (look.selected) return c.C("accent");
  if (look.down) return c.C("accent");
  if (look.hover) return c.C("text");
  return c.ParamColour("colour", "icon");
}

// A glyph in the picture's square, coloured by state.
void Icon(const TRecipeContext& c) {
  const double size = c.Number("glyph_size", std::min(c.w, c.h));
  const std::string glyph = c.PerState("glyphs", c.Param("glyph"));
  c.Glyph(glyph, (c.w - size) / 2, (c.h - size) / 2, size, IconColour(c), c.Number("weight", 1));
}

// One frame of an image list: frames run parallel to glyphs=; a frame named "deleted" is drawn
// in the colour of deleted records.
void IconList(const TRecipeContext& c) {
  const std::string glyph = c.PerState("glyphs", c.state);
  const TSkinColour colour = c.state == "deleted" ? c.C("deleted") : c.ParamColour("colour", "icon");
  const double size = std::min(c.w, c.h);
  c.Glyph(glyph, (c.w - size) / 2, (c.h - size) / 2, size, colour, c.Number("weight", 1));
}

// A round badge with a glyph: status icons of the pages and of the message box.
void Badge(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const TSkinColour tone = c.C(c.PerState("tones", c.Param("tone", "accent")));
  const std::string glyph = c.PerState("glyphs", c.Param("glyph"));
  const double r = std::min(c.w, c.h) / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.w / 2, c.h / 2, r - 0.5, 0, 2 * kPi);
  SetColour(cr, Mix(c.C("page"), tone, 0.16));
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.w / 2, c.h / 2, r - 1.5, 0, 2 * kPi);
  SetColour(cr, WithAlpha(tone, 130));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  const double size = r * 1.15;
  c.Glyph(glyph, (c.w - size) / 2, (c.h - size) / 2, size, tone, c.Number("weight", 1.1));
}

// Default pictures of the grids and panes (a photo, a video, an audio file): a glyph on a tile.
void Tile(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  RoundedRect(cr, 0, 0, c.w, c.h, c.w * 0.1);
  SetColour(cr, c.C("line"));
  cairo_fill(cr);
  RoundedRect(cr, 1, 1, c.w - 2, c.h - 2, c.w * 0.1 - 1);
  SetVerticalGradient(cr, 0, c.h, c.C("raised"), c.C("raised_down"));
  cairo_fill(cr);
  const double size = c.w * 0.46;
  c.Glyph(c.Param("glyph"), (c.w - size) / 2, (c.h - size) / 2, size, c.ParamColour("colour", "icon"), 1);
}

// The picture of an empty list: a faint glyph in a faint circle.
void EmptyState(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const double r = std::min(c.w, c.h) / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.w / 2, c.h / 2, r, 0, 2 * kPi);
  SetColour(cr, c.C("empty_back"));
  cairo_fill(cr);
  const double size = r;
  c.Glyph(c.Param("glyph"), (c.w - size) / 2, (c.h - size) / 2, size, c.C("empty_glyph"), 1);
}

// The mark on deleted photos and videos: a trash can on an orange disc in the top right corner.
void DeleteBadge(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const double d = std::min(c.w, c.h) * 0.72;
  const double cx = c.w - d / 2 - 1, cy = d / 2 + 1;
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, d / 2 + 1, 0, 2 * kPi);
  SetColour(cr, WithAlpha(c.C("deep"), 200));
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, d / 2, 0, 2 * kPi);
  SetColour(cr, c.C("deleted_mark"));
  cairo_fill(cr);
  const double size = d * 0.62;
  c.Glyph("deleted", cx - size / 2, cy - size / 2, size, c.C("text"), 1.15);
}

// Stars of rating cells: lit, grey and half.
void Star(const TRecipeContext& c) {
  const double size = std::min(c.w, c.h);
  if (c.state == "StarLight") c.Glyph("star", 0, 0, size, c.C("star"));
  else if (c.state == "StarHalf") c.Glyph("star_half", 0, 0, size, c.C("star"), 0.6);
  else c.Glyph("star", 0, 0, size, c.C("icon_off"));
}

// The hand of the busy indicator, turned about the picture's centre while the scan runs.
void Pointer(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const double cx = c.w / 2, cy = c.h / 2, r = std::min(c.w, c.h) / 2 - 1;
  // A fading sweep behind the hand.
  for (int i = 0; i < 12; ++i) {
    const double a0 = -kPi / 2 - (i + 1) * kPi / 24;
    const double a1 = -kPi / 2 - i * kPi / 24;
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_close_path(cr);
    SetColour(cr, WithAlpha(c.C("accent"), 90 - i * 7));
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx, cy - r);
  SetColour(cr, c.C("accent"));
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, 1.8, 0, 2 * kPi);
  cairo_fill(cr);
}

// The default glyphs of the skinned popup menu, black on transparent in a 16-pixel square: a
// tick, a dot six pixels across, a triangle four pixels wide and seven high.
void MenuGlyph(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const std::string glyph = c.Param("glyph");
  SetColour(cr, c.ParamColour("colour", "black"));
  if (glyph == "check") {
    c.Glyph("check", 1, 1, c.w - 2, c.ParamColour("colour", "black"), 1.1);
  } else if (glyph == "dot") {
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.w / 2, c.h / 2, 3, 0, 2 * kPi);
    cairo_fill(cr);
  } else if (glyph == "triangle") {
    const double x = std::floor((c.w - 4) / 2), y = std::floor((c.h - 7) / 2);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 4, y + 3.5);
    cairo_line_to(cr, x, y + 7);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else {
    c.Fail("menu glyph is check, dot or triangle");
  }
}

}  // namespace

std::vector<TRecipeEntry> IconRecipes() {
  return {
      {"badge", Badge},         {"delete_badge", DeleteBadge}, {"empty_state", EmptyState},
      {"icon", Icon},           {"icon_list", IconList},       {"menu_glyph", MenuGlyph},
      {"pointer", Pointer},     {"star", Star},                {"tile", Tile},
  };
}
