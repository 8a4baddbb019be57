#pragma once
// Types shared by the skinned list view's classes: the kinds of cells, the sort states, the place
// of a group's expand button, the view's event types and its private message.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/list_view.h"

class TSkListView;
class TkListItem;
class TkListItems;
class TkListGroup;
class TkListGroups;
class TkListColumn;
class TkListColumns;
class TkItemQuickList;

// The kind of a cell: the column's ColumnType, or the item's own choice for that cell.
enum TListColumnType {
  ltNone, ltIconCaption, ltNormalIconCaption, ltButton, ltLabel, ltProgress, ltStar, ltEdit, ltComboBox, ltCheckbox,
  ltEmpty, ltDefault
};
constexpr int kListColumnTypeCount = 12;

enum TSortState { ssNone, ssAsc, ssDesc };
// Where a group row shows its expand button.
enum TkGroupBtnAlign { tkgNone, tkgLeft, tkgRight };

using TOnWriteLog = std::function<void(const std::string& str)>;
using TOnButtonClick = std::function<void(TListItem* item, int column_index)>;
using TOnLabelClick = std::function<void(TListItem* item, int column_index)>;
using TOnEditChange = std::function<void(TObject* sender, TListItem* item, int column_index)>;
using TOnComboBoxChange = std::function<void(TObject* sender, TListItem* item, int column_index, int combo_box_index)>;
using TOnSubItemChecking = std::function<void(TObject* sender, TkListItem* item, int column_index, bool& checked)>;
using TOnGroupShowHide = std::function<void(TSkListView* sender, TkListGroup* group, bool& show_state)>;
using TOnDrawSortColumnIcon = std::function<void(int& icon_a_index, int a_column_index, TSortState sort_state)>;
using TItemCheckBoxClickEvent = std::function<void(TListItem* a_item)>;
using TCheckBoxClickEvent = std::function<void(TObject* sender, bool checked)>;
// The whole text of a cell for its tip where the cell shows less of it (a text of several lines
// that the cell shows on one): set `text`, or leave it empty for the cell's own text.
using TOnCellTipText = std::function<void(TListItem* item, int column_index, std::string& text)>;
// A column of the view became empty (no row has a text in it) or has a text again.
using TOnColumnEmptyChange = std::function<void(TObject* sender, int column_index, bool empty)>;
// The columns whose texts the view counts: the first 64.
constexpr int kCountedCellColumns = 64;

// Pairs of Integers; as the pending-cell list X is the column and Y the item index.
using TArrayOfInt = std::vector<TPoint>;

// The view's deferred layout message (WParam: what to do).
constexpr UINT WM_LVDEFERRED = WM_USER + 200;
