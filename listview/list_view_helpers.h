#pragma once
// Small routines of the list view: its diagnostic line, the text and kind of a cell, holding off
// the parent's drawing, the pending-cell list and two scroll-information wrappers.
//
// A cell text whose first character has a code from 1 to 12 carries the cell's kind (the code
// less 1, a TListColumnType); that character is not shown.
#include <string>
#include <string_view>

#include "listview/list_view_types.h"

// A line of the list view's diagnostics ("LV\<operation>\: ...") to the debug output.
void OutputDebugLine(std::string_view text);
// The text of a cell (column 0: the caption, column n: sub-item n - 1) without its kind
// character. `has_text` is false for a column the item has no text for and for a text starting
// with character 0; `cell_kind` is the kind the text carries, else -1.
void GetCellTextAndImage(TListItem* item, int column, bool* has_text, int* cell_kind, std::string& text);
// The same with each line of the text (lines of an icon caption part at "\r\r") cut to what a
// cell can ever show, for drawing and hit tests: a cell holding megabytes costs what a short one
// does, and the item's text is not copied whole.
void GetCellShownText(TListItem* item, int column, bool* has_text, int* cell_kind, std::string& text);
// A text from outside data (a record's field, a file name from a backup) as a cell's text: a
// first character the list would read as the cell's kind or as "no text" (bytes 0 to 12)
// becomes U+FFFD, as the text layer draws a control character, so no record can change how
// its cell draws or behaves; the rest stays as it is.
std::string OutsideCellText(std::string_view text);
// What stands between two lines of a text shown on one line.
inline constexpr char kCellLineSeparator[] = " \xC2\xB7 ";
// A text of any number of lines as a one-line cell's text (OutsideCellText): its lines apart,
// kCellLineSeparator between each two (a run of line breaks, blank lines and the blanks around
// them count as one break; breaks at the start or the end show nothing). Line breaks are CR, LF,
// CR LF, U+2028 and U+2029. A text of one line stays as it is.
std::string OneLineCellText(std::string_view text);
// Stops and restarts the drawing of the view's parent; restarting invalidates the view and
// repaints the control under the mouse.
void LockParentRedraw(TSkListView* view);
void UnlockParentRedraw(TSkListView* view);
// The first pending cell (taken off the list); (-2, -1) when the list is empty.
void PopPendingCell(TArrayOfInt& cells, TPoint& p);
// Makes (column, item index) the one pending cell; false when it is pending already.
bool PushPendingCell(TArrayOfInt& cells, int column, int item_index);
// The range (0 .. max) and page of a window's scroll bar; answers SetScrollInfo's answer.
int SetScrollPage(HWND window, int bar, int page, int max, bool redraw);
// The position of a window's scroll bar, with its maximum and page; 0 (and 0, 0) when it cannot
// be read.
int GetScrollPosInfo(HWND window, int bar, int* max = nullptr, int* page = nullptr);
