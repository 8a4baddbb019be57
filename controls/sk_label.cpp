/*
 * Draws and measures a label's text over an optional background picture. Both jobs run through
 * DoDrawText and end in CallDrawText, told apart by DT_CALCRECT, so a replaced routine and the
 * ellipsis rules act on measured and painted text alike. Paint measures first unless the layout is
 * at the top, while AdjustBounds and FocusMarkRect measure on an information device context and so
 * need no paint under way. Setters for wrapping and margins run AdjustBounds before they
 * invalidate, and AdjustBounds does nothing without AutoSize.
 */
#include "controls/sk_label.h"

#include <algorithm>

#include "controls/skin_draw.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/drawable_text.h"

namespace {

constexpr std::string_view kEllipsis = "...";

UINT AlignmentFlag(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return DT_LEFT;
  }
}

UINT EllipsisFlag(TEllipsisPosition position) {
  switch (position) {
    case epPathEllipsis: return DT_PATH_ELLIPSIS;
    case epEndEllipsis: return DT_END_ELLIPSIS;
    case epWordEllipsis: return DT_WORD_ELLIPSIS;
    default: return 0;
  }
}

// The text without its last word: everything before its last blank or tab, or without its last
// character when it has none.
std::string WithoutLastWord(const std::string& text) {
  // The blank itself goes too, so "one two" becomes "one". The result is shorter than any
  // non-empty input, which is what lets the loop in ShortenToFit end.
  const std::size_t blank = text.find_last_of(" \t");
  if (blank != std::string::npos) return text.substr(0, blank);
  std::size_t cut = text.size();
  if (cut == 0) return text;
  // Back to the first byte of the last character, so that no character is split.
  do {
    // UTF-8 continuation bytes have the top bits 10. For a one-byte letter followed by a two-byte
    // one, cut goes from 3 to 2, a continuation byte, then to 1, and just the first letter is
    // kept.
    --cut;
  } while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80);
  return text.substr(0, cut);
}

// Moves an edge of a size-constrained control so that the opposite edge stays: by how much the
// near edge moves when the size goes from `size` to `wanted`.
int KeepFarEdge(int size, int wanted, int min_size, int max_size) {
  // A positive result moves the near edge right or down. Going from 100 to 60 gives 40, but with a
  // minimum of 80 the control can only shrink by 20, so the answer is 20. A limit of 0 means none,
  // and equal limits at the current size mean that nothing moves.
  if (size > 0 && size == max_size && size == min_size) return 0;
  if (min_size != 0 && wanted < min_size) return size - min_size;
  if (max_size != 0 && wanted > max_size) return size - max_size;
  return size - wanted;
}

}  // namespace

TSkCustomLabel::TSkCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  background_.OnChange = [this](TObject* sender) { BackgroundChanged(sender); };
  background_option_.OnChange = [this](TObject* sender) { BackgroundChanged(sender); };
  text_border_.OnChange = [this](TObject*) { TextBorderChanged(); };
  control_style_ += csReplicatable;
  control_style_ -= csOpaque;
  SetBounds(Left(), Top(), 65, 17);
  // The base setter is called by name because the label's own one would also clear the ellipsis
  // and run AdjustBounds.
  TControl::SetAutoSize(true);
}

// The handlers capture this, so they are cut before the members are destroyed; a change reported
// during that teardown would otherwise reach a label that is partly gone.
TSkCustomLabel::~TSkCustomLabel() {
  background_.OnChange = nullptr;
  background_option_.OnChange = nullptr;
  text_border_.OnChange = nullptr;
}

// The free notification makes Notification run when the control is destroyed, which clears the
// pointer. The old control's registration is withdrawn first, so that only the current one reports
// here.
void TSkCustomLabel::SetFocusControl(TWinControl* control) {
  if (control == focus_control_) return;
  if (focus_control_ != nullptr) focus_control_->RemoveFreeNotification(this);
  focus_control_ = control;
  if (control != nullptr) control->FreeNotification(this);
}

void TSkCustomLabel::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TSkCustomLabel::SetLayout(TTextLayout layout) {
  if (layout == layout_) return;
  layout_ = layout;
  Invalidate();
}

void TSkCustomLabel::SetGlowSize(int size) {
  if (size == glow_size_) return;
  glow_size_ = size;
  Invalidate();
}

void TSkCustomLabel::SetShowAccelChar(bool on) {
  if (on == show_accel_char_) return;
  show_accel_char_ = on;
  Invalidate();
}

void TSkCustomLabel::SetFontColorDisabled(TColor color) {
  if (color == font_color_disabled_) return;
  font_color_disabled_ = color;
  Invalidate();
}

void TSkCustomLabel::SetEllipsisPosition(TEllipsisPosition position) {
  if (position == ellipsis_position_) return;
  ellipsis_position_ = position;
  // Only the setting: the label keeps its size.
  TControl::SetAutoSize(false);
  Invalidate();
}

// The ellipsis is cleared whichever way AutoSize is switched. The flag has to be set before
// AdjustBounds, which returns at once without it.
void TSkCustomLabel::SetAutoSize(bool on) {
  if (on == AutoSize()) return;
  TControl::SetAutoSize(on);
  ellipsis_position_ = epNone;
  AdjustBounds();
}

void TSkCustomLabel::SetWordWrap(bool on) {
  if (on == word_wrap_) return;
  word_wrap_ = on;
  AdjustBounds();
  Invalidate();
}

void TSkCustomLabel::SetWrapChar(bool on) {
  if (on == wrap_char_) return;
  wrap_char_ = on;
  AdjustBounds();
  Invalidate();
}

void TSkCustomLabel::SetTransparent(bool on) {
  if (on == Transparent()) return;
  control_style_.Set(csOpaque, !on);
  Invalidate();
}

void TSkCustomLabel::SetDrawTextRoutine(TSkDrawTextRoutine routine) { draw_text_ = std::move(routine); }

// Only a request from the option itself sets margins; a third of the picture is taken in whole
// pixels, so 31 x 12 gives 10 and 4. While the label is being loaded or read, no repaint is asked
// for.
void TSkCustomLabel::BackgroundChanged(TObject* sender) {
  if (sender == &background_option_ && background_option_.AutoMarginsRequested()) {
    background_option_.SetMargins(background_.Width() / 3, background_.Height() / 3, -1000, -1000);
  }
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) Invalidate();
}

void TSkCustomLabel::TextBorderChanged() {
  AdjustBounds();
  Invalidate();
}

void TSkCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == focus_control_) focus_control_ = nullptr;
}

// AdjustBounds returns early while the label is being read, so the measuring passed over then is
// made up for here.
void TSkCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

UINT TSkCustomLabel::TextFlags() const {
  return (word_wrap_ ? DT_WORDBREAK : 0) | AlignmentFlag(alignment_) | (wrap_char_ ? DT_EDITCONTROL : 0);
}

int TSkCustomLabel::CallDrawText(HDC dc, std::string_view text, TRect& rect, UINT flags) {
  if (draw_text_) return draw_text_(dc, text, rect, flags);
  return DrawText(dc, text, &rect, flags);
}

// Measures the text, and as long as it is too high takes a word off and tries again with the dots
// added: "one two three" is followed by "one two..." and "one...". DoDrawText must have set the
// canvas font before, since all widths here come from it.
std::string TSkCustomLabel::ShortenToFit(const std::string& text, const TRect& rect, UINT flags) {
  TCanvas* canvas = Canvas();
  const int ellipsis_width = canvas->TextWidth(kEllipsis);
  std::string kept = text;
  std::string shown = text;  // measured as it would be drawn
  // Words come off one at a time: start from what the label's lines can show at most, so that a
  // text of megabytes costs what a short one does.
  TRect room = rect;
  room.Bottom = room.Top + ClientHeight();
  // DT_CALCRECT and DT_NOCLIP are taken out so that the count is bounded by the room's height. If
  // all characters can show, the first round measures the text without dots and may return it
  // unchanged.
  const std::string_view can_show = LeadingCharacters(
      text, DrawTextShownCharacters(canvas->Handle(), room, flags & ~static_cast<UINT>(DT_CALCRECT | DT_NOCLIP)));
  if (can_show.size() < text.size()) {
    kept = can_show;
    shown = kept + std::string(kEllipsis);
  }
  for (;;) {
    TRect measure = rect;
    // The lines are measured narrower by the width of the dots, which leaves room for them at the
    // end of the last one.
    measure.Right -= ellipsis_width;
    CallDrawText(canvas->Handle(), shown, measure, flags | DT_CALCRECT);
    const int height = measure.Height();
    // One line of the font's height is accepted even if the label is lower than that, so a very
    // low label still shows a shortened first line.
    if (height <= ClientHeight() || height <= Font()->Height()) return shown;
    kept = WithoutLastWord(kept);
    if (kept.empty()) return kept;
    shown = kept + std::string(kEllipsis);
  }
}

void TSkCustomLabel::DoDrawText(TRect& rect, UINT flags) {
  std::string text = GetLabelText();
  // An empty label (or a lone accelerator mark) still measures one line.
  if ((flags & DT_CALCRECT) != 0 && (text.empty() || (show_accel_char_ && text == "&"))) text += ' ';
  if (text.empty()) return;
  if (!show_accel_char_) flags |= DT_NOPREFIX;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  if (ellipsis_position_ != epNone && !AutoSize()) {
    // DrawText does not allow tab expansion together with the ellipsis flags.
    flags &= ~static_cast<UINT>(DT_EXPANDTABS);
    flags |= EllipsisFlag(ellipsis_position_);
    // Wrapped text is cut by hand here, because it has to fit a number of lines and not just a
    // width. A path ellipsis is left to the flag alone.
    if (word_wrap_ && (ellipsis_position_ == epEndEllipsis || ellipsis_position_ == epWordEllipsis)) {
      text = ShortenToFit(text, rect, flags);
      if (text.empty()) return;
    }
  }
  // This has to follow SetFont, which brings in the label's ordinary text colour.
  if (!Enabled()) canvas->Font()->SetColor(font_color_disabled_);
  CallDrawText(canvas->Handle(), text, rect, flags);
}

void TSkCustomLabel::Paint() {
  TCanvas* canvas = Canvas();
  TRect area = ClientRect();
  if (!Transparent()) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(area);
  }
  // The picture is drawn before the margins are taken off the area, so they inset the text but not
  // the background.
  if (background_.Graphic() != nullptr) {
    DrawSkinGraphicEx(canvas, background_.Graphic(), area, &background_option_);
  }
  // A solid brush would fill the cells behind the letters and cover the picture.
  canvas->Brush()->SetStyle(bsClear);

  const UINT flags = DT_EXPANDTABS | DT_NOCLIP | TextFlags();
  const TDesignRect& border = text_border_;
  if (layout_ == tlTop) {
    area.Top += border.Top();
    area.Bottom -= border.Bottom();
  } else {
    // The height of the text depends on where its lines break, so it is measured at the width
    // inside the margins. In a label 100 high, with text 20 high and margins of 5, a bottom layout
    // shifts the area by 100 - 20 - 5 = 75 and the text ends at 95. A centred one shifts it by
    // (100 - 20) / 2 = 40, without regard to the margins.
    TRect measure = area;
    measure.Right -= border.Left() + border.Right();
    measure.Bottom -= border.Top() + border.Bottom();
    DoDrawText(measure, flags | DT_CALCRECT);
    if (layout_ == tlBottom) {
      OffsetRect(area, 0, Height() - measure.Bottom - border.Bottom());
    } else {
      OffsetRect(area, 0, (Height() - measure.Bottom) / 2);
    }
  }
  area.Left += border.Left();
  area.Right -= border.Right();
  DoDrawText(area, flags);
}

TRect TSkCustomLabel::FocusMarkRect() {
  // Around the text as it stands across the label, as high as the label, clear of it all round.
  TRect area = ClientRect();
  area.Left += text_border_.Left();
  area.Right -= text_border_.Right();
  TRect text = area;
  {
    TDCHandle dc(CreateInfoDC());
    const TControlCanvasDC measure_dc(*ControlCanvas(), dc.get());
    DoDrawText(text, DT_CALCRECT | DT_EXPANDTABS | TextFlags());
  }
  // Text wider than the area counts as just as wide as the area, and a negative area width counts
  // as 0, which keeps the clamp's limits in order.
  const int width = std::clamp(text.Width(), 0, std::max(0, area.Width()));
  int left = area.Left;
  if (alignment_ == taRightJustify) {
    left = area.Right - width;
  } else if (alignment_ == taCenter) {
    left = area.Left + (area.Width() - width) / 2;
  }
  TRect mark = FocusMarkOutside(*this);
  // The standard mark starts left of the label's edge, so its negated Left is the clearance. If
  // that is 3, a centred text 40 wide in an area from 0 to 100 gets a mark from 27 to 73; top and
  // bottom stay as FocusMarkOutside gave them.
  const int room = -mark.Left;
  mark.Left = left - room;
  mark.Right = left + width + room;
  return mark;
}

void TSkCustomLabel::AdjustBounds() {
  if (!AutoSize() || ComponentState().Contains(csReading)) return;
  const TDesignRect& border = text_border_;
  // The client rectangle starts at 0, so after measuring, Right and Bottom are the text's width
  // and height. Wrapped text is broken at the label's present width and grows downwards.
  TRect text = ClientRect();
  text.Right -= border.Left() + border.Right();
  text.Bottom -= border.Top() + border.Bottom();
  {
    TDCHandle dc(CreateInfoDC());
    const TControlCanvasDC measure_dc(*ControlCanvas(), dc.get());
    DoDrawText(text, DT_CALCRECT | DT_EXPANDTABS | TextFlags());
  }
  const int w = border.Left() + text.Right + border.Right();
  const int h = border.Top() + text.Bottom + border.Bottom();

  TAlignment alignment = alignment_;
  // In a right-to-left layout left-aligned text stands at the right, so the edge to keep is
  // swapped as well. A centred label keeps its Left.
  if (UseRightToLeftAlignment() && alignment != taCenter) {
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  }
  int x = Left();
  if (alignment == taRightJustify) {
    x += KeepFarEdge(Width(), w, Constraints()->MinWidth(), Constraints()->MaxWidth());
  }
  int y = Top();
  if (layout_ == tlCenter) {
    // Half of the height gained or lost goes to the top: from 40 to a text of 20 with margins of 2
    // and 2, y moves down by (40 - 24) / 2 = 8.
    y += (Height() - text.Bottom - border.Top() - border.Bottom()) / 2;
  } else if (layout_ == tlBottom) {
    y += KeepFarEdge(Height(), h, Constraints()->MinHeight(), Constraints()->MaxHeight());
  }
  SetBounds(x, y, w, h);
}

void TSkCustomLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      Invalidate();
      AdjustBounds();
      return;
    case CM_FONTCHANGED:
      // The base class handles the new font first, and the label is measured after that.
      TGraphicControl::Dispatch(m);
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      if (focus_control_ != nullptr && Enabled() && show_accel_char_ && IsAccel(static_cast<UINT>(m.WParam), Caption()) &&
          focus_control_->CanFocus()) {
        focus_control_->SetFocus();
        // A result of 1 tells the form that the accelerator is used up. In any other case the
        // result is left alone, so another control can still take the key.
        m.Result = 1;
      }
      return;
    default: TGraphicControl::Dispatch(m); return;
  }
}
