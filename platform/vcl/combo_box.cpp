/*
 * Implements a combo box that paints its own field and arrow button and answers the CB_ messages
 * itself. Keys and clicks arrive in DefaultHandler, which changes the selection or the dropped
 * state and reports it as CN_COMMAND; Dispatch turns that into the text update and the events.
 * SetItemIndex is the path for code: it sets index and text without sending CBN_SELCHANGE.
 */
#include <algorithm>

#include "platform/gfx/shapes.h"
#include "platform/vcl/owner_draw.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "platform/win/screen.h"

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
  control_style_ = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  CreateCanvas();
  SetBounds(Left(), Top(), 145, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  items_.OnChange = [this](TObject*) {
    // A list that shrinks below the selection clears it: index 4 is no longer valid once 4 items
    // are left.
    if (item_index_ >= items_.Count()) SetItemIndex(-1);
    Invalidate();
  };
}

// The handler uses this, so it is dropped before the members are destroyed.
TCustomComboBox::~TCustomComboBox() { items_.OnChange = nullptr; }

void TCustomComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  Invalidate();
}

void TCustomComboBox::SetItemHeight(int height) {
  if (height <= 0 || height == item_height_) return;
  item_height_ = height;
  Invalidate();
}

// An index outside the list counts as -1, no selection.
void TCustomComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  if (index == item_index_) {
    // Choosing the current item again still restores its text if the caption has since become
    // different.
    if (index >= 0 && Caption() != items_.Get(index)) SetText(items_.Get(index));
    return;
  }
  item_index_ = index;
  if (index >= 0) {
    SetText(items_.Get(index));
  } else if (style_ != csDropDown && style_ != csSimple) {
    SetText(std::string());
  }
  Invalidate();
}

void TCustomComboBox::Clear() {
  items_.Clear();
  SetItemIndex(-1);
  // Needed besides SetItemIndex, which keeps the text for csDropDown and csSimple and returns
  // early when the index is already -1.
  SetText(std::string());
}

// Reads the state by message, as SetDroppedDown changes it, so both go through the CB_ cases of
// DefaultHandler.
bool TCustomComboBox::DroppedDown() { return Perform(CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TCustomComboBox::SetDroppedDown(bool down) { Perform(CB_SHOWDROPDOWN, down ? 1 : 0, 0); }

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

// OnSelect takes the place of Change: when it is assigned, OnChange is not raised from here.
void TCustomComboBox::Select() {
  if (OnSelect) {
    OnSelect(this);
  } else {
    Change();
  }
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

// Choosing the current item again raises nothing. Only the index is set here; the text follows
// when Dispatch handles CBN_SELCHANGE.
void TCustomComboBox::ChooseByUser(int index) {
  if (index < 0 || index >= items_.Count() || index == item_index_) return;
  item_index_ = index;
  Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
}

void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->FillRect(rect);
  if (index >= 0 && index < items_.Count()) {
    // The background is already filled, so the text is drawn without one of its own. Index -1 gets
    // the fill only.
    canvas->Brush()->SetStyle(bsClear);
    std::string text = items_.Get(index);
    TRect r = rect;
    r.Left += 2;
    canvas->TextRect(r, text, {tfSingleLine, tfVerticalCenter, tfNoPrefix});
  }
}

void TCustomComboBox::PaintWindow(HDC dc) {
  TControlCanvas* canvas = ControlCanvas();
  const TControlCanvasDC paint_dc(*canvas, dc);
  const TRect client = ClientRect();
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(client);
  // With a client area of 100 by 20 and an arrow 17 wide, the face is {1, 1, 82, 19} and the
  // button below takes {83, 0, 100, 20}.
  TRect face{client.Left + 1, client.Top + 1, client.Right - arrow - 1, client.Bottom - 1};
  const bool focused = Focused();
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_COMBOBOX;
    item.itemID = item_index_;
    item.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED);
    item.hwndItem = WindowHandle();
    item.hDC = dc;
    item.rcItem = face;
    // CN_DRAWITEM paints with this same canvas and context, so the canvas lets go of the context
    // first. Taking it back afterwards makes the canvas select its tools afresh.
    canvas->SetHandle(nullptr);
    Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    canvas->SetHandle(dc);
  } else {
    canvas->SetFont(Font());
    if (focused && style_ == csDropDownList) {
      canvas->Brush()->SetColor(clHighlight);
      canvas->FillRect(face);
      canvas->Font()->SetColor(clHighlightText);
    }
    // Comes after the highlight so that grey wins on a disabled control.
    if (!Enabled()) canvas->Font()->SetColor(clGrayText);
    canvas->Brush()->SetStyle(bsClear);
    std::string text = Caption();
    TRect r = face;
    r.Left += 2;
    canvas->TextRect(r, text, {tfSingleLine, tfVerticalCenter, tfNoPrefix, tfEndEllipsis});
  }
  TRect button{client.Right - arrow, client.Top, client.Right, client.Bottom};
  DrawFrameControl(canvas->Handle(), &button, DFC_SCROLL,
                   DFCS_SCROLLDOWN | (dropped_ ? DFCS_PUSHED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
}

void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_WANTSPECIALKEY:
      // Enter and Esc close an open list; they must not reach the dialog's buttons too.
      if ((m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) && dropped_) {
        m.Result = 1;
        return;
      }
      TWinControl::Dispatch(m);
      return;
    case CN_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      if (item == nullptr) return;
      PaintOwnerDrawnItem(*ControlCanvas(), *this, *item,
                          [this](int index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
      m.Result = 1;
      return;
    }
    case CN_COMMAND:
      switch (HIWORD(m.WParam)) {
        case CBN_DROPDOWN:
          DropDown();
          // Runs after OnDropDown, so items the handler adds or removes are already in the list.
          AdjustDropDown();
          break;
        case CBN_CLOSEUP: CloseUp(); break;
        case CBN_SELCHANGE:
          // The text is set before Click and Select, so their handlers already see the new choice.
          if (item_index_ >= 0 && item_index_ < items_.Count()) SetText(items_.Get(item_index_));
          Invalidate();
          Click();
          Select();
          break;
        default: break;
      }
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The field is painted differently with focus, so gaining or losing it needs a repaint.
      Invalidate();
      TWinControl::Dispatch(m);
      return;
    default: TWinControl::Dispatch(m); return;
  }
}

void TCustomComboBox::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    // Asks the dialog to leave the arrow keys to this control, which moves the selection with
    // them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case CB_SHOWDROPDOWN: {
      const bool show = m.WParam != 0;
      if (show != dropped_) {
        // Set before the notice, so a handler that asks DroppedDown gets the new state. A request
        // for the present state sends no notice.
        dropped_ = show;
        Invalidate();
        Perform(CN_COMMAND, MAKEWPARAM(0, show ? CBN_DROPDOWN : CBN_CLOSEUP), 0);
      }
      m.Result = 1;
      return;
    }
    case CB_GETDROPPEDSTATE: m.Result = dropped_ ? 1 : 0; return;
    case CB_GETCURSEL: m.Result = item_index_; return;
    case CB_SETCURSEL:
      // The signed cast brings back a -1 passed in the unsigned WParam, which clears the
      // selection.
      SetItemIndex(static_cast<int>(static_cast<std::intptr_t>(m.WParam)));
      m.Result = item_index_;
      return;
    case WM_LBUTTONDOWN:
      if (!Focused() && CanFocus()) SetFocus();
      Perform(CB_SHOWDROPDOWN, dropped_ ? 0 : 1, 0);
      return;
    case WM_KEYDOWN: {
      const bool alt = GetKeyState(VK_MENU) < 0;
      switch (m.WParam) {
        case VK_F4: Perform(CB_SHOWDROPDOWN, dropped_ ? 0 : 1, 0); return;
        case VK_DOWN:
          if (alt) {
            Perform(CB_SHOWDROPDOWN, dropped_ ? 0 : 1, 0);
          } else {
            // At the last item the minimum is the current index, and in an empty list it is -1;
            // ChooseByUser ignores both.
            ChooseByUser(std::min(item_index_ + 1, items_.Count() - 1));
          }
          return;
        // With nothing selected, the maximum of -2 and 0 picks the first item.
        case VK_UP: ChooseByUser(std::max(item_index_ - 1, 0)); return;
        case VK_HOME: ChooseByUser(0); return;
        case VK_END: ChooseByUser(items_.Count() - 1); return;
        case VK_RETURN:
        case VK_ESCAPE:
          if (dropped_) Perform(CB_SHOWDROPDOWN, 0, 0);
          return;
        default: break;
      }
      break;
    }
    default: break;
  }
  TWinControl::DefaultHandler(m);
}
