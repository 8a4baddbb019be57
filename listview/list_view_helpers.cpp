/*
 * Supplies the list view with cell texts, redraw control, a pending cell and scroll bar values. A
 * stored cell text may begin with a low byte that encodes a cell kind: CellText strips and reports
 * it, while OutsideCellText replaces such a byte in text that must not be read as a code.
 * OneLineCellText folds line breaks and then passes its result through OutsideCellText. The redraw
 * functions form a pair around changes, and the pending cell functions share a list that the
 * caller owns.
 */
#include "listview/list_view_helpers.h"

#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/debug_output.h"
#include "platform/base/text.h"
#include "platform/gfx/drawable_text.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_info.h"

void OutputDebugLine(std::string_view text) { OutputDebugString(text); }

namespace {

// The characters of one line of a cell kept for drawing: more than a cell of a list ever shows
// (a line is never shaped beyond kShownLineCharacters).
constexpr std::size_t kShownCellLineCharacters = 4 * kShownLineCharacters;
constexpr std::string_view kIconCaptionLineBreak = "\r\r";

// Each line of the text cut to kShownCellLineCharacters characters.
void ShownLines(std::string_view full, std::string& text) {
  // Cuts each line separately, so one long line can't push later lines out of the result. The
  // breaks themselves are copied whole; after the last one the rest of the text is taken as the
  // final line.
  text.clear();
  for (std::size_t at = 0;;) {
    const std::size_t end = full.find(kIconCaptionLineBreak, at);
    const std::string_view line = full.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    text.append(LeadingCharacters(line, kShownCellLineCharacters));
    if (end == std::string_view::npos) break;
    text.append(kIconCaptionLineBreak);
    at = end + kIconCaptionLineBreak.size();
  }
}

void CellText(TListItem* item, int column, bool* has_text, int* cell_kind, std::string& text, bool shown_only) {
  if (cell_kind != nullptr) *cell_kind = -1;
  // Column 0 is the caption and column n reads sub-item n - 1, so column 2 needs at least two
  // sub-items. A column beyond them reports no text and kind -1.
  if (item == nullptr || column < 0 || item->SubItems()->Count() < column) {
    if (has_text != nullptr) *has_text = false;
    text.clear();
    return;
  }
  const std::string& full = column == 0 ? item->Caption() : item->SubItems()->StringAt(column - 1);
  // The size is in bytes, which is at least the number of characters, so a text within the limit
  // needs no cutting.
  if (shown_only && full.size() > kShownCellLineCharacters) {
    ShownLines(full, text);
  } else {
    text = full;
  }
  // The cast matters: as a signed char, the first byte of a non-ASCII character could be negative
  // and pass for a code below. Empty text gets a fixed code because front() is undefined for it.
  const int code = text.empty() ? 13 : static_cast<unsigned char>(text.front());
  if (code == 0) {
    if (has_text != nullptr) *has_text = false;
    text.clear();
    return;
  }
  // Codes start at 1 and kinds at 0, so a leading byte of 3 is removed and reported as kind 2.
  if (code <= kListColumnTypeCount) {
    text.erase(0, 1);
    if (cell_kind != nullptr) *cell_kind = code - 1;
  }
  if (has_text != nullptr) *has_text = true;
}

}  // namespace

void GetCellTextAndImage(TListItem* item, int column, bool* has_text, int* cell_kind, std::string& text) {
  CellText(item, column, has_text, cell_kind, text, false);
}

void GetCellShownText(TListItem* item, int column, bool* has_text, int* cell_kind, std::string& text) {
  CellText(item, column, has_text, cell_kind, text, true);
}

// Only the first byte can be taken for a kind code, so only that one is replaced, by U+FFFD in
// UTF-8. A leading zero byte is covered too, which CellText would otherwise read as a cell without
// text.
std::string OutsideCellText(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text.front()) > kListColumnTypeCount) return std::string(text);
  std::string safe = "\xEF\xBF\xBD";
  safe.append(text.substr(1));
  return safe;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string OneLineCellText(std::string_view text) {
  // Most texts hold no line break (nor a byte that begins one): they are taken as they are.
  if (text.find_first_of("\r\n\xE2") == std::string_view::npos) return OutsideCellText(text);
  std::string line;
  line.reserve(text.size());
  bool broken = false;  // a line break since the last character kept
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = LineBreakLength(text, at); length > 0) {
      while (!line.empty() && IsBlank(line.back())) line.pop_back();
      // The separator is not added yet, only noted. Several breaks in a row thus give one
      // separator, and breaks at the end of the text give none.
      broken = true;
      at += length;
      continue;
    }
    if (broken) {
      if (IsBlank(text[at])) {
        ++at;
        continue;
      }
      // Breaks before the first kept character leave no separator. "a \r\n\r\n  b" becomes "a",
      // one separator and "b", with the blanks around the breaks dropped.
      if (!line.empty()) line += kCellLineSeparator;
      broken = false;
    }
    line += text[at++];
  }
  // This has to follow the folding: dropping leading breaks and blanks can bring a low byte to the
  // front that was not there before.
  return OutsideCellText(line);
}

void LockParentRedraw(TSkListView* view) {
  TWinControl* parent = view != nullptr ? view->Parent() : nullptr;
  if (parent != nullptr && parent->HandleAllocated()) SendMessage(parent->WindowHandle(), WM_SETREDRAW, 0, 0);
}

// Turning redraw on does not repaint what was missed meanwhile, so the view is invalidated and the
// control under the cursor refreshed. WM_SETREDRAW is a switch, not a counter: after nested locks
// the first unlock already turns drawing on.
void UnlockParentRedraw(TSkListView* view) {
  TWinControl* parent = view != nullptr ? view->Parent() : nullptr;
  if (parent == nullptr || !parent->HandleAllocated()) return;
  SendMessage(parent->WindowHandle(), WM_SETREDRAW, 1, 0);
  view->Invalidate();
  TPoint cursor;
  if (GetCursorPos(&cursor)) {
    if (TWinControl* under = FindControl(WindowFromPoint(cursor))) under->Refresh();
  }
}

// Takes the cell out of the list. An empty list answers column -2 and item -1.
void PopPendingCell(TArrayOfInt& cells, TPoint& p) {
  if (cells.empty()) {
    p = TPoint{-2, -1};
    return;
  }
  p = cells.front();
  cells.erase(cells.begin());
}

// The list holds at most one cell after a push: with (2, 7) waiting, pushing (2, 7) again answers
// false, while (3, 7) replaces it and answers true.
bool PushPendingCell(TArrayOfInt& cells, int column, int item_index) {
  for (const TPoint& cell : cells) {
    if (cell.X == column && cell.Y == item_index) return false;
  }
  cells.assign(1, TPoint{column, item_index});
  return true;
}

// The position is left out of the mask, so the call sets range and page without asking for a
// scroll. A negative page becomes 0, since the unsigned field would turn it into a huge one.
int SetScrollPage(HWND window, int bar, int page, int max, bool redraw) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  info.nMax = max;
  info.nPage = static_cast<UINT>(page < 0 ? 0 : page);
  return SetScrollInfo(window, bar, &info, redraw);
}

// Without a window or scroll information the position and both optional outputs are 0, so the
// result alone can't tell a failure from a bar at its start.
int GetScrollPosInfo(HWND window, int bar, int* max, int* page) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (window == nullptr || !GetScrollInfo(window, bar, &info)) {
    if (max != nullptr) *max = 0;
    if (page != nullptr) *page = 0;
    return 0;
  }
  if (max != nullptr) *max = info.nMax;
  if (page != nullptr) *page = static_cast<int>(info.nPage);
  return info.nPos;
}
