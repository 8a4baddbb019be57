// TSkListView: construction and destruction, collections, published properties and the skin
// values the view keeps.
#include "listview/sk_list_view.h"

#include "controls/flag_scope.h"
#include "listview/list_view_helpers.h"
#include "listview/scope_exit.h"
#include "listview/scroll_info_hook.h"
#include "platform/vcl/bitmap.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"

TSkListView::TSkListView(TComponent* owner) : TListView(owner), AllItems(this, 10000) {
  // While the state is below 0, CreateListItem neither adds an item to AllItems nor counts it as a
  // row. That keeps the temporary item made further down out of both.
  FLifeState = -1;
  InstallScrollInfoHook();
  SetTabStop(true);
  icon_img_list_link_.OnChange = [this](TObject* sender) { ImageListChanged(sender); };
  sort_image_link_.OnChange = [this](TObject* sender) { ImageListChanged(sender); };
  control_style_ += TControlStyle{csOpaque, csDoubleClicks};
  // The collections are the view's own classes.
  Items();
  Columns();
  Groups();
  SetOwnerData(true);
  SetHideSelection(false);
  TListView::SetReadOnly(true);
  SetRowSelect(true);
  SetDoubleBuffered(true);
  MakeOwnScrollBars();
  header_font_.OnChange = [this](TObject* sender) { FontChanged(sender); };
  row_height_images_.reset(MakeComponent<TCustomImageList>(nullptr));
  // The height of this list is what GetItemHeight reports, so rows start at 26 pixels. The control
  // learns of it when SetOpenOwnerDraw sets the list as its small images.
  row_height_images_->SetSize(1, 26);
  // Every skin picture invalidates the view when it changes, but the progress picture.
  for (int id = 0; id < lvpCount; ++id) {
    skin_pictures_[static_cast<std::size_t>(id)] = std::make_unique<TLVPicture>(id == lvpProgressImage ? nullptr : this);
  }
  all_skin_item_ = std::make_unique<TkLVSkinItem>(this);
  all_skin_group_ = std::make_unique<TkLVSkinGroup>(this);
  all_skin_header_ = std::make_unique<TkLVSkinHeader>(this);
  TFont* row_font = FRowBitmap.Canvas()->Font();
  // The handler that was there is kept because RowFontChanged passes each change on to it; without
  // that it would no longer hear of font changes.
  FRowFontOnChange = row_font->OnChange;
  row_font->OnChange = [this](TObject* sender) { RowFontChanged(sender); };
  group_font_.Assign(Font());
  // Set after the copy above, so that taking over the view's font does not call FontChanged.
  group_font_.OnChange = [this](TObject* sender) { FontChanged(sender); };
  // The temporary item for rows without items of their own is made now, so it is in no list.
  fetch_item_ = static_cast<TkListItem*>(TempItem());
  // HeaderWndProc works on a TMessage, so the window arguments are packed into one and the Result
  // it leaves there becomes the return value.
  FHeaderWndProcInstance = MakeWndProc([this](HWND, UINT msg, WPARAM w_param, LPARAM l_param) -> LRESULT {
    TMessage message{msg, w_param, l_param, 0};
    HeaderWndProc(message);
    return message.Result;
  });
  MakeInplaceEditors();
  // From here on new items are added to AllItems and counted.
  FLifeState = 0;
}

TSkListView::~TSkListView() { Teardown(); }

// Whichever of this method and the destructor comes first does the work; destroy_started_ turns
// the later call of Teardown into a no-op.
void TSkListView::BeforeDestruction() {
  Teardown();
  TListView::BeforeDestruction();
}

// The order matters. The header gets its window procedure back and the editors go before the
// window is destroyed, and the items are freed after it, when no control is left to ask for a row.
void TSkListView::Teardown() {
  if (destroy_started_) return;
  destroy_started_ = true;
  FLifeState = 1;
  UnhookHeader();
  FreeInplaceEditors();
  DestroyHandle();
  ReleaseOwnScrollBars();
  // The row-height images go with this part of the view: the class library must not keep them.
  if (SmallImages() == row_height_images_.get()) SetSmallImages(nullptr);
  FreeHiddenItems();
  // The store goes at once; then every item the view owns.
  TkListItems* items = Items();
  // -1 is the index an item has before it gets a row (see CreateListItem). The items are marked
  // and the store emptied before FreeAll, so none is freed while it still claims a place in the
  // store.
  for (TListItem* item : items->Store()) static_cast<TkListItem*>(item)->IndexRef() = -1;
  items->Store().clear();
  items->StateList.Clear();
  items->RenumberPending = false;
  AllItems.FreeAll();
  FSortColumn = nullptr;
  // This pointer and the next may refer to items that FreeAll has just freed.
  FHotItem = nullptr;
  FEditItem = nullptr;
  // Columns and groups outlive this part of the view: they forget it.
  TkListColumns* columns = Columns();
  for (int i = 0; i < columns->Count(); ++i) columns->Items(i)->View = nullptr;
  TkListGroups* groups = Groups();
  for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->View = nullptr;
  for (auto& picture : skin_pictures_) picture->View = nullptr;
  // Swapping in null takes back the change link and the free notification, so an image list that
  // outlives the view no longer calls into it.
  SwapImageList(icon_img_list_, nullptr, icon_img_list_link_);
  SwapImageList(sort_image_, nullptr, sort_image_link_);
}

// Collections

TkListItems* TSkListView::Items() { return static_cast<TkListItems*>(TListView::Items()); }
TkListColumns* TSkListView::Columns() { return static_cast<TkListColumns*>(TListView::Columns()); }
TkListGroups* TSkListView::Groups() { return static_cast<TkListGroups*>(TListView::Groups()); }
TkListItem* TSkListView::FetchItem() { return fetch_item_; }

// Items, Columns and Groups cast to these classes without a check, so these three factories must
// go on making them or classes derived from them.
TListItems* TSkListView::CreateListItems() { return new TkListItems(this); }
TListColumns* TSkListView::CreateListColumns() { return new TkListColumns(this); }
TListGroups* TSkListView::CreateListGroups() { return new TkListGroups(this); }

// Makes an item through a factory that the owner may replace, checks its class, and sets it up as
// a group row or a data row. The item has no index yet.
TListItem* TSkListView::CreateListItem() {
  TListItemFactory item_class = [](TListItems* owner) -> TListItem* { return new TkListItem(owner); };
  if (OnCreateItemClass) OnCreateItemClass(this, item_class);
  TListItem* made = item_class(Items());
  auto* item = dynamic_cast<TkListItem*>(made);
  // The cast gives null for a foreign class and for a factory that returned nothing. Both end in
  // the exception, but a foreign item is freed first so that it does not leak.
  if (item == nullptr) {
    if (made != nullptr) {
      made->SetProcessedDeleting(true);
      made->Free();
    }
    throw Exception("LV\\CreateItem\\: only allow TkListItem class");
  }
  item->IndexRef() = -1;
  item->GroupItem = FNextItemIsGroup;
  // The flag holds for a single item: it is cleared as soon as it is taken, so the next item is a
  // data row unless the flag is raised again.
  FNextItemIsGroup = false;
  if (FLifeState >= 0) {
    AllItems.Add(item);
    // With a new, unchecked row it no longer holds that all rows are checked. The field is written
    // directly, so the header is not repainted for each row added.
    check_all_ = false;
    // A new row of the view: no text in any of its cells yet.
    if (!item->GroupItem) {
      item->CellsCounted = true;
      // Both masks are 0, so no column's count of filled cells changes and the number of rows goes
      // up by one. Group rows stay out of these counts.
      NoteFilledCells(0, 0, 1);
    }
  }
  return item;
}

// Properties

void TSkListView::SetReadOnly(bool on) {
  if (on != ReadOnly()) TListView::SetReadOnly(on);
}

void TSkListView::SetGridLines(bool on) {
  // The wish is kept even while own row drawing holds the control's lines off;
  // SetOpenOwnerDraw(false) reads it to bring them back.
  grid_lines_ = on;
  if (open_owner_draw_) {
    // Painted rows draw their own grid in ItemGridColor.
    TListView::SetGridLines(false);
    SetWindowStyleBit(false, LVS_EX_GRIDLINES, true);
  } else {
    TListView::SetGridLines(on);
  }
}

void TSkListView::SetCheckBoxes(bool on) {
  if (on == CheckBoxes()) return;
  // The control draws check boxes from its state images, so a list set earlier is taken off before
  // the control supplies its own.
  if (on) SetStateImages(nullptr);
  TListView::SetCheckBoxes(on);
}

void TSkListView::SetMultiSelect(bool on) {
  if (Streaming() || !HandleAllocated()) {
    TListView::SetMultiSelect(on);
    return;
  }
  LockParentRedraw(this);
  {
    // The inner block ends the lock before the bars are laid out below, and also when the change
    // throws.
    TScopeExit unlock([this] { UnlockParentRedraw(this); });
    TListView::SetMultiSelect(on);
  }
  if (!FUpdatingBars) UpdateOwnScrollBars();
}

void TSkListView::SetViewStyle(TViewStyle style) {
  if (style == ViewStyle()) return;
  // Decided once and captured by value, so lock and unlock stay paired even if the window is
  // destroyed or made again in between.
  const bool lock = !Streaming() && FNoRedrawCount == 0 && HandleAllocated();
  if (lock) LockParentRedraw(this);
  // Runs when the method ends, so the column update, the new window and the icon arrangement all
  // happen under the lock.
  TScopeExit unlock([this, lock] {
    if (!lock) return;
    UnlockParentRedraw(this);
    // One re-layout.
    SetWidth(Width() - 1);
    // The size ends as it began: a width of 300 goes to 299 and back to 300, which are two real
    // changes for the layout to react to.
    SetWidth(Width() + 1);
  });
  TListView::SetViewStyle(style);
  if (HandleAllocated()) {
    UpdateColumnsNow();
    if (!ComponentState().Contains(csLoading)) RecreateWnd();
    // The window is asked for again because RecreateWnd may have left the view without one.
    if (HandleAllocated() && (style == vsIcon || style == vsSmallIcon)) {
      const WPARAM align = IconOptions()->Arrangement() == iaLeft ? LVA_ALIGNLEFT : LVA_ALIGNTOP;
      SendMessage(WindowHandle(), LVM_ARRANGE, align, 0);
    }
  }
}

// An index without an item changes nothing. A negative index deselects just the item that
// Selected() returns; the focus stays where it is.
void TSkListView::SetItemIndex(int index) {
  if (index >= 0) {
    TListItem* item = Items()->Item(index);
    if (item == nullptr) return;
    item->SetSelected(true);
    item->SetFocused(true);
    return;
  }
  if (TListItem* selected = Selected()) selected->SetSelected(false);
}

// Switching on also forces row selection and read-only. Switching off does not undo these two; it
// gives back the small images and the grid lines.
void TSkListView::SetOpenOwnerDraw(bool on) {
  open_owner_draw_ = on;
  if (on) {
    SetRowSelect(true);
    SetReadOnly(true);
    // The base class is called directly so that grid_lines_ keeps the caller's wish for the time
    // after own drawing.
    TListView::SetGridLines(false);
    SetWindowStyleBit(false, LVS_EX_GRIDLINES, true);
    SetSmallImages(row_height_images_.get());
  } else {
    SetSmallImages(nullptr);
    TListView::SetGridLines(grid_lines_);
  }
  ScrollHook();
  Repaint();
}

void TSkListView::SetOpenGroupDraw(bool on) {
  if (on == open_group_draw_) return;
  open_group_draw_ = on;
  // Without a window the switch is just stored; the group rows are built when the window is made.
  if (!HandleAllocated()) return;
  {
    // Held up in a block of its own: row deletions are not reported during the change, and the
    // flag is down again before the view is invalidated.
    TFlagScope rebuilding(FRebuilding);
    if (on) {
      BuildGroupRows();
    } else {
      RemoveGroupRows();
    }
  }
  Invalidate();
}

int TSkListView::GetItemHeight() const { return row_height_images_->Height(); }

void TSkListView::SetItemHeight(int height) {
  TCustomImageList* rows = row_height_images_.get();
  rows->SetSize(1, height);
  if (open_owner_draw_) {
    // The control takes the row height from its small images when they are given.
    SetSmallImages(nullptr);
    SetSmallImages(rows);
    Repaint();
  } else if (SmallImages() == rows) {
    // Outside own row drawing this list should not set the row height, so it is taken off if still
    // in place. The new height stays in the list until own drawing is switched on.
    SetSmallImages(nullptr);
    Repaint();
  }
}

void TSkListView::SetItemGridColor(TColor color) {
  item_grid_color_ = color;
  Repaint();
}

void TSkListView::SetFrameColor(TColor color) {
  if (color == frame_color_) return;
  frame_color_ = color;
  // The frame lies in the non-client area, which an ordinary invalidation does not reach;
  // RDW_FRAME has the window painted there too, and it works only together with RDW_INVALIDATE.
  if (HandleAllocated()) RedrawWindow(WindowHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TSkListView::SetTextOffset(int offset) {
  if (offset == text_offset_) return;
  text_offset_ = offset;
  Invalidate();
}

// Changes the state of the box, not the check marks of the rows. Inside an update bracket, or
// while the box has no place on a header, the state is stored without a repaint.
void TSkListView::SetCheckAll(bool on) {
  if (on == check_all_) return;
  check_all_ = on;
  if (Items()->UpdateCount() == 0 && FHeaderHandle != nullptr && !FHeaderCheckRect.IsEmpty()) {
    InvalidateRect(FHeaderHandle, &FHeaderCheckRect, true);
  }
}

void TSkListView::SetCheckBoxOnColumnHeader(bool on) {
  if (on == check_box_on_column_header_) return;
  check_box_on_column_header_ = on;
  Repaint();
}

void TSkListView::SetColumnHearderCheckboxLeftOffset(int offset) {
  if (offset == column_header_checkbox_left_offset_) return;
  column_header_checkbox_left_offset_ = offset;
  Invalidate();
}

void TSkListView::SetGroupFont(TFont* font) {
  group_font_.Assign(font);
  InvalidateIfWindow();
}

// Shared end of the four scroll-bar setters. Changes of the own bars queue the painting, while
// changes of the native bars repaint at once.
void TSkListView::ScrollSwitchesChanged(bool custom) {
  if (Streaming()) return;
  Realign();
  UpdateOwnScrollBars();
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_SCROLL, 0, 0);
  if (custom) {
    Invalidate();
  } else {
    Repaint();
  }
}

void TSkListView::SetShowVertScroll(bool on) {
  if (on == show_vert_scroll_) return;
  show_vert_scroll_ = on;
  // The counterpart is cleared through its field, not its setter, so the layout runs once.
  // Switching a bar off leaves the counterpart alone, so both can be off.
  if (on) show_custom_vert_scroll_ = false;
  ScrollSwitchesChanged(false);
}

void TSkListView::SetShowHorzScroll(bool on) {
  if (on == show_horz_scroll_) return;
  show_horz_scroll_ = on;
  if (on) show_custom_horz_scroll_ = false;
  ScrollSwitchesChanged(false);
}

// From the defaults (native on, own off), passing true gives native off and own on with one new
// layout.
void TSkListView::SetShowCustomVertScroll(bool on) {
  if (on == show_custom_vert_scroll_) return;
  show_custom_vert_scroll_ = on;
  if (on) show_vert_scroll_ = false;
  ScrollSwitchesChanged(true);
}

void TSkListView::SetShowCustomHorzScroll(bool on) {
  if (on == show_custom_horz_scroll_) return;
  show_custom_horz_scroll_ = on;
  if (on) show_horz_scroll_ = false;
  ScrollSwitchesChanged(true);
}

// The view does not own these lists. It registers for their changes, which reach ImageListChanged,
// and for notice of their being freed. The old list is let go before the field is overwritten,
// since afterwards nothing here could reach it.
void TSkListView::SwapImageList(TCustomImageList*& field, TCustomImageList* list, TChangeLink& link) {
  if (field == list) return;
  if (field != nullptr) {
    field->UnRegisterChanges(&link);
    field->RemoveFreeNotification(this);
  }
  field = list;
  if (list != nullptr) {
    list->RegisterChanges(&link);
    list->FreeNotification(this);
  }
}

void TSkListView::SetIconImgList(TCustomImageList* list) {
  if (list == icon_img_list_) return;
  SwapImageList(icon_img_list_, list, icon_img_list_link_);
  InvalidateIfWindow();
}

void TSkListView::SetSortImage(TCustomImageList* list) {
  if (list == sort_image_) return;
  SwapImageList(sort_image_, list, sort_image_link_);
  InvalidateIfWindow();
}

void TSkListView::SetSortColumnIndex(int index) {
  // The index is stored as given, even when no column has it: with three columns, 3 is kept while
  // FSortColumn becomes null.
  sort_column_index_ = index;
  if (index < 0 || index >= Columns()->Count()) {
    FSortColumn = nullptr;
    return;
  }
  FSortColumn = Column(index);
  if (!Streaming()) Invalidate();
}

void TSkListView::InvalidateIfWindow() {
  if (HandleAllocated()) Invalidate();
}

// Skin values

void TSkListView::SetEditHeight(int v) {
  edit_height_ = v;
  Invalidate();
}

void TSkListView::SetItemLeftOffset(int v) {
  if (v == item_left_offset_) return;
  item_left_offset_ = v;
  Repaint();
}

void TSkListView::SetItemCheckBoxLeftOffset(int v) {
  item_check_box_left_offset_ = v;
  Invalidate();
}

void TSkListView::SetStarMaxCount(int v) {
  // Only the low 16 bits are kept: 65536 becomes 0 and -1 becomes 65535.
  star_max_count_ = static_cast<std::uint16_t>(v);
  Repaint();
}

void TSkListView::SetStarCaption(const std::string& caption) {
  star_caption_ = caption;
  Repaint();
}

void TSkListView::SetGroupLeftOffSet(int v) {
  if (v == group_left_offset_) return;
  group_left_offset_ = v;
  InvalidateIfWindow();
}

void TSkListView::SetGroupCheckboxLeftOffset(int v) {
  if (v == group_checkbox_left_offset_) return;
  group_checkbox_left_offset_ = v;
  Invalidate();
}

void TSkListView::SetLabelHoverUnderline(bool on) {
  label_hover_underline_ = on;
  Repaint();
}

void TSkListView::SetComboBoxBorderColor(TColor c) {
  combo_box_border_color_ = c;
  Invalidate();
}

void TSkListView::SetProgressStartColor(TColor c) {
  progress_start_color_ = c;
  Repaint();
}

void TSkListView::SetProgressCenterColor(TColor c) {
  progress_center_color_ = c;
  Repaint();
}

void TSkListView::SetProgressEndColor(TColor c) {
  progress_end_color_ = c;
  Repaint();
}

void TSkListView::SetProgressBorderColor(TColor c) {
  progress_border_color_ = c;
  Repaint();
}

void TSkListView::SetEditBorderColor(TColor c) {
  edit_border_color_ = c;
  Invalidate();
}

void TSkListView::SetGradientColorStart(TColor c) {
  if (c == gradient_color_start_) return;
  gradient_color_start_ = c;
  Invalidate();
}

void TSkListView::SetGradientColorStop(TColor c) {
  if (c == gradient_color_stop_) return;
  gradient_color_stop_ = c;
  Invalidate();
}

void TSkListView::SetSkinPicture(TLVSkinPicture id, TPicture* picture) {
  TLVPicture* target = SkinPicture(id);
  target->Assign(picture);
  switch (id) {
    case lvpProgressImage:
      // One pixel wide: the progress cell stretches it.
      target->Bitmap()->SetWidth(1);
      // The progress picture has no View to invalidate, so this call is what brings the new
      // picture onto the screen.
      Repaint();
      break;
    case lvpButtonNormalImage:
    case lvpButtonHoverImage:
    case lvpItemPic_CheckBox:
    case lvpItemPic_UnCheckBox:
    case lvpComboBoxBtnNormalImage:
    case lvpComboBoxBtnHoverImage:
    case lvpComboBoxBtnDownImage: Repaint(); break;
    case lvpGroupUpImage:
    case lvpGroupUpHoverImage:
    case lvpGroupUpPressImage:
    case lvpGroupDownImage:
    case lvpGroupDownHoverImage:
    case lvpGroupDownPressImage: InvalidateIfWindow(); break;
    // The remaining pictures rely on the invalidation that the assignment itself causes through
    // their View.
    default: break;
  }
}

// Change handlers

void TSkListView::FontChanged(TObject* sender) {
  if (sender == &header_font_) {
    TkListColumns* columns = Columns();
    for (int i = 0; i < columns->Count(); ++i) {
      TkListColumn* column = columns->Items(i);
      // Columns with a header font of their own are left alone; the others get the changed font
      // and go on following it.
      if (column->ParentFont()) column->TakeHeaderFont(&header_font_, true);
    }
  }
  InvalidateIfWindow();
}

void TSkListView::ImageListChanged(TObject*) { InvalidateIfWindow(); }

void TSkListView::RowFontChanged(TObject* sender) {
  // The pointer is null unless a row painter wants to know; it then points to the painter's flag,
  // which tells it that the font was changed under it.
  if (FRowFontChanged != nullptr) *FRowFontChanged = true;
  if (FRowFontOnChange) FRowFontOnChange(sender);
}

// Columns

void TSkListView::UpdateColumnsNow() {
  DoAutoSize();
  UpdateColumns();
}

void TSkListView::SetColumnType(int index, TListColumnType type) {
  if (index < 0 || index >= Columns()->Count()) return;
  TkListColumn* column = Column(index);
  if (column->ColumnType() == type) return;
  column->StoreColumnType(type);
  if (Showing()) Invalidate();
}

void TSkListView::SetColumnFont(int index, TFont* font) {
  if (index < 0 || index >= Columns()->Count()) return;
  Column(index)->TakeColumnFont(font != nullptr ? font : Font(), font == nullptr);
  if (Showing()) Invalidate();
}

void TSkListView::SetColumnHeaderFont(int index, TFont* font) {
  if (index < 0 || index >= Columns()->Count()) return;
  // Null stands for the header font here, not for the view's Font as in SetColumnFont; the second
  // argument tells the column whether it follows that font.
  Column(index)->TakeHeaderFont(font != nullptr ? font : &header_font_, font == nullptr);
  if (Showing()) Invalidate();
}

// Rows

void TSkListView::RedrawItems(int first, int last) {
  // A call that comes in while another is being carried out is dropped, not queued, which stops a
  // redraw from starting itself again.
  if (FRedrawingItems) return;
  TFlagScope redrawing(FRedrawingItems);
  // Both ends are included: 2 and 4 redraw three rows.
  if (HandleAllocated()) SendMessage(WindowHandle(), LVM_REDRAWITEMS, static_cast<WPARAM>(first), last);
}

void TSkListView::SetHotItemQuiet(TListItem* item) {
  if (item == FHotItem) return;
  // The pressed state and the column belong to the former hot item, so they go with it; setting
  // the same item again keeps them.
  FHotItemPressed = false;
  FHotItemColumn = -1;
  FHotItem = item;
}
