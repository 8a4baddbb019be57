#pragma once
// TSkListView: the skinned list view in which every data page, the results page and the backup
// list show their records. It always runs the control in owner-data mode: the control knows a
// row count, while the items live in the view's store (Items, TkListItems) and in AllItems (every
// item the view owns, hidden ones included). On top of the class library's list view it adds
// typed cells, groups drawn as rows of their own, check boxes per item, per group and for all
// rows, rows painted from skin pictures, its own scroll bars, in-place editors and a header that
// paints itself.
//
// Window life: when a style change makes the control's window again, the view keeps its row
// count, sort column, scroll positions and checked count, and builds its group rows anew. Group
// header rows are known by their GroupItem flag, so a record whose caption happens to read like
// a group row's is never taken for one.
//
// Main thread only.
#include <array>
#include <memory>
#include <string>

#include "controls/sk_bitmap.h"
#include "listview/item_quick_list.h"
#include "listview/list_columns.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/list_items.h"
#include "listview/list_view_types.h"
#include "listview/lv_picture.h"
#include "listview/skin_parts.h"

// The own scroll bars, made and driven by the scroll-bar code of the view.
class TSkScrollBar;

// The skin pictures the view keeps (the skin parts publish them).
enum TLVSkinPicture {
  // AllSkinItem, in its picture index order (0 .. 14).
  lvpComboBoxBtnNormalImage, lvpComboBoxBtnHoverImage, lvpComboBoxBtnDownImage, lvpItemPic_BgSelect,
  lvpItemPic_BgNormal, lvpItemPic_BgHover, lvpButtonNormalImage, lvpButtonHoverImage, lvpButtonDownImage,
  lvpStarLight, lvpStarGray, lvpStarHalf, lvpProgressImage, lvpItemPic_CheckBox, lvpItemPic_UnCheckBox,
  // AllSkinGroup (0 .. 6).
  lvpGroupUpImage, lvpGroupUpHoverImage, lvpGroupUpPressImage, lvpGroupDownImage, lvpGroupDownHoverImage,
  lvpGroupDownPressImage, lvpGroupPic_Bg,
  // AllSkinHeader (0 .. 5).
  lvpHeaderHoverImage, lvpHeaderPressImage, lvpHeaderBackGround, lvpHeaderChecked, lvpHeaderUnChecked,
  lvpHeaderDividingPic,
  lvpCount
};

class TSkListView : public TListView {
 public:
  explicit TSkListView(TComponent* owner);
  ~TSkListView() override;
  void BeforeDestruction() override;

  // The view's collections.
  TkListItems* Items();
  TkListColumns* Columns();
  TkListColumn* Column(int index) { return Columns()->Items(index); }
  TkListGroups* Groups();
  // The temporary item that answers for rows without an item of their own.
  TkListItem* FetchItem();

  // State shared by the parts of the list view (painting, input, groups, scroll bars).
  // -1 while constructing, 0 alive, 1 being destroyed.
  int FLifeState = -1;
  // While non-zero the outermost Items.EndUpdate skips its re-layout.
  int FNoRealignCount = 0;
  int FLayoutLock = 0;
  int FAutoSizeLock = 0;
  // The control's header window once it is found.
  HWND FHeaderHandle = nullptr;
  TRect FHeaderCheckRect;
  bool FHeaderCheckDown = false;
  bool FHeaderMouseDown = false;
  int FHeaderHotIndex = -1;
  int FHeaderDownIndex = -1;
  int FSortIconSection = -1;
  TSortState FSortState = ssNone;
  // Off-screen buffers of the header, of one row and of the area below the last row.
  TSkBitmap FHeaderBitmap;
  TSkBitmap FRowBitmap;
  TSkBitmap FBlankBitmap;
  // Set to true when the row canvas's font changes while a row is painted.
  bool* FRowFontChanged = nullptr;
  TNotifyEvent FRowFontOnChange;
  TSkScrollBar* FVertScrollBar = nullptr;
  TSkScrollBar* FHorzScrollBar = nullptr;
  // Taken when the window is destroyed to be made again.
  int FSavedVertPos = -1;
  int FSavedHorzPos = -1;
  int FSavedSortColumn = -1;
  int FSavedOwnerDataCount = 0;
  TkListColumn* FSortColumn = nullptr;
  int FSortIconIndex = 0;
  bool FHotItemPressed = false;
  int FHotItemColumn = -1;
  // The group row under the mouse.
  TListItem* FHotItem = nullptr;
  TListItem* FEditItem = nullptr;
  int FCreatingWnd = 0;
  // The control deletes all rows.
  bool FDeletingAll = false;
  bool FPropagatingGroupCheck = false;
  bool FRedrawingItems = false;
  bool FRecreateAfterRead = false;
  bool FInCreateWindowHandle = false;
  bool FIgnoreItemChecked = false;
  // Rows are being rebuilt; deletions are not reported.
  bool FRebuilding = false;
  // Delete (the deletion report) does nothing.
  bool FIgnoreDelete = false;
  bool FCheckBoxHit = false;
  bool FSyncingScroll = false;
  bool FUpdatingBars = false;
  DWORD FLastMouseMoveTick = 0;
  int FHotIndex = -1;
  int FHotColumn = -1;
  int FPrevHotIndex = -1;
  int FPrevHotColumn = -1;
  TArrayOfInt FPendingCell;
  int FNoRedrawCount = 0;
  // The next item made is a group header row.
  bool FNextItemIsGroup = false;
  bool FPaintingRow = false;
  int FTopIndex = -1;
  // Checked items of AllItems.
  int FCheckedCount = 0;
  // Every item the view owns, by creation number.
  TkItemQuickList AllItems;
  TRect FLastRowRect;

  // Published properties.
  void SetReadOnly(bool on) override;
  bool GridLines() const { return grid_lines_; }
  void SetGridLines(bool on) override;
  void SetCheckBoxes(bool on) override;
  void SetMultiSelect(bool on) override;
  void SetViewStyle(TViewStyle style) override;
  void SetItemIndex(int index) override;
  // Rows are painted by the view (report style).
  bool OpenOwnerDraw() const { return open_owner_draw_; }
  void SetOpenOwnerDraw(bool on);
  // Groups show as header rows of their own.
  bool OpenGroupDraw() const { return open_group_draw_; }
  void SetOpenGroupDraw(bool on);
  int GetItemHeight() const;
  void SetItemHeight(int height);
  int ItemHeight() const { return GetItemHeight(); }
  TColor ItemGridColor() const { return item_grid_color_; }
  void SetItemGridColor(TColor color);
  // The one-pixel frame drawn round the view (clNone: none).
  TColor FrameColor() const { return frame_color_; }
  void SetFrameColor(TColor color);
  int TextOffset() const { return text_offset_; }
  void SetTextOffset(int offset);
  // Every row is checked: the state of the check-all box.
  bool CheckAll() const { return check_all_; }
  void SetCheckAll(bool on);
  // Stores CheckAll without repainting.
  void StoreCheckAll(bool on) { check_all_ = on; }
  bool CheckBoxOnColumnHeader() const { return check_box_on_column_header_; }
  void SetCheckBoxOnColumnHeader(bool on);
  int ColumnHearderCheckboxLeftOffset() const { return column_header_checkbox_left_offset_; }
  void SetColumnHearderCheckboxLeftOffset(int offset);
  TFont* HeaderFont() { return &header_font_; }
  void SetHeaderFont(TFont* font) { header_font_.Assign(font); }
  TFont* GroupFont() { return &group_font_; }
  void SetGroupFont(TFont* font);
  // The native scroll bars are allowed; the own ones are used instead. Switching one on
  // switches its counterpart of the same direction off.
  bool ShowVertScroll() const { return show_vert_scroll_; }
  void SetShowVertScroll(bool on);
  bool ShowHorzScroll() const { return show_horz_scroll_; }
  void SetShowHorzScroll(bool on);
  bool ShowCustomVertScroll() const { return show_custom_vert_scroll_; }
  void SetShowCustomVertScroll(bool on);
  bool ShowCustomHorzScroll() const { return show_custom_horz_scroll_; }
  void SetShowCustomHorzScroll(bool on);
  TCustomImageList* IconImgList() const { return icon_img_list_; }
  void SetIconImgList(TCustomImageList* list);
  TCustomImageList* SortImage() const { return sort_image_; }
  void SetSortImage(TCustomImageList* list);
  // The column shown as sort column (an index outside the columns clears it).
  int SortColumnIndex() const { return sort_column_index_; }
  void SetSortColumnIndex(int index);
  TkListColumn* SortColumn() const { return FSortColumn; }
  bool ShowTipFromMouse() const { return show_tip_from_mouse_; }
  void SetShowTipFromMouse(bool on) { show_tip_from_mouse_ = on; }
  bool ShowToolTip() const { return show_tool_tip_; }
  void SetShowToolTip(bool on) { show_tool_tip_ = on; }
  TkLVSkinItem* AllSkinItem() { return all_skin_item_.get(); }
  TkLVSkinGroup* AllSkinGroup() { return all_skin_group_.get(); }
  TkLVSkinHeader* AllSkinHeader() { return all_skin_header_.get(); }

  // Skin values the view keeps (the skin parts publish them).
  int EditHeight() const { return edit_height_; }
  void SetEditHeight(int v);
  int ItemLeftOffset() const { return item_left_offset_; }
  void SetItemLeftOffset(int v);
  int ItemCheckBoxLeftOffset() const { return item_check_box_left_offset_; }
  void SetItemCheckBoxLeftOffset(int v);
  int StarMaxCount() const { return star_max_count_; }
  void SetStarMaxCount(int v);
  const std::string& StarCaption() const { return star_caption_; }
  void SetStarCaption(const std::string& caption);
  int GroupLeftOffSet() const { return group_left_offset_; }
  void SetGroupLeftOffSet(int v);
  int GroupCheckboxLeftOffset() const { return group_checkbox_left_offset_; }
  void SetGroupCheckboxLeftOffset(int v);
  bool GroupClickExpand() const { return group_click_expand_; }
  void SetGroupClickExpand(bool on) { group_click_expand_ = on; }
  bool LabelHoverUnderline() const { return label_hover_underline_; }
  void SetLabelHoverUnderline(bool on);
  TColor ComboBoxBorderColor() const { return combo_box_border_color_; }
  void SetComboBoxBorderColor(TColor c);
  TColor ProgressStartColor() const { return progress_start_color_; }
  void SetProgressStartColor(TColor c);
  TColor ProgressCenterColor() const { return progress_center_color_; }
  void SetProgressCenterColor(TColor c);
  TColor ProgressEndColor() const { return progress_end_color_; }
  void SetProgressEndColor(TColor c);
  TColor ProgressBorderColor() const { return progress_border_color_; }
  void SetProgressBorderColor(TColor c);
  TColor LabelHoverColor() const { return label_hover_color_; }
  void SetLabelHoverColor(TColor c) { label_hover_color_ = c; }
  TColor EditBorderColor() const { return edit_border_color_; }
  void SetEditBorderColor(TColor c);
  TColor GradientColorStart() const { return gradient_color_start_; }
  void SetGradientColorStart(TColor c);
  TColor GradientColorStop() const { return gradient_color_stop_; }
  void SetGradientColorStop(TColor c);
  TColor HeaderDividingColor() const { return header_dividing_color_; }
  void SetHeaderDividingColor(TColor c) { header_dividing_color_ = c; }
  TLVPicture* SkinPicture(TLVSkinPicture id) const { return skin_pictures_[id].get(); }
  // Copies the picture in and refreshes the view as that picture needs (the progress picture is
  // cut to one pixel wide first).
  void SetSkinPicture(TLVSkinPicture id, TPicture* picture);

  // Events of the view (OnItemChecked, OnDeletion and OnCompare are the class library's).
  TItemCheckBoxClickEvent OnItemCheckBoxClick;
  TItemCheckBoxClickEvent OnItemCheckBoxClickEnd;
  TOnWriteLog OnWriteLog;
  TOnButtonClick OnButtonClick;
  TOnLabelClick OnLabelClick;
  TOnLabelClick OnIconLabelClick;
  TOnLabelClick OnLabelIconClick;
  TOnLabelClick OnStarCaptionClick;
  TCheckBoxClickEvent OnCheckBoxClick;
  TOnDrawSortColumnIcon OnDrawSortColumnIcon;
  TKeyPressEvent EditOnKeyPress;
  TOnEditChange EditOnChange;
  TOnEditChange EditOnEnter;
  TOnEditChange EditOnExit;
  TOnComboBoxChange OnColumnComboBoxChange;
  TOnComboBoxChange OnColumnComboBoxDropDown;
  TOnGroupShowHide GroupShowHide;
  TOnSubItemChecking OnSubItemChecking;
  TOnSubItemChecking OnSubItemChecked;

  // Posts the deferred layout message to the view's window.
  void PostLayout();
  // The client rectangle less the own bars that show.
  void GetClientRectWithoutBars(TRect& rect);
  // Sets or clears window style bits (extended: the control's extended styles).
  void SetWindowStyleBit(bool on, DWORD bits, bool extended);
  // Sizes the auto-sized columns, then shows the columns again.
  void UpdateColumnsNow();
  void SetColumnType(int index, TListColumnType type);
  // A font (null: the view's Font, the column following it again) for a column's cells or header.
  void SetColumnFont(int index, TFont* font);
  void SetColumnHeaderFont(int index, TFont* font);
  // Called when the control starts scrolling and when OpenOwnerDraw changes; does nothing.
  void ScrollHook() {}
  // Draws rows again (not while already doing so).
  void RedrawItems(int first, int last);
  // Forgets the hot group row without painting anything.
  void SetHotItemQuiet(TListItem* item);
  // The checked count, CheckAll and the item's group after a check change (item null: the
  // count only); with notify the group's state follows and OnItemChecked fires.
  void UpdateCheckedCounts(TListItem* item, bool checked, bool notify);
  // The class library's item-checked event: an item's check mark changed.
  void HandleItemChecked(TObject* sender, TListItem* item);
  // Counts the checked items of AllItems again and sets CheckAll (without repainting).
  void RecountChecked();
  // Empties the list: the groups' rows and hidden items go, then every row.
  void Clear() override;

  // Group rows: made for every group, removed, both made again from the rows there are, and the
  // hidden members freed.
  void BuildGroupRows();
  void RemoveGroupRows();
  void ResetGroups(bool clear_all, bool free_hidden);
  void FreeHiddenItems();

  // The own scroll bars: laid out again after a change of rows or switches; whether one shows
  // (a visible child of the view); its position, or -1 when it does not show.
  void UpdateOwnScrollBars();
  bool OwnBarShowing(TScrollBarKind kind) const;
  int OwnBarPosition(TScrollBarKind kind) const;
  int OwnBarThickness(TScrollBarKind kind) const;

  // The control's header window (null without one).
  using TListView::HeaderHandle;
  // The items of the in-place combo box while it is open (null while there is none).
  TStrings* InplaceComboItems() { return nullptr; }
  // Makes the window when it can be (a view without a parent has none).
  void WindowNeeded() {
    if (!HandleAllocated() && HasParent()) HandleNeeded();
  }
  // The control's state bits (LVIS_*, mask 0xF) of a row, and setting those of `mask`; nothing
  // without a window or for a negative row.
  UINT RowState(int row);
  void SetRowState(int row, UINT state, UINT mask);
  // The control is deleting all rows.
  bool InDeleteAll() const { return FDeletingAll || DeletingAllItems(); }
  bool Recreating() const { return ControlState().Contains(csRecreating); }
  bool Streaming() const { return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading); }

  void Loaded() override;
  void ReadState(TBuildReader& reader) override;
  void CreateHandle() override;
  void DefaultHandler(TMessage& message) override;
  void Invalidate() override;
  void Repaint() override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetFocus() override;

 protected:
  friend class TkListItem;
  friend class TkListItems;
  friend class TkListGroup;
  void Notification(TComponent* component, TOperation operation) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  TListItem* CreateListItem() override;
  TListItems* CreateListItems() override;
  TListColumns* CreateListColumns() override;
  TListGroups* CreateListGroups() override;
  void Delete(TListItem* item) override;
  void ItemChecked(TListItem* item) override;
  int ReservedAutoSizeWidth() override;

 private:
  // What destruction does while the whole view still exists (once).
  void Teardown();
  // Deletes the group header rows (known by their flag) and builds the group rows again.
  void RebuildRows();
  // The same inside a bracket, with the checked count taken anew (window made, form loaded).
  void RebuildRowsAndCounts(bool keep_layout);
  void DeleteGroupItems();
  // Restores the scroll positions taken before the window was made again.
  void RestoreScrollPositions();
  void FontChanged(TObject* sender);
  void ImageListChanged(TObject* sender);
  void RowFontChanged(TObject* sender);
  void ScrollSwitchesChanged(bool custom);
  void SwapImageList(TCustomImageList*& field, TCustomImageList* list, TChangeLink& link);
  void InvalidateIfWindow();

  bool open_owner_draw_ = false;
  bool open_group_draw_ = false;
  bool grid_lines_ = false;
  TColor item_grid_color_ = clNone;
  TColor frame_color_ = clNone;
  int text_offset_ = 10;
  bool check_all_ = false;
  bool check_box_on_column_header_ = false;
  int column_header_checkbox_left_offset_ = 5;
  TFont header_font_;
  TFont group_font_;
  bool show_vert_scroll_ = true;
  bool show_horz_scroll_ = true;
  bool show_custom_vert_scroll_ = false;
  bool show_custom_horz_scroll_ = false;
  TCustomImageList* icon_img_list_ = nullptr;
  TCustomImageList* sort_image_ = nullptr;
  TChangeLink icon_img_list_link_;
  TChangeLink sort_image_link_;
  int sort_column_index_ = 0;
  bool show_tip_from_mouse_ = false;
  bool show_tool_tip_ = true;
  TComponentPtr<TCustomImageList> row_height_images_;

  int edit_height_ = 20;
  int item_left_offset_ = 0;
  int item_check_box_left_offset_ = 10;
  int star_max_count_ = 5;
  std::string star_caption_;
  int group_left_offset_ = 0;
  int group_checkbox_left_offset_ = 5;
  bool group_click_expand_ = false;
  bool label_hover_underline_ = false;
  TColor combo_box_border_color_ = 0xF0CAA6;
  TColor progress_start_color_ = 0xFFFFFF;
  TColor progress_center_color_ = 0x008000;
  TColor progress_end_color_ = 0xFFFFFF;
  TColor progress_border_color_ = 0xA0FFA0;
  TColor label_hover_color_ = 0xFF0000;
  TColor edit_border_color_ = 0xF0CAA6;
  TColor gradient_color_start_ = clSilver;
  TColor gradient_color_stop_ = clBtnFace;
  TColor header_dividing_color_ = clWhite;
  std::array<std::unique_ptr<TLVPicture>, lvpCount> skin_pictures_;

  std::unique_ptr<TkLVSkinItem> all_skin_item_;
  std::unique_ptr<TkLVSkinGroup> all_skin_group_;
  std::unique_ptr<TkLVSkinHeader> all_skin_header_;
  TkListItem* fetch_item_ = nullptr;
  bool destroy_started_ = false;
};
