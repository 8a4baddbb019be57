#pragma once
// The list-view control's window ("SysListView32"), kept inside the class library: the state of
// one owner-data list and the handling of its messages, split over list_view_window.cpp (rows,
// states, columns, messages), list_view_layout.cpp (geometry, scrolling), list_view_painting.cpp
// (the custom-draw cycle and default drawing) and list_view_input.cpp (mouse, keys, tips).
//
// Report view: rows of one height below the column header, scrolled by whole rows vertically
// and by pixels horizontally. Icon view (small-icon and list views are laid out the same way
// with the small images): items on a grid of the icon spacing, in lines from the top (or in
// columns from the left with LVS_ALIGNLEFT / LVA_ALIGNLEFT), scrolled by pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/control_window_map.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/list_view_messages.h"
#include "platform/vcl/tool_tip_messages.h"

class TListViewWindow : public TControlWindowLife {
 public:
  explicit TListViewWindow(HWND hwnd);
  LRESULT Proc(UINT msg, WPARAM w_param, LPARAM l_param);

 private:
  struct TColumn {
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::string text;
    int image = -1;
    int sub_item = 0;
  };
  // What the parent answered to LVN_GETDISPINFO.
  struct TDisplayInfo {
    std::string text;
    int image = -1;
    UINT state = 0;
    int indent = 0;
  };
  enum class TLoopEnd { kClick, kDrag, kCancel };

  // Styles.
  DWORD Style() const;
  bool IsReport() const { return (Style() & LVS_TYPEMASK) == LVS_REPORT; }
  bool HasCheckBoxes() const { return (ex_style_ & LVS_EX_CHECKBOXES) != 0; }
  bool FullRowSelect() const { return (ex_style_ & LVS_EX_FULLROWSELECT) != 0; }
  bool ValidRow(int row) const { return row >= 0 && row < count_; }

  // Notifications and the parent's data (list_view_window.cpp).
  LRESULT Notify(NMHDR& header, int code);
  TDisplayInfo Fetch(int row, int sub_item, UINT mask, UINT state_mask = 0);
  // 1 unchecked, 2 checked (0: the parent shows no check box).
  UINT StateImageIndex(int row);
  bool ItemChanging(int row, UINT new_state, UINT old_state);
  void ItemChanged(int row, UINT new_state, UINT old_state);

  // Rows and their states (list_view_window.cpp).
  void SetCount(int count, LPARAM flags);
  int InsertRow(int index);
  bool DeleteRow(int index);
  void DeleteAllRows();
  UINT RowState(int row) const;
  UINT ItemState(int row, UINT mask);
  // One row, or every row for -1; false when the parent refused the change.
  bool SetRowState(int row, UINT state, UINT mask);
  // Clears the selection of every row but `keep` (-1: all).
  void DeselectAllBut(int keep);
  void SelectRange(int from, int to);
  // The row the user moved to: selected and focused (the others deselected), made visible.
  void SelectOnly(int row);
  void ToggleCheck(int row);
  int NextItem(int start, UINT flags) const;
  int StepFrom(int row, UINT direction) const;
  void RecountSelected();

  // Columns (list_view_window.cpp).
  int InsertColumn(int index, const LVCOLUMN& column);
  bool SetColumn(int index, const LVCOLUMN& column);
  bool GetColumn(int index, LVCOLUMN& column) const;
  bool DeleteColumn(int index);
  bool SetColumnWidth(int index, int width);
  int AutoColumnWidth(int index, bool use_header);
  void CreateHeader();
  void SyncHeaderItem(int index);

  // Geometry (list_view_layout.cpp). Rectangles are in client coordinates.
  TRect Client() const;
  int TextHeight() const;
  int RowHeight() const;
  int HeaderHeight() const;
  int TotalColumnWidth() const;
  // The width of a report view's rows that is not covered at the right edge (LVM_SETRIGHTCOVER).
  int UncoveredWidth(const TRect& client) const;
  int ColumnLeft(int column) const;  // without the horizontal scroll
  int CountPerPage() const;
  int MaxTop() const;
  int StateIconWidth() const;
  int SmallIconWidth() const;
  TSize IconSize() const;
  TSize Spacing() const;
  bool AlignedLeft() const;
  int ItemsPerLine() const;
  TRect CellOfItem(int row) const;  // icon views: the grid cell
  TSize ContentSize() const;        // icon views: all cells
  bool ItemRect(int row, int code, TRect& r) const;
  bool SubItemRect(int row, int sub_item, int code, TRect& r) const;
  TRect StateIconRect(int row) const;
  int HitTest(LVHITTESTINFO& info, bool sub_items) const;
  int NearestItem(TPoint p) const;
  TRect ViewRect() const;
  int ColumnAt(int x) const;

  // Scrolling (list_view_layout.cpp).
  void UpdateScrollBars();
  void LayoutHeader();
  // Report view: the top row and the horizontal pixel offset; icon views: pixel offsets.
  void ScrollTo(int top, int x, int y);
  // Moves what the client area shows by (dx, dy) pixels.
  void ScrollClient(int dx, int dy);
  bool ScrollByPixels(int dx, int dy);
  bool EnsureVisible(int row, bool partial_ok);
  int TrackPosition(int bar, WPARAM w_param) const;
  void VScroll(WPARAM w_param);
  void HScroll(WPARAM w_param);
  void Wheel(int delta);
  void InvalidateRow(int row);

  // Painting (list_view_painting.cpp).
  void Paint(HDC dc);
  void PaintItem(HDC dc, int row, LRESULT control_stage);
  void PaintReportItem(HDC dc, int row, NMLVCUSTOMDRAW& draw, LRESULT item_stage);
  void PaintIconItem(HDC dc, int row, NMLVCUSTOMDRAW& draw, LRESULT item_stage);
  void PaintCell(HDC dc, int row, int column, COLORREF text_color, COLORREF back_color, bool selected_look);
  void PaintGridLines(HDC dc, int first, int last);
  bool ShowsSelection() const;
  COLORREF ResolvedTextColor() const;
  COLORREF ResolvedTextBkColor() const;

  // Mouse, keys and tips (list_view_input.cpp).
  void ButtonDown(bool right, bool double_click, WPARAM keys, TPoint p);
  TLoopEnd ClickLoop(UINT up_message, TPoint start);
  void MouseMove(WPARAM keys, TPoint p);
  void MouseLeave();
  void KeyDown(WPARAM key);
  void Char(char32_t ch);
  LRESULT NotifyFromChild(NMHDR* header);
  LRESULT HeaderNotify(NMHEADER* header);
  LRESULT TipNotify(NMHDR* header);
  void RelayToTip(UINT msg, WPARAM w_param, LPARAM l_param);
  bool LabelTipText(int row, int sub_item, std::string& text);

  HWND hwnd_;
  HWND header_ = nullptr;
  HWND tips_ = nullptr;
  int count_ = 0;
  std::vector<std::uint8_t> states_;  // LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED
  int focus_ = -1;
  int mark_ = -1;
  int selected_ = 0;
  int hot_ = -1;
  std::vector<TColumn> columns_;
  HIMAGELIST images_[4] = {nullptr, nullptr, nullptr, nullptr};
  COLORREF bk_color_;
  COLORREF text_color_;
  COLORREF text_bk_color_;
  DWORD ex_style_ = 0;
  UINT callback_mask_ = 0;
  int top_ = 0;
  int scroll_x_ = 0;
  int scroll_y_ = 0;
  int right_cover_ = 0;
  bool redraw_ = true;
  bool updating_bars_ = false;
  HFONT font_ = nullptr;
  mutable int text_height_ = -1;  // of font_; -1: to be measured
  TSize icon_spacing_{0, 0};
  int arrangement_ = -1;  // LVA_ALIGNLEFT / LVA_ALIGNTOP once arranged so, else the style's
  std::string search_;
  DWORD search_time_ = 0;
  int wheel_rest_ = 0;
  int hint_from_ = -1;
  int hint_to_ = -1;
  int tip_row_ = -1;
  int tip_sub_item_ = -1;
  bool tip_in_place_ = false;
  std::string tip_text_;
};

// The window procedure of the list view's class.
LRESULT ListViewWindowProc(HWND hwnd, UINT msg, WPARAM w_param, LPARAM l_param);
