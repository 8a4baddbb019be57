// The image button's properties, its state machines and the mouse. Layout and painting are in
// sk_image_button_paint.cpp.
#include "controls/sk_image_button.h"

#include "controls/png_image.h"
#include "controls/skin_graphic.h"
#include "platform/win/input.h"

TSkImageButton::TSkImageButton(TComponent* owner) : TGraphicButton(owner) {
  // Skin pictures and files ending in .png load as PNG pictures.
  RegisterPngFormat();
  // Every handler passes its sender on, and FaceChanged compares that address with the members to
  // learn which picture changed. image_range_ gets no handler, as RangeHitTest reads it afresh on
  // each call.
  for (TPicture* face : {&image_normal_, &image_over_, &image_down_, &image_disabled_, &image_selected_}) {
    face->OnChange = [this](TObject* sender) { FaceChanged(sender); };
  }
  image_option_.OnChange = [this](TObject* sender) { FaceChanged(sender); };
  expand_image_.OnChange = [this](TObject* sender) { IconPictureChanged(sender); };
  for (auto* set : {&up_icons_, &dn_icons_}) {
    for (TPicture& icon : *set) icon.OnChange = [this](TObject* sender) { IconPictureChanged(sender); };
  }
  for (TPicture& box : check_box_images_) box.OnChange = [this](TObject* sender) { IconPictureChanged(sender); };
  sub_caption_font_.OnChange = [this](TObject*) { Invalidate(); };
  sub_caption_data_font_.OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(Left(), Top(), 23, 23);
}

TSkImageButton::~TSkImageButton() {
  // The handlers hold a bare pointer to this button, so they go before the members are destroyed;
  // a picture or font that reported a change during its own teardown would otherwise call into a
  // half-destroyed object.
  for (TPicture* face : {&image_normal_, &image_over_, &image_down_, &image_disabled_, &image_selected_,
                         &expand_image_}) {
    face->OnChange = nullptr;
  }
  image_option_.OnChange = nullptr;
  for (auto* set : {&up_icons_, &dn_icons_}) {
    for (TPicture& icon : *set) icon.OnChange = nullptr;
  }
  for (TPicture& box : check_box_images_) box.OnChange = nullptr;
  sub_caption_font_.OnChange = nullptr;
  sub_caption_data_font_.OnChange = nullptr;
}

bool TSkImageButton::Building() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

// States

void TSkImageButton::ChangeState(int state) {
  // The plain transition used by the mouse methods: unlike SetButtonState it leaves the hover flag
  // and the icon alone, so callers set the icon themselves.
  if (state == state_) return;
  state_ = state;
  Invalidate();
}

void TSkImageButton::SetButtonState(int state) {
  if (state < StateNormal || state > StateSelected) return;
  // Both old values are read before anything changes, because the repaint test at the end needs
  // them: selecting an already selected button repaints if that cleared a hover flag.
  const int old = state_;
  const bool had_hover = hover_;
  state_ = state;
  const bool icon_follows = icon_lock_by_selected_ && icon_full_click_;
  if (state == StateSelected) {
    hover_ = false;
    // A disabled icon stays disabled through selection, and the way back to normal touches the
    // icon if it still is the selected one.
    if (icon_follows && icon_state_ != IconDisabled) SetIconState(IconSelected);
  } else if (old == StateSelected && state == StateNormal && icon_follows && icon_state_ == IconSelected) {
    SetIconState(IconNormal);
  }
  if (old != state || (state == StateSelected && had_hover)) Invalidate();
}

void TSkImageButton::SetIconState(int state) {
  // The range check keeps icon_state_ a valid index into the five-picture icon sets, which
  // IconHitTest relies on. The new state is stored even while the icon is hidden.
  if (state < IconNormal || state > IconSelected || state == icon_state_) return;
  const int old = icon_state_;
  icon_state_ = state;
  if (!icon_visible_) return;
  const auto& set = IconSet();
  if (HasSkinGraphic(set[old]) && HasSkinGraphic(set[state]) && HasSkinGraphic(set[IconNormal])) Invalidate();
}

void TSkImageButton::SetHover(bool hover) {
  if (hover == hover_) return;
  hover_ = hover;
  if (!Enabled() || HasSkinGraphic(image_over_) || font_hover_color_ != clDefault) Invalidate();
}

// Pictures

void TSkImageButton::FaceChanged(TObject* sender) {
  if (sender == &image_option_ && image_option_.AutoMarginsRequested()) {
    // The first two margins become a third of the normal picture by integer division: a 32 x 20
    // picture gives 10 and 6.
    image_option_.SetMargins(image_normal_.Width() / 3, image_normal_.Height() / 3, -1000, -1000);
  } else if (sender != &image_option_) {
    // The copies are remade ahead of the Building() test below, so that they are current after
    // loading although no repaint was asked for.
    if (sender == &image_normal_) normal_copy_ = PngCopyOf(image_normal_);
    if (sender == &image_over_) over_copy_ = PngCopyOf(image_over_);
    // Whichever face changed, the size comes from the normal picture; without one the button keeps
    // its bounds instead of shrinking to nothing.
    if (AutoSize() && image_normal_.Width() > 0 && image_normal_.Height() > 0) {
      SetBounds(Left(), Top(), image_normal_.Width(), image_normal_.Height());
    }
  }
  if (Building()) return;
  // The disabled face only shows while the button is disabled.
  if (sender == &image_disabled_ && state_ != StateDisabled) return;
  Invalidate();
}

void TSkImageButton::IconPictureChanged(TObject* sender) {
  if (sender == &expand_image_ && !expand_) return;
  for (TPicture& box : check_box_images_) {
    if (sender == &box && !show_check_box_) return;
  }
  if (!icon_visible_) return;
  // Layout comes before the repaint, since a picture of another size can change the room left for
  // the caption.
  RecalcLayout();
  try {
    Invalidate();
  } catch (const std::exception&) {
    // A picture change never fails because of the repaint.
  }
}

bool TSkImageButton::CanAutoSize(int& new_width, int& new_height) {
  // A side stretched by the alignment is left as passed in: with an 80 x 24 picture alTop sets the
  // height to 24 and keeps the width, alNone sets both, and alClient neither. Without a normal
  // picture both values stay.
  if (image_normal_.Width() > 0 && image_normal_.Height() > 0) {
    const TAlign align = Align();
    if (align == alNone || align == alLeft || align == alRight) new_width = image_normal_.Width();
    if (align == alNone || align == alTop || align == alBottom) new_height = image_normal_.Height();
  }
  return true;
}

void TSkImageButton::Loaded() {
  TGraphicButton::Loaded();
  // Setters may have run while properties were still arriving one by one; this pass sees them all
  // together.
  RecalcLayout();
}

// Setters

void TSkImageButton::SetText(const std::string& text) {
  if (text == Caption()) return;
  TGraphicButton::SetText(text);
  // The event fires before the new layout, so a handler that reads FoundTextEllipsis still gets
  // the result for the old caption.
  if (OnCaptionChanged) OnCaptionChanged(this);
  RecalcLayout();
  Invalidate();
}

void TSkImageButton::LayoutChanged() {
  RecalcLayout();
  Invalidate();
}

namespace {

// Stores a value; true when it changed.
template <class T>
bool Store(T& field, T value) {
  // T is deduced from both arguments, so field and value must have the same type. Setters use the
  // result to skip layout and repaint when nothing changed.
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

void TSkImageButton::SetExpand(bool on) {
  // The flag also switches IconSet() between the Up and Dn pictures; the icon state carries over
  // as the index into the other set.
  if (Store(expand_, on)) Invalidate();
}

void TSkImageButton::SetButtonCaptionAlignment(TAlignment alignment) {
  if (Store(caption_alignment_, alignment)) LayoutChanged();
}

void TSkImageButton::SetTextOffset(int offset) {
  if (Store(text_offset_, offset)) LayoutChanged();
}

void TSkImageButton::SetTextLeftMargin(int margin) {
  if (Store(text_left_margin_, margin)) LayoutChanged();
}

void TSkImageButton::SetTextRightMargin(int margin) {
  if (Store(text_right_margin_, margin)) LayoutChanged();
}

void TSkImageButton::SetTextTopMargin(int margin) {
  if (Store(text_top_margin_, margin)) LayoutChanged();
}

void TSkImageButton::SetTextTopOffset(int offset) {
  if (Store(text_top_offset_, offset)) LayoutChanged();
}

void TSkImageButton::SetWordWrap(bool on) {
  if (Store(word_wrap_, on)) LayoutChanged();
}

void TSkImageButton::SetTextWarpAlign(TAlignment alignment) {
  if (Store(text_warp_align_, alignment)) LayoutChanged();
}

void TSkImageButton::SetEllipsisByHeight(bool on) {
  if (Store(ellipsis_by_height_, on)) Invalidate();
}

void TSkImageButton::SetAutoSizeByText(bool on) {
  if (Store(auto_size_by_text_, on)) LayoutChanged();
}

void TSkImageButton::SetFontSelectedColor(TColor color) {
  if (Store(font_selected_color_, color)) Invalidate();
}

void TSkImageButton::SetFontDisabledColor(TColor color) {
  if (Store(font_disabled_color_, color)) Invalidate();
}

void TSkImageButton::SetIconVisible(bool on) {
  if (!Store(icon_visible_, on)) return;
  RecalcLayout();
  // Hiding the icon repaints too, so that it goes.
  Invalidate();
}

void TSkImageButton::IconLayoutChanged() {
  // The layout is renewed even while the icon is hidden; just the repaint is saved.
  RecalcLayout();
  if (icon_visible_) Invalidate();
}

void TSkImageButton::SetIconAlign(TAlignment alignment) {
  if (Store(icon_align_, alignment)) IconLayoutChanged();
}

void TSkImageButton::SetIconAlignY(TVerticalAlignment alignment) {
  if (Store(icon_align_y_, alignment)) IconLayoutChanged();
}

void TSkImageButton::SetIconOffset(int offset) {
  if (Store(icon_offset_, offset)) IconLayoutChanged();
}

void TSkImageButton::SetIconOffsetY(int offset) {
  if (Store(icon_offset_y_, offset)) IconLayoutChanged();
}

void TSkImageButton::SetShowCheckBox(bool on) {
  if (Store(show_check_box_, on)) LayoutChanged();
}

// Knows two states only: a grayed box becomes checked or unchecked here.
void TSkImageButton::SetChecked(bool checked) { SetCheckState(checked ? cbChecked : cbUnchecked); }

void TSkImageButton::SetCheckState(TCheckBoxState state) {
  // The state is kept while the box is hidden. CheckBoxOnClick does not fire for changes made by
  // code, only from CheckBoxClick.
  if (Store(check_state_, state) && show_check_box_) Invalidate();
}

void TSkImageButton::CheckBoxLayoutChanged() {
  if (show_check_box_) Invalidate();
}

void TSkImageButton::SetCheckBoxAlignX(TAlignment alignment) {
  if (Store(check_box_align_x_, alignment)) CheckBoxLayoutChanged();
}

void TSkImageButton::SetCheckBoxAlignY(TVerticalAlignment alignment) {
  if (Store(check_box_align_y_, alignment)) CheckBoxLayoutChanged();
}

void TSkImageButton::SetCheckBoxOffset(int offset) {
  if (Store(check_box_offset_, offset)) CheckBoxLayoutChanged();
}

void TSkImageButton::SetCheckBoxOffsetY(int offset) {
  if (Store(check_box_offset_y_, offset)) CheckBoxLayoutChanged();
}

void TSkImageButton::SetSubCaption(const std::string& text) {
  if (Store(sub_caption_, text)) Invalidate();
}

void TSkImageButton::SetSubCaptionOffset(int offset) {
  if (Store(sub_caption_offset_, offset)) Invalidate();
}

// No Invalidate is needed: assigning the font fires its OnChange, which the constructor tied to a
// repaint.
void TSkImageButton::SetSubCaptionFont(TFont* font) { sub_caption_font_.Assign(font); }

void TSkImageButton::SetSubCaptionData(const std::string& text) {
  if (Store(sub_caption_data_, text)) Invalidate();
}

void TSkImageButton::SetSubCaptionDataFont(TFont* font) { sub_caption_data_font_.Assign(font); }

// Hit tests

bool TSkImageButton::RangeHitTest(int x, int y) {
  auto* range = dynamic_cast<TPngImage*>(image_range_.Graphic());
  // Without a range picture, or with one that is not a PNG, the whole button takes the mouse.
  if (range == nullptr || range->Empty()) return true;
  // Points beyond the range picture do not belong to the button: a 50 x 20 picture on an 80 x 20
  // button leaves x from 50 to 79 to what lies below.
  if (x < 0 || y < 0 || x >= range->Width() || y >= range->Height()) return false;
  // The top byte is dropped so that just the three colour bytes count; 0x000000 is outside, while
  // a nearly black 0x000001 is still inside.
  return (static_cast<COLORREF>(range->PixelAt(x, y)) & 0xFFFFFF) != 0;
}

bool TSkImageButton::IconHitTest(int x, int y) {
  if (!icon_visible_) return false;
  TPicture* icon = &IconSet()[icon_state_];
  // The area must match the picture that stands in: a state without its own icon is tested with
  // the size of the normal one.
  if (!HasSkinGraphic(*icon)) icon = &IconSet()[IconNormal];
  return GetIconRect(icon->Width(), icon->Height()).Contains({x, y});
}

// The result tells whether the point is on the box, not whether it toggled. With CheckBoxFullClick
// a press beside the box toggles it and returns false, so MouseDown goes on to press the button as
// well.
bool TSkImageButton::CheckBoxClick(int x, int y, bool test_only) {
  if (!show_check_box_) return false;
  // The unchecked picture gives the size in every check state, so the click area does not change
  // with the state.
  const TPicture& box = check_box_images_[0];
  const bool inside = CheckBoxRect(box.Width(), box.Height()).Contains({x, y});
  if (!inside) {
    // The header of a fold panel only toggles on the box itself.
    if (Parent() != nullptr && Parent()->ClassName() == "TSkFoldPanel") return false;
    // A press on the icon belongs to the icon, so it does not toggle the box even with
    // CheckBoxFullClick.
    if (IconHitTest(x, y)) return false;
  }
  if (!test_only && (inside || check_box_full_click_)) {
    // Any state other than checked, grayed included, turns into checked. The event below fires
    // after this, so its handler reads the new state.
    check_state_ = check_state_ == cbChecked ? cbUnchecked : cbChecked;
    // A press on the box alone is no click of the button.
    if (inside && !check_box_full_click_) control_state_ -= csClicked;
    if (CheckBoxOnClick) CheckBoxOnClick(this);
    Invalidate();
  }
  return inside;
}

// Mouse

TPoint TSkImageButton::CursorInClient() {
  // Click and DblClick receive no coordinates, so they ask for the pointer's present place, which
  // may differ from where the button was pressed.
  TPoint screen;
  GetCursorPos(&screen);
  return ScreenToClient(screen);
}

void TSkImageButton::RestoreCursor() {
  // Without a saved cursor nothing is touched, so calling this repeatedly does not overwrite a
  // cursor set in the meantime.
  if (!cursor_saved_) return;
  cursor_saved_ = false;
  SetCursor(saved_cursor_);
}

void TSkImageButton::FollowIconCursor(bool on_icon) {
  if (icon_cursor_ == crDefault) return;
  if (!on_icon) {
    RestoreCursor();
    return;
  }
  // Further moves over the icon find its cursor already set; saving again then would make the
  // icon's cursor the one to restore.
  if (Cursor() != icon_cursor_) {
    saved_cursor_ = Cursor();
    cursor_saved_ = true;
  }
  SetCursor(icon_cursor_);
}

bool TSkImageButton::LockedBySelection() const { return state_ == StateSelected && icon_lock_by_selected_; }

void TSkImageButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The box is asked before the selection lock, so the check box of a locked, selected button
  // still toggles.
  if (button == mbLeft && CheckBoxClick(x, y, false)) {
    TGraphicButton::MouseDown(button, shift, x, y);
    return;
  }
  // The lock holds back the state changes alone; the inherited handling still gets the press.
  if (LockedBySelection()) {
    TGraphicButton::MouseDown(button, shift, x, y);
    return;
  }
  if (icon_state_ != IconDisabled && icon_state_ != IconSelected && button == mbLeft) {
    // With IconFullClick the icon goes down and the code runs on, so the button goes down too.
    // Otherwise a press on the icon leaves state_ unchanged, and Click recognises it by IconDown.
    if (icon_full_click_) {
      SetIconState(IconDown);
    } else if (IconHitTest(x, y)) {
      // The icon takes the press alone.
      SetIconState(IconDown);
      TGraphicButton::MouseDown(button, shift, x, y);
      return;
    }
  }
  TGraphicButton::MouseDown(button, shift, x, y);
  // Tested after the inherited call, so a state that an OnMouseDown handler set, such as selected,
  // is not overwritten.
  if (state_ == StateNormal && button == mbLeft) ChangeState(StateDown);
}

void TSkImageButton::Click() {
  // Click runs before MouseUp, so the pressed state ends here first. A handler that selects the
  // button then keeps its choice, because MouseUp no longer finds StateDown.
  if (state_ == StateDown) {
    ChangeState(StateNormal);
    if (icon_full_click_ && icon_state_ == IconDown) SetIconState(hover_ ? IconHover : IconNormal);
  }
  // Where the icon has its own click, the release point decides: on the icon IconOnClick replaces
  // the button's click, elsewhere a pressed icon returns to normal and the button's click follows.
  if (icon_visible_ && (icon_state_ == IconDown || icon_state_ == IconSelected) && !icon_full_click_) {
    const TPoint p = CursorInClient();
    const bool on_icon = IconHitTest(p.X, p.Y);
    if (icon_state_ == IconSelected) {
      if (on_icon) {
        if (IconOnClick) IconOnClick(this);
        return;
      }
    } else if (on_icon) {
      // The state changes before the event, so that a handler can set another icon state and have
      // it last.
      SetIconState(IconHover);
      if (IconOnClick) IconOnClick(this);
      return;
    } else {
      SetIconState(IconNormal);
    }
  }
  TGraphicButton::Click();
}

void TSkImageButton::DblClick() {
  if (!check_box_full_click_) {
    const TPoint p = CursorInClient();
    // Asks about the place without toggling; a double click on the box is not passed on as one of
    // the button.
    if (CheckBoxClick(p.X, p.Y, true)) return;
  }
  TGraphicButton::DblClick();
}

void TSkImageButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicButton::MouseUp(button, shift, x, y);
  if (LockedBySelection()) return;
  // A press captures the mouse, so the release can come from outside. Clearing the hover flag
  // first makes the icon below go to normal rather than hover.
  if (!ClientRect().Contains({x, y})) SetHover(false);
  // Still down here means that no Click ended the press, as when the mouse was released outside
  // the button.
  if (state_ == StateDown) {
    ChangeState(StateNormal);
    if (icon_full_click_ && icon_state_ == IconDown) SetIconState(hover_ ? IconHover : IconNormal);
  } else if (state_ == StateSelected && icon_full_click_ && icon_state_ == IconDown) {
    SetIconState(IconHover);
  }
}

void TSkImageButton::MouseMove(TShiftState shift, int x, int y) {
  // A pressed icon stays down until the release, and disabled or selected icons do not react to
  // moves. entry_icon_state_ is the icon state noted when the mouse came in.
  if (!LockedBySelection() && icon_state_ != IconDown && icon_state_ != IconDisabled &&
      entry_icon_state_ != IconSelected) {
    const bool on_icon = IconHitTest(x, y);
    // An icon that was already in its hover state on entry keeps it wherever the mouse goes on the
    // button; the cursor still follows the icon's area.
    if (entry_icon_state_ != IconHover) {
      if (on_icon) {
        SetIconState(IconHover);
      } else if (!icon_full_click_) {
        // With IconFullClick the hover icon stays while the mouse is elsewhere on the button,
        // until CMMouseLeave resets it.
        SetIconState(IconNormal);
      }
    }
    FollowIconCursor(on_icon);
  }
  TGraphicButton::MouseMove(shift, x, y);
}

void TSkImageButton::CMMouseEnter(TMessage& m) {
  // A non-zero LParam marks a message passed on from another control, which is no entry into this
  // button.
  if (m.LParam != 0) return;
  entry_icon_state_ = icon_state_;
  if (!Enabled()) return;
  // Worked out before the flag is set; a repeated message while already hovered then causes no
  // second repaint.
  const bool newly_hovered = state_ != StateSelected && !hover_;
  // Set directly and not through SetHover, so that the OnMouseEnter handler already sees Hovered()
  // while the repaint waits until the handler is done.
  if (state_ != StateSelected) hover_ = true;
  // The control's OnMouseEnter, fired here only: a disabled button stays silent.
  if (OnMouseEnter) OnMouseEnter(this);
  // Noted again because the handler may have changed the icon state, and MouseMove decides by this
  // value.
  entry_icon_state_ = icon_state_;
  if (state_ == StateSelected) {
    // Also covers a handler that has just selected the button: a selected button must not keep the
    // hover flag set above.
    SetHover(false);
    if (icon_full_click_ && icon_state_ == IconNormal) SetIconState(IconHover);
  } else if (newly_hovered) {
    if (icon_full_click_ && icon_state_ == IconNormal) SetIconState(IconHover);
    if (HasSkinGraphic(image_over_) || font_hover_color_ != clDefault) Invalidate();
  }
}

void TSkImageButton::CMMouseLeave(TMessage& m) {
  if (m.LParam != 0) {
    TGraphicButton::Dispatch(m);
    return;
  }
  // A pressed icon is left as it is, since the mouse may leave while the button is held; Click or
  // MouseUp ends that press.
  if (icon_state_ != IconDown && icon_state_ != IconDisabled && icon_state_ != IconSelected) {
    SetIconState(IconNormal);
    RestoreCursor();
  }
  if (state_ == StateSelected) {
    if (HasSkinGraphic(image_over_) || font_hover_color_ != clDefault) Invalidate();
  } else {
    SetHover(false);
  }
  if (Enabled() && OnMouseExit) OnMouseExit(this);
  entry_icon_state_ = icon_state_;
  TGraphicButton::Dispatch(m);
}

void TSkImageButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Not forwarded to the base class, because CMMouseEnter fires OnMouseEnter itself.
    case CM_MOUSEENTER: CMMouseEnter(m); return;
    case CM_MOUSELEAVE: CMMouseLeave(m); return;
    case CM_ENABLEDCHANGED:
      // Enabling also ends a selected state.
      state_ = Enabled() ? StateNormal : StateDisabled;
      TGraphicButton::Dispatch(m);
      return;
    case CM_HITTEST:
      TGraphicButton::Dispatch(m);
      // The range picture can only take points away: a point that the inherited test refused stays
      // refused.
      if (m.Result == HTCLIENT) {
        const TPoint p = m.Pos();
        if (!RangeHitTest(p.X, p.Y)) m.Result = HTNOWHERE;
      }
      return;
    case CM_FONTCHANGED:
      TGraphicButton::Dispatch(m);
      // The caption is measured again after the inherited handling, as a new font changes its
      // size.
      RecalcLayout();
      return;
    default: TGraphicButton::Dispatch(m); return;
  }
}
