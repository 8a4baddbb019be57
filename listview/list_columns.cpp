// TkListColumn, TkListColumns, TkNotifyComponent, TLVPicture and the cell-kind lookup.
#include "listview/list_columns.h"

#include "listview/list_item.h"
#include "listview/lv_picture.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "platform/base/text.h"
#include "platform/vcl/header_messages.h"
#include "platform/win/message_loop.h"

void TkNotifyComponent::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (OnNotify) OnNotify(target_, component, operation);
}

void TLVPicture::Changed(TObject* sender) {
  TPicture::Changed(sender);
  // The skin hears of the change even while the view is being read from a form; only the repaint
  // waits.
  if (View != nullptr) View->SkinPictureChanged();
  if (View != nullptr && !View->ComponentState().Contains(csReading)) View->Invalidate();
}

TkListColumn::TkListColumn(TCollection* collection) : TListColumn(collection) {
  // View stays null when the collection belongs to another kind of list view, so the methods test
  // it before use.
  View = dynamic_cast<TSkListView*>(ListView());
  if (View != nullptr) {
    column_font_.Assign(View->Font());
    column_header_font_.Assign(View->HeaderFont());
  }
  // The handlers are set after the fonts are copied from the view; otherwise the copying would run
  // FontChanged and clear parent_font_.
  column_font_.OnChange = [this](TObject*) { FontChanged(); };
  column_header_font_.OnChange = [this](TObject*) { FontChanged(); };
  ImageLink.OnChange = [this](TObject*) {
    if (View != nullptr && View->HandleAllocated()) View->Invalidate();
  };
  // The column is a collection item and cannot receive free notifications itself, so this
  // component listens for it and drops an image list that is being freed.
  ImageNotifier.reset(MakeComponent<TkNotifyComponent>(this, nullptr));
  ImageNotifier->OnNotify = [this](TObject*, TComponent* component, TOperation operation) {
    if (operation == opRemove && component == icon_img_list_) SetIconImgList(nullptr);
  };
}

TkListColumn::~TkListColumn() {
  // The view must not keep a pointer to a freed column as its sort column.
  if (View != nullptr && View->FSortColumn == this) View->FSortColumn = nullptr;
  if (icon_img_list_ != nullptr) {
    // Both registrations point at members of this column, so they must be undone before those
    // members are destroyed.
    icon_img_list_->UnRegisterChanges(&ImageLink);
    icon_img_list_->RemoveFreeNotification(ImageNotifier.get());
  }
}

void TkListColumn::InvalidateShowingView() {
  if (View != nullptr && View->HandleAllocated() && View->Showing()) View->Invalidate();
}

void TkListColumn::SetAlignment(TAlignment alignment) {
  if (alignment == Alignment()) return;
  if (Index() != 0) {
    TListColumn::SetAlignment(alignment);
    return;
  }
  // The control cannot align the first column; the view paints it aligned itself.
  StoreAlignment(alignment);
  Changed(false);
  if (View != nullptr) View->Repaint();
}

// Takes over a font without telling the view, with the caller deciding whether the column still
// counts as following it.
void TkListColumn::TakeColumnFont(TFont* font, bool parent) {
  CopyFont(column_font_, font);
  parent_font_ = parent;
}

void TkListColumn::TakeHeaderFont(TFont* font, bool parent) {
  CopyFont(column_header_font_, font);
  parent_font_ = parent;
}

// Without the silenced handler, FontChanged would clear parent_font_ and repaint for a copy made
// by the code itself.
void TkListColumn::CopyFont(TFont& target, TFont* source) {
  // The target's own change handler hears nothing of the copy.
  TValueScope<TNotifyEvent> quiet(target.OnChange, nullptr);
  target.Assign(source);
}

void TkListColumn::SetColumnFont(TFont* font) {
  // The column has its own copy, and parent_font_ is off, before the view is told.
  TakeColumnFont(font, false);
  if (View != nullptr) View->SetColumnFont(Index(), font);
}

void TkListColumn::SetColumnHeaderFont(TFont* font) {
  TakeHeaderFont(font, false);
  if (View != nullptr) View->SetColumnHeaderFont(Index(), font);
}

void TkListColumn::SetColumnType(TListColumnType type) {
  if (View != nullptr) {
    // With a view, the change is left to the view and column_type_ is not touched here.
    View->SetColumnType(Index(), type);
  } else {
    column_type_ = type;
  }
}

void TkListColumn::SetParentFont(bool on) {
  // Switching on copies the view's present fonts; switching off changes the flag alone and leaves
  // the fonts as they are.
  if (on && View != nullptr) {
    CopyFont(column_font_, View->Font());
    CopyFont(column_header_font_, View->HeaderFont());
    InvalidateShowingView();
  }
  parent_font_ = on;
}

void TkListColumn::SetFixedWidth(bool on) {
  if (on == fixed_width_) return;
  fixed_width_ = on;
  // The flag is already stored at this point, so it holds even when no header is there to be told.
  if (View == nullptr || View->ComponentState().Contains(csDesigning)) return;
  const HWND header = View->FHeaderHandle != nullptr ? View->FHeaderHandle : View->HeaderHandle();
  if (header == nullptr) return;
  HDITEM item;
  item.mask = HDI_FORMAT;
  // The present format is read first, so that changing the one bit keeps the alignment and other
  // format flags; the mask limits both messages to the format.
  if (SendMessage(header, HDM_GETITEMW, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&item)) == 0) return;
  item.fmt = on ? (item.fmt | HDF_FIXEDWIDTH) : (item.fmt & ~HDF_FIXEDWIDTH);
  SendMessage(header, HDM_SETITEMW, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&item));
}

void TkListColumn::SetIconImgList(TCustomImageList* list) {
  if (list == icon_img_list_) return;
  // The old list is let go before the new one is registered, because both use the same ImageLink
  // and ImageNotifier.
  if (icon_img_list_ != nullptr) {
    icon_img_list_->UnRegisterChanges(&ImageLink);
    icon_img_list_->RemoveFreeNotification(ImageNotifier.get());
  }
  icon_img_list_ = list;
  if (list != nullptr) {
    list->RegisterChanges(&ImageLink);
    list->FreeNotification(ImageNotifier.get());
  }
  if (View != nullptr && View->HandleAllocated()) View->Invalidate();
}

void TkListColumn::SetTextOffset(int offset) {
  if (offset == text_offset_) return;
  text_offset_ = offset;
  InvalidateShowingView();
}

void TkListColumn::SetShowHeaderDividing(bool on) {
  if (on == show_header_dividing_) return;
  show_header_dividing_ = on;
  InvalidateShowingView();
}

void TkListColumn::GetComboBoxText(int index, const std::string& fallback, bool from_editor, std::string& text) {
  // The fallback stays when the index lies outside the chosen list, for example -1 for no
  // selection.
  text = fallback;
  // The in-place combo box is the editors' (its list is the one shown while it is open).
  TStrings* list = from_editor && View != nullptr && View->InplaceComboItems() != nullptr
                       ? View->InplaceComboItems()
                       : static_cast<TStrings*>(&combo_box_items_);
  if (index >= 0 && index < list->Count()) text = list->Get(index);
}

void TkListColumn::FontChanged() {
  // A direct change to either font means the column no longer follows the view's fonts.
  parent_font_ = false;
  if (View != nullptr && View->Showing()) View->Invalidate();
}

TkListColumns::TkListColumns(TSkListView* view) : TListColumns(view, ItemClass<TkListColumn>()) {}

// Looks for a kind of the cell's own first and falls back to the column's, or to ltNone when there
// is no view or no such column.
TListColumnType GetCellType(TkListItem* item, int column) {
  TListColumnType fallback = ltNone;
  TSkListView* view = item != nullptr ? item->View : nullptr;
  if (view != nullptr && column >= 0 && column < view->Columns()->Count()) {
    fallback = view->Columns()->Items(column)->ColumnType();
  }
  if (item == nullptr || !item->ColumnValues) return fallback;
  // ColumnValues holds name and value pairs keyed by column number: the entry 2=1 gives column 2
  // of this item the kind numbered 1, if that is below kListColumnTypeCount. Text that is no
  // number becomes -1 and is refused below.
  const int at = item->ColumnValues->IndexOfName(std::to_string(column));
  if (at < 0) return fallback;
  const int value = StrToIntDef(item->ColumnValues->ValueFromIndex(at), -1);
  // Only the kinds there are: anything else read from a form is the column's.
  if (value < 0 || value >= kListColumnTypeCount) return fallback;
  return static_cast<TListColumnType>(value);
}
