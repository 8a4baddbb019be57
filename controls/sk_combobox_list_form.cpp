#include "controls/sk_combobox_list_form.h"

#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_list.h"
#include "platform/win/input.h"

namespace {

bool IsButtonOrMoveMessage(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL;
}

}  // namespace

TSkComboboxListForm::TSkComboboxListForm(TComponent* owner, TSkComboBox* combo)
    : TPopupWindow(owner), combo_(combo) {
  SetName("SelfComboboxForm");
  SetBorderWidth(1);
  SetParentColor(false);
  SetDoubleBuffered(false);
}

void TSkComboboxListForm::ShowIn(const TRect& rect) {
  if (combo_ != nullptr && combo_->OnDropDownShow) combo_->OnDropDownShow(combo_);
  PopupIn(rect);
}

void TSkComboboxListForm::KeyDown(WORD& key, TShiftState shift) {
  TSkComboBoxList* list = combo_ != nullptr ? combo_->List() : nullptr;
  if (list == nullptr) return;
  switch (key) {
    case VK_RETURN:
      combo_->CloseDropDown();
      key = 0;
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      list->Perform(WM_KEYDOWN, key, 0);
      key = 0;
      return;
    default: TPopupWindow::KeyDown(key, shift); return;
  }
}

void TSkComboboxListForm::TakeMouseBack() {
  if (PoppedUp() && HandleAllocated() && GetCapture() == nullptr) SetCapture(WindowHandle());
}

void TSkComboboxListForm::WndProc(TMessage& m) {
  // While the drop-down holds the mouse, what comes over the list or the bar is theirs. A press
  // may hand the capture to one of them (a drag of the bar's thumb); when they give it back to
  // no one, the drop-down takes it again.
  const bool holding = PoppedUp() && HandleAllocated() && GetCapture() == WindowHandle();
  if (holding && m.Msg == WM_MOUSEWHEEL && combo_ != nullptr && combo_->List() != nullptr) {
    m.Result = combo_->List()->Perform(m.Msg, m.WParam, m.LParam);
    return;
  }
  if (holding && IsButtonOrMoveMessage(m.Msg)) {
    // The deepest control there: the list, or the drawn bar inside the bar's window.
    TControl* target = ControlAtPos(m.Pos(), false, true, true);
    if (target != nullptr) {
      const TPoint local = target->ScreenToClient(ClientToScreen(m.Pos()));
      m.Result = target->Perform(m.Msg, m.WParam, LParamFromPoint(local));
      TakeMouseBack();
      return;
    }
  }
  TPopupWindow::WndProc(m);
}
