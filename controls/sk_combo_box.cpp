/*
 * Splits a combo box into a model and the controls that show it. The TComboBox base keeps items,
 * selection and text, while its own window is clipped away at run time; a sibling face control and
 * a pop-up form holding a list and a scroll bar are what the user sees. Setters and WndProc pass
 * changes on to the face, opening copies the items into the list, and a pick is written back to
 * the model. Methods test these parts for null, since calls can come before they are made or after
 * BeforeDestruction has cleared them.
 */
#include "controls/sk_combo_box.h"

#include <algorithm>

#include "controls/parent_background.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_combo_box_list.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_combobox_list_form.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/owner_draw.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_info.h"

// The list goes below the face unless it would pass the form's bottom and fits wholly above. With
// the face at Y 500 and 20 high, a list of 100 and a form from 0 to 600, 520 + 100 passes 600 and
// 500 - 100 is not above 0, so top is 400. When neither side has room it stays below.
TRect ComboDropDownRect(TPoint face_origin, int face_height, int width, int height, const TRect& form_rect) {
  int top = face_origin.Y + face_height;
  if (form_rect.Bottom < top + height && face_origin.Y - height >= form_rect.Top) top = face_origin.Y - height;
  return Bounds(face_origin.X, top, width, height);
}

TSkComboBox::TSkComboBox(TComponent* owner) : TComboBox(owner) {
  face_ = MakeComponent<TSkComboBoxPanel>(this, this);
  face_->SetBounds(0, 0, 0, 0);
  background_option_.OnChange = [this](TObject* sender) { SkinChanged(sender); };
  for (TPicture* picture : {&background_, &background_hot_, &background_focus_, &background_click_,
                            &background_disable_}) {
    picture->OnChange = [this](TObject* sender) { SkinChanged(sender); };
  }
  SetParentColor(false);
  SetColor(static_cast<TColor>(0));
  SetStyle(csOwnerDrawFixed);
  control_style_ -= csFixedHeight;

  form_ = MakeComponent<TSkComboboxListForm>(this, this);
  form_->SetPopupOwner(this);
  form_->SetColor(border_color_);
  form_->OnClosePopup = [this](TObject*, TPopupCloseReason) {
    // Closed by the drop-down itself (a press outside, Esc, deactivation): the model follows.
    CloseDropDown();
    RepaintFace();
  };

  list_ = MakeComponent<TSkComboBoxList>(form_, this);
  list_->SetParent(form_);
  list_->SetAlign(alClient);
  // Picking and closing are separate: ListPicked leaves the list open, and the release of the left
  // button closes it.
  list_->OnClick = [this](TObject*) { ListPicked(); };
  list_->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int, int) {
    if (button == mbLeft) CloseDropDown();
  };

  vscroll_ = MakeComponent<TSkScrollBar>(form_);
  vscroll_->SetName("SelfVScroll");
  vscroll_->SetKind(sbVertical);
  vscroll_->SetParent(form_);
  vscroll_->SetAlign(alRight);
  vscroll_->SetOption(kOptionAutoSize, true);
  vscroll_->SetOption(kOptionAutoHide, true);
  vscroll_->SetDoubleBuffered(false);
  vscroll_->SetOnScroll([this](TObject*, bool, TIScrollCode, TScrollMode, int) { BarScrolled(); });
  // A press on the bar may take the mouse from the drop-down; it gets it back afterwards.
  const TWndMethod bar_proc = vscroll_->WindowProc();
  // The bar's previous window procedure is captured by value and runs first, so the bar still
  // handles its own messages before the mouse is taken back.
  vscroll_->SetWindowProc(MakeWndMethod([this, bar_proc](TMessage& m) {
    (*bar_proc)(m);
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && form_ != nullptr) form_->TakeMouseBack();
  }));
}

// Runs the clean-up even if nobody called BeforeDestruction before; when it has already run,
// destroying_ makes this call return at once.
TSkComboBox::~TSkComboBox() { TSkComboBox::BeforeDestruction(); }

void TSkComboBox::BeforeDestruction() {
  if (destroying_) return;
  destroying_ = true;
  if (list_ != nullptr) list_->ForgetComboBox();
  if (form_ != nullptr) {
    // The callback is cut before ClosePopup, so closing the form here cannot call back into a
    // combo box that is being taken apart.
    form_->OnClosePopup = nullptr;
    form_->ForgetComboBox();
    form_->ClosePopup();
  }
  if (face_ != nullptr) face_->ForgetComboBox();
  background_option_.OnChange = nullptr;
  for (TPicture* picture : {&background_, &background_hot_, &background_focus_, &background_click_,
                            &background_disable_}) {
    // A picture that changes from here on must not reach SkinChanged, which would place and
    // repaint the face.
    picture->OnChange = nullptr;
  }
  TComboBox::BeforeDestruction();
  // The sub-components have gone with the combo box.
  face_ = nullptr;
  form_ = nullptr;
  list_ = nullptr;
  vscroll_ = nullptr;
}

bool TSkComboBox::Loading() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

// Properties

void TSkComboBox::SetComboboxHeight(int height) {
  if (height == combobox_height_) return;
  combobox_height_ = height;
  PlaceFace();
}

void TSkComboBox::SetFontDisableColor(TColor color) {
  if (color == font_disable_color_) return;
  font_disable_color_ = color;
  if (!Enabled()) RepaintFace();
}

void TSkComboBox::SetTextOffX(int offset) {
  if (offset == text_off_x_) return;
  text_off_x_ = offset;
  RepaintFace();
}

void TSkComboBox::SkinChanged(TObject* sender) {
  if (sender == &background_option_ && background_option_.AutoMarginsRequested()) {
    // Automatic margins are a third of the normal background picture, rounded down: a 30 x 25
    // picture gives 10 and 8.
    background_option_.SetMargins(background_.Width() / 3, background_.Height() / 3, -1000, -1000);
  }
  // While properties are still being read the sizes are not final; Loaded places the face once
  // they are.
  if (!Loading()) {
    PlaceFace();
    RepaintFace();
  }
}

// A positive height set by the user wins. Otherwise the background picture's height counts, if
// that is asked for with -1 or no background option is set, and only when it is above 9 pixels;
// the item height is the last resort. So with height 0 and an empty option, a 26-pixel picture
// gives 26 and a 9-pixel one gives ItemHeight().
int TSkComboBox::FaceHeight() {
  if (combobox_height_ > 0) return combobox_height_;
  if ((combobox_height_ == -1 || background_option_.Empty()) && background_.Height() > 9) return background_.Height();
  return ItemHeight();
}

// Place and looks

void TSkComboBox::PlaceFace() {
  if (face_ == nullptr) return;
  const int height = FaceHeight();
  // The face shares the combo box's parent, so it uses the same coordinates, and it sits on the
  // bottom edge: Top 10, Height 30 and a face of 24 put it at 16.
  face_->SetBounds(Left(), Top() + Height() - height, Width(), height);
}

void TSkComboBox::RepaintFace() {
  if (face_ != nullptr) face_->Invalidate();
}

void TSkComboBox::SetBounds(int left, int top, int width, int height) {
  TComboBox::SetBounds(left, top, width, height);
  PlaceFace();
}

void TSkComboBox::Loaded() {
  TComboBox::Loaded();
  PlaceFace();
}

void TSkComboBox::SetItemHeight(int height) {
  TComboBox::SetItemHeight(height);
  // FaceHeight may fall back on the item height, so the face has to be placed again.
  PlaceFace();
}

void TSkComboBox::SetParent(TWinControl* parent) {
  TComboBox::SetParent(parent);
  if (face_ == nullptr) return;
  // The face is a sibling, not a child, so it must follow each change of parent itself, and it is
  // raised to lie over the combo box.
  face_->SetParent(parent);
  PlaceFace();
  if (parent != nullptr) face_->BringToFront();
}

void TSkComboBox::BringToFront() {
  TComboBox::BringToFront();
  // The face is raised after the combo box, or the combo box would end up covering it.
  if (face_ != nullptr && face_->Parent() != nullptr) face_->BringToFront();
}

void TSkComboBox::Invalidate() {
  TComboBox::Invalidate();
  RepaintFace();
}

void TSkComboBox::Repaint() {
  TComboBox::Repaint();
  if (face_ != nullptr) face_->Repaint();
  if (list_ != nullptr) list_->Repaint();
}

void TSkComboBox::SetHint(const std::string& hint) {
  TComboBox::SetHint(hint);
  if (face_ != nullptr) face_->SetHint(hint);
}

void TSkComboBox::SetFocus() {
  // At run time the call does nothing: the clipped model window is not given the focus this way.
  if (ComponentState().Contains(csDesigning)) TComboBox::SetFocus();
}

void TSkComboBox::CreateParams(TCreateParams& params) {
  TComboBox::CreateParams(params);
  params.ExStyle |= WS_EX_TRANSPARENT;
}

void TSkComboBox::CreateWnd() {
  TComboBox::CreateWnd();
  // The window is the model's only: it is never seen.
  if (!ComponentState().Contains(csDesigning)) SetWindowRgn(WindowHandle(), CreateRectRgn(0, 0, 0, 0), true);
}

// Composes parent background and face in an off-screen buffer and copies it in one go. The origin
// is shifted so that DrawFace can draw from 0, 0, and must be restored before BitBlt, whose source
// coordinates would be shifted too.
void TSkComboBox::PaintWindow(HDC dc) {
  TSkBitmap buffer(Width(), Height());
  TCanvas* canvas = buffer.Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  PaintParentBackground(this, canvas, 0, 0);
  if (face_ != nullptr) {
    const TRect face = Bounds(face_->Left() - Left(), face_->Top() - Top(), face_->Width(), face_->Height());
    const int saved = SaveDC(canvas->Handle());
    OffsetViewportOrgEx(canvas->Handle(), face.Left, face.Top, nullptr);
    face_->DrawFace(canvas, Bounds(0, 0, face.Width(), face.Height()));
    RestoreDC(canvas->Handle(), saved);
  }
  BitBlt(dc, 0, 0, Width(), Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

// Drawing items

void TSkComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->FillRect(rect);
  // An index without an item, such as -1 for no selection, gets its background only.
  if (index < 0 || index >= Items()->Count()) return;
  std::string text = Items()->Get(index);
  TRect r = rect;
  // TrackHover adds the same text_off_x_ + 3 when it tests whether a text fits; the two must
  // change together.
  r.Left += text_off_x_ + 3;
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextRect(r, text, {tfSingleLine, tfVerticalCenter, tfNoPrefix});
}

void TSkComboBox::DrawListItem(const DRAWITEMSTRUCT& item) {
  PaintOwnerDrawnItem(*ControlCanvas(), *this, item, [this](int index, TRect rect, TOwnerDrawState state) {
    TCanvas* canvas = Canvas();
    if (state.Contains(odSelected)) {
      canvas->Brush()->SetColor(item_hot_bg_color_);
      canvas->Font()->SetColor(item_hot_color_);
    } else {
      // clDefault stands for the combo box's own font colour. The colours are set before DrawItem,
      // so an OnDrawItem handler starts with them too.
      canvas->Font()->SetColor(item_color_ != clDefault ? item_color_ : Font()->Color());
    }
    DrawItem(index, rect, state);
  });
}

// Dropping down

void TSkComboBox::DropDown() {
  // AdjustDropDown takes the list's width from the form, so the form gets the face's width here
  // first.
  if (form_ != nullptr && face_ != nullptr) form_->SetWidth(face_->Width());
  TComboBox::DropDown();
  RepaintFace();
}

void TSkComboBox::AdjustDropDown() {
  TCustomForm* parent_form = GetParentForm(this);
  if (parent_form == nullptr || form_ == nullptr || list_ == nullptr || face_ == nullptr) return;
  form_->SetShowHint(false);
  form_->SetCustomHint(nullptr);
  form_->SetColor(border_color_);
  list_->SetColor(Color());
  list_->SetItemHeight(ItemHeight());
  form_->HandleNeeded();
  list_->Items()->Assign(Items());
  // Hovering starts at the current item, so a mouse already over it changes nothing in TrackHover.
  hover_index_ = ItemIndex();
  list_->SetItemIndex(ItemIndex());
  list_->SetTopIndex(ItemIndex());

  // An empty list still shows one row. With a DropDownCount of 8, three items of 20 pixels and a
  // border of 1, the height is 3 * 20 + 2 = 62.
  const int rows = std::min(DropDownCount(), std::max(Items()->Count(), 1));
  const int height = rows * ItemHeight() + 2 * form_->BorderWidth();
  TRect form_rect;
  GetWindowRect(parent_form->Handle(), &form_rect);
  const TRect rect =
      ComboDropDownRect(face_->ClientToScreen({0, 0}), FaceHeight(), form_->Width(), height, form_rect);
  form_->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  // The bar takes the list's range before the form appears, and is synchronised again with a
  // repaint once it is up.
  SyncScrollBar(false);
  form_->ShowIn(rect);
  SyncScrollBar(true);
}

void TSkComboBox::CloseUp() {
  TComboBox::CloseUp();
  if (form_ != nullptr) form_->ClosePopup();
  hover_index_ = -1;
  RepaintFace();
}

void TSkComboBox::Select() {
  TComboBox::Select();
  RepaintFace();
}

// The list

void TSkComboBox::SyncScrollBar(bool repaint_now) {
  // While the bar itself is scrolling the list, the list's position must not be written back to
  // the bar.
  if (bar_scrolling_ || vscroll_ == nullptr || list_ == nullptr || !list_->HandleAllocated()) return;
  vscroll_->SetParamsFromWindow(list_->WindowHandle(), SB_VERT, false, repaint_now);
}

void TSkComboBox::BarScrolled() {
  if (list_ == nullptr || vscroll_ == nullptr) return;
  bar_scrolling_ = true;
  try {
    // The position travels in the high word of WParam, so only its low 16 bits arrive.
    list_->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, vscroll_->Position()), 0);
  } catch (...) {
    // Without this reset an exception would leave SyncScrollBar switched off for good.
    bar_scrolling_ = false;
    throw;
  }
  bar_scrolling_ = false;
}

void TSkComboBox::TrackHover(TPoint pos) {
  if (list_ == nullptr) return;
  const int index = list_->ItemAtPos(pos, true);
  if (index == hover_index_) return;
  hover_index_ = index;
  if (index < 0) {
    list_->SetHint(std::string());
    Application().CancelHint();
    return;
  }
  // Hovering moves the selection of the list only; the model's ItemIndex stays until ListPicked.
  list_->SetItemIndex(index);
  if (list_->ShowHint()) {
    const std::string text = list_->Items()->Get(index);
    TCanvas* canvas = list_->Canvas();
    canvas->SetFont(Font());
    // Only a text that is cut off gets a hint: 120 pixels wide with offset 0 needs 123, so a
    // client width of 122 shows it.
    const bool fits = canvas->TextWidth(text) + text_off_x_ + 3 < list_->ClientWidth();
    list_->SetHint(fits ? std::string() : text);
    Application().CancelHint();
  }
}

void TSkComboBox::ListPicked() {
  if (list_ == nullptr) return;
  const int index = list_->ItemIndex();
  if (index < 0) return;
  // Text and index are set before Click and Select, so that handlers called from there find the
  // new choice.
  SetText(list_->Items()->Get(index));
  SetItemIndex(index);
  Click();
  Select();
  SyncScrollBar(true);
}

// Messages

void TSkComboBox::WndProc(TMessage& m) {
  const bool designing = ComponentState().Contains(csDesigning);
  switch (m.Msg) {
    case WM_ERASEBKGND:
    case WM_NCPAINT:
      if (!designing) return;
      break;
    case WM_NCHITTEST:
      if (!designing) {
        // Mouse hits fall through to the window beneath in the same thread.
        m.Result = HTTRANSPARENT;
        return;
      }
      break;
    case CB_SHOWDROPDOWN: {
      // A model left dropped down without a drop-down (no parent form) is closed first.
      TMessage state{CB_GETDROPPEDSTATE, 0, 0, 0};
      // Asked of DefaultHandler directly, because the CB_GETDROPPEDSTATE case below would answer
      // for the pop-up form and not for the model.
      TComboBox::DefaultHandler(state);
      if (m.WParam != 0 && state.Result != 0 && (form_ == nullptr || !form_->PoppedUp())) {
        Perform(CB_SHOWDROPDOWN, 0, 0);
      }
      break;
    }
    case CB_GETDROPPEDSTATE:
      m.Result = form_ != nullptr && form_->PoppedUp() ? -1 : 0;
      return;
    case CM_TEXTCHANGED:
      // A hint the face took from its text is dropped, so that it may take a new one.
      if (ShowHint() && face_ != nullptr && (face_->Hint().empty() || face_->Hint() == face_->LastText())) {
        face_->SetHint(std::string());
        face_->SetShowHint(true);
      }
      break;
    case CM_ENTER:
    case CM_EXIT:
      if (face_ != nullptr) face_->Perform(m.Msg, 0, 0);
      break;
    default: break;
  }
  TComboBox::WndProc(m);
  switch (m.Msg) {
    case CM_VISIBLECHANGED:
      if (face_ != nullptr) face_->SetVisible(Visible());
      // The pop-up is a separate form, so hiding the combo box has to close it explicitly.
      if (!Visible() && form_ != nullptr) form_->ClosePopup();
      return;
    case CM_ENABLEDCHANGED:
      if (face_ != nullptr) face_->SetEnabled(Enabled());
      if (form_ != nullptr) form_->SetEnabled(Enabled());
      RepaintFace();
      return;
    case CM_TEXTCHANGED:
      if (face_ != nullptr) face_->Repaint();
      return;
    case CM_SHOWHINTCHANGED:
      if (face_ != nullptr) face_->SetShowHint(ShowHint());
      if (list_ != nullptr) list_->SetShowHint(ShowHint());
      return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED: RepaintFace(); return;
    default: return;
  }
}
