/*
 * Filters the messages of the drop-down's list on both sides of the base handler. Right-button
 * input is dropped and item drawing goes to the combo box before it; scroll bar syncing and hover
 * tracking come after it, so they see the state the list has just reached.
 */
#include "controls/sk_combo_box_list.h"

#include "controls/hidden_scroll_bars.h"
#include "controls/sk_combo_box.h"

TSkComboBoxList::TSkComboBoxList(TComponent* owner, TSkComboBox* combo) : TListBox(owner), combo_(combo) {
  SetName("SelfComboboxList");
  SetBorderStyle(bsNone);
  SetStyle(lbOwnerDrawFixed);
  SetTabStop(false);
}

void TSkComboBoxList::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CONTEXTMENU:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return;
    case CN_DRAWITEM:
      if (combo_ != nullptr && m.LParam != 0) {
        combo_->DrawListItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam));
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TListBox::WndProc(m);
  switch (m.Msg) {
    case WM_PAINT:
    case WM_VSCROLL:
    case LB_SETTOPINDEX:
    case WM_MOUSEWHEEL:
      if (combo_ != nullptr) combo_->SyncScrollBar(true);
      return;
    case WM_NCCALCSIZE:
      if (HandleAllocated()) WidenClientOverOwnScrollBars(WindowHandle(), m);
      return;
    case WM_NCHITTEST:
      // Left as a scroll bar hit, a press here would start the system's own scrolling on a bar
      // nobody sees.
      if (m.Result == HTVSCROLL) m.Result = HTCLIENT;
      return;
    case WM_MOUSEMOVE:
      if (combo_ != nullptr) combo_->TrackHover(m.Pos());
      return;
    default: return;
  }
}
