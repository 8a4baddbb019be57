/*
 * Shows a combo box's entries in a popup holding a list box, while the combo box itself stays
 * invisible. AdjustDropDown copies entries, font and colours into the popup and opens it at the
 * combo box's rectangle. When the list's window is created, the popup passes the notice on and the
 * combo box puts ListWndProc before the list's own procedure. A pick comes back through
 * SetItemIndex and a CBN_SELCHANGE notice; painting and hints of the list are answered by the
 * combo box. Popup and list hold a plain pointer to the combo box, which ForgetComboBox must clear
 * before the combo box goes.
 */
#include "listview/inplace_combo_box.h"

#include <algorithm>

#include "listview/sk_list_view.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/shapes.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/owner_draw.h"
#include "platform/vcl/popup_window.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"

// The drop-down list: a list box that never takes the focus and ignores the right button.
class TkInplaceComboList : public TListBox {
 public:
  TkInplaceComboList(TComponent* owner, TkInplaceComboBox* combo) : TListBox(owner), combo_(combo) {
    SetBorderStyle(bsNone);
    SetStyle(lbOwnerDrawFixed);
    SetTabStop(false);
  }
  // Since the list has no focus, its keys reach it through TkInplaceDropDown::KeyDown.
  bool CanFocus() override { return false; }
  void ForgetComboBox() { combo_ = nullptr; }

  void WndProc(TMessage& m) override {
    switch (m.Msg) {
      case WM_CONTEXTMENU:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP: return;
      case CM_HINTSHOW:
        // The list stands in for the combo box, which answers for its entries.
        if (combo_ != nullptr) {
          m.Result = combo_->Perform(m.Msg, m.WParam, m.LParam);
          return;
        }
        break;
      case CN_DRAWITEM:
        // The combo box paints its entries.
        if (combo_ != nullptr && m.LParam != 0) {
          m.Result = combo_->Perform(CN_DRAWITEM, m.WParam, m.LParam);
          return;
        }
        break;
      default: break;
    }
    TListBox::WndProc(m);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TListBox::CreateParams(params);
    params.Style |= WS_VSCROLL;
    // This id comes back in the high word of WM_PARENTNOTIFY's WParam, where Dispatch uses it to
    // tell the list from other child windows.
    params.ID = kComboListId;
  }

 private:
  TkInplaceComboBox* combo_;
};

// The popup the list shows in. It tells the combo box of its list's window coming and going,
// hands the mouse over the list and the list's keys to the list, and closes the combo box's
// drop-down when it closes by itself (a press outside, Esc, deactivation).
class TkInplaceDropDown : public TPopupWindow {
 public:
  TkInplaceDropDown(TComponent* owner, TkInplaceComboBox* combo) : TPopupWindow(owner), combo_(combo) {
    SetDoubleBuffered(false);
    list_ = MakeComponent<TkInplaceComboList>(this, combo);
    list_->SetParent(this);
    list_->SetAlign(alClient);
    list_->OnClick = [this](TObject*) { Picked(); };
    // Releasing the left button closes the drop-down even when the selection did not change, a
    // case in which Picked does nothing.
    list_->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int, int) {
      if (button == mbLeft && combo_ != nullptr) combo_->SetDroppedDown(false);
    };
    OnClosePopup = [this](TObject*, TPopupCloseReason) {
      // The DroppedDown test keeps a close that the combo box has already carried out from being
      // started again.
      if (combo_ != nullptr && combo_->DroppedDown()) combo_->SetDroppedDown(false);
    };
  }

  TkInplaceComboList* List() const { return list_; }
  // Cuts the links in both directions: afterwards neither the popup nor its list calls the combo
  // box, and closing the popup runs no handler.
  void ForgetComboBox() {
    combo_ = nullptr;
    list_->ForgetComboBox();
    OnClosePopup = nullptr;
  }

  void KeyDown(WORD& key, TShiftState shift) override {
    switch (key) {
      case VK_RETURN:
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
      case VK_HOME:
      case VK_END:
        // The key is sent straight to the list's window; setting it to 0 then marks it as handled,
        // so nothing else acts on it.
        if (list_->HandleAllocated()) SendMessage(list_->WindowHandle(), WM_KEYDOWN, key, 0);
        key = 0;
        return;
      default: TPopupWindow::KeyDown(key, shift); return;
    }
  }

  void WndProc(TMessage& m) override {
    if (m.Msg == WM_PARENTNOTIFY && combo_ != nullptr) {
      const WORD event = LOWORD(m.WParam);
      // The list is a child of the popup, so Windows tells the popup and not the combo box;
      // ListCreated and ListDestroyed depend on this relay.
      if (event == WM_CREATE || event == WM_DESTROY) combo_->Perform(m.Msg, m.WParam, m.LParam);
    }
    // While the popup holds the mouse, what comes over the list is the list's, through its
    // window procedure; a press there may take the mouse, which the popup takes back afterwards.
    const bool holding = PoppedUp() && HandleAllocated() && GetCapture() == WindowHandle();
    if (holding && list_->HandleAllocated() && m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
      TPoint screen = ClientToScreen(m.Pos());
      TRect list_rect;
      GetWindowRect(list_->WindowHandle(), &list_rect);
      // The wheel goes to the list wherever the pointer is; other mouse messages must lie inside
      // the list's rectangle, or the popup handles them itself.
      if (m.Msg == WM_MOUSEWHEEL || list_rect.Contains(screen)) {
        const TPoint local = list_->ScreenToClient(screen);
        // A wheel message already carries screen coordinates, so its LParam passes unchanged; the
        // others are converted to the list's client coordinates.
        m.Result = SendMessage(list_->WindowHandle(), m.Msg, m.WParam,
                               m.Msg == WM_MOUSEWHEEL ? m.LParam : LParamFromPoint(local));
        if (PoppedUp() && GetCapture() == nullptr) SetCapture(WindowHandle());
        return;
      }
    }
    TPopupWindow::WndProc(m);
  }

 private:
  void Picked() {
    if (combo_ == nullptr) return;
    const int index = list_->ItemIndex();
    // No selection, or the entry already chosen, is no change and sends no notice.
    if (index < 0 || index == combo_->ItemIndex()) return;
    combo_->SetItemIndex(index);
    // Setting the index from code does not raise the selection notice, so it is sent here as if
    // the user had picked in the combo box; the high word carries the code.
    combo_->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
  }

  TkInplaceComboBox* combo_;
  TkInplaceComboList* list_ = nullptr;
};

TkInplaceComboBox::TkInplaceComboBox(TComponent* owner) : TComboBox(owner) {
  // The window argument is dropped because ListWndProc works on list_handle_. The procedure
  // captures this, so it must be off the list's window before the combo box is gone.
  list_proc_ = MakeWndProc([this](HWND, UINT msg, WPARAM w_param, LPARAM l_param) -> LRESULT {
    TMessage message{msg, w_param, l_param, 0};
    ListWndProc(message);
    return message.Result;
  });
}

TkInplaceComboBox::~TkInplaceComboBox() {
  // The destroying_ flag turns this into a no-op when BeforeDestruction has already run.
  TkInplaceComboBox::BeforeDestruction();
}

void TkInplaceComboBox::BeforeDestruction() {
  if (destroying_) return;
  destroying_ = true;
  // The order matters: first the list gets its own procedure back, then the popup forgets the
  // combo box, and then it is closed, so that closing cannot call back into a half-destroyed
  // object.
  Unsubclass();
  if (drop_down_ != nullptr) {
    drop_down_->ForgetComboBox();
    drop_down_->ClosePopup();
  }
  view_ = nullptr;
  TComboBox::BeforeDestruction();
  drop_down_ = nullptr;
}

TCustomListBox* TkInplaceComboBox::List() const {
  return drop_down_ != nullptr ? drop_down_->List() : nullptr;
}

TColor TkInplaceComboBox::ListBackColor() const {
  // clDefault follows the view's Color, or clWindow while no view is set.
  if (item_bg_color_ == clDefault) return view_ != nullptr ? view_->Color() : clWindow;
  return item_bg_color_;
}

void TkInplaceComboBox::CreateParams(TCreateParams& params) {
  TComboBox::CreateParams(params);
  params.ExStyle |= WS_EX_TRANSPARENT;
}

void TkInplaceComboBox::CreateWnd() {
  TComboBox::CreateWnd();
  // Only the drop-down list is ever seen; the row painter draws the cell.
  SetWindowRgn(WindowHandle(), CreateRectRgn(0, 0, 0, 0), true);
}

void TkInplaceComboBox::AdjustDropDown() {
  TComboBox::AdjustDropDown();
  // The popup is made at the first drop-down and reused; the settings below are copied anew at
  // each opening, so later changes to the combo box show the next time.
  if (drop_down_ == nullptr) {
    drop_down_ = MakeComponent<TkInplaceDropDown>(this, this);
    drop_down_->SetPopupOwner(this);
  }
  TkInplaceComboList* list = drop_down_->List();
  // Entries are at least as high as the font's text, so that none is cut.
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  // With text 15 pixels high and an ItemHeight of 13 the entries become 17 high. The result is
  // stored in the combo box, so a later smaller font does not lower it.
  SetItemHeight(std::max(ItemHeight(), canvas->TextHeight("Wg") + 2));
  drop_down_->SetColor(ListBackColor());
  list->SetColor(ListBackColor());
  list->SetItemHeight(ItemHeight());
  list->Font()->Assign(Font());
  list->Items()->Assign(Items());
  list->SetItemIndex(ItemIndex());
  // Without a selection ItemIndex is -1, and the list starts at its first entry.
  list->SetTopIndex(std::max(ItemIndex(), 0));
  // The frame takes a pixel on each side.
  const int rows = std::min(DropDownCount(), std::max(Items()->Count(), 1));
  // Three entries of 17 pixels with a DropDownCount of 8 give 3 * 17 + 2 = 53 pixels; an empty
  // list still gets one row, 19 pixels.
  drop_down_->SetBounds(0, 0, std::max(Width(), 16), rows * ItemHeight() + 2);
  drop_down_->HandleNeeded();
  TRect anchor;
  // The empty region hides the window but leaves its rectangle as it was, so it can still serve as
  // the anchor.
  GetWindowRect(WindowHandle(), &anchor);
  drop_down_->DropDownFrom(anchor);
  if (CanFocus()) SetFocus();
}

void TkInplaceComboBox::CloseUp() {
  // Forgetting the entry lets the next opening show a hint for the same entry again.
  HintItem = -1;
  // The popup may have closed by itself before this runs, hence the test.
  if (drop_down_ != nullptr && drop_down_->PoppedUp()) drop_down_->ClosePopup();
  TComboBox::CloseUp();
}

void TkInplaceComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  // A handler takes over the whole entry, background included; the colours are already set by
  // DrawItemMessage.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->FillRect(rect);
  // An index outside the entries, such as -1, gets the background and no text.
  if (index < 0 || index >= Items()->Count()) return;
  // With a clear brush the text is drawn over the fill without a background of its own.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(rect.Left + 2, rect.Top, Items()->Get(index));
}

void TkInplaceComboBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
    case WM_NCPAINT:
    case WM_PRINT:
    // Erase and paint requests end here, because the window has nothing to show.
    case WM_PRINTCLIENT: return;
    case WM_MOUSEWHEEL:
      // The wheel scrolls the drop-down list.
      if (list_handle_ != nullptr) ListWndProc(m);
      return;
    default: break;
  }
  TComboBox::WndProc(m);
  // This runs after the base class so that its background colour is replaced by the list's.
  if (m.Msg >= CN_CTLCOLOREDIT && m.Msg <= CN_CTLCOLORSTATIC && m.WParam != 0) {
    SetBkColor(reinterpret_cast<HDC>(m.WParam), ColorToRGB(ListBackColor()));
  }
}

void TkInplaceComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PARENTNOTIFY:
      if (HIWORD(m.WParam) == kComboListId) {
        const auto child = reinterpret_cast<HWND>(m.LParam);
        if (LOWORD(m.WParam) == WM_CREATE) ListCreated(child);
        if (LOWORD(m.WParam) == WM_DESTROY) ListDestroyed(child);
        return;
      }
      break;
    case CN_DRAWITEM: DrawItemMessage(m); return;
    case CM_HINTSHOW: HintShowMessage(m); return;
    default: break;
  }
  TComboBox::Dispatch(m);
}

// The list window

void TkInplaceComboBox::ListCreated(HWND list) {
  // Lets go of a former list window first, since one handle and one previous procedure are all
  // that is kept.
  Unsubclass();
  if (list == nullptr || !IsWindow(list)) return;
  list_handle_ = list;
  list_prev_proc_ = ::SetWindowProc(list, list_proc_);
  SendMessage(list, WM_NCPAINT, 1, 0);
  // A frame of its own, one pixel wide (ListWndProc sizes and paints it). The list lives in a
  // popup already, so it stays a child window.
  SetWindowLongPtr(list, GWL_STYLE, GetWindowLongPtr(list, GWL_STYLE) | WS_BORDER);
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, which now reaches ListWndProc and
  // reserves the pixel for the frame.
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TkInplaceComboBox::ListDestroyed(HWND list) {
  // A notice about a window other than the current list must not detach the current one.
  if (list != list_handle_) return;
  Unsubclass();
}

void TkInplaceComboBox::Unsubclass() {
  // The old procedure goes back only while list_proc_ is still the installed one; otherwise a
  // procedure set on top of it would be cut out.
  if (list_handle_ != nullptr && IsWindow(list_handle_) && GetWindowProc(list_handle_) == list_proc_) {
    ::SetWindowProc(list_handle_, list_prev_proc_);
  }
  list_handle_ = nullptr;
  list_prev_proc_ = nullptr;
}

void TkInplaceComboBox::ListWndProc(TMessage& m) {
  // Kept in a local so that previous uses the same window throughout the message.
  const HWND list = list_handle_;
  auto previous = [&] {
    if (list != nullptr) m.Result = CallWindowProc(list_prev_proc_, list, m.Msg, m.WParam, m.LParam);
  };
  try {
    switch (m.Msg) {
      case WM_ERASEBKGND: {
        const auto dc = reinterpret_cast<HDC>(m.WParam);
        if (dc != nullptr) {
          TRect box;
          GetClipBox(dc, &box);
          const HBRUSH brush = CreateSolidBrush(ColorToRGB(ListBackColor()));
          FillRect(dc, box, brush);
          DeleteObject(brush);
        }
        previous();
        return;
      }
      case WM_WINDOWPOSCHANGED:
        previous();
        // The frame is painted after the list has taken its new place, so that it fits the new
        // size.
        PaintListFrame();
        return;
      case WM_NCDESTROY:
        // The list's own procedure must see this last message before the handle and the pointer to
        // that procedure are cleared.
        previous();
        list_handle_ = nullptr;
        list_prev_proc_ = nullptr;
        return;
      case WM_NCCALCSIZE: {
        TRect* rect = nullptr;
        // With a nonzero WParam the rectangle is the first one in NCCALCSIZE_PARAMS, otherwise
        // LParam points to it directly. Shrinking it by one pixel on each side leaves the frame
        // outside the client area.
        if (m.WParam != 0) {
          auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
          if (params != nullptr) rect = &params->rgrc[0];
        } else {
          rect = reinterpret_cast<TRect*>(m.LParam);
        }
        if (rect != nullptr) InflateRect(*rect, -1, -1);
        m.Result = 0;
        return;
      }
      case WM_NCPAINT:
        PaintListFrame();
        m.Result = 0;
        return;
      case WM_KEYDOWN:
      case WM_KEYUP:
        // Enter is swallowed here, after the popup's KeyDown has passed it on; the other keys go
        // to the list.
        if (m.WParam == VK_RETURN) {
          m.Result = 0;
          return;
        }
        previous();
        return;
      case WM_MOUSEMOVE:
        previous();
        TrackListHint(m.Pos());
        return;
      case CM_HINTSHOWPAUSE:
        previous();
        // LParam points to the pause before a hint; 0 shows it at once.
        if (m.LParam != 0) *reinterpret_cast<int*>(m.LParam) = 0;
        return;
      default: previous(); return;
    }
  } catch (...) {
    // An exception must not leave a window procedure and pass through the system code that called
    // it.
    Application().HandleException(this);
  }
}

void TkInplaceComboBox::PaintListFrame() {
  if (list_handle_ == nullptr) return;
  const HDC dc = GetWindowDC(list_handle_);
  if (dc == nullptr) return;
  TRect window;
  GetWindowRect(list_handle_, &window);
  // A window DC starts at the window's own corner: a window from x = 100 to 220 is painted from 0
  // to 120.
  const TRect whole{0, 0, window.Width(), window.Height()};
  const HBRUSH fill = CreateSolidBrush(ColorToRGB(ListBackColor()));
  FillRect(dc, whole, fill);
  DeleteObject(fill);
  const HBRUSH frame = CreateSolidBrush(ColorToRGB(list_frame_color_));
  FrameRect(dc, whole, frame);
  DeleteObject(frame);
  ReleaseDC(list_handle_, dc);
  // The fill covers the entries as well, so the client area is marked for redrawing, without
  // another erase.
  InvalidateRect(list_handle_, nullptr, false);
}

// Hints for entries too wide to read

void TkInplaceComboBox::TrackListHint(TPoint pos) {
  TCustomListBox* list = List();
  if (list == nullptr) return;
  const int entry = list->ItemAtPos(pos, true);
  // Moves within one entry stop here, so the hint is not restarted at each mouse message.
  if (entry == HintItem) return;
  SetShowHint(true);
  // Set before the hint is activated, because HintShowMessage reads it to choose the text.
  HintItem = entry;
  if (ComponentState().Contains(csDesigning)) return;
  // The list stands in for the combo box: it is the hint control, and asks the combo box for its
  // text (CM_HINTSHOW below).
  list->SetShowHint(true);
  if (entry >= 0) {
    if (TCustomHint* custom = GetCustomHint()) {
      // The custom hint shows under the entry.
      const TRect entry_rect = list->ItemRect(entry);
      Application().SetHintControl(list);
      // The point is the middle of the entry's lower edge: an entry from 0 to 118 with its bottom
      // at 34 gives (59, 34).
      custom->ShowHint(list->ClientToScreen({(entry_rect.Left + entry_rect.Right) / 2, entry_rect.Bottom}));
      return;
    }
    Application().HideHint();
    Application().SetHintControl(list);
    Application().ActivateHint(list->ClientToScreen(pos));
  } else if (TCustomHint* custom = GetCustomHint()) {
    custom->HideHint(this);
  } else {
    Application().CancelHint();
  }
}

void TkInplaceComboBox::HintShowMessage(TMessage& m) {
  auto* info = reinterpret_cast<THintInfo*>(m.LParam);
  if (HintItem < 0 || info == nullptr || HintItem >= Items()->Count()) {
    TComboBox::Dispatch(m);
    return;
  }
  std::string text = Items()->Get(HintItem);
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  // A text 80 pixels wide in a combo box of 120 is readable, so its hint stays empty; one of 150
  // pixels is shown in full.
  if (canvas->TextWidth(text) < Width()) text.clear();
  info->HintStr = text;
  info->ReshowTimeout = 0;
  m.Result = 0;
}

// Entries

void TkInplaceComboBox::DrawItemMessage(TMessage& m) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
  if (item == nullptr) return;
  PaintOwnerDrawnItem(*ControlCanvas(), *this, *item, [this](int index, TRect rect, TOwnerDrawState state) {
    TCanvas* canvas = Canvas();
    // A selected entry takes the hot colours. Otherwise the background follows the list when there
    // is a view, and the font keeps its colour if item_color_ is clDefault.
    if (state.Contains(odSelected)) {
      canvas->Brush()->SetColor(item_hot_bg_color_);
      canvas->Font()->SetColor(item_hot_color_);
    } else if (view_ != nullptr) {
      canvas->Brush()->SetColor(ListBackColor());
      if (item_color_ != clDefault) canvas->Font()->SetColor(item_color_);
    }
    DrawItem(index, rect, state);
  });
  m.Result = 1;
}
