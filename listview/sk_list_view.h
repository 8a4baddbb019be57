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
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/scroll_bar_types.h"
#include "controls/sk_bitmap.h"
#include "controls/stretched_picture.h"
#include "listview/item_quick_list.h"
#include "listview/list_columns.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/list_items.h"
#include "listview/list_view_types.h"
#include "listview/lv_picture.h"
#include "listview/skin_parts.h"
#include "platform/win/window.h"

// The own scroll bars, made and driven by the scroll-bar code of the view.
class TSkScrollBar;
class TSkScrollBarImages;
struct NMTTCUSTOMDRAW;
struct NMTTDISPINFO;
struct TCellPaint;
class TEdit;
class TkInplaceComboBox;

// What the row painter paints of a row: all of it, or the one cell queued in FPendingCell.
enum TRowPaintMode { rpWholeRow, rpPendingCell };

// Offsets ClickItemCheckBox knows besides real ones: the skin's offset, and a point known to lie
// on the box.
constexpr int kCheckBoxSkinOffset = -999;
constexpr int kCheckBoxKnownHit = -998;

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

// Whether the system drags windows whole (read again when a header divider drag starts); while
// it is off the columns follow a divider only when the drag ends.
extern bool DragFullWindows;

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
  // Raised while the deferred column sizing runs.
  int FScrollSyncLock = 0;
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
  // The row and group pictures at the sizes they were last drawn, made again when they change.
  TStretchedPictures FRowPictures;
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
  // No row has carried a group id above this since the view was last emptied, so a group with a
  // higher id (a new one, mostly) has no rows to gather and collapsing it looks at none.
  int FHighestRowGroupID = -1;
  // A row of the view now carries the group id (or is stored carrying it).
  void NoteRowGroupID(int group_id) {
    if (group_id > FHighestRowGroupID) FHighestRowGroupID = group_id;
  }
  // Delete (the deletion report) does nothing.
  bool FIgnoreDelete = false;
  bool FCheckBoxHit = false;
  // The view fired the mouse-down event of a press itself before the control's button loop and
  // suppresses the standard mouse events meanwhile (1), and it took csClickEvents away from a
  // press the control reported no click for (1); both are given back when the press is done.
  int FMouseDownFired = 0;
  int FClickEventsRemoved = 0;
  bool FSyncingScroll = false;
  // The view sends its own thumb-track scroll messages, with these positions.
  bool FOwnBarTracking = false;
  int FVertTrackPos = 0;
  int FHorzTrackPos = 0;
  bool FUpdatingBars = false;
  DWORD FLastMouseMoveTick = 0;
  // A FollowPointer waits in the message queue.
  bool FFollowPointerPosted = false;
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
  // The header's window procedure before the view took it over, and the view's own.
  WNDPROC FHeaderDefWndProc;
  WNDPROC FHeaderWndProcInstance;
  // Paint and print messages being handled.
  int FPaintDepth = 0;
  // A find request sent to the view's window is being answered.
  bool FExplicitFind = false;
  // A header divider is dragged, and the column whose divider it is (-1: none).
  bool FHeaderTracking = false;
  int FTrackColumn = -1;
  // The hover cell's state: 0 none, 1 over its active part, 2 pressed there.
  std::uint8_t FHotCellKind = 0;
  // Where the left button last went down on a row.
  int PressedRow = -1;
  int PressedColumn = -1;
  bool EditorShown = false;
  // The canvas font taken before the owner's custom drawing of a row, and whether it is taken.
  TFont FCustomDrawFont;
  bool FCustomDrawFontTaken = false;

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
  // The width that shows the column's heading whole: its caption in the header's font with the
  // caption's room on both sides (and, for the first column, the header's left offset and check
  // box).
  int HeadingWidth(int index);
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
  // The cell tip's own look: its colour, its text's colour and its one-pixel frame's colour.
  // While TipColor is clNone the tip looks as the control draws it.
  TColor TipColor() const { return tip_color_; }
  void SetTipColor(TColor color) { tip_color_ = color; }
  TColor TipFontColor() const { return tip_font_color_; }
  void SetTipFontColor(TColor color) { tip_font_color_ = color; }
  TColor TipFrameColor() const { return tip_frame_color_; }
  void SetTipFrameColor(TColor color) { tip_frame_color_ = color; }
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
  // A skin picture changed in place: the stretched copies of the pictures are made again.
  void SkinPictureChanged() { FRowPictures.Drop(); }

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
  // Asked for the tip's text when a cell's text is cut.
  TOnCellTipText OnCellTipText;
  // Told when a column becomes empty or has a text again (ColumnEmpty).
  TOnColumnEmptyChange OnColumnEmptyChange;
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

  // The texts of the cells. The view counts its rows (AllItems, hidden ones included, group rows
  // aside) and, per column, those whose text there is not empty, as rows come and go and texts
  // change, so that no question needs a walk over the rows. A column is empty while the view has
  // rows and none of them has a text in it (a view without rows has no empty column; a column
  // past the first 64 is never empty).
  bool ColumnEmpty(int column) const;
  int CountedRows() const { return counted_rows_; }
  int FilledRows(int column) const;
  // A counted row's filled cells were `was` and are `now` (bit n: column n); `rows` rows came
  // (1) or went (-1) with it. OnColumnEmptyChange hears of the columns that became empty or
  // stopped being so: at once, or when the items' outermost update bracket closes (a bracket that
  // empties the list and fills it again tells only what changed in the end).
  void NoteFilledCells(std::uint64_t was, std::uint64_t now, int rows);
  // Tells OnColumnEmptyChange of every column whose emptiness differs from what it last heard.
  void TellEmptyColumns();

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
  // Frees rows and hidden group members from the last made, as long as `go_on` answers true
  // before each: true when none is left (group rows and groups stay for Clear, which is then
  // quick).
  bool FreeLastRows(const std::function<bool()>& go_on);
  // Reports every selected item as deleted (OnDeletion), last row first; the rows stay.
  void DeleteSelected() override;
  // Carries out a deferred layout command (the wParam of WM_LVDEFERRED): 100 makes the window
  // again, 101 sizes the columns, 102 scrolls in place and sizes the columns, 104 arranges icons
  // afresh, 105 takes the pointer's place over the rows again (FollowPointer), anything else
  // realigns and lays the own bars out.
  void RunDeferred(WPARAM code);
  // The rows moved under a pointer that stood still (a wheel step, a key, a scroll command): the
  // hover look and the cell tip go to the cell now under the pointer, as a move there would take
  // them. Nothing happens when the pointer is not over the view's rows or a window holds the mouse.
  void FollowPointer();
  // The component is loading or its window is being made.
  bool LoadingOrCreating() const;
  // The end of a drag: in owner-data mode no row stays drop-highlighted from the top row on.
  void DoEndDrag(TObject* target, int x, int y) override;
  // The end of a label edit: icon views arrange their items again.
  void Edit(const LVITEM& item) override;
  // Whether the form writes the items: not for an owner-data view without any (and without rows
  // kept for a window being made again).
  bool IsItemsStored();
  // Takes the in-place editors off the view.
  void HideInplaceEditors();

  // The in-place editors: an edit box for ltEdit cells and a combo box for ltComboBox cells,
  // children of the view, hidden until a press on such a cell opens one over it. An open editor
  // holds its column in Tag and the cell's kind character (when the kind came from one) in
  // HelpKeyword; the character is put back in front of the edited text.
  TEdit* FInplaceEdit = nullptr;
  TkInplaceComboBox* FInplaceCombo = nullptr;
  // Opens the editor of the cell under (x, y) of `item` (null: the item and column there). A
  // Shift of exactly [ssLeft, ssMiddle] only asks whether a press there would open one.
  bool StartCellEditor(TListItem* item, TShiftState shift, int x, int y, int column);
  // The editors' event handlers.
  void EditChange(TObject* sender);
  void EditEnter(TObject* sender);
  void EditExit(TObject* sender);
  void EditKeyPress(TObject* sender, char32_t& key);
  void ComboSelect(TObject* sender);
  void ComboDropDown(TObject* sender);
  void ComboExit(TObject* sender);
  void ComboCloseUp(TObject* sender);

  // Sorting the store. A compare answers below 0 when the first item goes first; the default one
  // keeps groups together (group rows first) and orders the members by OnCompare, else by
  // caption. Sorting keeps the rows' selected, focused, cut and drop-highlighted states with
  // their items.
  void DefaultCompare(TObject* sender, TListItem* item1, TListItem* item2, std::intptr_t data, int& compare);
  bool OwnerDataSort(const TLVCompare& compare, std::intptr_t data);
  bool AlphaSort() override;
  bool CustomSort(TLVCompare compare, std::intptr_t data) override;
  // Sorts by the default compare with the column index as its data.
  bool SortByColumn(int column);
  // Hit test of the item's check box at a client point, toggling it with `do_toggle`. `offset`
  // -999 takes the skin's left offset, -998 says the point is known to be on the box. `hit_left`:
  // the point lies left of the label; `hit_box`: on the box.
  bool ClickItemCheckBox(bool do_toggle, TListItem* item, TPoint point, int offset, bool* hit_left = nullptr,
                         bool* hit_box = nullptr);
  // The size of an item check box: the check-box picture's, at least 16 x 16.
  TSize ItemCheckBoxSize() const;

  // Painting rows. RepaintRow paints one row now (a column >= 0: only that cell; the column
  // count: the strip right of the last column); with `hover` only when the skin has a hover look.
  bool RepaintRow(TListItem* item, int index, int column, bool hover);
  // The header's height (0 without one).
  int HeaderHeight();
  // The group row under the mouse and the part of it: mode 1 paints it at once, 2 invalidates
  // it, 0 paints nothing.
  void SetHotItem(TListItem* item, int mode, const int* column);
  // Draws the group rows again (only those on the page); with `probe` answers whether any is
  // there instead.
  bool RedrawGroupRows(bool visible_only, bool probe);
  // The rectangle of a cell (code: drBounds ...); column 0's bounds end where column 1 begins.
  void GetCellRect(TDisplayCode code, int sub_item, int item_index, TRect& rect);
  // The row painter: the row (or the queued cell) into the row bitmap and onto the window.
  void DrawItemRow(TListItem* item, TCustomDrawState state, TCustomDrawStage stage, bool& default_draw,
                   TRowPaintMode mode);
  // The rectangle a row is painted in: its bounds, reaching to the client area's right edge (less
  // a showing own vertical bar) but never narrower; false when either cannot be read.
  bool GetRowPaintRect(TListItem* item, TRect& rect, TRect* client_rect = nullptr);
  // The item check box into a row bitmap, `left_offset` pixels from its left edge.
  void DrawItemCheckBox(TSkBitmap& bitmap, TListItem* item, int left_offset);
  // The header row of a group (the group-row painter): background pictures, title image,
  // caption, the lines beside it, check box and expand button. `button_state` 2 paints the
  // button pressed; -1 and 0 let the mouse decide.
  void DrawGroupRow(TListItem* item, int button_state, TCustomDrawState state);
  void DrawGroupRow(TListItem* item, TCustomDrawState state) { DrawGroupRow(item, -1, state); }
  // The item under a client point (with `ignore_x` the row under y alone); `index` gets its row.
  // While a row is painted, the row comes from the top index and the row height.
  TListItem* GetItemAt(int x, int y, int* index = nullptr, bool ignore_x = false);
  // The item and column under a client point (column -1 when none, or the last column with
  // `column_default_to_last` and `ignore_x`).
  // With `hit_flags` (and outside report style) the control's sub-item hit test answers, and
  // `hit_flags` gets its LVHT_* flags.
  TListItem* GetCellAt(int x, int y, int& column, int* index = nullptr, bool ignore_x = false,
                       bool column_default_to_last = false, UINT* hit_flags = nullptr);
  // The column under an x coordinate of the client area (`x_offset`: added instead of the
  // scroll position); `fallback` beyond the last column.
  int GetColumnAtX(int x, int fallback, const int* x_offset = nullptr);
  // The button of an ltButton cell in `rect` (the cell, made the button); `picture` the one it
  // shows or null.
  void GetCellButtonRect(int column, TRect& rect, TGraphic* picture);
  // Queues the cell for a single-cell repaint; false when it is queued already or rows are not
  // painted by the view.
  bool QueueCellRedraw(TArrayOfInt& cells, int column, int row);
  // The text rectangle of a label cell; `no_offsets` measures the bare text, `left_only` as
  // left-aligned.
  void GetLabelTextRect(const TRect& cell_rect, TRect& text_rect, bool no_offsets, bool left_only, int column_index,
                        TkListColumn* column, const std::string& text);
  // Over an icon-caption cell: -2 on the icon, else the label line under the point, else -1.
  // `plain_text` (optional) gets the text without markers, lines joined by CR LF.
  int IconCaptionHitTest(TPoint point, const TRect& cell_rect, TListItem* item, int column,
                         std::string* plain_text = nullptr);
  // Hover and release of the active cells (buttons, labels, icon captions, stars, combo boxes).
  void CellMouseMove(TShiftState shift, int x, int y);
  void CellMouseUp(TShiftState shift, int x, int y);
  // Sets the hot cell state and the cursor that goes with it.
  void SetHotCellKind(std::uint8_t kind);
  // A press on a member row's cell: a button cell turns pressed, a check-box cell toggles when the
  // press is on its box; true when the press is used up.
  bool CellMouseDown(TListItem* item, int row, int column, TPoint point);
  // The second press of a double click on a cell (a check-box cell toggles again).
  void CellDoubleClick(TListItem* item, int row, int column, TPoint point);
  // Forgets the pressed, hover and hot group-row state of the mouse.
  void ResetMouseState();
  // Moves the control and the own bars together. An absolute position of -2 is the end, other
  // negative ones 0; relative positions add to the current one; a vertical position in pixels is
  // turned into rows.
  void ScrollTo(int horz_pos, int vert_pos, bool vert_in_pixels, bool horz_absolute, bool vert_absolute);
  // A horizontal thumb-track scroll to `pos`.
  void ScrollHorzTo(int pos);
  // Scrolls the control by pixels; a scroll it cannot do is none.
  void ScrollPixels(int dx, int dy);
  // The wheel when nobody took it: three rows of the own vertical bar, else twice the small
  // change of the own horizontal bar; handled when the bar moved.
  void WheelScroll(TObject* sender, TShiftState shift, int wheel_delta, TPoint mouse_pos, bool& handled);

  // The header. The view paints it whole itself; its window procedure adds hot and pressed
  // sections, the check-all box and the sort toggle. PaintHeader: 0 paints between BeginPaint
  // and EndPaint, 1 through GetDC, anything else is the device context.
  void HeaderWndProc(TMessage& message);
  void PaintHeader(WPARAM dc_mode);
  void DrawHeaderSection(TCanvas* canvas, TkListColumn* column, TRect rect, int index);
  void DrawHeaderSectionHot(TRect rect, int index);
  void DrawHeaderSectionNormal(TRect rect, int index, bool with_sort_icon);
  void DrawHeaderCheckBox(TCanvas* canvas);
  void DrawSortIcon(TCanvas* canvas, int index, const TRect& rect);
  bool IsSortColumnValid(TkListColumn* column);
  // A section's rectangle (empty when unknown); section 0 also places the check-all box.
  void GetHeaderSectionRect(int index, TRect& rect);
  // The section at a header point (and on its divider with `include_divider`), else -1.
  int HeaderSectionAt(TPoint point, TRect& rect, bool include_divider = false);
  int GetHeaderRight();
  void GetHeaderClientRect(TRect& rect);
  int GetHeaderHeight();
  // The view's form text on the clipboard.
  void CopyToClipboardAsText();
  // Takes over the header's window procedure (a header taken over before is given back first).
  void HookHeader(HWND header);
  void UnhookHeader();

  // Showing a group's rows: its displayed members gathered behind its group row (`internal`,
  // the view's own rebuilds: no event, no flag changes) and its hidden members put back
  // directly after the group row. Not internal it is the expand of GroupExpand: GroupShowHide
  // may refuse it. Without `keep_row` a group left without members loses its group row.
  void ShowGroup(int group_id, bool internal, bool keep_row);
  // Takes a group's member rows out of the display into its hidden list; not `silent` with
  // GroupShowHide (which may keep it open) and the group's flags. Without `keep_empty_row` a
  // group with nothing to hide loses its group row.
  void CollapseGroup(int group_index, bool silent, bool keep_empty_row);
  // Whether a client point lies on the expand button of the item's group row.
  bool GroupButtonHit(TListItem* item, TPoint point);
  // A click there focuses the row and opens or closes the group.
  void ToggleGroupOnClick(TListItem* item, TPoint point);

  // Group rows: made for every group, removed, both made again from the rows there are, and the
  // hidden members freed.
  void BuildGroupRows();
  void RemoveGroupRows();
  void ResetGroups(bool clear_all, bool free_hidden);
  void FreeHiddenItems();
  // Frees the rows of the store and the hidden members of the groups.
  void FreeRowsAndHiddenMembers();

  // The own scroll bars: laid out again after a change of rows or switches; whether one shows
  // (a visible child of the view); its position, or -1 when it does not show.
  void UpdateOwnScrollBars();
  bool OwnBarShowing(TScrollBarKind kind) const;
  int OwnBarPosition(TScrollBarKind kind) const;
  int OwnBarThickness(TScrollBarKind kind) const;
  // The own bars' picture sets: the bar's own set, and copying a set into it.
  TSkScrollBarImages* AllSkinVertScroll() const;
  void SetAllSkinVertScroll(TSkScrollBarImages* images);
  TSkScrollBarImages* AllSkinHorzScroll() const;
  void SetAllSkinHorzScroll(TSkScrollBarImages* images);
  // Copy the control's scroll range, page and position into one own bar; the size given (-1:
  // the view's client size) is less the header and the other own bar where they show.
  void SyncVertBar(int client_height = -1);
  void SyncHorzBar(int client_width = -1);
  // Takes the native bars' styles off the window where they are not allowed; true when a style
  // was taken off.
  bool StripNativeScrollStyles();
  // The text the cell tool tip shows, kept while the tip shows it.
  std::string FToolTipText;

  // The control's header window (null without one).
  using TListView::HeaderHandle;
  // The items of the in-place combo box while it is open (null while there is none).
  TStrings* InplaceComboItems();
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
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void CreateHandle() override;
  void DefaultHandler(TMessage& message) override;
  void Invalidate() override;
  void Repaint() override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetFocus() override;
  // Around the rows: below the header and within the own scroll bars that show.
  TRect FocusMarkRect() override;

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
  bool OwnerDataFetch(TListItem* item, TItemRequest request) override;
  int OwnerDataFind(TItemFind find, const std::string& find_string, TPoint find_position, std::intptr_t find_data,
                    int start_index, TSearchDirection direction, bool wrap) override;
  bool OwnerDataHint(int start_index, int end_index) override;
  bool IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) override;
  bool CustomDraw(const TRect& rect, TCustomDrawStage stage) override;
  bool CustomDrawItem(TListItem* item, TCustomDrawState state, TCustomDrawStage stage) override;
  bool CustomDrawSubItem(TListItem* item, int sub_item, TCustomDrawState state, TCustomDrawStage stage) override;
  void WMNotify(TMessage& message) override;
  void CNNotify(TMessage& message) override;
  bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) override;
  // A release the control reported as a click away from every row is none; the right button's
  // release asks for the context menu.
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  // The in-place editors are made with the view and freed by its teardown.
  void MakeInplaceEditors();
  void FreeInplaceEditors();
  // Writes an edited text back into the cell (column 0: the caption, n: sub-item n - 1 when the
  // item has it); `what` names the editor in the error raised when the sub-items refuse it.
  void WriteBackCell(int column, const std::string& text, const char* what);
  // The mouse: whether presses reach the view at all (it, its parent and its window showing),
  // the handlers of the buttons, moves and leaving, and their parts.
  bool PressesReachView();
  void ViewLButtonDown(TMessage& message);
  void ViewLButtonDblClk(TMessage& message);
  void ViewLButtonUp(TMessage& message);
  void ViewRButtonDown(TMessage& message);
  // The class library's default handling of a message; a failure there is swallowed.
  void PassOnToControl(TMessage& message);
  // Gives back the standard mouse events after a press (and with `click_events` csClickEvents).
  void EndEarlyMouseDown(bool click_events);
  void ViewMouseMove(TMessage& message);
  void ViewMouseLeave(TMessage& message);
  void ViewKeyDown(TMessage& message);
  // The line and end codes of a vertical scroll, carried out by ScrollTo; false for other codes.
  bool VertScrollCommand(WPARAM code);
  TSkScrollBar* OwnBar(TScrollBarKind kind) const;
  // The end and the current position of a direction: the own bar's when it shows, else the
  // native bar's.
  int ScrollEnd(TScrollBarKind kind);
  int ScrollCurrent(TScrollBarKind kind);
  // A press on a row in report style; true when it is used up (the control never sees it).
  bool PressOnRow(TListItem* item, int row, int column, TPoint point);
  void DoubleClickOnRow(TListItem* item, int row, int column, TPoint point);
  void PressGroupButton(TListItem* item);
  // The control's hit test puts the point on a row's state icon (its check box).
  bool OnStateIcon(TPoint point);
  // A press or double click on a row's state icon outside own row drawing toggles its check box;
  // the control's own toggle of the press is then refused.
  bool ToggleStateIcon(TListItem* item, TPoint point);
  // Focuses the row and opens or closes its group.
  void ToggleGroupOfRow(TListItem* item);
  // Inverts a check-box cell when the point is on its box.
  bool ToggleCheckBoxCell(TCellPaint& cell, TPoint point);
  // The control deletes every row: the view's bracket and check state round it.
  void DeleteAllNotify(TMessage& message);
  // What the control is told of a row beyond the class library's answer: its group id, and in
  // column 0 the overlay and the check box (none where its group shows none).
  void CompleteDisplayInfo(LVITEM& record);
  // Rows whose selection or focus changed are painted again (own row drawing).
  void ItemChangedRepaint(const NMLISTVIEW& change);
  // The view's font goes to the columns and label lines that follow it.
  void CMFontChanged(TMessage& message);
  void CMShowingChanged(TMessage& message);
  // Makes the control arrange its icons afresh (auto-arrange switched and set back).
  void RearrangeIcons();
  // The part of a row right of the last column, at the row's custom-draw stage.
  void PaintStripAfterRow(const NMLVCUSTOMDRAW& draw);
  // What destruction does while the whole view still exists (once).
  void Teardown();
  // Deletes the group header rows (known by their flag) and builds the group rows again.
  void RebuildRows();
  // The same inside a bracket, with the checked count taken anew (window made, form loaded).
  void RebuildRowsAndCounts(bool keep_layout);
  void DeleteGroupItems();
  // ShowGroup and CollapseGroup for a group known by itself (a group being freed no longer
  // answers to its position).
  void ShowGroupRows(TkListGroup* group, bool internal, bool keep_row);
  void CollapseGroupRows(TkListGroup* group, bool silent, bool keep_empty_row);
  // Moves the group's displayed members next to its other rows; true when it has any.
  bool GatherGroupRows(TkListGroup* group);
  // Parts of the group-row painter.
  void PaintGroupBackground(TSkBitmap& bitmap, TListItem* item, int row);
  void PaintGroupCaption(TSkBitmap& bitmap, TkListItem* row_item, TkListGroup* group, TRect content,
                         TCustomDrawState state);
  // Restores the scroll positions taken before the window was made again.
  void RestoreScrollPositions();
  void FontChanged(TObject* sender);
  void ImageListChanged(TObject* sender);
  void RowFontChanged(TObject* sender);
  void ScrollSwitchesChanged(bool custom);
  // The own scroll bars: made with the view, let go of when it goes; what the user does on them
  // and their size changes.
  void MakeOwnScrollBars();
  void ReleaseOwnScrollBars();
  void PlaceOwnBar(TScrollBarKind kind, const TRect& client);
  void VertBarScroll(TObject* sender, bool start_change, TIScrollCode code, TScrollMode mode, int change_value);
  void HorzBarScroll(TObject* sender, bool start_change, TIScrollCode code, TScrollMode mode, int change_value);
  void BarResize(TObject* sender);
  // The one-pixel frame in FrameColor round the client area.
  void WMNCPaint(TMessage& message);
  // The cell tool tips: the text of the tip asked for, the text of the cell under the cursor,
  // where the tip shows (true when placed) and how far the cursor reaches below its hot spot.
  void TipDispInfo(NMTTDISPINFO& info);
  void TipText(NMTTDISPINFO& info);
  bool TipPosition(HWND tip);
  // Paints the tip in TipColor, TipFrameColor and TipFontColor; false while TipColor is clNone.
  bool PaintTip(NMTTCUSTOMDRAW& draw);
  int CursorHeightBelowHotSpot();
  void SwapImageList(TCustomImageList*& field, TCustomImageList* list, TChangeLink& link);
  void InvalidateIfWindow();
  // The area below the last row, continuing the row backgrounds.
  void PaintBlankArea(const TRect& rect);
  // The row background of kind 0 normal, 1 hover, 2 selected into the row bitmap.
  void PaintRowBackground(TSkBitmap& bitmap, TListItem* item, int row, int kind);
  void PaintRowPicture(TSkBitmap& bitmap, TGraphic* picture, int row, int kind);
  // A row or group picture stretched into `rect` (laid out by the design rect unless that is empty).
  void DrawRowPicture(TCanvas* canvas, const TRect& rect, TGraphic* picture, TDesignRect* design_rect);
  // A selected row above or below that the cross mode of the row pictures joins.
  bool HighlightJoins(int row);
  // One section in its normal or hot look into a fresh bitmap on the header's own context.
  void DrawHeaderSectionLook(TRect rect, int index, bool hot, bool with_sort_icon);
  void PaintHeaderBackground(TCanvas* canvas, const TRect& rect, bool gradient);
  void PaintHeaderDivider(TCanvas* canvas, const TRect& rect);
  void DrawHeaderCaption(TCanvas* canvas, TkListColumn* column, TRect box, int index, bool left_offsets);
  // What a release on the header does: the sort toggle and the check-all toggle.
  void HeaderSortToggle(TPoint point);
  void HeaderCheckAllToggle();
  // The header's notifications about divider drags.
  bool HeaderTrackNotify(TMessage& message);
  // The cell tool tips: the tool tip's notifications (false for other codes).
  bool CellTipNotify(TMessage& message);
  // A width change of a header section as it is made, and the end of a divider drag.
  void WidthChangingNotify(TMessage& message);
  void EndTrackNotify(TMessage& message);
  // After a width change of a header section: the horizontal range follows the header.
  void FollowHeaderWidth(TMessage& message);
  void SyncHorzRangeToHeader(TMessage& message);
  // The horizontal bar in use shows: the native one with ShowHorzScroll, else the own one.
  bool HorzBarVisible();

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
  TColor tip_color_ = clNone;
  TColor tip_font_color_ = clNone;
  TColor tip_frame_color_ = clNone;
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
  // The counted rows, per column those with a text there, the columns OnColumnEmptyChange last
  // heard were empty (bit n: column n), and whether it is being told.
  int counted_rows_ = 0;
  std::array<int, kCountedCellColumns> filled_rows_{};
  std::uint64_t told_empty_ = 0;
  bool telling_empty_ = false;
  // Grey copy of the button picture made for disabled buttons.
  bool disabled_button_made_ = false;
  // The row the pre-paint stage of the current paint has painted (its post-paint stage need not).
  int row_painted_in_cycle_ = -1;

  // Puts the row bitmap's canvas in the place of the view's canvas for its life (when `on`), so
  // that the owner's custom-draw events draw into the row.
  class TRowCanvasScope {
   public:
    TRowCanvasScope(TSkListView* view, bool on);
    ~TRowCanvasScope();
    TRowCanvasScope(const TRowCanvasScope&) = delete;
    TRowCanvasScope& operator=(const TRowCanvasScope&) = delete;

   private:
    TSkListView* view_;
    bool on_;
    TCanvas* previous_ = nullptr;
  };

  // The owner's custom drawing of a row: the canvas font is taken for the life of the object
  // (when `on` and not taken already) and given up at its end, also when an exception passes;
  // with RestoreCanvasAtEnd the canvas gets that font back when the owner changed the canvas.
  class TCustomDrawFontScope {
   public:
    TCustomDrawFontScope(TSkListView* view, bool on);
    ~TCustomDrawFontScope() noexcept(false);
    TCustomDrawFontScope(const TCustomDrawFontScope&) = delete;
    TCustomDrawFontScope& operator=(const TCustomDrawFontScope&) = delete;
    void RestoreCanvasAtEnd(bool restore) { restore_canvas_ = restore; }

   private:
    TSkListView* view_;
    bool on_;
    bool restore_canvas_ = false;
    int exceptions_;
  };
};
