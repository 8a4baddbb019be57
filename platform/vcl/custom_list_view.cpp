// TCustomListView: styles, window life, images and colours, columns, selection, finding and
// sorting. Its messages and notifications are in list_view_notify.cpp.
#include <algorithm>
#include <cstdint>

#include "platform/base/utf.h"
#include "platform/vcl/common_controls.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/list_view.h"
#include "platform/win/message_loop.h"

namespace {

// The extended styles the view's switches decide.
constexpr DWORD kManagedExStyles =
    LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT | LVS_EX_INFOTIP | LVS_EX_FLATSB;

int ColumnFormat(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return LVCFMT_RIGHT;
    case taCenter: return LVCFMT_CENTER;
    default: return LVCFMT_LEFT;
  }
}

// A limit of zero or less means no limit. The maximum is applied last, so it wins over a larger
// minimum: with a minimum of 80 and a maximum of 50, a width of 60 goes up to 80 and ends at 50.
int ClampedWidth(TListColumn* column, int width) {
  if (column->MinWidth() > 0 && width < column->MinWidth()) width = column->MinWidth();
  if (column->MaxWidth() > 0 && width > column->MaxWidth()) width = column->MaxWidth();
  return width;
}

}  // namespace

TCustomListView::TCustomListView(TComponent* owner) : TWinControl(owner) {
  control_style_ -= TControlStyle{csCaptureMouse, csSetCaption};
  // The canvas must exist before the loop below, which hooks its font and brush.
  CreateCanvas();
  SetBounds(Left(), Top(), 250, 150);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  // One link serves the small, large and state lists, so ImagesChanged tells them apart by the
  // sender.
  image_link_.OnChange = [this](TObject* sender) { ImagesChanged(sender); };
  // An event that changes the canvas's font or brush while custom drawing makes the control
  // take them.
  for (TGraphicsObject* object : {static_cast<TGraphicsObject*>(Canvas()->Font()), static_cast<TGraphicsObject*>(Canvas()->Brush())}) {
    // The handler already in place is copied and called first, so its owner still hears of the
    // change. The copy is captured by value because the assignment below replaces the original.
    TNotifyEvent canvas_handler = object->OnChange;
    object->OnChange = [this, canvas_handler](TObject* sender) {
      if (canvas_handler) canvas_handler(sender);
      canvas_changed_ = true;
    };
  }
}

TCustomListView::~TCustomListView() {
  // The window goes while the collections still exist. DestroyWnd asks Items() for its count, and
  // once items_ was reset that call would build a new collection in the middle of destruction.
  DestroyHandle();
  for (TCustomImageList* list : {small_images_, large_images_, state_images_}) {
    // The link is a member of this view, so a list that outlives the view must not keep its
    // address.
    if (list != nullptr) list->UnRegisterChanges(&image_link_);
  }
  // The spare item was created with Items() as its owner, so it is released before that
  // collection.
  temp_item_.reset();
  items_.reset();
  columns_.reset();
  groups_.reset();
}

void TCustomListView::BeforeDestruction() { TWinControl::BeforeDestruction(); }

// Collections

TListItems* TCustomListView::CreateListItems() { return new TListItems(this); }
TListColumns* TCustomListView::CreateListColumns() { return new TListColumns(this); }
TListGroups* TCustomListView::CreateListGroups() { return new TListGroups(this); }

TListItem* TCustomListView::CreateListItem() {
  // The plain item is the default. A handler may put another factory in item_class, and whatever
  // it leaves there is called at once, so it must stay callable.
  TListItemFactory item_class = [](TListItems* owner) { return new TListItem(owner); };
  if (OnCreateItemClass) OnCreateItemClass(this, item_class);
  return item_class(Items());
}

// The collection is made at the first request and kept in items_, so callers here use the result
// without a null check. Columns() and Groups() work the same way.
TListItems* TCustomListView::Items() {
  if (!items_) items_.reset(CreateListItems());
  return items_.get();
}

TListColumns* TCustomListView::Columns() {
  if (!columns_) columns_.reset(CreateListColumns());
  return columns_.get();
}

TListGroups* TCustomListView::Groups() {
  if (!groups_) groups_.reset(CreateListGroups());
  return groups_.get();
}

// One spare item, kept for the life of the view and built by the same factory as the others, so it
// has the class OnCreateItemClass chose when it was first needed.
TListItem* TCustomListView::TempItem() {
  if (!temp_item_) temp_item_.reset(CreateListItem());
  return temp_item_.get();
}

// Window

void TCustomListView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The table is indexed by view_style_, so its order must follow the enumerators of TViewStyle.
  // SetViewStyle holds the same table and must change with it.
  static constexpr DWORD kViewBits[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  params.Style |= WS_CLIPCHILDREN | LVS_SHAREIMAGELISTS | kViewBits[view_style_];
  if (owner_data_) params.Style |= LVS_OWNERDATA;
  // From here to the header styles the native bit says the opposite of the field, hence the
  // negations. The matching setters pass !on to SetWindowStyle for the same reason.
  if (!hide_selection_) params.Style |= LVS_SHOWSELALWAYS;
  if (!multi_select_) params.Style |= LVS_SINGLESEL;
  if (!read_only_) params.Style |= LVS_EDITLABELS;
  if (!column_click_) params.Style |= LVS_NOSORTHEADER;
  if (!show_column_headers_) params.Style |= LVS_NOCOLUMNHEADER;
  if (icon_options_.AutoArrange()) params.Style |= LVS_AUTOARRANGE;
  if (icon_options_.Arrangement() == iaLeft) params.Style |= LVS_ALIGNLEFT;
  // Owner drawing is asked for only in report view. SetViewStyle and SetOwnerDraw apply the same
  // condition, so the choice made here holds when either value changes later.
  if (owner_draw_ && view_style_ == vsReport) params.Style |= LVS_OWNERDRAWFIXED;
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListView::CreateWnd() {
  EnsureCommonControlClasses();
  // The native list view's own procedure becomes the default one, so messages this class does not
  // handle still get the control's behaviour. It is set before the window is created, because the
  // first messages arrive during creation.
  WNDCLASS native;
  GetClassInfo(WC_LISTVIEW, &native);
  SetDefWndProc(native.lpfnWndProc);
  TWinControl::CreateWnd();
  const HWND hwnd = WindowHandle();
  SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  // From here on, settings that are not part of the creation parameters are sent to the new
  // window. The setters skip this while there is no window and only store their fields, so each
  // must be applied here.
  ResetExStyles();
  ApplyImageList(LVSIL_SMALL, small_images_);
  ApplyImageList(LVSIL_NORMAL, large_images_);
  ApplyImageList(LVSIL_STATE, state_images_);
  ApplyColors();
  UpdateColumns();
  // The rows: the stored items, or the rows of the window this one replaces.
  const int stored = Items()->StoredCount();
  // Stored items decide the count. Without them, a view that had 40 bare rows when its window was
  // destroyed has 40 in saved_count_ and gets 40 again, or more if rows_without_items_ is larger.
  const int rows = stored > 0 ? stored : std::max(saved_count_, Items()->rows_without_items_);
  if (rows > 0) SendMessage(hwnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
  // The saved count is good for one replacement only; kept longer, it could bring back rows that
  // were removed since.
  saved_count_ = 0;
  UpdateGroups();
  // Redrawing is switched off per window, and a new window starts with it on, so a suspended view
  // has to suspend its new window as well.
  if (Items()->NoRedraw()) SendMessage(hwnd, WM_SETREDRAW, 0, 0);
}

void TCustomListView::DestroyWnd() {
  // The count is taken before the base class destroys the window, for CreateWnd to restore.
  // Without a window the earlier value stays as it is.
  if (HandleAllocated()) saved_count_ = Items()->Count();
  TWinControl::DestroyWnd();
}

void TCustomListView::SetWindowStyle(DWORD bits, bool on) {
  // With no window there is nothing to change. The caller has already stored its field, and
  // CreateParams reads it when the window is made.
  if (!HandleAllocated()) return;
  LONG_PTR style = GetWindowLongPtr(WindowHandle(), GWL_STYLE);
  const LONG_PTR changed = on ? style | static_cast<LONG_PTR>(bits) : style & ~static_cast<LONG_PTR>(bits);
  // Writing a style makes the control react even when the value is the same, so an unchanged style
  // is not written.
  if (changed != style) SetWindowLongPtr(WindowHandle(), GWL_STYLE, changed);
}

void TCustomListView::StyleChanged() {
  if (!HandleAllocated()) return;
  SetWindowStyle(LVS_AUTOARRANGE, icon_options_.AutoArrange());
  SetWindowStyle(LVS_ALIGNLEFT, icon_options_.Arrangement() == iaLeft);
  // Report rows have no positions of their own to arrange; the other views are laid out again
  // under the new alignment.
  if (view_style_ != vsReport) SendMessage(WindowHandle(), LVM_ARRANGE, LVA_DEFAULT, 0);
}

void TCustomListView::ResetExStyles() {
  if (!HandleAllocated()) return;
  DWORD ex = 0;
  if (check_boxes_) ex |= LVS_EX_CHECKBOXES;
  if (grid_lines_) ex |= LVS_EX_GRIDLINES;
  if (row_select_) ex |= LVS_EX_FULLROWSELECT;
  if (hot_track_) ex |= LVS_EX_TRACKSELECT;
  // The info tip style depends on a handler being present, so assigning OnInfoTip shows its effect
  // once this method runs again.
  if (OnInfoTip) ex |= LVS_EX_INFOTIP;
  if (flat_scroll_bars_) ex |= LVS_EX_FLATSB;
  // The mask limits the change to the managed bits: those missing from ex are cleared, and
  // extended styles outside the mask keep their value. A new switch has to be added to
  // kManagedExStyles too, or its bit is ignored.
  SendMessage(WindowHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE, kManagedExStyles, ex);
}

void TCustomListView::SetOwnerData(bool on) {
  if (on == owner_data_) return;
  owner_data_ = on;
  // The control takes the owner-data style only at creation, so the window is replaced. DestroyWnd
  // and CreateWnd carry the row count across.
  RecreateWnd();
}

void TCustomListView::SetViewStyle(TViewStyle style) {
  if (style == view_style_) return;
  view_style_ = style;
  static constexpr DWORD kViewBits[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  if (!HandleAllocated()) return;
  LONG_PTR bits = GetWindowLongPtr(WindowHandle(), GWL_STYLE);
  // The view is a number in two bits, not a set of flags, so the old value must be cleared first.
  // LVS_LIST is 3 and LVS_REPORT is 1: adding report to list without clearing would leave 3, still
  // the list view.
  bits = (bits & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | static_cast<LONG_PTR>(kViewBits[style]);
  SetWindowLongPtr(WindowHandle(), GWL_STYLE, bits);
  SetWindowStyle(LVS_OWNERDRAWFIXED, owner_draw_ && style == vsReport);
  if (style == vsReport) {
    // The columns are sent afresh on entering report view, which also shares out the automatic
    // widths for the present client width.
    UpdateColumns();
  } else {
    SendMessage(WindowHandle(), LVM_ARRANGE, icon_options_.Arrangement() == iaLeft ? LVA_ALIGNLEFT : LVA_ALIGNTOP, 0);
  }
}

void TCustomListView::SetCheckBoxes(bool on) {
  if (on == check_boxes_) return;
  check_boxes_ = on;
  // The whole set of extended styles is worked out again from the fields, so the switches cannot
  // drift apart. The three setters that follow rely on the same call.
  ResetExStyles();
}

void TCustomListView::SetGridLines(bool on) {
  if (on == grid_lines_) return;
  grid_lines_ = on;
  ResetExStyles();
}

void TCustomListView::SetRowSelect(bool on) {
  if (on == row_select_) return;
  row_select_ = on;
  ResetExStyles();
}

void TCustomListView::SetHotTrack(bool on) {
  if (on == hot_track_) return;
  hot_track_ = on;
  ResetExStyles();
}

void TCustomListView::SetReadOnly(bool on) {
  read_only_ = on;
  // No early return is needed for an equal value, as SetWindowStyle compares the styles before
  // writing. The same holds for the setters down to SetOwnerDraw.
  SetWindowStyle(LVS_EDITLABELS, !on);
}

void TCustomListView::SetHideSelection(bool on) {
  hide_selection_ = on;
  SetWindowStyle(LVS_SHOWSELALWAYS, !on);
}

void TCustomListView::SetMultiSelect(bool on) {
  multi_select_ = on;
  SetWindowStyle(LVS_SINGLESEL, !on);
}

void TCustomListView::SetColumnClick(bool on) {
  column_click_ = on;
  SetWindowStyle(LVS_NOSORTHEADER, !on);
}

void TCustomListView::SetShowColumnHeaders(bool on) {
  show_column_headers_ = on;
  SetWindowStyle(LVS_NOCOLUMNHEADER, !on);
}

void TCustomListView::SetOwnerDraw(bool on) {
  owner_draw_ = on;
  SetWindowStyle(LVS_OWNERDRAWFIXED, on && view_style_ == vsReport);
}

void TCustomListView::SetGroupView(bool on) {
  group_view_ = on;
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_ENABLEGROUPVIEW, on ? 1 : 0, 0);
}

void TCustomListView::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // The border comes from an extended window style chosen in CreateParams, so a new window is made
  // to take it.
  RecreateWnd();
}

// Images and colours

void TCustomListView::ApplyImageList(WPARAM which, TCustomImageList* images) {
  // A null list takes the images away. The control does not destroy the lists it is given, because
  // CreateParams sets LVS_SHAREIMAGELISTS.
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(images));
}

namespace {
// Moves one image slot from its old list to the new one; either may be null. The change link
// reports edits to the list, and the free notification reports its destruction, on which
// Notification empties the slot. The old list is let go before the field is overwritten, as its
// address is lost after that.
void SwapImageList(TCustomImageList*& field, TCustomImageList* images, TChangeLink& link, TComponent* view) {
  if (field != nullptr) {
    field->UnRegisterChanges(&link);
    field->RemoveFreeNotification(view);
  }
  field = images;
  if (field != nullptr) {
    field->RegisterChanges(&link);
    field->FreeNotification(view);
  }
}
}  // namespace

void TCustomListView::SetSmallImages(TCustomImageList* images) {
  if (images == small_images_) return;
  SwapImageList(small_images_, images, image_link_, this);
  ApplyImageList(LVSIL_SMALL, images);
}

void TCustomListView::SetLargeImages(TCustomImageList* images) {
  if (images == large_images_) return;
  SwapImageList(large_images_, images, image_link_, this);
  ApplyImageList(LVSIL_NORMAL, images);
}

void TCustomListView::SetStateImages(TCustomImageList* images) {
  if (images == state_images_) return;
  SwapImageList(state_images_, images, image_link_, this);
  ApplyImageList(LVSIL_STATE, images);
}

void TCustomListView::SetGroupHeaderImages(TCustomImageList* images) {
  if (images == group_header_images_) return;
  if (group_header_images_ != nullptr) group_header_images_->RemoveFreeNotification(this);
  // This list is not sent to the control and has no change link. Only its removal is watched, so
  // that the pointer does not outlive it.
  group_header_images_ = images;
  if (images != nullptr) images->FreeNotification(this);
}

void TCustomListView::ImagesChanged(TObject* sender) {
  // A list of another size changes the rows: the control takes it again.
  if (sender == small_images_) ApplyImageList(LVSIL_SMALL, small_images_);
  // The tests are separate rather than chained because one list may fill several slots, and each
  // of those must be sent again. Notification tests its slots the same way.
  if (sender == large_images_) ApplyImageList(LVSIL_NORMAL, large_images_);
  if (sender == state_images_) ApplyImageList(LVSIL_STATE, state_images_);
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove || component == nullptr) return;
  // Going through the setter also takes the list away from the control, which would otherwise go
  // on using a list that is being destroyed.
  if (component == small_images_) SetSmallImages(nullptr);
  if (component == large_images_) SetLargeImages(nullptr);
  if (component == state_images_) SetStateImages(nullptr);
  if (component == group_header_images_) group_header_images_ = nullptr;
}

void TCustomListView::ApplyColors() {
  if (!HandleAllocated()) return;
  // clNone is no real colour and becomes CLR_NONE, which makes the control leave its background
  // unpainted. The same value goes to the text background, so the captions do not stand in boxes
  // of another colour.
  const COLORREF back = Color() == clNone ? CLR_NONE : ColorToRGB(Color());
  SendMessage(WindowHandle(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
  SendMessage(WindowHandle(), LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
  SendMessage(WindowHandle(), LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font()->Color())));
}

// Columns and groups

void TCustomListView::UpdateColumns() {
  if (!HandleAllocated()) return;
  const HWND hwnd = WindowHandle();
  const HWND header = reinterpret_cast<HWND>(SendMessage(hwnd, LVM_GETHEADER, 0, 0));
  const int shown = header != nullptr ? static_cast<int>(SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  // Deleting from the last column down keeps the indexes of those still to go valid.
  for (int i = shown - 1; i >= 0; --i) SendMessage(hwnd, LVM_DELETECOLUMN, static_cast<WPARAM>(i), 0);
  TListColumns* columns = Columns();
  for (int i = 0; i < columns->Count(); ++i) {
    TListColumn* column = columns->Items(i);
    LVCOLUMN record;
    record.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    record.fmt = ColumnFormat(column->Alignment());
    // A negative stored width is one of the control's automatic widths, not a size in pixels. The
    // column is inserted with width 0, and the special value is sent once it exists.
    record.cx = std::max(column->StoredWidth(), 0);
    // A local copy keeps the text alive and writable while the record points to it.
    std::string caption = column->Caption();
    record.pszText = caption.data();
    record.iSubItem = i;
    if (column->ImageIndex() >= 0) {
      record.mask |= LVCF_IMAGE;
      record.fmt |= LVCFMT_IMAGE;
      record.iImage = column->ImageIndex();
    }
    SendMessage(hwnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&record));
    if (column->StoredWidth() < 0) {
      SendMessage(hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(column->StoredWidth(), 0));
    }
  }
  DoAutoSize();
}

void TCustomListView::UpdateColumn(int index) {
  if (!HandleAllocated() || index < 0 || index >= Columns()->Count()) return;
  const HWND hwnd = WindowHandle();
  const HWND header = reinterpret_cast<HWND>(SendMessage(hwnd, LVM_GETHEADER, 0, 0));
  // When the control has fewer columns than the collection, the index cannot be addressed there,
  // so all of them are rebuilt. UpdateColumns ends with DoAutoSize itself, hence the return.
  if (header == nullptr || index >= SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) {
    UpdateColumns();
    return;
  }
  TListColumn* column = Columns()->Items(index);
  LVCOLUMN record;
  record.mask = LVCF_FMT | LVCF_TEXT | LVCF_IMAGE;
  record.fmt = ColumnFormat(column->Alignment()) | (column->ImageIndex() >= 0 ? LVCFMT_IMAGE : 0);
  std::string caption = column->Caption();
  record.pszText = caption.data();
  record.iImage = column->ImageIndex();
  SendMessage(hwnd, LVM_SETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record));
  SendMessage(hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(column->StoredWidth(), 0));
  DoAutoSize();
}

void TCustomListView::DoAutoSize() {
  if (!HandleAllocated()) return;
  TListColumns* columns = Columns();
  int width = ClientWidth() - ReservedAutoSizeWidth();
  std::vector<TListColumn*> sized;
  for (int i = 0; i < columns->Count(); ++i) {
    TListColumn* column = columns->Items(i);
    if (column->AutoSize()) {
      sized.push_back(column);
    } else {
      // Columns of fixed width are served first. With 300 pixels of client width, nothing reserved
      // and one fixed column of 100, the automatic columns share 200.
      width -= column->StoredWidth();
    }
  }
  // Shares of what is left in proportion to the widths the columns were given (equal shares
  // when none was given one), the first column taking the remainder; a column never takes less
  // than it was given. A column that cannot take its share (that width, its minimum or maximum)
  // keeps its own width and the others share again.
  while (!sized.empty()) {
    const int n = static_cast<int>(sized.size());
    std::int64_t weights = 0;
    for (TListColumn* column : sized) weights += column->GivenWidth();
    // With no given widths, each column weighs 1 and total is the number of columns, which also
    // keeps the division below from having a zero divisor.
    const auto weight = [&](TListColumn* column) -> std::int64_t { return weights > 0 ? column->GivenWidth() : 1; };
    const std::int64_t total = weights > 0 ? weights : n;
    const int room = std::max(width, 0);
    std::vector<int> shares(static_cast<std::size_t>(n));
    int given_out = 0;
    // Shares are rounded down and the first column gets the rest, so they add up to room exactly.
    // For 200 pixels and given widths 100 and 50, the second gets 200 * 50 / 150 = 66 and the
    // first 134. The 64-bit weight keeps the product from overflowing.
    for (int k = n - 1; k > 0; --k) {
      shares[static_cast<std::size_t>(k)] = static_cast<int>(room * weight(sized[static_cast<std::size_t>(k)]) / total);
      given_out += shares[static_cast<std::size_t>(k)];
    }
    shares[0] = room - given_out;
    std::vector<TListColumn*> keep;
    for (int k = 0; k < n; ++k) {
      TListColumn* column = sized[static_cast<std::size_t>(k)];
      const int share = shares[static_cast<std::size_t>(k)];
      // The share is raised to the given width before the limits apply, so a maximum can still
      // bring a column below the width it was given.
      column->SetStoredWidth(ClampedWidth(column, std::max(share, column->GivenWidth())));
      if (column->StoredWidth() == share) {
        keep.push_back(column);
      } else {
        // This column is settled and its width leaves the pool. If the first of the two above has
        // a maximum of 80, it stops at 80, 120 remain, and the next round gives the second column
        // all 120.
        width -= column->StoredWidth();
      }
    }
    // Either every column took its share and the work is done, or at least one was dropped. The
    // set shrinks with each further round, so the loop ends.
    if (keep.size() == sized.size()) break;
    sized.swap(keep);
  }
  for (int i = 0; i < columns->Count(); ++i) {
    TListColumn* column = columns->Items(i);
    if (column->AutoSize()) {
      // Widths go to the control only after the last round, so it never shows one from an
      // unfinished round.
      SendMessage(WindowHandle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(column->StoredWidth(), 0));
    }
  }
}

void TCustomListView::UpdateGroups() {
  // An owner-data list shows no groups of the control's own; the groups stay for those who draw
  // them.
  if (HandleAllocated() && group_view_) SendMessage(WindowHandle(), LVM_ENABLEGROUPVIEW, 1, 0);
}

HWND TCustomListView::HeaderHandle() {
  return HandleAllocated() ? reinterpret_cast<HWND>(SendMessage(WindowHandle(), LVM_GETHEADER, 0, 0)) : nullptr;
}

bool TCustomListView::HeaderHandleValid() {
  const HWND header = HeaderHandle();
  return header != nullptr && IsWindow(header);
}

TRect TCustomListView::FocusMarkRect() {
  TRect rows = GetClientRect();
  const HWND header = HeaderHandle();
  TRect place;
  // A hidden header takes no room. The top is held at the bottom edge: with a client area 20 high
  // and a header 24 high the result is empty, not upside down.
  if (header != nullptr && IsWindowVisible(header) && GetWindowRect(header, &place))
    rows.Top = std::min(rows.Bottom, rows.Top + place.Height());
  return rows;
}

// Selection

TListItem* TCustomListView::Selected() {
  if (!HandleAllocated()) return nullptr;
  // Searching from -1 includes row 0, so with several rows selected this gives the one with the
  // lowest index.
  const int row = static_cast<int>(SendMessage(WindowHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return row >= 0 ? Items()->Item(row) : nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
  // In a multi-select list, selecting a row leaves the others selected, so the old selection goes
  // first. A null item therefore just clears it.
  ClearSelection();
  if (item != nullptr) {
    item->SetSelected(true);
    item->SetFocused(true);
  }
}

TListItem* TCustomListView::ItemFocused() {
  if (!HandleAllocated()) return nullptr;
  const int row = static_cast<int>(SendMessage(WindowHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  return row >= 0 ? Items()->Item(row) : nullptr;
}

void TCustomListView::SetItemFocused(TListItem* item) {
  if (item != nullptr) {
    item->SetFocused(true);
  } else if (HandleAllocated()) {
    // Index -1 addresses all rows, so the focused row need not be looked up.
    LVITEM state;
    state.stateMask = LVIS_FOCUSED;
    SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  }
}

int TCustomListView::ItemIndex() {
  TListItem* item = Selected();
  return item != nullptr ? item->Index() : -1;
}

void TCustomListView::SetItemIndex(int index) {
  if (index < 0) {
    TListItem* selected = Selected();
    if (selected != nullptr) selected->SetSelected(false);
    return;
  }
  if (index < Items()->StoredCount()) {
    // A row with a stored item goes through that item; a row that exists only as a count is
    // addressed by number. With no stored items and a count of 1000, index 700 takes the second
    // branch. An index at or past the count changes nothing.
    SetSelected(Items()->Stored(index));
  } else if (HandleAllocated() && index < Items()->Count()) {
    ClearSelection();
    LVITEM state;
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
  }
}

int TCustomListView::SelCount() {
  return HandleAllocated() ? static_cast<int>(SendMessage(WindowHandle(), LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

void TCustomListView::ClearSelection() {
  if (!HandleAllocated()) return;
  LVITEM state;
  state.stateMask = LVIS_SELECTED;
  SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
}

void TCustomListView::SelectAll() {
  if (!HandleAllocated()) return;
  LVITEM state;
  state.state = state.stateMask = LVIS_SELECTED;
  SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
}

// Where things are

TListItem* TCustomListView::TopItem() {
  if (!HandleAllocated()) return nullptr;
  return Items()->Item(static_cast<int>(SendMessage(WindowHandle(), LVM_GETTOPINDEX, 0, 0)));
}

int TCustomListView::VisibleRowCount() {
  return HandleAllocated() ? static_cast<int>(SendMessage(WindowHandle(), LVM_GETCOUNTPERPAGE, 0, 0)) : 0;
}

TListItem* TCustomListView::GetItemAt(int x, int y) {
  if (!HandleAllocated()) return nullptr;
  LVHITTESTINFO hit;
  hit.pt = {x, y};
  const int row = static_cast<int>(SendMessage(WindowHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // LVHT_ONITEM combines the icon, label and state icon bits, so a point beside all three gives no
  // item.
  return row >= 0 && (hit.flags & LVHT_ONITEM) != 0 ? Items()->Item(row) : nullptr;
}

THitTests TCustomListView::GetHitTestInfoAt(int x, int y) {
  THitTests tests;
  if (!HandleAllocated()) return tests;
  LVHITTESTINFO hit;
  hit.pt = {x, y};
  SendMessage(WindowHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  const std::pair<UINT, THitTest> map[] = {
      {LVHT_NOWHERE, htNowhere},     {LVHT_ONITEMICON, htOnIcon}, {LVHT_ONITEMLABEL, htOnLabel},
      {LVHT_ONITEMSTATEICON, htOnStateIcon}, {LVHT_BELOW, htBelow}, {LVHT_TORIGHT, htToRight},
      {LVHT_TOLEFT, htToLeft},
  };
  for (const auto& [flag, test] : map) {
    if ((hit.flags & flag) != 0) tests += test;
  }
  // A point above the client area is judged by y, because LVHT_ABOVE has the same value as
  // LVHT_ONITEMSTATEICON.
  if (y < 0) tests += htAbove;
  if ((hit.flags & LVHT_ONITEM) != 0) tests += htOnItem;
  return tests;
}

TListItem* TCustomListView::GetNearestItem(TPoint point, TSearchDirection direction) {
  if (!HandleAllocated()) return nullptr;
  LVFINDINFO find;
  find.flags = LVFI_NEARESTXY;
  find.pt = point;
  // Indexed by the search direction, so the order must follow TSearchDirection; the last entry
  // names no key. GetNextItem has a table of the same shape.
  static constexpr UINT kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 0};
  find.vkDirection = kKeys[direction];
  const int row = static_cast<int>(
      SendMessage(WindowHandle(), LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
  return row >= 0 ? Items()->Item(row) : nullptr;
}

TListItem* TCustomListView::GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states) {
  if (!HandleAllocated()) return nullptr;
  UINT flags = 0;
  if (states.Contains(isCut)) flags |= LVNI_CUT;
  if (states.Contains(isDropHilited)) flags |= LVNI_DROPHILITED;
  if (states.Contains(isFocused)) flags |= LVNI_FOCUSED;
  if (states.Contains(isSelected)) flags |= LVNI_SELECTED;
  static constexpr UINT kDirections[] = {LVNI_TOLEFT, LVNI_TORIGHT, LVNI_ABOVE, LVNI_BELOW, 0};
  flags |= kDirections[direction];
  // The row searched from is itself left out, so a null start becomes -1 and row 0 is considered
  // too. Of the states asked for, a row must have all to be found.
  const int from = start != nullptr ? start->Index() : -1;
  const int row = static_cast<int>(SendMessage(WindowHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(from), flags));
  return row >= 0 ? Items()->Item(row) : nullptr;
}

TRect TCustomListView::GetBoundingRect() {
  TRect r;
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

TPoint TCustomListView::GetViewOrigin() {
  TPoint p;
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&p));
  return p;
}

TListItem* TCustomListView::FindCaption(int start_index, const std::string& value, bool partial, bool inclusive,
                                        bool wrap) {
  if (!HandleAllocated()) return nullptr;
  LVFINDINFO find;
  find.flags = LVFI_STRING | (partial ? LVFI_PARTIAL : 0) | (wrap ? LVFI_WRAP : 0);
  find.psz = value.c_str();
  // The control starts after the row it is given, so an inclusive search steps back by one: from 5
  // it passes 4 and row 5 is tried first, and from 0 it passes -1, the very beginning.
  const int from = inclusive ? start_index - 1 : start_index;
  const int row = static_cast<int>(
      SendMessage(WindowHandle(), LVM_FINDITEMW, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&find)));
  return row >= 0 ? Items()->Item(row) : nullptr;
}

void TCustomListView::Scroll(int dx, int dy) {
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_SCROLL, static_cast<WPARAM>(dx), dy);
}

void TCustomListView::Arrange(TListArrangement code) {
  // Indexed by the arrangement code; codes without a native counterpart of their own use
  // LVA_DEFAULT.
  static constexpr WPARAM kCodes[] = {LVA_DEFAULT, LVA_ALIGNLEFT, LVA_DEFAULT, LVA_ALIGNTOP, LVA_DEFAULT, LVA_SNAPTOGRID};
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_ARRANGE, kCodes[code], 0);
}

void TCustomListView::UpdateItems(int first_index, int last_index) {
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_REDRAWITEMS, static_cast<WPARAM>(first_index), last_index);
}

int TCustomListView::StringWidth(const std::string& text) {
  // The control measures with its own font, so without a window there is no width to report and
  // the result is 0.
  if (!HandleAllocated()) return 0;
  return static_cast<int>(SendMessage(WindowHandle(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// Sorting

bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

bool TCustomListView::CustomSort(TLVCompare compare, std::intptr_t data) {
  if (!compare) {
    compare = [this](TListItem* a, TListItem* b, std::intptr_t d) {
      if (OnCompare) {
        // A handler that leaves the result alone declares the two items equal, and they keep their
        // order.
        int result = 0;
        OnCompare(this, a, b, d, result);
        return result;
      }
      // Case is ignored first, and the exact text decides only between captions that are then
      // equal. "apple" and "Apple" fold to the same text, and "Apple" comes first because A has
      // the lower code.
      const int folded = AsciiLower(a->Caption()).compare(AsciiLower(b->Caption()));
      return folded != 0 ? folded : a->Caption().compare(b->Caption());
    };
  }
  TListItems* items = Items();
  std::vector<TListItem*>& store = items->Store();
  // The rows' states go with their items.
  std::vector<std::pair<TListItem*, UINT>> states;
  if (HandleAllocated()) {
    // Each LVNI flag used here has the same value as its LVIS state, so the flag that found a row
    // can later be sent back as the state to set. An item both selected and focused is recorded
    // twice, once per flag.
    for (UINT flag : {LVNI_SELECTED, LVNI_FOCUSED, LVNI_CUT, LVNI_DROPHILITED}) {
      for (int row = static_cast<int>(SendMessage(WindowHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flag));
           row >= 0 && row < items->StoredCount();
           row = static_cast<int>(SendMessage(WindowHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(row), flag))) {
        states.emplace_back(store[static_cast<std::size_t>(row)], flag);
      }
    }
  }
  // The state messages below make the control send notifications; a non-zero count marks them as
  // part of a sort. It is a counter so that nested sorts do not end the mark early, and both ways
  // out lower it.
  ++sorting_;
  try {
    if (!states.empty()) {
      LVITEM clear;
      // The control keeps states by row number, not by item. They are removed before the items
      // move, or they would stay behind on rows that now show other items.
      clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | LVIS_DROPHILITED;
      SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    }
    // The sort is stable, so items that compare equal keep their order. The comparison has to be
    // consistent, since the algorithm requires a strict weak ordering.
    std::stable_sort(store.begin(), store.end(),
                     [&](TListItem* a, TListItem* b) { return compare(a, b, data) < 0; });
    // Index() must give the new places before the states are put back. An item selected at row 4
    // that sorts to row 1 gets its selection at row 1.
    items->RenumberStore(0);
    for (const auto& [item, flag] : states) {
      LVITEM set;
      set.state = set.stateMask = flag;
      SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(item->Index()), reinterpret_cast<LPARAM>(&set));
    }
  } catch (...) {
    --sorting_;
    throw;
  }
  --sorting_;
  // Only the order of the stored items changed and the control was not told, so the whole view is
  // painted again.
  Invalidate();
  return true;
}

void TCustomListView::Clear() { Items()->Clear(); }

void TCustomListView::DeleteSelected() {
  if (!HandleAllocated()) return;
  Items()->BeginUpdate();
  try {
    // Going from the last row down, freeing an item does not shift the rows still to be visited.
    // Rows without stored items are not considered.
    for (int row = Items()->StoredCount() - 1; row >= 0; --row) {
      TListItem* item = Items()->Stored(row);
      if (item->Selected()) item->Free();
    }
  } catch (...) {
    // The update is closed on this path too; left open, it would hold back the view after the
    // exception.
    Items()->EndUpdate();
    throw;
  }
  Items()->EndUpdate();
}
