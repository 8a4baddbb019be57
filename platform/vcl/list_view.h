#pragma once
// The class library's list view: TCustomListView over the system's list-view control
// ("SysListView32", owner-data), with its items (TListItems, TListItem), columns (TListColumns,
// TListColumn) and groups (TListGroups, TListGroup).
//
// Owner data. The control holds only a row count and each row's focus, selection, cut and
// drop-highlight bits; everything else is asked of the view. The view keeps its displayed items
// itself, in display order (the items' store): Items->Add / Insert put an item into the store
// and a row into the control, deleting one takes both out, an item's Index is its store position,
// and notifications about a row lead to the stored item (ItemFromNativeRecord). Rows without
// items (Items->SetCount) are answered through OnData with the view's temporary fetch item.
//
// Messages: the view's window procedure hands what it does not handle itself to the control's
// (DefaultHandler); the control's notifications come back reflected (CN_NOTIFY) and become the
// view's events and virtual methods: OwnerDataFetch / Find / Hint / StateChange, CustomDraw /
// CustomDrawItem / CustomDrawSubItem with IsCustomDrawn deciding which stages are asked at all,
// Change / Changing, Delete (OnDeletion), ItemChecked (OnItemChecked) and ColClick.
//
// Window re-creation (a style change) keeps the columns (their objects stay; the new window gets
// them again), the row count, the images, colours and extended styles. A press on a row waits in
// the control until the button comes up; when the control reports the click, the view handles
// the release itself (OnMouseUp, OnClick) before the press returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/collection.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/list_view_messages.h"
#include "platform/vcl/string_list.h"

class TCustomListView;
class TListItems;
class TListItem;
class TListColumn;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemState { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
using TItemStates = TSet<TItemState>;
enum TItemChange { ctText, ctImage, ctState };
enum TItemFind { ifData, ifPartialString, ifExactString, ifNearest };
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
enum TItemRequestFlag { irText, irImage, irParam, irState, irIndent };
using TItemRequest = TSet<TItemRequestFlag>;
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
// The custom-draw item states, in the bit order of the control's CDIS_* values.
enum TCustomDrawStateFlag {
  cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot, cdsMarked, cdsIndeterminate,
  cdsShowKeyboardCues, cdsNearHot, cdsOtherSideHot, cdsDropHilited
};
using TCustomDrawState = TSet<TCustomDrawStateFlag>;
enum TIconArrangement { iaTop, iaLeft };
enum THitTest { htAbove, htBelow, htNowhere, htOnItem, htOnButton, htOnIcon, htOnIndent, htOnLabel, htOnRight,
                htOnStateIcon, htToLeft, htToRight };
using THitTests = TSet<THitTest>;
enum TListArrangement { arAlignBottom, arAlignLeft, arAlignRight, arAlignTop, arDefault, arSnapToGrid };

using TListItemFactory = std::function<TListItem*(TListItems* owner)>;

using TLVDeletedEvent = std::function<void(TObject* sender, TListItem* item)>;
using TLVCheckedItemEvent = std::function<void(TObject* sender, TListItem* item)>;
using TLVCompareEvent = std::function<void(TObject* sender, TListItem* item1, TListItem* item2, std::intptr_t data,
                                           int& compare)>;
using TLVColumnClickEvent = std::function<void(TObject* sender, TListColumn* column)>;
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;
using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVChangingEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change, bool& allow)>;
using TLVOwnerDataEvent = std::function<void(TObject* sender, TListItem* item)>;
using TLVOwnerDataFindEvent =
    std::function<void(TObject* sender, TItemFind find, const std::string& find_string, TPoint find_position,
                       std::intptr_t find_data, int start_index, TSearchDirection direction, bool wrap, int& index)>;
using TLVOwnerDataHintEvent = std::function<void(TObject* sender, int start_index, int end_index)>;
using TLVOwnerDataStateChangeEvent = std::function<void(TObject* sender, int start_index, int end_index,
                                                        TItemStates old_state, TItemStates new_state)>;
using TLVCustomDrawEvent = std::function<void(TCustomListView* sender, const TRect& rect, bool& default_draw)>;
using TLVCustomDrawItemEvent =
    std::function<void(TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& default_draw)>;
using TLVCustomDrawSubItemEvent = std::function<void(TCustomListView* sender, TListItem* item, int sub_item,
                                                     TCustomDrawState state, bool& default_draw)>;
using TLVAdvancedCustomDrawEvent =
    std::function<void(TCustomListView* sender, const TRect& rect, TCustomDrawStage stage, bool& default_draw)>;
using TLVAdvancedCustomDrawItemEvent = std::function<void(TCustomListView* sender, TListItem* item,
                                                          TCustomDrawState state, TCustomDrawStage stage,
                                                          bool& default_draw)>;
using TLVAdvancedCustomDrawSubItemEvent =
    std::function<void(TCustomListView* sender, TListItem* item, int sub_item, TCustomDrawState state,
                       TCustomDrawStage stage, bool& default_draw)>;
using TLVInfoTipEvent = std::function<void(TObject* sender, TListItem* item, std::string& info_tip)>;
using TLVCreateItemClassEvent = std::function<void(TCustomListView* sender, TListItemFactory& item_class)>;

// The texts of an item's columns after the first, each with an image index (-1: none). A
// change draws the item's row again.
class TSubItems : public TStringList {
 public:
  explicit TSubItems(TListItem* owner) : owner_(owner) {}
  TListItem* Owner() const { return owner_; }
  // -1 for a position without an image or outside the list.
  int Images(int index) const;
  virtual void SetImages(int index, int image);

  void Insert(int index, const std::string& text) override;
  void Delete(int index) override;
  void Clear() override;

 protected:
  void Changed() override;

 private:
  TListItem* owner_;
  std::vector<int> images_;
};

// One row. Made by the view's item factory (TCustomListView::CreateListItem), owned by its
// collection while it is stored, freed with Free (or Delete) so that the view learns of it.
class TListItem : public TPersistent {
 public:
  explicit TListItem(TListItems* owner);
  ~TListItem() override;
  TListItem(const TListItem&) = delete;
  TListItem& operator=(const TListItem&) = delete;

  // Takes the item out of the view (its row, the store, the deletion event), then frees it.
  void Free();
  void Delete() { Free(); }
  // What freeing does while the whole item still exists.
  virtual void BeforeDestruction();

  TListItems* Owner() const { return owner_; }
  TCustomListView* ListView() const;
  // The position in the store; -1 for an item that is not displayed.
  int Index() { return GetIndex(); }
  virtual int GetIndex();
  // The window of the item's view (made when missing); 0 without one.
  virtual HWND Handle();

  const std::string& Caption() const { return caption_; }
  virtual void SetCaption(const std::string& caption);
  TSubItems* SubItems();
  int SubItemImages(int index);
  virtual void SetSubItemImages(int index, int image);
  int ImageIndex() const { return image_index_; }
  virtual void SetImageIndex(int index);
  int OverlayIndex() const { return overlay_index_; }
  virtual void SetOverlayIndex(int index);
  int StateIndex() const { return state_index_; }
  virtual void SetStateIndex(int index);
  int Indent() const { return indent_; }
  void SetIndent(int indent);
  // The check mark: kept by the item; the control shows it through LVN_GETDISPINFO.
  bool Checked() const { return checked_; }
  virtual void SetChecked(bool checked);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }
  int GroupID() const { return group_id_; }
  virtual void SetGroupID(int id);

  // Row states, kept by the control.
  bool Selected() { return GetState(LVIS_SELECTED); }
  void SetSelected(bool on) { SetState(LVIS_SELECTED, on); }
  bool Focused() { return GetState(LVIS_FOCUSED); }
  void SetFocused(bool on) { SetState(LVIS_FOCUSED, on); }
  bool Cut() { return GetState(LVIS_CUT); }
  void SetCut(bool on) { SetState(LVIS_CUT, on); }
  bool DropTarget() { return GetState(LVIS_DROPHILITED); }
  void SetDropTarget(bool on) { SetState(LVIS_DROPHILITED, on); }

  // A rectangle of the item's row in the view's client coordinates (empty when not shown).
  TRect DisplayRect(TDisplayCode code);
  void MakeVisible(bool partial_ok);
  // Draws the item's row again (the control asks for it anew).
  void Update();
  // The same, unless the collection is being updated, the view reads its form or the item is
  // being deleted.
  void RedrawRow();
  // Caption, sub-items with their images, images, indent, check mark, data and group.
  void Assign(TPersistent* source) override;

  // Set while the item is being freed (it answers index -1 then and touches no row).
  bool Deleting() const { return deleting_; }
  bool ProcessedDeleting() const { return processed_deleting_; }
  void SetProcessedDeleting(bool on) { processed_deleting_ = on; }

 protected:
  friend class TListItems;
  friend class TCustomListView;
  // The sub-item list (made on first use), and whether it is made.
  virtual TSubItems* CreateSubItems() { return new TSubItems(this); }
  const TSubItems* MadeSubItems() const { return sub_items_.get(); }
  // The fields behind the properties, for descendants that keep them in step themselves.
  int& IndexField() { return index_; }
  int& GroupIDField() { return group_id_; }
  void SetCheckedField(bool checked);
  void SetDeleting(bool on) { deleting_ = on; }
  // Whether freeing has begun (a descendant that frees the item its own way marks it so that
  // the base's destructor leaves the store alone).
  bool Freed() const { return freed_; }
  void SetFreed() { freed_ = true; }
  bool GetState(UINT state);
  void SetState(UINT state, bool on);

 private:
  TListItems* owner_;
  std::unique_ptr<TSubItems> sub_items_;
  std::string caption_;
  int image_index_ = -1;
  int overlay_index_ = -1;
  int state_index_ = -1;
  int indent_ = 0;
  int index_ = -1;
  bool checked_ = false;
  void* data_ = nullptr;
  int group_id_ = -1;
  bool deleting_ = false;
  bool processed_deleting_ = false;
  bool freed_ = false;
};

// The items of a view: the displayed ones in display order (the store), owned here.
class TListItems : public TPersistent {
 public:
  explicit TListItems(TCustomListView* owner);
  ~TListItems() override;
  TListItems(const TListItems&) = delete;
  TListItems& operator=(const TListItems&) = delete;

  TCustomListView* Owner() const { return owner_; }
  // The control's row count when the view has a window; the stored count without one.
  virtual int Count();
  // Rows without items, answered through OnData.
  void SetCount(int count);
  // The stored item at a row, else the temporary fetch item filled through OwnerDataFetch
  // (null for a row that does not exist).
  virtual TListItem* Item(int index);
  TListItem* operator[](int index) { return Item(index); }
  TListItem* Add() { return AddItem(nullptr, -1); }
  TListItem* Insert(int index) { return AddItem(nullptr, index); }
  // Stores the item (made by the view when null) at the row (-1: at the end) and inserts the
  // row into the control.
  virtual TListItem* AddItem(TListItem* item, int index = -1);
  void Delete(int index);
  // Frees every item; the control deletes all its rows at once.
  virtual void Clear();
  int IndexOf(TListItem* item);
  // Counted: the first begin stops the control's drawing, the last end starts it again.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }
  // Drawing is off (between the first BeginUpdate and the last EndUpdate).
  bool NoRedraw() const { return no_redraw_; }
  void Assign(TPersistent* source) override;

  // The store.
  int StoredCount() const { return static_cast<int>(store_.size()); }
  TListItem* Stored(int index) const;

 protected:
  friend class TListItem;
  friend class TCustomListView;
  virtual void SetUpdateState(bool updating);
  // Puts an item into the store (Index < 0 or beyond the end: at the end) and numbers the
  // items after it; answers the position.
  virtual int StoreInsert(TListItem* item, int index);
  // Takes an item out of the store (Index -1: wherever it is); answers its former position.
  virtual int StoreRemove(TListItem* item, int index = -1);
  std::vector<TListItem*>& Store() { return store_; }
  // Gives every stored item its position as index, from `from` on.
  void RenumberStore(int from = 0);
  // The control's own count (0 without a window).
  int NativeCount();

 private:
  TCustomListView* owner_;
  std::vector<TListItem*> store_;
  int update_count_ = 0;
  bool no_redraw_ = false;
  int rows_without_items_ = 0;
};

class TListColumn : public TCollectionItem {
 public:
  explicit TListColumn(TCollection* collection);
  ~TListColumn() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The width; asks the control while the view shows it in report view (a divider drag
  // changes it there).
  virtual int Width();
  void SetWidth(int width);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int width);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int width);
  // Auto-sized columns share the client width left by the others (TCustomListView::DoAutoSize),
  // each never narrower than the width it was given (SetWidth) and growing in proportion to it.
  // A user's drag of its divider ends an auto-sized column's sharing: the dragged width stays.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on);
  // The user changed the width by a drag of the column's divider (the width is the user's since).
  bool UserSized() const { return user_sized_; }
  void SetUserSized(bool on) { user_sized_ = on; }
  TAlignment Alignment() const { return alignment_; }
  virtual void SetAlignment(TAlignment alignment);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }
  TCustomListView* ListView() const;
  void Assign(TPersistent* source) override;
  // The width as stored, without asking the control (LVSCW_AUTOSIZE and
  // LVSCW_AUTOSIZE_USEHEADER ask for a width that fits); setting it tells nobody.
  int StoredWidth() const { return width_; }
  void SetStoredWidth(int width) { width_ = width; }
  // The width SetWidth gave the column (0 when it was given none, or a negative one).
  int GivenWidth() const { return given_width_; }

 protected:
  // Something about the column changed: the view shows it again.
  virtual void DoChange();
  // Stores the alignment without telling anyone.
  void StoreAlignment(TAlignment alignment) { alignment_ = alignment; }

 private:
  std::string caption_;
  int width_ = 50;
  int given_width_ = 0;
  int min_width_ = 0;
  int max_width_ = 0;
  bool auto_size_ = false;
  bool user_sized_ = false;
  TAlignment alignment_ = taLeftJustify;
  int image_index_ = -1;
  std::intptr_t tag_ = 0;
};

class TListColumns : public TOwnedCollection {
 public:
  explicit TListColumns(TCustomListView* owner) : TListColumns(owner, ItemClass<TListColumn>()) {}
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
  TCustomListView* Owner() const { return owner_; }

 protected:
  TListColumns(TCustomListView* owner, TItemFactory item_class);
  void Update(TCollectionItem* item) override;

 private:
  TCustomListView* owner_;
};

class TListGroup : public TCollectionItem {
 public:
  explicit TListGroup(TCollection* collection);
  const std::string& Header() const { return header_; }
  void SetHeader(const std::string& header);
  const std::string& Footer() const { return footer_; }
  void SetFooter(const std::string& footer) { footer_ = footer; }
  const std::string& Subtitle() const { return subtitle_; }
  void SetSubtitle(const std::string& subtitle) { subtitle_ = subtitle; }
  int GroupID() const { return group_id_; }
  void SetGroupID(int id) { group_id_ = id; }
  TAlignment HeaderAlign() const { return header_align_; }
  void SetHeaderAlign(TAlignment align);
  TAlignment FooterAlign() const { return footer_align_; }
  void SetFooterAlign(TAlignment align) { footer_align_ = align; }
  int TitleImage() const { return title_image_; }
  void SetTitleImage(int image);
  UINT State() const { return state_; }
  void SetState(UINT state) { state_ = state; }
  void Assign(TPersistent* source) override;

 private:
  std::string header_;
  std::string footer_;
  std::string subtitle_;
  int group_id_ = 0;
  TAlignment header_align_ = taLeftJustify;
  TAlignment footer_align_ = taLeftJustify;
  int title_image_ = -1;
  UINT state_ = 0;
};

// Groups; each new one gets the next group id (from 0 again after Clear).
class TListGroups : public TOwnedCollection {
 public:
  explicit TListGroups(TCustomListView* owner) : TListGroups(owner, ItemClass<TListGroup>()) {}
  TListGroup* Add();
  TListGroup* Items(int index) const { return static_cast<TListGroup*>(TCollection::Items(index)); }
  void Clear();
  TCustomListView* Owner() const { return owner_; }
  int NextGroupID() const { return next_group_id_; }

 protected:
  TListGroups(TCustomListView* owner, TItemFactory item_class);
  void Update(TCollectionItem* item) override;

 private:
  TCustomListView* owner_;
  int next_group_id_ = 0;
};

class TIconOptions : public TPersistent {
 public:
  explicit TIconOptions(TCustomListView* owner) : owner_(owner) {}
  TIconArrangement Arrangement() const { return arrangement_; }
  void SetArrangement(TIconArrangement arrangement);
  bool AutoArrange() const { return auto_arrange_; }
  void SetAutoArrange(bool on);
  bool WrapText() const { return wrap_text_; }
  void SetWrapText(bool on);

 private:
  TCustomListView* owner_;
  TIconArrangement arrangement_ = iaTop;
  bool auto_arrange_ = false;
  bool wrap_text_ = true;
};

class TCustomListView : public TWinControl {
 public:
  explicit TCustomListView(TComponent* owner);
  ~TCustomListView() override;
  void BeforeDestruction() override;

  // Changes whenever an item's check mark is set (its own or one a descendant keeps for it): a
  // count of the checked rows taken at one value holds while it stays (and the rows stay).
  std::uint64_t ChecksVersion() const { return checks_version_; }
  void NoteChecksChanged() { ++checks_version_; }

  // Collections (made on first use by the factories below).
  TListItems* Items();
  void SetItems(TListItems* items) { Items()->Assign(items); }
  TListColumns* Columns();
  void SetColumns(TListColumns* columns) { Columns()->Assign(columns); }
  TListColumn* Column(int index) { return Columns()->Items(index); }
  TListGroups* Groups();
  void SetGroups(TListGroups* groups) { Groups()->Assign(groups); }

  // Styles.
  bool OwnerData() const { return owner_data_; }
  void SetOwnerData(bool on);
  TViewStyle ViewStyle() const { return view_style_; }
  virtual void SetViewStyle(TViewStyle style);
  bool CheckBoxes() const { return check_boxes_; }
  virtual void SetCheckBoxes(bool on);
  bool GridLines() const { return grid_lines_; }
  virtual void SetGridLines(bool on);
  bool RowSelect() const { return row_select_; }
  void SetRowSelect(bool on);
  bool HotTrack() const { return hot_track_; }
  void SetHotTrack(bool on);
  bool ReadOnly() const { return read_only_; }
  virtual void SetReadOnly(bool on);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool on);
  bool MultiSelect() const { return multi_select_; }
  virtual void SetMultiSelect(bool on);
  bool ColumnClick() const { return column_click_; }
  void SetColumnClick(bool on);
  bool ShowColumnHeaders() const { return show_column_headers_; }
  void SetShowColumnHeaders(bool on);
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool on);
  bool FlatScrollBars() const { return flat_scroll_bars_; }
  void SetFlatScrollBars(bool on) { flat_scroll_bars_ = on; }
  bool GroupView() const { return group_view_; }
  void SetGroupView(bool on);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  TIconOptions* IconOptions() { return &icon_options_; }

  // Images.
  TCustomImageList* SmallImages() const { return small_images_; }
  void SetSmallImages(TCustomImageList* images);
  TCustomImageList* LargeImages() const { return large_images_; }
  void SetLargeImages(TCustomImageList* images);
  TCustomImageList* StateImages() const { return state_images_; }
  void SetStateImages(TCustomImageList* images);
  TCustomImageList* GroupHeaderImages() const { return group_header_images_; }
  void SetGroupHeaderImages(TCustomImageList* images);

  // The canvas the custom-draw events draw on: the view's own, or one put in its place for a
  // while (SwapCanvas).
  TCanvas* Canvas() { return canvas_in_place_ != nullptr ? canvas_in_place_ : ControlCanvas(); }
  bool IsOwnCanvas(const TCanvas* canvas) const { return canvas == ControlCanvasObject(); }

  // Selection and focus.
  TListItem* Selected();
  void SetSelected(TListItem* item);
  TListItem* ItemFocused();
  void SetItemFocused(TListItem* item);
  int ItemIndex();
  virtual void SetItemIndex(int index);
  int SelCount();
  void ClearSelection();
  void SelectAll();

  // Where things are.
  TListItem* TopItem();
  int VisibleRowCount();
  TListItem* GetItemAt(int x, int y);
  THitTests GetHitTestInfoAt(int x, int y);
  TListItem* GetNearestItem(TPoint point, TSearchDirection direction);
  TListItem* GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states);
  TRect GetBoundingRect();
  TPoint GetViewOrigin();
  TListItem* FindCaption(int start_index, const std::string& value, bool partial, bool inclusive, bool wrap);
  void Scroll(int dx, int dy);
  void Arrange(TListArrangement code);
  void UpdateItems(int first_index, int last_index);
  int StringWidth(const std::string& text);

  // Sorting (of the store).
  virtual bool AlphaSort();
  using TLVCompare = std::function<int(TListItem* item1, TListItem* item2, std::intptr_t data)>;
  virtual bool CustomSort(TLVCompare compare, std::intptr_t data);
  virtual void Clear();
  // Reports every selected item as deleted (OnDeletion) and frees it.
  virtual void DeleteSelected();

  // The column headers shown again from the column objects.
  void UpdateColumns();
  void UpdateColumn(int index);
  void UpdateGroups();

  TLVDeletedEvent OnDeletion;
  TLVDeletedEvent OnInsert;
  TLVCheckedItemEvent OnItemChecked;
  TLVCompareEvent OnCompare;
  TLVColumnClickEvent OnColumnClick;
  TLVSelectItemEvent OnSelectItem;
  TLVChangeEvent OnChange;
  TLVChangingEvent OnChanging;
  TLVOwnerDataEvent OnData;
  TLVOwnerDataFindEvent OnDataFind;
  TLVOwnerDataHintEvent OnDataHint;
  TLVOwnerDataStateChangeEvent OnDataStateChange;
  TLVCustomDrawEvent OnCustomDraw;
  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
  TLVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
  TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
  TLVAdvancedCustomDrawSubItemEvent OnAdvancedCustomDrawSubItem;
  TLVInfoTipEvent OnInfoTip;
  TLVCreateItemClassEvent OnCreateItemClass;

  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void PaintWindow(HDC dc) override;
  // Around the rows: below the column header while it shows.
  TRect FocusMarkRect() override;

 protected:
  friend class TListItems;
  friend class TListItem;
  friend class TListColumn;
  friend class TListColumns;
  friend class TListGroups;
  friend class TIconOptions;

  // Factories.
  virtual TListItems* CreateListItems();
  virtual TListColumns* CreateListColumns();
  virtual TListGroups* CreateListGroups();
  // A new item of the view's item class (OnCreateItemClass may choose another one).
  virtual TListItem* CreateListItem();

  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

  // Owner data.
  virtual bool OwnerDataFetch(TListItem* item, TItemRequest request);
  virtual int OwnerDataFind(TItemFind find, const std::string& find_string, TPoint find_position,
                            std::intptr_t find_data, int start_index, TSearchDirection direction, bool wrap);
  virtual bool OwnerDataHint(int start_index, int end_index);
  virtual bool OwnerDataStateChange(int start_index, int end_index, TItemStates old_state, TItemStates new_state);
  // The item a notification's record is about: its parameter, else the stored item of its row,
  // else the temporary fetch item filled through OwnerDataFetch.
  virtual TListItem* ItemFromNativeRecord(const LVITEM& record);
  TListItem* TempItem();

  // Custom drawing. IsCustomDrawn decides whether a stage is asked for at all; the others
  // answer whether the control draws by default (false: it skips).
  virtual bool IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage);
  virtual bool CustomDraw(const TRect& rect, TCustomDrawStage stage);
  virtual bool CustomDrawItem(TListItem* item, TCustomDrawState state, TCustomDrawStage stage);
  virtual bool CustomDrawSubItem(TListItem* item, int sub_item, TCustomDrawState state, TCustomDrawStage stage);
  // Whether an event changed the canvas during the current custom-draw call (and where the flag
  // is kept, for descendants that watch it).
  bool CanvasChanged() const { return canvas_changed_; }
  bool* CanvasChangedFlag() { return &canvas_changed_; }
  void SetCanvasChanged(bool changed) { canvas_changed_ = changed; }
  // Puts another canvas in the view's own canvas's place (null: the own one again); answers the
  // one in place before.
  TCanvas* SwapCanvas(TCanvas* canvas) { return std::exchange(canvas_in_place_, canvas); }

  // Events as virtual methods.
  virtual void Delete(TListItem* item);
  virtual void InsertItem(TListItem* item);
  virtual void ItemChecked(TListItem* item);
  virtual void Change(TListItem* item, TItemChange change);
  virtual bool CanChange(TListItem* item, TItemChange change);
  virtual void DoSelectItem(TListItem* item, bool selected);
  virtual void ColClick(TListColumn* column);
  virtual void DoEndDrag(TObject* target, int x, int y) {}
  virtual void Edit(const LVITEM& item) {}

  // Auto-sized columns share the client width less what ReservedAutoSizeWidth keeps free.
  virtual void DoAutoSize();
  virtual int ReservedAutoSizeWidth() { return 0; }

  // The control's extended styles from the view's switches.
  void ResetExStyles();
  // Clicks the control reported during the current press.
  bool LeftClickReported() const { return clicked_; }
  void SetLeftClickReported(bool on) { clicked_ = on; }
  bool RightClickReported() const { return right_clicked_; }
  void SetRightClickReported(bool on) { right_clicked_ = on; }
  // The control deletes all its rows (its LVN_DELETEALLITEMS is being handled): items freed
  // meanwhile delete no rows of their own.
  bool DeletingAllItems() const { return deleting_all_ > 0; }
  HWND HeaderHandle();
  bool HeaderHandleValid();
  // The row count the control gets when its window is made again.
  int SavedOwnerDataCount() const { return saved_count_; }

  void Notification(TComponent* component, TOperation operation) override;
  void Resize() override;

  // Message handlers.
  virtual void CNNotify(TMessage& m);
  virtual void WMNotify(TMessage& m);
  void CustomDrawNotify(TMessage& m);
  void GetDisplayInfo(NMLVDISPINFO& info);
  void WMLButtonDown(TMessage& m);

 private:
  std::uint64_t checks_version_ = 0;
  void StyleChanged();
  void SetWindowStyle(DWORD bits, bool on);
  void ApplyImageList(WPARAM which, TCustomImageList* images);
  void ApplyColors();
  void ImagesChanged(TObject* sender);
  TItemStates StatesOf(UINT state) const;
  TCustomDrawState DrawStateOf(UINT item_state) const;

  std::unique_ptr<TListItems> items_;
  std::unique_ptr<TListColumns> columns_;
  std::unique_ptr<TListGroups> groups_;
  std::unique_ptr<TListItem> temp_item_;
  TIconOptions icon_options_{this};
  bool owner_data_ = true;
  TViewStyle view_style_ = vsIcon;
  bool check_boxes_ = false;
  bool grid_lines_ = false;
  bool row_select_ = false;
  bool hot_track_ = false;
  bool read_only_ = false;
  bool hide_selection_ = true;
  bool multi_select_ = false;
  bool column_click_ = true;
  bool show_column_headers_ = true;
  bool owner_draw_ = false;
  bool flat_scroll_bars_ = false;
  bool group_view_ = false;
  TBorderStyle border_style_ = bsSingle;
  TCustomImageList* small_images_ = nullptr;
  TCustomImageList* large_images_ = nullptr;
  TCustomImageList* state_images_ = nullptr;
  TCustomImageList* group_header_images_ = nullptr;
  TChangeLink image_link_;
  bool clicked_ = false;
  bool right_clicked_ = false;
  int drag_start_width_ = -1;  // the width of the column whose divider the user drags
  bool canvas_changed_ = false;
  TCanvas* canvas_in_place_ = nullptr;
  int deleting_all_ = 0;
  int sorting_ = 0;
  int saved_count_ = 0;
  std::string display_text_;  // keeps a text handed to the control alive
  std::string tip_text_;
};

class TListView : public TCustomListView {
 public:
  explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
