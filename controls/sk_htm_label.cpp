/*
 * Draws markup text with clickable links and keeps the lines, the caption and the link fonts in
 * step. Measuring, painting and hit testing all go through RenderHtml, so they share one set of
 * layout settings. Mouse messages turn a point into a link index with GetLinkAt; the index selects
 * the hover drawing, the cursor and the click event. A hover index of -2 makes MouseMove skip the
 * search until CM_MOUSEENTER sets it to -1. Font changes run from the label to each link's font
 * and from there to its hover font.
 */
#include "controls/sk_htm_label.h"

#include "platform/gfx/dc.h"
#include "platform/win/paint.h"

namespace {

constexpr TRect kNoRect{-1, -1, -1, -1};
constexpr std::string_view kLineBreak = "<BR>";
// Paint measures an auto-sized label as if it were this much taller, so that no line is cut.
constexpr int kAutoSizeRoom = 65535;

}  // namespace

// TSkHtmLabelLink

TSkHtmLabelLink::TSkHtmLabelLink(TCollection* collection) : TCollectionItem(collection) {
  // In any other kind of collection the label stays null, which is why the later uses test it.
  auto* links = dynamic_cast<TSkHtmLabelLinks*>(collection);
  label_ = links != nullptr ? links->Label() : nullptr;
  if (label_ != nullptr) {
    // SetBaseFont only records the label font's values; Assign is what copies them into this font.
    font_.SetBaseFont(label_->Font());
    font_.Assign(label_->Font());
  }
  font_.SetStyle(font_.Style() + fsUnderline);
  // Stored when the style is anything but underline alone.
  font_.OnStoredQuery = [this](TObject*, int prop_index, bool& stored) {
    if (prop_index == 4) stored = font_.Style() != TFontStyles{fsUnderline};
  };
  // Done after the underline is added, so the hover font starts underlined too.
  font_hover_.SetBaseFont(&font_);
  font_hover_.Assign(&font_);
  // Connected last, so the set-up above does not run FontChanged.
  font_.OnChange = [this](TObject*) { FontChanged(); };
}

TSkHtmLabelLink::~TSkHtmLabelLink() {
  // Both handlers capture this, so they go before the members are destroyed.
  font_.OnChange = nullptr;
  font_.OnStoredQuery = nullptr;
}

void TSkHtmLabelLink::SetColorBg(TColor color) {
  if (color == color_bg_) return;
  color_bg_ = color;
  if (label_ != nullptr && !label_->ComponentState().Contains(csLoading) &&
      !label_->ComponentState().Contains(csReading)) {
    label_->Invalidate();
  }
}

void TSkHtmLabelLink::FontChanged() {
  // The hover font follows first, so that the repaint finds it up to date.
  font_hover_.BaseFontChanged(&font_);
  if (label_ != nullptr && !label_->ComponentState().Contains(csLoading) &&
      !label_->ComponentState().Contains(csReading)) {
    label_->Invalidate();
  }
}

void TSkHtmLabelLink::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TSkHtmLabelLink*>(source);
  if (other == nullptr) {
    TCollectionItem::Assign(source);
    return;
  }
  // The order matters: assigning the font can move the hover font along through FontChanged, and
  // the next line then gives the hover font the other item's exact values.
  font_.Assign(&other->font_);
  font_hover_.Assign(&other->font_hover_);
  name_ = other->name_;
  cursor_ = other->cursor_;
  OnClick = other->OnClick;
  SetColorBg(other->color_bg_);
}

// TSkHtmLabelLinks

TSkHtmLabelLinks::TSkHtmLabelLinks(TSkHtmLabel* label)
    : TOwnedCollection(label, ItemClass<TSkHtmLabelLink>()), label_(label) {}

// TSkHtmLabel

TSkHtmLabel::TSkHtmLabel(TComponent* owner) : TSkLabel(owner), link_items_(this) {
  // Calls the base version, without the repaint that this class's SetAutoSize adds.
  TSkLabel::SetAutoSize(false);
  SetWordWrap(true);
  lines_.OnChange = [this](TObject*) { LinesChanged(); };
}

TSkHtmLabel::~TSkHtmLabel() { lines_.OnChange = nullptr; }

bool TSkHtmLabel::Loading() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

void TSkHtmLabel::SetText(const std::string& text) {
  if (text == Caption()) return;
  // The caption itself is set by LinesChanged, which the list's OnChange runs.
  lines_.SetText(text);
}

void TSkHtmLabel::LinesChanged() {
  const std::string text = GetDisplayText();
  const bool same = text == Caption();
  // Must be the base version: this class's SetText would write to the lines again and come back
  // here.
  TSkLabel::SetText(text);  // tells the label when the text differs
  // Different lines can join to the same text: one line "a<BR>b" and the two lines "a" and "b"
  // both give "a<BR>b". The change message is then sent from here.
  if (same) Perform(CM_TEXTCHANGED, 0, 0);
  if (!Loading()) Invalidate();
}

std::string TSkHtmLabel::GetDisplayText() const {
  std::string text;
  for (int i = 0; i < lines_.Count(); ++i) {
    if (i > 0) text += kLineBreak;
    text += lines_.Get(i);
  }
  return text;
}

void TSkHtmLabel::SetLines(TStrings* lines) {
  if (lines == nullptr) {
    lines_.Clear();
  } else {
    lines_.SetText(lines->Text());
  }
}

void TSkHtmLabel::SetLineSpacing(int spacing) {
  if (spacing == line_spacing_) return;
  line_spacing_ = spacing;
  if (!Loading()) Invalidate();
}

void TSkHtmLabel::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  // The free notification moves with the pointer, so that Notification can clear it when the image
  // list is destroyed first.
  if (images_ != nullptr) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_ != nullptr) images_->FreeNotification(this);
  if (!Loading()) Invalidate();
}

void TSkHtmLabel::Notification(TComponent* component, TOperation operation) {
  TSkLabel::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TSkHtmLabel::SetAutoSize(bool on) {
  TSkLabel::SetAutoSize(on);
  Invalidate();
}

bool TSkHtmLabel::RenderHtml(TCanvas* canvas, const std::string& text, const TRect& rect, int x, int y,
                             int hover_link, bool check_only, THtmlTextOutput& output) {
  THtmlTextInput input;
  input.Links = &link_items_;
  input.Text = text;
  input.Rect = rect;
  input.Alignment = Alignment();
  input.WordWrap = WordWrap();
  input.Ellipsis = EllipsisPosition();
  input.LineSpacing = line_spacing_;
  input.XPos = x;
  input.YPos = y;
  input.HoverLink = hover_link;
  input.CheckOnly = check_only;
  input.Images = images_;
  return DrawHtmlText(canvas, input, output);
}

void TSkHtmLabel::Paint() {
  TRect area = ClientRect();
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  const std::string text = GetDisplayText();
  if (AutoSize()) area.Bottom += kAutoSizeRoom;

  int text_height = 0;
  // The height is needed before drawing, both to size the label and to place text that is not at
  // the top.
  if (AutoSize() || Layout() != tlTop) {
    THtmlTextOutput measured;
    RenderHtml(canvas, text, area, mouse_x_, mouse_y_, hover_link_, true, measured);
    text_height = measured.Height;
  }
  // The measuring pass used the same canvas, so brush and font are set afresh. The disabled colour
  // comes after SetFont, which would overwrite it.
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  if (!Enabled()) canvas->Font()->SetColor(FontColorDisabled());
  // With the other alignments the parent decides the height. The comparison avoids setting a
  // height that already fits.
  if (AutoSize() && (Align() == alNone || Align() == alTop || Align() == alBottom) && text_height != Height()) {
    SetHeight(text_height);
  }
  // With a height of 100 and a text height of 40, centred text moves down by 30 and bottom text
  // starts at 60. After auto-sizing to the text the shift is 0.
  if (Layout() == tlCenter) {
    area.Top += (Height() - text_height) / 2;
  } else if (Layout() == tlBottom) {
    area.Top = Height() - text_height;
  }
  THtmlTextOutput drawn;
  RenderHtml(canvas, text, area, mouse_x_, mouse_y_, hover_link_, false, drawn);
}

void TSkHtmLabel::AdjustBounds() {
  if (!AutoSize() || Loading()) return;
  // Painting sets the height of an auto-sized label; a paint that nobody sees does it now.
  const TDCHandle dc(CreateCompatibleDC(nullptr));
  // Without a device context the height stays as it was until a real paint.
  if (!dc) return;
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
}

bool TSkHtmLabel::GetLinkAt(int x, int y, std::string& anchor, int& link_index, TRect& link_rect) {
  TRect area = ClientRect();
  const std::string text = GetDisplayText();
  // The results start as "no link", so the early returns below leave them valid.
  anchor.clear();
  link_rect = kNoRect;
  link_index = -1;
  // Declared before the canvas loan, so it is destroyed after it: the canvas gives the context up
  // before the context is freed.
  TDCHandle dc;
  std::optional<TControlCanvasDC> lent;
  if (!ControlCanvas()->HandleAllocated()) {
    dc.reset(CreateInfoDC());
    if (!dc) return false;
    lent.emplace(*ControlCanvas(), dc.get());
  }
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  // Shifts the area as Paint does, so that the point is tested against the text where it is drawn.
  if (Layout() == tlCenter || Layout() == tlBottom) {
    THtmlTextOutput measured;
    RenderHtml(canvas, text, area, -1, -1, -1, true, measured);
    if (measured.Height < Height()) {
      if (Layout() == tlCenter) {
        area.Top += (area.Height() - measured.Height) / 2;
      } else {
        area.Top = area.Bottom - measured.Height;
      }
    }
  }
  THtmlTextOutput found;
  const bool hit = RenderHtml(canvas, text, area, x, y, -1, true, found);
  if (!hit) return false;
  anchor = found.Title.empty() ? found.Href : found.Title;
  link_index = found.LinkIndex;
  link_rect = found.LinkRect;
  return true;
}

void TSkHtmLabel::InvalidateLinkRect(const TRect& rect) {
  const bool shown = Visible() || ComponentState().Contains(csDesigning);
  if (!shown || Parent() == nullptr || !Parent()->HandleAllocated()) return;
  TRect r = rect;
  // The label is drawn on its parent's window, so the rectangle moves to the parent's coordinates:
  // for a label at 10, 20 the rectangle 0, 0, 50, 15 becomes 10, 20, 60, 35.
  OffsetRect(r, Left(), Top());
  InvalidateRect(Parent()->Handle(), &r, true);
}

// A left edge of -1 marks an unknown rectangle; the whole label is repainted then.
void TSkHtmLabel::RepaintLink(const TRect& rect) { InvalidateLinkRect(rect.Left == -1 ? ClientRect() : rect); }

void TSkHtmLabel::MouseMove(TShiftState shift, int x, int y) {
  TSkLabel::MouseMove(shift, x, y);
  if (x == mouse_x_ && y == mouse_y_) return;
  mouse_x_ = x;
  mouse_y_ = y;
  if (hover_link_ == -2) return;
  const int old = hover_link_;
  std::string anchor;
  TRect rect;
  GetLinkAt(x, y, anchor, hover_link_, rect);
  if (hover_link_ == old) return;
  previous_hover_link_ = old;
  hovered_link_text_ = anchor;
  // Repaints the link just left, which needs its old rectangle before the next line replaces it.
  if (old != -1) RepaintLink(hover_rect_);
  hover_rect_ = rect;
  if (hover_link_ == -1) {
    if (saved_cursor_) {
      SetCursor(*saved_cursor_);
    } else {
      saved_cursor_ = Cursor();
    }
    return;
  }
  // Saved only when coming from plain text. Moving straight from link 0 to link 1 would otherwise
  // save link 0's cursor as the label's.
  if (old == -1) saved_cursor_ = Cursor();
  // The markup can hold more anchors than there are entries; an anchor without one has no cursor
  // of its own.
  if (hover_link_ < link_items_.Count()) {
    const TCursor cursor = link_items_.Items(hover_link_)->Cursor();
    if (cursor != crDefault) {
      SetCursor(cursor);
    } else if (saved_cursor_) {
      SetCursor(*saved_cursor_);
    }
  }
  RepaintLink(rect);
}

void TSkHtmLabel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  mouse_x_ = x;
  mouse_y_ = y;
  TSkLabel::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  std::string anchor;
  TRect rect;
  // Off any link this stores -1, which MouseUp takes as no press.
  GetLinkAt(x, y, anchor, pressed_link_, rect);
}

void TSkHtmLabel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  mouse_x_ = x;
  mouse_y_ = y;
  TSkLabel::MouseUp(button, shift, x, y);
  const int pressed = pressed_link_;
  // Cleared before the tests, so one press gives at most one click.
  pressed_link_ = -1;
  if (button != mbLeft || pressed < 0) return;
  std::string anchor;
  TRect rect;
  int released = -1;
  GetLinkAt(x, y, anchor, released, rect);
  if (released != pressed || released >= link_items_.Count()) return;
  TSkHtmLabelLink* link = link_items_.Items(released);
  // Comes last, after the label's own state is settled.
  if (link->OnClick) link->OnClick(link);
}

void TSkHtmLabel::RelinkFonts(bool hover_too) {
  for (int i = 0; i < link_items_.Count(); ++i) {
    TSkHtmLabelLink* link = link_items_.Items(i);
    if (hover_too) {
      link->Font()->BaseFontChanged(Font());
      link->FontHover()->BaseFontChanged(link->Font());
      continue;
    }
    // The style is kept by hand because it may equal the label's. If both are underlined and the
    // label turns bold, the link would follow to bold and lose its underline. The hover font
    // follows through the link font's OnChange.
    const TFontStyles style = link->Font()->Style();
    link->Font()->BaseFontChanged(Font());
    link->Font()->SetStyle(style);
  }
}

void TSkHtmLabel::ReadState(TBuildReader& reader) {
  TSkLabel::ReadState(reader);
  // Runs after the inherited read, when the label's font has its loaded values.
  RelinkFonts(true);
}

void TSkHtmLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      hover_link_ = -1;
      TSkLabel::Dispatch(m);
      return;
    case CM_MOUSELEAVE:
      // Forgets the position, so that coming back at the same point is not skipped by MouseMove as
      // no movement.
      mouse_x_ = mouse_y_ = -1;
      if (hover_link_ >= 0) {
        previous_hover_link_ = hover_link_;
        hover_link_ = -2;
        hovered_link_text_.clear();
        // Runs while the rectangle is still known; after the reset it would repaint the whole
        // label.
        RepaintLink(hover_rect_);
        hover_rect_ = kNoRect;
        if (saved_cursor_) SetCursor(*saved_cursor_);
      }
      TSkLabel::Dispatch(m);
      return;
    case CM_FONTCHANGED:
      // The link fonts are updated before the inherited handling reacts to the new font.
      RelinkFonts(false);
      TSkLabel::Dispatch(m);
      return;
    default: TSkLabel::Dispatch(m); return;
  }
}
