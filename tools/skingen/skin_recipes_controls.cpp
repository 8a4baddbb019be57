// Buttons, tabs, fields, combo and check boxes, progress and scroll bars, list view parts.
#include <cmath>

#include "tools/skingen/skin_recipes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The face colours of a button tone in a state.
struct TFace {
  TSkinColour fill;
  TSkinColour border;
  bool highlight = true;
};

TFace FaceOf(const TRecipeContext& c, const std::string& tone, const TSkinLook& look) {
  if (tone == "primary") {
    if (look.disabled) return {c.C("primary_off"), c.C("primary_off"), false};
    if (look.down) return {c.C("primary_down"), c.C("primary_down"), false};
    if (look.hover) return {c.C("primary_hot"), c.C("primary_hot"), true};
    return {c.C("primary"), c.C("primary"), true};
  }
  if (tone == "danger") {
    if (look.disabled) return {c.C("raised_down"), c.C("line_soft"), false};
    if (look.down) return {c.C("danger_down"), c.C("danger_down"), false};
    if (look.hover) return {c.C("danger"), c.C("danger"), true};
    return {c.C("raised"), c.C("line"), true};
  }
  if (look.disabled) return {c.C("raised_down"), c.C("line_soft"), false};
  if (look.down) return {c.C("raised_down"), c.C("line"), false};
  if (look.hover) return {c.C("raised_hot"), c.C("line_hot"), true};
  return {c.C("raised"), c.C("line"), true};
}

// A rounded face with a one-pixel border and a faint highlight along its top.
void DrawFace(cairo_t* cr, double x, double y, double w, double h, double r, const TFace& face) {
  RoundedRect(cr, x, y, w, h, r);
  SetColour(cr, face.border);
  cairo_fill(cr);
  RoundedRect(cr, x + 1, y + 1, w - 2, h - 2, r - 1);
  SetVerticalGradient(cr, y, y + h, face.highlight ? Lighten(face.fill, 0.035) : face.fill,
                      face.highlight ? Darken(face.fill, 0.035) : face.fill);
  cairo_fill(cr);
  if (face.highlight) {
    cairo_save(cr);
    RoundedRect(cr, x + 1, y + 1, w - 2, h - 2, r - 1);
    cairo_clip(cr);
    HLine(cr, x + r, x + w - r, y + 1, WithAlpha(Lighten(face.fill, 0.25), 70));
    cairo_restore(cr);
  }
}

// Buttons with a caption drawn by the control (white on the primary tone): big page buttons,
// dialog buttons, small tool buttons. An optional glyph stands at the left.
void Button(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  const TFace face = FaceOf(c, c.Param("tone", "secondary"), look);
  const double r = c.Number("radius", 5);
  DrawFace(c.cr, 0, 0, c.w, c.h, r, face);
  const std::string glyph = c.Param("glyph");
  if (!glyph.empty()) {
    const double size = c.Number("glyph_size", 22);
    const TSkinColour colour = look.disabled ? c.C("icon_off") : c.C("text");
    c.Glyph(glyph, c.Number("glyph_x", 14), (c.h - size) / 2, size, colour, 1.1);
  }
}

// Small fully rounded buttons (count of checked records, the title bar's small buttons).
void Pill(const TRecipeContext& c) {
  TSkinLook look = c.Look();
  const std::string tone = c.Param("tone", "secondary");
  TFace face = FaceOf(c, tone, look);
  if (tone == "primary") face.border = face.fill;
  DrawFace(c.cr, 0, 0, c.w, c.h, c.h / 2, face);
}

// The window buttons of title bars: the glyph alone at rest, on a rounded square when the mouse
// is over it (red for closing).
void TitleButton(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  const bool danger = c.Param("tone") == "danger";
  cairo_t* cr = c.cr;
  if (look.hover || look.down) {
    TSkinColour fill = danger ? c.C("danger") : c.C("raised_hot");
    if (look.down) fill = danger ? c.C("danger_down") : c.C("raised_down");
    RoundedRect(cr, 0, 0, c.w, c.h, 3);
    SetColour(cr, fill);
    cairo_fill(cr);
  }
  TSkinColour glyph = c.C("icon");
  if (look.hover || look.down) glyph = c.C("text");
  if (look.disabled) glyph = c.C("icon_off");
  const double size = c.Number("glyph_size", std::round(std::min(c.w, c.h) * 0.6));
  c.Glyph(c.Param("glyph"), (c.w - size) / 2, (c.h - size) / 2, size, glyph, c.Number("weight", 0.9));
}

// The mode tabs of the start page: a tab with slanted sides (neighbours overlap there); the
// selected tab takes the page's colour and an accent edge.
void Tab(const TRecipeContext& c) {
  TSkinLook look = c.Look();
  if (c.Param("disabled") == "1") look.disabled = true;
  cairo_t* cr = c.cr;
  const double slant = c.Number("slant", 26);
  const double top = 6;
  auto path = [&](double inset) {
    cairo_new_path(cr);
    cairo_move_to(cr, inset, c.h);
    cairo_curve_to(cr, slant * 0.35 + inset, c.h, slant * 0.55 + inset * 0.5, top + inset, slant + inset * 0.5,
                   top + inset);
    cairo_line_to(cr, c.w - slant - inset * 0.5, top + inset);
    cairo_curve_to(cr, c.w - slant * 0.55 - inset * 0.5, top + inset, c.w - slant * 0.35 - inset, c.h, c.w - inset,
                   c.h);
    cairo_close_path(cr);
  };
  TSkinColour fill = c.C("tab");
  TSkinColour edge = c.C("line_soft");
  if (look.hover) fill = c.C("tab_hot");
  if (look.down) fill = c.C("tab_down");
  if (look.selected) {
    fill = c.C("page");
    edge = c.C("line");
  }
  if (look.disabled) {
    fill = look.selected ? c.C("tab_hot") : c.C("tab_down");
    edge = c.C("line_soft");
  }
  path(0);
  SetColour(cr, edge);
  cairo_fill(cr);
  path(1);
  SetVerticalGradient(cr, top, c.h, look.selected ? Lighten(fill, 0.03) : Lighten(fill, 0.02), fill);
  cairo_fill(cr);
  if (look.selected && !look.disabled) {
    cairo_save(cr);
    path(1);
    cairo_clip(cr);
    FillRect(cr, 0, top, c.w, 2, c.C("accent"));
    cairo_restore(cr);
  }
}

// A frame around an edit box whose own colour fills the inside.
void FieldFrame(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  cairo_t* cr = c.cr;
  RoundedRect(cr, 0, 0, c.w, c.h, 4);
  SetColour(cr, look.hover || look.focus ? c.C("accent_edge") : c.C("line"));
  cairo_fill(cr);
  RoundedRect(cr, 1, 1, c.w - 2, c.h - 2, 3);
  SetColour(cr, c.ParamColour("inside", "field_dark"));
  cairo_fill(cr);
}

// The face of a combo box: the text area and a drop-down chevron at the right.
void Combo(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  cairo_t* cr = c.cr;
  const double button = c.Number("button", 24);
  TSkinColour border = c.C("line");
  if (look.hover) border = c.C("line_hot");
  if (look.down || look.focus) border = c.C("accent_edge");
  TSkinColour fill = look.disabled ? c.C("raised_down") : c.C("combo");
  RoundedRect(cr, 0, 0, c.w, c.h, 4);
  SetColour(cr, look.disabled ? c.C("line_soft") : border);
  cairo_fill(cr);
  RoundedRect(cr, 1, 1, c.w - 2, c.h - 2, 3);
  SetColour(cr, fill);
  cairo_fill(cr);
  VLine(cr, c.w - button, 5, c.h - 5, c.C("line_soft"));
  TSkinColour chevron = look.disabled ? c.C("icon_off") : (look.hover || look.down ? c.C("text") : c.C("icon"));
  const double size = 16;
  c.Glyph(look.down ? "chevron_up" : "chevron_down", c.w - button + (button - size) / 2, (c.h - size) / 2, size,
          chevron, 1);
}

// The search box of the data pages: a rounded field in the edit's colour with a magnifier; its
// states by position: resting, mouse over, disabled.
void SearchBox(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const int state = c.index;
  TSkinColour border = state == 1 ? c.C("accent_edge") : c.C("line");
  if (state == 2) border = c.C("line_soft");
  RoundedRect(cr, 0, 0, c.w, c.h, c.h / 2);
  SetColour(cr, border);
  cairo_fill(cr);
  RoundedRect(cr, 1, 1, c.w - 2, c.h - 2, c.h / 2 - 1);
  SetColour(cr, c.C("field"));
  cairo_fill(cr);
  const double size = c.h - 6;
  c.Glyph("search", 6, 3, size, state == 2 ? c.C("icon_off") : (state == 1 ? c.C("accent") : c.C("icon")), 1.1);
}

// The clear cross inside the search box.
void ClearButton(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  TSkinColour colour = c.C("icon");
  if (look.hover) colour = c.C("text");
  if (look.down) colour = c.C("accent");
  const double size = std::min(c.w, c.h) - 2;
  c.Glyph("close", (c.w - size) / 2, (c.h - size) / 2, size, colour, 1.2);
}

// Check boxes: unchecked, checked and their disabled forms.
void CheckBox(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  cairo_t* cr = c.cr;
  const double s = std::min(c.w, c.h) - 2;
  const double x = (c.w - s) / 2, y = (c.h - s) / 2;
  if (look.checked) {
    RoundedRect(cr, x, y, s, s, 3);
    SetColour(cr, look.disabled ? c.C("check_off") : c.C("check"));
    cairo_fill(cr);
    c.Glyph("check", x + 1, y + 1, s - 2, look.disabled ? c.C("icon") : c.C("text"), 1.35);
    return;
  }
  RoundedRect(cr, x, y, s, s, 3);
  SetColour(cr, look.disabled ? c.C("line_soft") : c.C("check_edge"));
  cairo_fill(cr);
  RoundedRect(cr, x + 1.5, y + 1.5, s - 3, s - 3, 2);
  SetColour(cr, c.C("field_dark"));
  cairo_fill(cr);
}

// Radio pictures: unchecked and checked.
void Radio(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  cairo_t* cr = c.cr;
  const double r = std::min(c.w, c.h) / 2 - 1;
  const double cx = c.w / 2, cy = c.h / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  SetColour(cr, look.checked ? c.C("check") : c.C("check_edge"));
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r - 1.5, 0, 2 * kPi);
  SetColour(cr, c.C("field_dark"));
  cairo_fill(cr);
  if (look.checked) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.45, 0, 2 * kPi);
    SetColour(cr, c.C("check"));
    cairo_fill(cr);
  }
}

// Progress bars: the groove (ImgBackground) and the bar (ImgBar).
void Progress(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  // The rounding stays inside the nine-slice corners.
  const double r = c.picture->margins ? std::min(c.picture->margins->left, c.picture->margins->top) : c.h / 2;
  if (c.state == "ImgBar") {
    RoundedRect(cr, 0, 0, c.w, c.h, r);
    SetVerticalGradient(cr, 0, c.h, Lighten(c.C("accent"), 0.12), c.C("primary_hot"));
    cairo_fill(cr);
    return;
  }
  RoundedRect(cr, 0, 0, c.w, c.h, r);
  SetColour(cr, c.C("groove_edge"));
  cairo_fill(cr);
  RoundedRect(cr, 1, 1, c.w - 2, c.h - 2, r - 1);
  SetColour(cr, c.C("groove"));
  cairo_fill(cr);
}

// The one-pixel column of a progress cell of the list view (stretched across the cell).
void ProgressCell(const TRecipeContext& c) {
  SetVerticalGradient(c.cr, 0, c.h, Lighten(c.C("accent"), 0.12), c.C("primary_hot"));
  cairo_rectangle(c.cr, 0, 0, c.w, c.h);
  cairo_fill(c.cr);
}

// Row backgrounds of the list views; stretched across the row, so every column is the same.
void Row(const TRecipeContext& c) {
  const std::string s = c.state;
  TSkinColour fill = c.C("page");
  TSkinColour bottom = c.C("line_soft");
  if (s.find("Normal2") != std::string::npos) fill = c.C("row_alt");
  if (LookOf(s).hover) fill = c.C("row_hover");
  if (LookOf(s).selected) {
    fill = c.C("select");
    bottom = c.C("select_edge");
  }
  FillRect(c.cr, 0, 0, c.w, c.h, fill);
  HLine(c.cr, 0, c.w, c.h - 1, bottom);
  if (LookOf(s).selected) HLine(c.cr, 0, c.w, 0, c.C("select_edge"));
}

// Group header rows of the list views.
void GroupRow(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  TSkinColour fill = c.C("group");
  if (look.hover) fill = c.C("group_hot");
  if (look.selected) fill = c.C("group_select");
  FillRect(c.cr, 0, 0, c.w, c.h, fill);
  HLine(c.cr, 0, c.w, c.h - 1, look.selected ? c.C("select_edge") : c.C("line_soft"));
}

// The expand button of group rows: up when the group is open, down when folded.
void GroupChevron(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  const bool up = c.state.rfind("GroupUp", 0) == 0;
  TSkinColour colour = c.C("icon");
  if (look.hover) colour = c.C("text");
  if (look.down) colour = c.C("accent");
  c.Glyph(up ? "chevron_up" : "chevron_down", 0, 0, std::min(c.w, c.h), colour, 1.1);
}

// The column header: background, the mouse over a column, a pressed column.
void Header(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  TSkinColour top = c.C("band_top"), bottom = c.C("band");
  if (look.hover) {
    top = Lighten(top, 0.04);
    bottom = Lighten(bottom, 0.04);
  }
  if (look.down) top = bottom = c.C("raised_down");
  SetVerticalGradient(c.cr, 0, c.h, top, bottom);
  cairo_rectangle(c.cr, 0, 0, c.w, c.h);
  cairo_fill(c.cr);
  HLine(c.cr, 0, c.w, c.h - 1, c.C("line"));
}

// The divider between header columns: a short line in the left column, the right one clear.
void HeaderDivider(const TRecipeContext& c) {
  const double inset = std::round(c.h * 0.25);
  VLine(c.cr, 0, inset, c.h - inset, c.C("line"));
}

bool Vertical(const TRecipeContext& c) { return c.Param("kind", "vertical") == "vertical"; }

// Arrow buttons of the skinned scroll bars: BtnLeft (up or left), BtnRight (down or right), each
// resting and hot.
void ScrollArrow(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  const bool first = c.state.rfind("BtnLeft", 0) == 0;
  const bool vertical = Vertical(c);
  if (look.hover) {
    RoundedRect(c.cr, 2, 2, c.w - 4, c.h - 4, 3);
    SetColour(c.cr, c.C("raised_hot"));
    cairo_fill(c.cr);
  }
  std::string glyph = vertical ? (first ? "triangle_up" : "triangle_down") : (first ? "triangle_left" : "triangle_right");
  const double size = std::min(c.w, c.h) - 2;
  c.Glyph(glyph, (c.w - size) / 2, (c.h - size) / 2, size, look.hover ? c.C("text") : c.C("scroll_arrow"));
}

// The track of a scroll bar: a groove along its middle.
void ScrollTrack(const TRecipeContext& c) {
  FillRect(c.cr, 0, 0, c.w, c.h, c.C("track"));
  const double groove = 2;
  if (Vertical(c)) FillRect(c.cr, (c.w - groove) / 2, 0, groove, c.h, c.C("groove_track"));
  else FillRect(c.cr, 0, (c.h - groove) / 2, c.w, groove, c.C("groove_track"));
}

// The track's end caps (ScrollBgTop, ScrollBgBottom): the groove's round ends.
void ScrollTrackCap(const TRecipeContext& c) {
  FillRect(c.cr, 0, 0, c.w, c.h, c.C("track"));
  const bool start = c.state.ends_with("Top");
  const double groove = 2;
  cairo_t* cr = c.cr;
  if (Vertical(c)) {
    const double x = (c.w - groove) / 2;
    RoundedRect(cr, x, start ? c.h - 3 : -1, groove, 4, 1);
  } else {
    const double y = (c.h - groove) / 2;
    RoundedRect(cr, start ? c.w - 3 : -1, y, 4, groove, 1);
  }
  SetColour(cr, c.C("groove_track"));
  cairo_fill(cr);
}

// The thumb's middle: a bar across the track's middle with square ends, so that stretching it
// along the track changes nothing but its length.
void ScrollThumb(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  const TSkinColour colour = look.hover ? c.C("thumb_hot") : c.C("thumb");
  ScrollTrack(c);
  const double thickness = c.Number("thickness", 8);
  if (Vertical(c)) FillRect(c.cr, (c.w - thickness) / 2, 0, thickness, c.h, colour);
  else FillRect(c.cr, 0, (c.h - thickness) / 2, c.w, thickness, colour);
}

// The thumb's end caps: half of a round end each, TrackTop above (or left of) the middle and
// TrackBottom below (or right of) it.
void ScrollThumbCap(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  const TSkinColour colour = look.hover ? c.C("thumb_hot") : c.C("thumb");
  const bool start = c.state.rfind("TrackTop", 0) == 0;
  const double thickness = c.Number("thickness", 8);
  const double r = thickness / 2;
  cairo_t* cr = c.cr;
  ScrollTrack(c);
  if (Vertical(c)) {
    const double x = (c.w - thickness) / 2;
    RoundedRect(cr, x, start ? 0 : c.h - 2 * r, thickness, 2 * r, r);
  } else {
    const double y = (c.h - thickness) / 2;
    RoundedRect(cr, start ? 0 : c.w - 2 * r, y, 2 * r, thickness, r);
  }
  SetColour(cr, colour);
  cairo_fill(cr);
}

// The drop-down button of combo cells in the list view.
void ComboButton(const TRecipeContext& c) {
  const TSkinLook look = c.Look();
  RoundedRect(c.cr, 0, 0, c.w, c.h, 3);
  SetColour(c.cr, look.down ? c.C("raised_down") : (look.hover ? c.C("raised_hot") : c.C("raised")));
  cairo_fill(c.cr);
  c.Glyph("chevron_down", 0, 0, std::min(c.w, c.h), look.hover || look.down ? c.C("text") : c.C("icon"), 1.1);
}

// The selection bar of the results page's category menu.
void SelectionBar(const TRecipeContext& c) {
  SetHorizontalGradient(c.cr, 0, c.w, c.C("select"), WithAlpha(c.C("select"), 110));
  cairo_rectangle(c.cr, 0, 0, c.w, c.h);
  cairo_fill(c.cr);
  FillRect(c.cr, 0, 0, 3, c.h, c.C("accent"));
}

// Speech bubbles of the message panes: received (tail at the left) and sent (tail at the right,
// in the primary colour). The tail lies in the bottom corner piece, so it never stretches.
void Bubble(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const bool sent = c.Param("tone") == "sent";
  const double tail = 7;
  const double r = 11;
  const double x0 = sent ? 0 : tail;
  const double x1 = sent ? c.w - tail : c.w;
  const double y0 = 0, y1 = c.h;
  cairo_new_path(cr);
  cairo_move_to(cr, x0 + r, y0);
  cairo_line_to(cr, x1 - r, y0);
  cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
  if (sent) {
    cairo_line_to(cr, x1, y1 - 8);
    cairo_curve_to(cr, x1, y1 - 3, x1 + 3, y1 - 1, c.w, y1);
    cairo_curve_to(cr, x1 - 4, y1, x1 - 7, y1, x1 - r, y1);
  } else {
    cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
  }
  if (sent) {
    cairo_line_to(cr, x0 + r, y1);
    cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
  } else {
    cairo_line_to(cr, x0 + r, y1);
    cairo_curve_to(cr, x0 + 7, y1, x0 + 4, y1, 0, y1);
    cairo_curve_to(cr, x0 - 3, y1 - 1, x0, y1 - 3, x0, y1 - 8);
  }
  cairo_line_to(cr, x0, y0 + r);
  cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
  SetColour(cr, sent ? c.C("bubble_sent") : c.C("raised"));
  cairo_fill(cr);
}

// The skinned hint: its background and the arrow towards the control.
void HintBack(const TRecipeContext& c) {
  RoundedRect(c.cr, 0, 0, c.w, c.h, 8);
  SetColour(c.cr, c.C("line"));
  cairo_fill(c.cr);
  RoundedRect(c.cr, 1, 1, c.w - 2, c.h - 2, 7);
  SetColour(c.cr, c.C("hint"));
  cairo_fill(c.cr);
}

void HintArrow(const TRecipeContext& c) {
  cairo_t* cr = c.cr;
  const std::string s = c.state;
  cairo_new_path(cr);
  if (s.ends_with("Up")) {
    cairo_move_to(cr, 0, c.h);
    cairo_line_to(cr, c.w / 2, 0);
    cairo_line_to(cr, c.w, c.h);
  } else if (s.ends_with("Down")) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, c.w / 2, c.h);
    cairo_line_to(cr, c.w, 0);
  } else if (s.ends_with("Left")) {
    cairo_move_to(cr, c.w, 0);
    cairo_line_to(cr, 0, c.h / 2);
    cairo_line_to(cr, c.w, c.h);
  } else {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, c.w, c.h / 2);
    cairo_line_to(cr, 0, c.h);
  }
  cairo_close_path(cr);
  SetColour(cr, c.C("hint"));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColour(cr, c.C("line"));
  cairo_stroke(cr);
}

// The background of a selected or hot cell of the photo and video grids.
void CellBack(const TRecipeContext& c) {
  RoundedRect(c.cr, 0, 0, c.w, c.h, 8);
  SetColour(c.cr, c.C("select_edge"));
  cairo_fill(c.cr);
  RoundedRect(c.cr, 1, 1, c.w - 2, c.h - 2, 7);
  SetColour(c.cr, c.C("select"));
  cairo_fill(c.cr);
}

}  // namespace

std::vector<TRecipeEntry> ControlRecipes() {
  return {
      {"bubble", Bubble},
      {"button", Button},
      {"cell_back", CellBack},
      {"checkbox", CheckBox},
      {"clear_button", ClearButton},
      {"combo", Combo},
      {"combo_button", ComboButton},
      {"field_frame", FieldFrame},
      {"group_chevron", GroupChevron},
      {"group_row", GroupRow},
      {"header", Header},
      {"header_divider", HeaderDivider},
      {"hint_arrow", HintArrow},
      {"hint_back", HintBack},
      {"pill", Pill},
      {"progress", Progress},
      {"progress_cell", ProgressCell},
      {"radio", Radio},
      {"row", Row},
      {"scroll_arrow", ScrollArrow},
      {"scroll_thumb", ScrollThumb},
      {"scroll_thumb_cap", ScrollThumbCap},
      {"scroll_track", ScrollTrack},
      {"scroll_track_cap", ScrollTrackCap},
      {"search_box", SearchBox},
      {"selection_bar", SelectionBar},
      {"tab", Tab},
      {"title_button", TitleButton},
  };
}
