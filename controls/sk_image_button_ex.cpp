/*
 * Draws a button from three pictures per state, with a caption, an icon and a check box, and turns
 * mouse messages into its pressed, hovered and checked looks. Setters and message handlers change
 * shared fields such as state_, hover_, expand_ and icon_state_, and Paint reads them afresh.
 * Paint lays the face first, then the caption, then the icon and the check box. Dispatch sees
 * messages ahead of the base class, so a press on the check box can be kept from MouseDown. The
 * hit tests repeat the placing sums of the painting code, and the two must change together.
 */
#include "controls/sk_image_button_ex.h"

#include "platform/gfx/draw_text.h"

// Every picture and font reports its own changes, so loading an image through a getter's pointer
// redraws the button without a setter.
TSkImageButtonEx::TSkImageButtonEx(TComponent* owner) : TGraphicControl(owner) {
  for (auto& triple : faces_) {
    for (TPicture& piece : triple) piece.OnChange = [this](TObject*) { Repaint(); };
  }
  expand_image_.OnChange = [this](TObject*) { Repaint(); };
  check_box_normal_.OnChange = [this](TObject*) { Repaint(); };
  check_box_checked_.OnChange = [this](TObject*) { Repaint(); };
  for (auto* set : {&up_icons_, &dn_icons_}) {
    for (TPicture& icon : *set) icon.OnChange = [this](TObject*) { Invalidate(); };
  }
  sub_caption_font_.OnChange = [this](TObject*) { Invalidate(); };
  sub_caption_data_font_.OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(Left(), Top(), 23, 23);
}

// The handlers capture this, and the members outlive the destructor's body. Clearing them first
// keeps a late change notice from calling into a button that is being torn down.
TSkImageButtonEx::~TSkImageButtonEx() {
  for (auto& triple : faces_) {
    for (TPicture& piece : triple) piece.OnChange = nullptr;
  }
  for (TPicture* picture : {&expand_image_, &check_box_normal_, &check_box_checked_}) picture->OnChange = nullptr;
  for (auto* set : {&up_icons_, &dn_icons_}) {
    for (TPicture& icon : *set) icon.OnChange = nullptr;
  }
  sub_caption_font_.OnChange = nullptr;
  sub_caption_data_font_.OnChange = nullptr;
}

// Setters: each stores and repaints.

void TSkImageButtonEx::SetButtonState(int state) {
  // A value outside 0 to 2 is ignored without a redraw. The Over face at index 3 is no state and
  // is reached through hover_ alone.
  if (state < StateNormal || state > StateDisabled) return;
  state_ = state;
  Invalidate();
}

void TSkImageButtonEx::SetText(const std::string& text) {
  TGraphicControl::SetText(text);
  Invalidate();
}

// Also swaps the icon set: IconSet gives the Up icons while expanded and the Dn icons otherwise.
void TSkImageButtonEx::SetExpand(bool on) {
  expand_ = on;
  Invalidate();
}

void TSkImageButtonEx::SetButtonCaptionALignment(TAlignment alignment) {
  caption_alignment_ = alignment;
  Invalidate();
}

// Takes effect for left and right alignment; a centred caption ignores it.
void TSkImageButtonEx::SetTextOffset(int offset) {
  text_offset_ = offset;
  Invalidate();
}

void TSkImageButtonEx::SetTextTopOffset(int offset) {
  text_top_offset_ = offset;
  Invalidate();
}

void TSkImageButtonEx::SetDisabledFontColor(TColor color) {
  disabled_font_color_ = color;
  Invalidate();
}

void TSkImageButtonEx::SetIconVisible(bool on) {
  icon_visible_ = on;
  Invalidate();
}

// The gap between the icon's right edge and the button's, so a larger value moves the icon left.
// IconHitTest follows it.
void TSkImageButtonEx::SetIconOffset(int offset) {
  icon_offset_ = offset;
  Invalidate();
}

void TSkImageButtonEx::SetShowCheckBox(bool on) {
  show_check_box_ = on;
  Invalidate();
}

// Does not fire CheckBoxOnClick, which is kept for the mouse press in Dispatch.
void TSkImageButtonEx::SetChecked(bool checked) {
  checked_ = checked;
  Invalidate();
}

void TSkImageButtonEx::SetCheckBoxOffset(int offset) {
  check_box_offset_ = offset;
  Invalidate();
}

void TSkImageButtonEx::SetSubCaption(const std::string& text) {
  sub_caption_ = text;
  Invalidate();
}

void TSkImageButtonEx::SetSubCaptionOffset(int offset) {
  sub_caption_offset_ = offset;
  Invalidate();
}

void TSkImageButtonEx::SetSubCaptionData(const std::string& text) {
  sub_caption_data_ = text;
  Invalidate();
}

// Painting

int TSkImageButtonEx::FaceIndex() const {
  // expand_ wins over hover and disabled. A pressed button without hover_ falls through to the
  // Normal face, yet state_ stays StateDown, so it looks pressed again when hover_ returns.
  if ((state_ == StateDown && hover_) || expand_) return StateDown;
  if (hover_ && Enabled()) return kOver;
  if (state_ == StateDisabled) return StateDisabled;
  return StateNormal;
}

void TSkImageButtonEx::DrawFace(TCanvas* canvas, const TRect& client) {
  if (expand_ && expand_image_.Width() > 0) {
    canvas->StretchDraw(client, expand_image_.Graphic());
    return;
  }
  const auto& chosen = faces_[static_cast<std::size_t>(FaceIndex())];
  const auto& normal = faces_[StateNormal];
  // The fallback works piece by piece: a Down triple with just a middle picture borrows both caps
  // from Normal.
  auto piece = [&](int index) -> const TPicture& {
    const auto i = static_cast<std::size_t>(index);
    return chosen[i].Width() > 0 ? chosen[i] : normal[i];
  };
  const TPicture& left = piece(kLeft);
  const TPicture& middle = piece(kMiddle);
  const TPicture& right = piece(kRight);
  if (left.Graphic() != nullptr) canvas->Draw(0, 0, left.Graphic());
  if (right.Graphic() != nullptr) canvas->Draw(Width() - right.Width(), 0, right.Graphic());
  if (middle.Graphic() != nullptr) {
    // With a width of 100 and caps of 10 and 12, the middle covers 10 to 88. It is stretched
    // across only and keeps its own height.
    canvas->StretchDraw({left.Width(), 0, Width() - right.Width(), middle.Height()}, middle.Graphic());
  }
}

void TSkImageButtonEx::DrawIcon(TCanvas* canvas) {
  if (!icon_visible_) return;
  auto& set = IconSet();
  TPicture* icon = &set[static_cast<std::size_t>(icon_state_)];
  // A missing hover or down icon falls back to the normal one of the same set; without that,
  // nothing is drawn.
  if (icon->Width() == 0) icon = &set[IconNormal];
  if (icon->Width() == 0) return;
  const int w = icon->Width();
  const int h = icon->Height();
  const int top = (Height() - h) / 2;
  // In a button 100 wide, an icon 16 wide with an offset of 10 covers 74 to 90.
  canvas->StretchDraw({Width() - w - icon_offset_, top, Width() - icon_offset_, top + h}, icon->Graphic());
}

void TSkImageButtonEx::Paint() {
  TCanvas* canvas = Canvas();
  TRect client = ClientRect();
  canvas->SetFont(Font());
  DrawFace(canvas, client);
  // Must follow SetFont, which would otherwise put the control's own font colour back.
  if (state_ == StateDisabled) canvas->Font()->SetColor(disabled_font_color_);

  UINT alignment = DT_CENTER;
  if (caption_alignment_ == taLeftJustify) {
    client.Left += text_offset_;
    alignment = DT_LEFT;
  } else if (caption_alignment_ == taRightJustify) {
    client.Right -= text_offset_;
    alignment = DT_RIGHT;
  }
  // Only the top moves, so the vertically centred text shifts by half: at a height of 23, an
  // offset of 4 moves its centre from 11.5 to 13.5.
  client.Top += text_top_offset_;
  canvas->Brush()->SetStyle(bsClear);
  // Without a transparent background the text would paint a filled box over the face.
  SetBkMode(canvas->Handle(), TRANSPARENT);
  DrawText(canvas->Handle(), Caption(), &client, alignment | DT_VCENTER | DT_SINGLELINE);

  DrawIcon(canvas);
  if (show_check_box_) {
    TPicture& box = checked_ ? check_box_checked_ : check_box_normal_;
    if (box.Width() >= 1 && box.Height() >= 1) {
      canvas->Draw(check_box_offset_, Height() / 2 - box.Height() / 2, box.Graphic());
    }
  }
}

// Hit tests and the mouse

bool TSkImageButtonEx::IconHitTest(int x, int y) {
  if (!icon_visible_) return false;
  // The Up set's normal icon measures the area whichever set is shown.
  const TPicture& measure = up_icons_[IconNormal];
  // The area runs on to the right and bottom edges, so the gap beside the icon counts too. With
  // width 100, icon 16 and offset 10, hits start at x = 75, since the left bound itself is
  // excluded.
  const TRect area{Width() - measure.Width() - icon_offset_, (Height() - measure.Height()) / 2, Width(), Height()};
  return x > area.Left && y > area.Top && ClientRect().Contains({x, y});
}

bool TSkImageButtonEx::CheckBoxHitTest(int x, int y) {
  // Measured by the unchecked picture whatever checked_ says, so the clickable area stays put when
  // the box toggles.
  const int w = check_box_normal_.Width();
  const int h = check_box_normal_.Height();
  const int t = Height() / 2 - h / 2;
  return TRect{check_box_offset_, t, check_box_offset_ + w, Height() - t}.Contains({x, y});
}

void TSkImageButtonEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A disabled button is not in StateNormal and so cannot be pressed.
  if (button == mbLeft && state_ == StateNormal) SetButtonState(StateDown);
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSkImageButtonEx::Click() {
  // Click and MouseUp both release the button; whichever comes second finds nothing to do.
  if (state_ == StateDown) SetButtonState(StateNormal);
  TGraphicControl::Click();
}

void TSkImageButtonEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (state_ == StateDown) SetButtonState(StateNormal);
  // Set ahead of the base call, so code run from there can ask IconState whether the release fell
  // on the icon.
  icon_state_ = IconHitTest(x, y) ? IconDown : IconNormal;
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSkImageButtonEx::MouseMove(TShiftState shift, int x, int y) {
  // Picks up hover when no enter message set it; the test of hover_ limits the redraw to the first
  // move.
  if (ClientRect().Contains({x, y}) && !hover_) {
    hover_ = true;
    Invalidate();
  }
  icon_state_ = IconHitTest(x, y) ? IconHover : IconNormal;
  TGraphicControl::MouseMove(shift, x, y);
}

void TSkImageButtonEx::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      if (show_check_box_ && CheckBoxHitTest(m.Pos().X, m.Pos().Y)) {
        // The box takes the press: no press and no click of the button.
        checked_ = !checked_;
        // The box is already toggled here, so the handler reads the new value from Checked.
        if (CheckBoxOnClick) CheckBoxOnClick(this);
        Repaint();
        return;
      }
      TGraphicControl::Dispatch(m);
      return;
    case CM_MOUSEENTER:
      // In the VCL a nonzero LParam names a child control the message is passed up for; only the
      // button's own entry counts.
      if (m.LParam == 0 && Enabled()) {
        // The control's OnMouseEnter, fired here only: a disabled button stays silent.
        if (OnMouseEnter) OnMouseEnter(this);
        hover_ = true;
        Invalidate();
      }
      return;
    case CM_MOUSELEAVE:
      if (m.LParam == 0 && Enabled()) {
        // Runs before hover_ is cleared, so Hovered still returns true inside the handler.
        if (OnMouseExit) OnMouseExit(this);
        hover_ = false;
        Invalidate();
      }
      TGraphicControl::Dispatch(m);
      return;
    case CM_ENABLEDCHANGED:
      // Either change drops a press in progress: a button disabled while down comes back as
      // StateNormal.
      state_ = Enabled() ? StateNormal : StateDisabled;
      TGraphicControl::Dispatch(m);
      return;
    default: TGraphicControl::Dispatch(m); return;
  }
}
