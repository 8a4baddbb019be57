// TSkListView: the small overrides of the class library's list view: a font change that the
// columns and the label lines follow, a change of showing, the end of a drag and of a label
// edit, and whether the items are written with the form.
#include "listview/list_items.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/list_view_messages.h"
#include "platform/win/message_loop.h"

void TSkListView::CMFontChanged(TMessage& m) {
  TListView::Dispatch(m);
  TkListColumns* columns = Columns();
  for (int i = 0; i < columns->Count(); ++i) {
    TkListColumn* column = columns->Items(i);
    if (column->ParentFont()) column->TakeColumnFont(Font(), true);
  }
  // Copies the view's font into the label lines' font while they follow it.
  if (AllSkinItem()->LabelFontParent()) AllSkinItem()->SetLabelFontParent(true);
  InvalidateIfWindow();
}

void TSkListView::CMShowingChanged(TMessage& m) { TWinControl::Dispatch(m); }

void TSkListView::RearrangeIcons() {
  // Switching auto-arrange off and back on makes the control arrange afresh.
  SetWindowStyleBit(!IconOptions()->AutoArrange(), LVS_AUTOARRANGE, false);
  SetWindowStyleBit(IconOptions()->AutoArrange(), LVS_AUTOARRANGE, false);
}

void TSkListView::DoEndDrag(TObject* target, int x, int y) {
  TListView::DoEndDrag(target, x, y);
  if (!OwnerData() || !HandleAllocated()) return;
  int start = -1;
  if (ViewStyle() == vsList || ViewStyle() == vsReport) {
    start = static_cast<int>(SendMessage(WindowHandle(), LVM_GETTOPINDEX, 0, 0));
  } else if (TListItem* nearest = GetNearestItem({0, 0}, sdAll); nearest != nullptr) {
    start = nearest->Index();
  }
  if (start < 0) return;
  const int count = Items()->Count();
  for (int row = start; row < count; ++row) SetRowState(row, 0, LVIS_DROPHILITED);
}

void TSkListView::Edit(const LVITEM& item) {
  TListView::Edit(item);
  if (Items()->UpdateCount() > 0 || ViewStyle() == vsList || ViewStyle() == vsReport || LoadingOrCreating() ||
      !HandleAllocated()) {
    return;
  }
  SendMessage(WindowHandle(), LVM_ARRANGE, IconOptions()->Arrangement() == iaLeft ? LVA_ALIGNLEFT : LVA_ALIGNTOP, 0);
  if (OwnerData()) RearrangeIcons();
}

bool TSkListView::IsItemsStored() {
  if (!OwnerData() || !Items()->Store().empty()) return true;
  // Rows kept for a window being made again are items to write.
  return Recreating() && FSavedOwnerDataCount != 0;
}
