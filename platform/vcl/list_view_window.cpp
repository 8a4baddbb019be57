// The list-view control: its messages, rows and their states, columns, and what it asks of and
// tells its parent.
#include "platform/vcl/list_view_window.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/vcl/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_info.h"

namespace {

// The row states the control keeps itself; check marks and overlays come from the parent.
constexpr UINT kKeptStates = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;
// Room for a text the parent copies into the control's buffer.
constexpr int kTextBufferSize = 1024;
// Texts the parent points to are read up to their end, but never further than this.
constexpr std::size_t kMaxForeignText = std::size_t{1} << 20;

}  // namespace

// The colours start as the system's present values. CLR_DEFAULT set later by a message is resolved
// at each paint instead.
TListViewWindow::TListViewWindow(HWND hwnd)
    : hwnd_(hwnd),
      bk_color_(GetSysColor(COLOR_WINDOW)),
      text_color_(GetSysColor(COLOR_WINDOWTEXT)),
      text_bk_color_(GetSysColor(COLOR_WINDOW)) {}

// Read from the window each time, so a style changed from outside takes effect without a copy to
// keep in step.
DWORD TListViewWindow::Style() const { return static_cast<DWORD>(GetWindowLongPtr(hwnd_, GWL_STYLE)); }

// Notifications

LRESULT TListViewWindow::Notify(NMHDR& header, int code) {
  // Handlers may destroy the window, after which nothing more is sent. The 0 is no real answer, so
  // callers that go on to use the window test WindowGone themselves.
  if (WindowGone()) return 0;
  return SendNotify(hwnd_, header, code);
}

// Asks the parent for a row's contents with LVN_GETDISPINFO; the control stores none of them. An
// invalid row gives the default answer without a notification. Each call runs the parent's code,
// so rows and columns may be different afterwards.
TListViewWindow::TDisplayInfo TListViewWindow::Fetch(int row, int sub_item, UINT mask, UINT state_mask) {
  TDisplayInfo answer;
  if (!ValidRow(row)) return answer;
  char buffer[kTextBufferSize];
  buffer[0] = '\0';
  NMLVDISPINFO info;
  info.item.mask = mask;
  info.item.iItem = row;
  info.item.iSubItem = sub_item;
  info.item.stateMask = state_mask;
  // Preset, so a parent that leaves the field alone means "no image" rather than image 0.
  info.item.iImage = -1;
  if ((mask & LVIF_TEXT) != 0) {
    info.item.pszText = buffer;
    info.item.cchTextMax = kTextBufferSize;
  }
  Notify(info.hdr, LVN_GETDISPINFOW);
  if ((mask & LVIF_TEXT) != 0) {
    // The parent may either fill the buffer or replace the pointer with one to its own string.
    // Both are turned into the answer's own text before this function returns, as the buffer ends
    // with it.
    answer.text = info.item.pszText == buffer ? TextFromPointer(buffer, sizeof(buffer))
                                              : TextFromPointer(info.item.pszText, kMaxForeignText);
  }
  answer.image = info.item.iImage;
  // Bits the parent set without being asked are dropped.
  answer.state = info.item.state & state_mask;
  answer.indent = info.item.iIndent;
  return answer;
}

// Gives 0 for no state image, 1 for an unchecked box and 2 for a checked one.
UINT TListViewWindow::StateImageIndex(int row) {
  return STATEIMAGEMASKTOINDEX(Fetch(row, 0, LVIF_STATE, LVIS_STATEIMAGEMASK).state);
}

// Asks the parent for leave before a state changes; any non-zero answer refuses. Row -1 stands for
// all rows.
bool TListViewWindow::ItemChanging(int row, UINT new_state, UINT old_state) {
  NMLISTVIEW change;
  change.iItem = row;
  change.uChanged = LVIF_STATE;
  change.uNewState = new_state;
  change.uOldState = old_state;
  return Notify(change.hdr, LVN_ITEMCHANGING) == 0;
}

void TListViewWindow::ItemChanged(int row, UINT new_state, UINT old_state) {
  NMLISTVIEW change;
  change.iItem = row;
  change.uChanged = LVIF_STATE;
  change.uNewState = new_state;
  change.uOldState = old_state;
  Notify(change.hdr, LVN_ITEMCHANGED);
}

// Rows

void TListViewWindow::RecountSelected() {
  // selected_ caches the number of selected bits in states_ so that counts need no search. Single
  // changes adjust it by one; changes of many rows at once count again here.
  selected_ = static_cast<int>(std::count_if(states_.begin(), states_.end(),
                                             [](std::uint8_t s) { return (s & LVIS_SELECTED) != 0; }));
}

// Sets the number of rows, keeping the states of those that remain; new rows start without any. A
// negative count is taken as 0.
void TListViewWindow::SetCount(int count, LPARAM flags) {
  count = std::max(count, 0);
  const int old = count_;
  states_.resize(static_cast<std::size_t>(count), 0);
  count_ = count;
  if (count < old) {
    // The rows cut off may have been selected, and the focus, mark and hot row may have been among
    // them; each must not point past the end.
    RecountSelected();
    if (focus_ >= count) focus_ = -1;
    if (mark_ >= count) mark_ = -1;
    if (hot_ >= count) hot_ = -1;
  }
  if ((flags & LVSICF_NOSCROLL) == 0 || top_ > MaxTop()) top_ = std::min(top_, MaxTop());
  // Makes the next paint send its cache hint again even for the same rows, since the parent's data
  // may have changed.
  hint_from_ = hint_to_ = -1;
  UpdateScrollBars();
  // LVSICF_NOINVALIDATEALL is honoured only when the list does not shrink; then just the added
  // rows are redrawn. A shorter list is always redrawn whole, to clear the rows that are gone.
  if ((flags & LVSICF_NOINVALIDATEALL) == 0 || count < old) {
    InvalidateRect(hwnd_, nullptr, true);
  } else {
    for (int row = old; row < count; ++row) InvalidateRow(row);
  }
}

// Makes room for a row and returns its index. The index is clamped, so a very large one appends.
// The new row is unselected, so selected_ stays as it is.
int TListViewWindow::InsertRow(int index) {
  index = std::clamp(index, 0, count_);
  states_.insert(states_.begin() + index, 0);
  ++count_;
  for (int* row : {&focus_, &mark_, &hot_}) {
    // Rows at or after the new one move down, and the remembered ones go along: with focus_ 5,
    // inserting at 3 or at 5 makes it 6, inserting at 6 leaves it.
    if (*row >= index) ++*row;
  }
  hint_from_ = hint_to_ = -1;
  NMLISTVIEW inserted;
  inserted.iItem = index;
  Notify(inserted.hdr, LVN_INSERTITEM);
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
  return index;
}

bool TListViewWindow::DeleteRow(int index) {
  if (!ValidRow(index)) return false;
  // The parent hears of it while the row is still there.
  NMLISTVIEW deleted;
  deleted.iItem = index;
  Notify(deleted.hdr, LVN_DELETEITEM);
  // The handler may itself have removed rows, so the index is tested again before it is used.
  if (!ValidRow(index)) return false;
  // Must come before the erase, while the row's state can still be read.
  if ((states_[static_cast<std::size_t>(index)] & LVIS_SELECTED) != 0) --selected_;
  states_.erase(states_.begin() + index);
  --count_;
  for (int* row : {&focus_, &mark_, &hot_}) {
    // A remembered row that is deleted becomes -1; one after it moves up, so focus_ 5 becomes 4
    // when row 3 goes.
    if (*row == index) {
      *row = -1;
    } else if (*row > index) {
      --*row;
    }
  }
  // The tip's row is dropped rather than moved, as its text was for a row that now lies elsewhere
  // or is gone.
  if (tip_row_ >= index) tip_row_ = -1;
  hint_from_ = hint_to_ = -1;
  // Deleting near the end can leave the top row beyond the last scroll position.
  top_ = std::min(top_, MaxTop());
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
  return true;
}

void TListViewWindow::DeleteAllRows() {
  // The parent hears of it first; a zero answer asks for a notification per row too.
  NMLISTVIEW all;
  // Row -1 marks the notification as one about the whole list.
  all.iItem = -1;
  if (Notify(all.hdr, LVN_DELETEALLITEMS) == 0) {
    for (int row = 0; row < count_; ++row) {
      NMLISTVIEW deleted;
      deleted.iItem = row;
      Notify(deleted.hdr, LVN_DELETEITEM);
    }
  }
  // Cleared only after the notifications, so the parent can still ask about rows while it handles
  // them.
  states_.clear();
  count_ = 0;
  selected_ = 0;
  focus_ = mark_ = hot_ = tip_row_ = -1;
  hint_from_ = hint_to_ = -1;
  top_ = scroll_y_ = 0;
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
}

// Gives 0 for a row outside the list, so callers may pass focus_ or another remembered row without
// testing for -1.
UINT TListViewWindow::RowState(int row) const {
  return ValidRow(row) ? states_[static_cast<std::size_t>(row)] & kKeptStates : 0;
}

// Joins the bits kept in states_ with those the parent keeps: check marks, overlays and whatever
// callback_mask_ names.
UINT TListViewWindow::ItemState(int row, UINT mask) {
  if (!ValidRow(row)) return 0;
  UINT state = RowState(row) & mask;
  // Kept states are left out even if callback_mask_ names them, so there is one source for each
  // bit. A question about LVIS_SELECTED alone thus needs no notification.
  const UINT asked = mask & (LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK | callback_mask_) & ~kKeptStates;
  if (asked != 0) state |= Fetch(row, 0, LVIF_STATE, asked).state & asked;
  return state;
}

// The one path for single state changes: asks the parent, stores the bits, keeps focus_ and
// selected_ in step and reports the change. Gives false for an invalid row or a refusal, and true
// also when nothing needed to change. Check-mark bits are masked off, as the parent holds them.
bool TListViewWindow::SetRowState(int row, UINT state, UINT mask) {
  mask &= kKeptStates;
  if (mask == 0) return true;
  if (row < 0) {
    // Every row at once; the parent hears of it as one change of row -1. Only one row can
    // have the focus: setting it on all rows is not done.
    if ((state & mask & LVIS_FOCUSED) != 0) mask &= ~LVIS_FOCUSED;
    if (mask == 0) return true;
    const UINT set = state & mask;
    bool changes = false;
    // Looks for one row that differs first, so that a call without effect neither notifies nor
    // redraws.
    for (std::uint8_t s : states_) {
      if ((s & mask) != set) {
        changes = true;
        break;
      }
    }
    if (!changes) return true;
    // The rows may have had different states, so the old state reported is simply the opposite of
    // the new bits within the mask.
    if (!ItemChanging(-1, set, ~state & mask)) return false;
    for (std::uint8_t& s : states_) s = static_cast<std::uint8_t>((s & ~mask) | set);
    // The focus bit can only have been cleared here, so no row has the focus now.
    if ((mask & LVIS_FOCUSED) != 0) focus_ = -1;
    RecountSelected();
    ItemChanged(-1, set, ~state & mask);
    InvalidateRect(hwnd_, nullptr, false);
    return true;
  }
  if (!ValidRow(row)) return false;
  const UINT old = RowState(row);
  // Bits outside the mask survive: a focused and selected row (3) given state 0 with mask
  // LVIS_SELECTED (2) becomes 1, focused only.
  const UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  // One focused row, and one selected row in a single-selection list: the other one goes first.
  if ((now & LVIS_FOCUSED) != 0 && focus_ != row && ValidRow(focus_)) {
    // The old row gives up the focus through this same function, so the parent hears of it and may
    // refuse, which stops the whole change. The inner call only clears a bit, so it goes no
    // deeper.
    if (!SetRowState(focus_, 0, LVIS_FOCUSED)) return false;
  }
  if ((now & LVIS_SELECTED) != 0 && (old & LVIS_SELECTED) == 0 && (Style() & LVS_SINGLESEL) != 0) {
    DeselectAllBut(row);
  }
  // The steps above and ItemChanging itself all run the parent's code, which can shorten the list;
  // hence the row is tested before and after asking.
  if (!ValidRow(row) || !ItemChanging(row, now, old)) return false;
  if (!ValidRow(row)) return false;
  states_[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(now);
  // Adjusts the count only when the selected bit flips, or a mere focus change would spoil it.
  if ((now & LVIS_SELECTED) != (old & LVIS_SELECTED)) selected_ += (now & LVIS_SELECTED) != 0 ? 1 : -1;
  if ((now & LVIS_FOCUSED) != 0) {
    focus_ = row;
  } else if (focus_ == row) {
    focus_ = -1;
  }
  // Sent after the state is stored, so a parent that asks for it in the handler gets the new one.
  ItemChanged(row, now, old);
  InvalidateRow(row);
  return true;
}

// Clears the selection of all rows but one, with as few notifications as it can: none when no
// other row is selected, one row's change when there is a single other, and one change of row -1
// for more. A keep of -1 spares no row.
void TListViewWindow::DeselectAllBut(int keep) {
  const int others = selected_ - ((RowState(keep) & LVIS_SELECTED) != 0 ? 1 : 0);
  if (others <= 0) return;
  if (others == 1) {
    // Mostly the other selected row is the focused one: no search for it then.
    if (focus_ != keep && (RowState(focus_) & LVIS_SELECTED) != 0) {
      SetRowState(focus_, 0, LVIS_SELECTED);
      return;
    }
    for (int row = NextItem(-1, LVNI_SELECTED); row >= 0; row = NextItem(row, LVNI_SELECTED)) {
      if (row != keep) {
        SetRowState(row, 0, LVIS_SELECTED);
        return;
      }
    }
    return;
  }
  const bool keep_selected = (RowState(keep) & LVIS_SELECTED) != 0;
  // Clearing everything also takes the kept row's selection, so that is given back afterwards.
  // With 3 rows selected, keep among them, the parent hears of row -1 and then of keep alone.
  SetRowState(-1, 0, LVIS_SELECTED);
  if (keep_selected) SetRowState(keep, LVIS_SELECTED, LVIS_SELECTED);
}

// Makes the selection exactly the rows between the two, in either order: from 7 to 3 selects 3 to
// 7. Ends outside the list are clamped, and an empty list is left alone.
void TListViewWindow::SelectRange(int from, int to) {
  if (count_ == 0) return;
  if (from > to) std::swap(from, to);
  from = std::clamp(from, 0, count_ - 1);
  to = std::clamp(to, 0, count_ - 1);
  // Rows outside the range lose their selection; the range is told as one owner-data change.
  for (int row = NextItem(-1, LVNI_SELECTED); row >= 0; row = NextItem(row, LVNI_SELECTED)) {
    // These go one by one through SetRowState, so the parent gets a change for each and may refuse
    // it.
    if (row < from || row > to) SetRowState(row, 0, LVIS_SELECTED);
  }
  bool changed = false;
  for (int row = from; row <= to; ++row) {
    // Written straight into states_ without asking the parent, so selected_ has to be counted up
    // here as well. Rows already selected are skipped and not counted twice.
    std::uint8_t& s = states_[static_cast<std::size_t>(row)];
    if ((s & LVIS_SELECTED) == 0) {
      s |= LVIS_SELECTED;
      ++selected_;
      changed = true;
    }
  }
  if (!changed) return;
  NMLVODSTATECHANGE range;
  range.iFrom = from;
  range.iTo = to;
  range.uNewState = LVIS_SELECTED;
  range.uOldState = 0;
  // One notification names the whole range, including rows that were selected before.
  Notify(range.hdr, LVN_ODSTATECHANGED);
  InvalidateRect(hwnd_, nullptr, false);
}

// Makes one row the selection, the focus and the mark, and scrolls it into view. The others are
// cleared first, so the parent hears of the losses before the gain.
void TListViewWindow::SelectOnly(int row) {
  if (!ValidRow(row)) return;
  DeselectAllBut(row);
  SetRowState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  mark_ = row;
  EnsureVisible(row, false);
}

void TListViewWindow::ToggleCheck(int row) {
  const UINT index = StateImageIndex(row);
  // Index 0 means the row has no box to toggle. The row is tested after the question to the
  // parent, which may have changed the list.
  if (index == 0 || !ValidRow(row)) return;
  const UINT old_state = INDEXTOSTATEIMAGEMASK(index) | RowState(row);
  // A checked box (2) becomes unchecked (1) and any other image becomes checked, so the state goes
  // from 0x1000 to 0x2000 and back. The kept states are added on both sides, so that only the
  // check mark differs.
  const UINT new_state = INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2) | RowState(row);
  // The parent keeps the check marks: it may refuse the change, and takes it in at the second
  // notification.
  if (!ItemChanging(row, new_state, old_state)) return;
  ItemChanged(row, new_state, old_state);
  InvalidateRow(row);
}

// Gives the neighbour in one direction, or -1 where the step would leave the line. The result may
// lie outside the list: row 0 going up in the report view gives -1, the last row going down gives
// count_. Callers test it with ValidRow.
int TListViewWindow::StepFrom(int row, UINT direction) const {
  if (IsReport()) {
    if (direction == LVNI_ABOVE) return row - 1;
    if (direction == LVNI_BELOW) return row + 1;
    return -1;
  }
  // Items fill line by line. Normally a line runs across, so with 4 per line "below" is + 4 and
  // "right" is + 1; aligned to the left it runs down, and the two swap.
  const int per_line = ItemsPerLine();
  const bool by_columns = AlignedLeft();
  const int across = by_columns ? per_line : 1;   // to the next column
  const int down = by_columns ? 1 : per_line;     // to the next line
  int next = -1;
  switch (direction) {
    case LVNI_ABOVE: next = row - down; break;
    case LVNI_BELOW: next = row + down; break;
    case LVNI_TOLEFT: next = row - across; break;
    case LVNI_TORIGHT: next = row + across; break;
    default: break;
  }
  // Steps along a line stay on that line.
  if (!by_columns && (direction == LVNI_TOLEFT || direction == LVNI_TORIGHT) && next / per_line != row / per_line) {
    return -1;
  }
  if (by_columns && (direction == LVNI_ABOVE || direction == LVNI_BELOW) && next / per_line != row / per_line) {
    return -1;
  }
  return next;
}

// Finds the next row after start that has all the asked states, or -1. A start of -1 begins at row
// 0, and flags without states match any row. LVNI_ and LVIS_ values are the same for the kept
// states, so they compare directly.
int TListViewWindow::NextItem(int start, UINT flags) const {
  const UINT states = flags & kKeptStates;
  const UINT direction = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
  if (direction != 0) {
    if (!ValidRow(start)) return -1;
    // Walks on in the same direction until a row matches or the edge is reached.
    for (int row = StepFrom(start, direction); ValidRow(row); row = StepFrom(row, direction)) {
      if ((RowState(row) & states) == states) return row;
    }
    return -1;
  }
  // focus_ already holds the answer. It must lie after start, so loops that pass the last result
  // back come to an end.
  if (states == LVNI_FOCUSED) return focus_ > start ? focus_ : -1;
  // With nothing selected the whole list would be searched in vain.
  if ((states & LVNI_SELECTED) != 0 && selected_ == 0) return -1;
  // One selected row, mostly the focused one: no search for it then.
  if ((states & LVNI_SELECTED) != 0 && selected_ == 1 && ValidRow(focus_) && (RowState(focus_) & LVIS_SELECTED) != 0) {
    // The only selected row is known here, so a focus_ at or before start means that there is no
    // further one.
    return focus_ > start && (RowState(focus_) & states) == states ? focus_ : -1;
  }
  // A search of a million rows: the kept states are read straight, without a check per row.
  const std::uint8_t* kept = states_.data();
  for (int row = std::max(start + 1, 0); row < count_; ++row) {
    if ((kept[row] & states) == states) return row;
  }
  return -1;
}

// Columns

void TListViewWindow::SyncHeaderItem(int index) {
  // Copies a column's width, text, alignment and image to the header item of the same index.
  // columns_ is the original and the header follows it; without a header there is nothing to do.
  if (header_ == nullptr || index < 0 || index >= static_cast<int>(columns_.size())) return;
  const TColumn& column = columns_[static_cast<std::size_t>(index)];
  HDITEM item;
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
  item.cxy = column.cx;
  // HDITEM has a non-const pointer because the same structure is used for reading; here it only
  // carries text to the header.
  item.pszText = const_cast<char*>(column.text.c_str());
  // The alignment bits have the same values in LVCFMT_ and HDF_ and pass straight through; the
  // other bits are translated one by one.
  item.fmt = HDF_STRING | (column.fmt & LVCFMT_JUSTIFYMASK) | ((column.fmt & LVCFMT_FIXED_WIDTH) != 0 ? HDF_FIXEDWIDTH : 0) |
             ((column.fmt & LVCFMT_IMAGE) != 0 ? HDF_IMAGE : 0) |
             ((column.fmt & LVCFMT_BITMAP_ON_RIGHT) != 0 ? HDF_BITMAP_ON_RIGHT : 0);
  item.iImage = column.image;
  SendMessage(header_, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Adds a column from the fields that column.mask names, leaving the rest at their defaults, and
// returns the index it got after clamping.
int TListViewWindow::InsertColumn(int index, const LVCOLUMN& column) {
  TColumn c;
  if ((column.mask & LVCF_FMT) != 0) c.fmt = column.fmt;
  if ((column.mask & LVCF_WIDTH) != 0) c.cx = std::max(column.cx, 0);
  if ((column.mask & LVCF_TEXT) != 0) c.text = TextFromPointer(column.pszText, kMaxForeignText);
  if ((column.mask & LVCF_IMAGE) != 0) c.image = column.iImage;
  c.sub_item = (column.mask & LVCF_SUBITEM) != 0 ? column.iSubItem : index;
  index = std::clamp(index, 0, static_cast<int>(columns_.size()));
  // The first column's text is always at its left.
  if (index == 0) c.fmt &= ~LVCFMT_JUSTIFYMASK;
  // Must come before the header's part, since SyncHeaderItem reads the column back from columns_.
  columns_.insert(columns_.begin() + index, std::move(c));
  if (header_ != nullptr) {
    HDITEM item;
    item.mask = HDI_WIDTH;
    // Only creates the item, with a width field and nothing else; SyncHeaderItem then fills it in,
    // so the header's contents are set in one place.
    SendMessage(header_, HDM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    SyncHeaderItem(index);
  }
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
  return index;
}

// Changes only the fields named in the mask, then passes the column on to the header whole.
bool TListViewWindow::SetColumn(int index, const LVCOLUMN& column) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  TColumn& c = columns_[static_cast<std::size_t>(index)];
  // The first column stays left-aligned here too, as on insertion.
  if ((column.mask & LVCF_FMT) != 0) c.fmt = index == 0 ? column.fmt & ~LVCFMT_JUSTIFYMASK : column.fmt;
  if ((column.mask & LVCF_WIDTH) != 0) c.cx = std::max(column.cx, 0);
  if ((column.mask & LVCF_TEXT) != 0) c.text = TextFromPointer(column.pszText, kMaxForeignText);
  if ((column.mask & LVCF_IMAGE) != 0) c.image = column.iImage;
  if ((column.mask & LVCF_SUBITEM) != 0) c.sub_item = column.iSubItem;
  SyncHeaderItem(index);
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
  return true;
}

// Fills only the fields the caller's mask asks for; the rest of the structure is not touched.
bool TListViewWindow::GetColumn(int index, LVCOLUMN& column) const {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  const TColumn& c = columns_[static_cast<std::size_t>(index)];
  if ((column.mask & LVCF_FMT) != 0) column.fmt = c.fmt;
  if ((column.mask & LVCF_WIDTH) != 0) column.cx = c.cx;
  if ((column.mask & LVCF_TEXT) != 0) CopyTextToBuffer(c.text, column.pszText, column.cchTextMax);
  if ((column.mask & LVCF_IMAGE) != 0) column.iImage = c.image;
  if ((column.mask & LVCF_SUBITEM) != 0) column.iSubItem = c.sub_item;
  // A column's order is its index: the list keeps no separate display order.
  if ((column.mask & LVCF_ORDER) != 0) column.iOrder = index;
  return true;
}

bool TListViewWindow::DeleteColumn(int index) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  columns_.erase(columns_.begin() + index);
  // Header items and columns_ share their indices, so both must lose the same one, or later
  // columns would take their neighbour's title.
  if (header_ != nullptr) SendMessage(header_, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
  return true;
}

// Measures the width a column needs. The caller must pass a valid index, as SetColumnWidth does.
// In the report view only the rows on the page are measured, since each text is a question to the
// parent; wider texts further down may still be cut off.
int TListViewWindow::AutoColumnWidth(int index, bool use_header) {
  const int margin = 2 * 6;
  int width = 0;
  // The rows on the page (a list of the owner's can be long; their texts are asked for).
  const int first = IsReport() ? top_ : 0;
  const int last = IsReport() ? std::min(count_ - 1, top_ + CountPerPage()) : count_ - 1;
  for (int row = std::max(first, 0); row <= last; ++row) {
    // The margin is 6 pixels per side: a widest text of 80 needs 92.
    width = std::max(width, ControlTextWidth(font_, Fetch(row, index, LVIF_TEXT).text) + margin);
  }
  // The first column also holds the check box and the icon; with 16 for each, those 92 become 124.
  if (index == 0) width += StateIconWidth() + SmallIconWidth();
  if (use_header) {
    width = std::max(width, ControlTextWidth(font_, columns_[static_cast<std::size_t>(index)].text) + margin);
    // The last column takes what is left of the client area.
    if (index == static_cast<int>(columns_.size()) - 1) {
      // With a column that starts at 380 in a client area of 500, the width is at least 120.
      width = std::max(width, Client().Width() - ColumnLeft(index));
    }
  }
  return width;
}

// Sets a width in pixels or, for the two LVSCW_ codes, a measured one. The codes are negative (-1
// and -2), so they must be handled before negative widths are turned into 0.
bool TListViewWindow::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    width = AutoColumnWidth(index, width == LVSCW_AUTOSIZE_USEHEADER);
  }
  columns_[static_cast<std::size_t>(index)].cx = std::max(width, 0);
  if (header_ != nullptr) {
    HDITEM item;
    item.mask = HDI_WIDTH;
    // Takes the stored value rather than the argument, which may have been a code or negative.
    item.cxy = columns_[static_cast<std::size_t>(index)].cx;
    SendMessage(header_, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  UpdateScrollBars();
  InvalidateRect(hwnd_, nullptr, true);
  return true;
}

// Creates the header child once. It has no size until LayoutHeader places it. If it cannot be
// created, header_ stays null, which the column functions allow for.
void TListViewWindow::CreateHeader() {
  if (header_ != nullptr) return;
  // Stays 1 if the system does not answer, so full dragging is the default.
  int full_drag = 1;
  SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full_drag, 0);
  DWORD style = WS_CHILD | HDS_HORZ | HDS_HOTTRACK;
  if ((Style() & LVS_NOSORTHEADER) == 0) style |= HDS_BUTTONS;
  if (full_drag != 0) style |= HDS_FULLDRAG;
  header_ = CreateWindowEx(0, WC_HEADER, "", style, 0, 0, 0, 0, hwnd_, 0);
  if (header_ == nullptr) return;
  // The header is given the list's font at once, as WM_SETFONT may have come before it existed;
  // later changes are passed on there.
  SendMessage(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
  // Columns added while there was no header get their items now, in the same order.
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    HDITEM item;
    item.mask = HDI_WIDTH;
    SendMessage(header_, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    SyncHeaderItem(i);
  }
  LayoutHeader();
}

// Messages

LRESULT TListViewWindow::Proc(UINT msg, WPARAM w_param, LPARAM l_param) {
  // Handled messages return from their case. The rest break out of the switch and go to
  // DefWindowProc at the end.
  switch (msg) {
    case WM_CREATE: {
      // The default handling comes first and its result is returned, whether or not the header and
      // the tip window could be made.
      const LRESULT result = DefWindowProc(hwnd_, msg, w_param, l_param);
      CreateHeader();
      tips_ = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             0, 0, 0, 0, hwnd_, 0);
      if (tips_ != nullptr) {
        TOOLINFO tool;
        // The tool is the whole window, named by its handle. There is no TTF_SUBCLASS, so the tip
        // sees the mouse only through messages passed on by RelayToTip.
        tool.uFlags = TTF_IDISHWND | TTF_TRANSPARENT;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
        // The tip asks for its text when it is about to show; the question arrives as WM_NOTIFY
        // and goes to NotifyFromChild.
        tool.lpszText = LPSTR_TEXTCALLBACK;
        SendMessage(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      }
      UpdateScrollBars();
      return result;
    }
    case WM_DESTROY:
      // The tip is a popup, not a child, and is destroyed here; the header is a child and goes
      // with the window. IsWindow guards against a handle, perhaps given by LVM_SETTOOLTIPS, whose
      // window is gone already.
      if (tips_ != nullptr && IsWindow(tips_)) DestroyWindow(tips_);
      tips_ = nullptr;
      return DefWindowProc(hwnd_, msg, w_param, l_param);

    // Rows.
    case LVM_GETITEMCOUNT: return count_;
    case LVM_SETITEMCOUNT: SetCount(static_cast<int>(w_param), l_param); return 1;
    case LVM_INSERTITEMA:
    case LVM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const LVITEM*>(l_param);
      // Only the position is used: the item's texts and images are not kept, since they are asked
      // for when needed.
      return item == nullptr ? -1 : InsertRow(item->iItem);
    }
    case LVM_DELETEITEM: return DeleteRow(static_cast<int>(w_param)) ? 1 : 0;
    case LVM_DELETEALLITEMS: DeleteAllRows(); return 1;
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEM*>(l_param);
      if (item == nullptr) return 0;
      // Sign-preserving, because -1 here means all rows.
      const int row = static_cast<int>(static_cast<std::intptr_t>(w_param));
      if (row >= 0 && !ValidRow(row)) return 0;
      SetRowState(row, item->state, item->stateMask);
      return 1;
    }
    case LVM_GETITEMSTATE: return ItemState(static_cast<int>(w_param), static_cast<UINT>(l_param));
    case LVM_GETNEXTITEM:
      return NextItem(static_cast<int>(static_cast<std::intptr_t>(w_param)), LOWORD(static_cast<std::uintptr_t>(l_param)));
    case LVM_GETSELECTEDCOUNT: return selected_;
    case LVM_GETSELECTIONMARK: return mark_;
    case LVM_SETSELECTIONMARK: {
      const int old = mark_;
      // A row outside the list clears the mark. The former one is returned.
      mark_ = ValidRow(static_cast<int>(l_param)) ? static_cast<int>(l_param) : -1;
      return old;
    }
    case LVM_GETHOTITEM: return hot_;
    case LVM_SETHOTITEM: {
      const int old = hot_;
      hot_ = ValidRow(static_cast<int>(static_cast<std::intptr_t>(w_param))) ? static_cast<int>(w_param) : -1;
      // Both rows change their look, the one that was hot and the one that is now.
      InvalidateRow(old);
      InvalidateRow(hot_);
      return old;
    }
    case LVM_GETCALLBACKMASK: return callback_mask_;
    case LVM_SETCALLBACKMASK: callback_mask_ = static_cast<UINT>(w_param); return 1;
    case LVM_GETITEMA:
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEM*>(l_param);
      if (item == nullptr || !ValidRow(item->iItem)) return 0;
      // The state is left out and answered through ItemState below, because part of it is kept by
      // the control rather than the parent.
      const UINT asked = item->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT);
      if (asked != 0) {
        const TDisplayInfo info = Fetch(item->iItem, item->iSubItem, asked);
        if ((asked & LVIF_TEXT) != 0) CopyTextToBuffer(info.text, item->pszText, item->cchTextMax);
        if ((asked & LVIF_IMAGE) != 0) item->iImage = info.image;
        if ((asked & LVIF_INDENT) != 0) item->iIndent = info.indent;
      }
      if ((item->mask & LVIF_STATE) != 0) item->state = ItemState(item->iItem, item->stateMask);
      // The control keeps no value per row, so the caller gets a definite 0 instead of whatever
      // was in the field.
      if ((item->mask & LVIF_PARAM) != 0) item->lParam = 0;
      return 1;
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEM*>(l_param);
      const int row = static_cast<int>(w_param);
      if (item == nullptr || !ValidRow(row)) return 0;
      const std::string text = Fetch(row, item->iSubItem, LVIF_TEXT).text;
      CopyTextToBuffer(text, item->pszText, item->cchTextMax);
      // The length is taken from the caller's buffer after the copy, so it counts what fitted and
      // not the full text.
      return item->pszText != nullptr ? static_cast<LRESULT>(std::strlen(item->pszText)) : 0;
    }
    case LVM_SETITEMTEXTW:
      // An owner-data row keeps no text: it is drawn again with what the parent answers.
      if (static_cast<int>(static_cast<std::intptr_t>(w_param)) < 0) {
        InvalidateRect(hwnd_, nullptr, false);
      } else {
        InvalidateRow(static_cast<int>(w_param));
      }
      return 1;
    case LVM_UPDATE:
      InvalidateRow(static_cast<int>(w_param));
      return 1;
    case LVM_REDRAWITEMS: {
      // The ends are cut to the list; if first lies after last, nothing is redrawn.
      const int first = std::max(static_cast<int>(w_param), 0);
      const int last = std::min(static_cast<int>(l_param), count_ - 1);
      for (int row = first; row <= last; ++row) InvalidateRow(row);
      return 1;
    }
    case LVM_SORTITEMS: return 0;  // an owner-data list is sorted by its owner
    case LVM_ENABLEGROUPVIEW: return -1;
    case LVM_ISGROUPVIEWENABLED: return 0;
    case LVM_FINDITEMA:
    case LVM_FINDITEMW: {
      const auto* find = reinterpret_cast<const LVFINDINFO*>(l_param);
      if (find == nullptr || count_ == 0) return -1;
      // A search by position can be answered from the geometry; searches by text need the parent,
      // which alone knows the texts.
      if ((find->flags & LVFI_NEARESTXY) != 0) return NearestItem(find->pt);
      const int start = static_cast<int>(static_cast<std::intptr_t>(w_param));
      NMLVFINDITEM request;
      // The search starts after the given row and goes back to the top at the end: with 10 rows, 3
      // starts at 4, while -1 and 9 start at 0.
      request.iStart = start < 0 || start + 1 >= count_ ? 0 : start + 1;
      request.lvfi = *find;
      const LRESULT found = Notify(request.hdr, LVN_ODFINDITEMW);
      // The parent's answer is not taken on trust: a row outside the list counts as not found.
      return ValidRow(static_cast<int>(found)) ? found : -1;
    }

    // Geometry.
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<TRect*>(l_param);
      // On entry Left holds the LVIR_ code of the wanted part; the same rectangle receives the
      // answer.
      return r != nullptr && ItemRect(static_cast<int>(w_param), r->Left, *r) ? 1 : 0;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<TRect*>(l_param);
      // On entry Top holds the sub-item's index and Left the LVIR_ code.
      return r != nullptr && SubItemRect(static_cast<int>(w_param), r->Top, r->Left, *r) ? 1 : 0;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(l_param);
      return info == nullptr ? -1 : HitTest(*info, msg == LVM_SUBITEMHITTEST);
    }
    case LVM_GETITEMPOSITION: {
      auto* p = reinterpret_cast<TPoint*>(l_param);
      TRect r;
      if (p == nullptr || !ItemRect(static_cast<int>(w_param), LVIR_BOUNDS, r)) return 0;
      *p = IsReport() ? r.TopLeft() : CellOfItem(static_cast<int>(w_param)).TopLeft();
      return 1;
    }
    case LVM_GETVIEWRECT: {
      auto* r = reinterpret_cast<TRect*>(l_param);
      if (r == nullptr) return 0;
      *r = ViewRect();
      return 1;
    }
    case LVM_GETORIGIN: {
      auto* p = reinterpret_cast<TPoint*>(l_param);
      if (p == nullptr) return 0;
      // The report view has no origin: the point is zeroed and 0 tells the caller so.
      if (IsReport()) {
        *p = {0, 0};
        return 0;
      }
      *p = {scroll_x_, scroll_y_};
      return 1;
    }
    case LVM_GETTOPINDEX: return IsReport() || (Style() & LVS_TYPEMASK) == LVS_LIST ? top_ : 0;
    case LVM_GETCOUNTPERPAGE: return IsReport() ? CountPerPage() : count_;
    case LVM_ENSUREVISIBLE: return EnsureVisible(static_cast<int>(w_param), l_param != 0) ? 1 : 0;
    case LVM_SETRIGHTCOVER: {
      const int cover = std::max(0, static_cast<int>(w_param));
      // An unchanged cover ends here, which spares the scroll bars' update.
      if (cover == right_cover_) return 1;
      right_cover_ = cover;
      const int before = scroll_x_;
      UpdateScrollBars();
      // A narrower cover can leave less to scroll: the columns moved back.
      if (scroll_x_ != before) InvalidateRect(hwnd_, nullptr, true);
      return 1;
    }
    case LVM_SCROLL:
      return ScrollByPixels(static_cast<int>(static_cast<std::intptr_t>(w_param)), static_cast<int>(l_param)) ? 1 : 0;
    case LVM_ARRANGE:
      // Rows of a report have no arrangement to change.
      if (IsReport()) return 0;
      // Aligned to the left or top once, or (by default) as the style says.
      if (w_param == LVA_ALIGNLEFT || w_param == LVA_ALIGNTOP) {
        arrangement_ = static_cast<int>(w_param);
      } else if (w_param == LVA_DEFAULT) {
        // -1 means that no arrangement was asked for and the style decides. A change of the view
        // type sets it back to this as well.
        arrangement_ = -1;
      }
      UpdateScrollBars();
      InvalidateRect(hwnd_, nullptr, true);
      return 1;
    case LVM_GETITEMSPACING: {
      const TSize spacing = Spacing();
      // Width in the low word, height in the high word, as the message defines.
      return MAKELPARAM(spacing.cx, spacing.cy);
    }
    case LVM_SETICONSPACING: {
      const TSize old = Spacing();
      // Each half is a signed 16-bit number, so the -1 that asks for the default spacing arrives
      // as -1 and not as 65535. It is stored as 0.
      const int cx = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(l_param)));
      const int cy = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(l_param)));
      icon_spacing_ = {cx > 0 ? cx : 0, cy > 0 ? cy : 0};
      UpdateScrollBars();
      InvalidateRect(hwnd_, nullptr, true);
      return MAKELPARAM(old.cx, old.cy);
    }
    case LVM_GETSTRINGWIDTHA:
    case LVM_GETSTRINGWIDTHW:
      return ControlTextWidth(font_, TextFromPointer(reinterpret_cast<const char*>(l_param), kMaxForeignText));

    // Columns.
    case LVM_INSERTCOLUMNW: {
      const auto* column = reinterpret_cast<const LVCOLUMN*>(l_param);
      return column == nullptr ? -1 : InsertColumn(static_cast<int>(w_param), *column);
    }
    case LVM_SETCOLUMNW: {
      const auto* column = reinterpret_cast<const LVCOLUMN*>(l_param);
      return column != nullptr && SetColumn(static_cast<int>(w_param), *column) ? 1 : 0;
    }
    case LVM_GETCOLUMNW: {
      auto* column = reinterpret_cast<LVCOLUMN*>(l_param);
      return column != nullptr && GetColumn(static_cast<int>(w_param), *column) ? 1 : 0;
    }
    case LVM_DELETECOLUMN: return DeleteColumn(static_cast<int>(w_param)) ? 1 : 0;
    case LVM_SETCOLUMNWIDTH:
      // The low word is read as signed, or LVSCW_AUTOSIZE (-1) would arrive as a width of 65535.
      return SetColumnWidth(static_cast<int>(w_param), static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(l_param))))
                 ? 1
                 : 0;
    case LVM_GETCOLUMNWIDTH: {
      const int index = static_cast<int>(w_param);
      if (index < 0 || index >= static_cast<int>(columns_.size())) return 0;
      return columns_[static_cast<std::size_t>(index)].cx;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header_);
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tips_);
    case LVM_SETTOOLTIPS: {
      const HWND old = tips_;
      tips_ = reinterpret_cast<HWND>(w_param);
      return reinterpret_cast<LRESULT>(old);
    }

    // Looks.
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return ex_style_;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = ex_style_;
      // A mask of 0 means all bits. Otherwise only the masked ones change: 0x21 with mask 0x20 and
      // value 0 becomes 0x01.
      const DWORD mask = w_param == 0 ? 0xFFFFFFFF : static_cast<DWORD>(w_param);
      ex_style_ = (ex_style_ & ~mask) | (static_cast<DWORD>(l_param) & mask);
      if (ex_style_ != old) {
        // Some of these styles, such as check boxes and grid lines, alter the layout or the look,
        // so both are brought up to date.
        UpdateScrollBars();
        InvalidateRect(hwnd_, nullptr, true);
      }
      return old;
    }
    case LVM_GETIMAGELIST: return w_param < 4 ? reinterpret_cast<LRESULT>(images_[w_param]) : 0;
    case LVM_SETIMAGELIST: {
      // images_ has four slots, indexed by the LVSIL_ code, so larger values must be turned away
      // before the access.
      if (w_param >= 4) return 0;
      const HIMAGELIST old = images_[w_param];
      images_[w_param] = reinterpret_cast<HIMAGELIST>(l_param);
      UpdateScrollBars();
      InvalidateRect(hwnd_, nullptr, true);
      // The former list goes back to the caller and is not destroyed here.
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETBKCOLOR: return bk_color_;
    case LVM_SETBKCOLOR: bk_color_ = static_cast<COLORREF>(l_param); InvalidateRect(hwnd_, nullptr, true); return 1;
    case LVM_GETTEXTCOLOR: return text_color_;
    case LVM_SETTEXTCOLOR: text_color_ = static_cast<COLORREF>(l_param); InvalidateRect(hwnd_, nullptr, false); return 1;
    case LVM_GETTEXTBKCOLOR: return text_bk_color_;
    case LVM_SETTEXTBKCOLOR:
      text_bk_color_ = static_cast<COLORREF>(l_param);
      InvalidateRect(hwnd_, nullptr, false);
      return 1;
    case LVM_GETISEARCHSTRINGW: {
      // The message carries no buffer size, so the caller must have room for the text and its
      // terminator. The returned length leaves the terminator out.
      CopyTextToBuffer(search_, reinterpret_cast<char*>(l_param), static_cast<int>(search_.size() + 1));
      return static_cast<LRESULT>(search_.size());
    }

    // Windows.
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(w_param);
      // Drops the cached text height, which belonged to the old font; it has to go before
      // UpdateScrollBars works with the new one.
      text_height_ = -1;
      if (header_ != nullptr) SendMessage(header_, WM_SETFONT, w_param, l_param);
      UpdateScrollBars();
      if (l_param != 0) InvalidateRect(hwnd_, nullptr, true);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SETREDRAW:
      redraw_ = w_param != 0;
      DefWindowProc(hwnd_, msg, w_param, l_param);
      // Switching drawing back on brings the scroll bars and the picture up to date with whatever
      // changed in between.
      if (redraw_) {
        UpdateScrollBars();
        InvalidateRect(hwnd_, nullptr, true);
      }
      return 0;
    case WM_SIZE:
      UpdateScrollBars();
      // In the icon views a new size can change how many items fit on a line and so move all of
      // them; report rows stay where they are.
      if (!IsReport()) InvalidateRect(hwnd_, nullptr, true);
      return 0;
    case WM_STYLECHANGED:
      if (w_param == static_cast<WPARAM>(GWL_STYLE)) {
        const auto* change = reinterpret_cast<const STYLESTRUCT*>(l_param);
        // The exclusive or keeps the bits that differ, so this is true only when the view type
        // itself changed. Offsets of the old view mean nothing in the new one and start from 0.
        if (change != nullptr && ((change->styleOld ^ change->styleNew) & LVS_TYPEMASK) != 0) {
          top_ = scroll_x_ = scroll_y_ = 0;
          arrangement_ = -1;
        }
        if (header_ != nullptr) {
          LONG_PTR header_style = GetWindowLongPtr(header_, GWL_STYLE);
          // The header's buttons follow LVS_NOSORTHEADER, which until now was read only when the
          // header was created.
          header_style = (Style() & LVS_NOSORTHEADER) != 0 ? header_style & ~static_cast<LONG_PTR>(HDS_BUTTONS)
                                                           : header_style | static_cast<LONG_PTR>(HDS_BUTTONS);
          SetWindowLongPtr(header_, GWL_STYLE, header_style);
        }
        UpdateScrollBars();
        InvalidateRect(hwnd_, nullptr, true);
      }
      return 0;
    case WM_ERASEBKGND: {
      const HDC dc = reinterpret_cast<HDC>(w_param);
      // Returning 1 says that erasing is done. A transparent list has nothing to fill, and a
      // double-buffered one fills its buffer in Paint, which avoids a flash of bare background.
      if (dc == nullptr || bk_color_ == CLR_NONE || (ex_style_ & LVS_EX_DOUBLEBUFFER) != 0) return 1;
      TGdiHandle<HBRUSH> brush(CreateSolidBrush(bk_color_));
      TRect box;
      GetClipBox(dc, &box);
      FillRect(dc, box, brush.get());
      return 1;
    }
    // One routine serves painting and printing; w_param carries the DC in the case of
    // WM_PRINTCLIENT.
    case WM_PAINT:
    case WM_PRINTCLIENT:
      PaintControlWindow(hwnd_, w_param, [this](HDC dc) { Paint(dc); });
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      NMHDR header;
      Notify(header, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      // The selection's colours and the focus rectangle depend on the focus, so the rows are
      // redrawn; the background is the same and is not erased.
      InvalidateRect(hwnd_, nullptr, false);
      return 0;
    }
    // Asks a dialog to leave arrow keys and characters to the list; Tab and Enter are not claimed.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      RelayToTip(msg, w_param, l_param);
      // The two flags tell the right button from the left and a double click from a single one, so
      // four messages share one path.
      ButtonDown(msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK, msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK,
                 w_param, PointFromLParam(l_param));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The button loops take their own releases; a release that comes here ends nothing.
      RelayToTip(msg, w_param, l_param);
      return 0;
    case WM_MOUSEMOVE: MouseMove(w_param, PointFromLParam(l_param)); return 0;
    case WM_MOUSELEAVE: MouseLeave(); return 0;
    case WM_MOUSEWHEEL: Wheel(GET_WHEEL_DELTA_WPARAM(w_param)); return 0;
    case WM_VSCROLL: VScroll(w_param); return 0;
    case WM_HSCROLL: HScroll(w_param); return 0;
    case WM_KEYDOWN: KeyDown(w_param); return 0;
    case WM_CHAR: Char(static_cast<char32_t>(w_param)); return 0;
    // Notifications from the header and the tip arrive here, since the list is their parent or
    // owner.
    case WM_NOTIFY: return NotifyFromChild(reinterpret_cast<NMHDR*>(l_param));
    case WM_CANCELMODE:
      // Capture is let go only if the list holds it, so another window's drag is not cut short.
      if (GetCapture() == hwnd_) ReleaseCapture();
      return 0;
    default: break;
  }
  return DefWindowProc(hwnd_, msg, w_param, l_param);
}

// Finds the control object that belongs to the window and passes the message to its Proc.
LRESULT ListViewWindowProc(HWND hwnd, UINT msg, WPARAM w_param, LPARAM l_param) {
  return DispatchToControlWindow<TListViewWindow>(hwnd, msg, w_param, l_param);
}

// Must run before the first list view is created, because windows are made by class name.
void RegisterListViewClass() {
  WNDCLASS wc;
  wc.lpszClassName = WC_LISTVIEW;
  // Without CS_DBLCLKS the system would send a second plain press instead of WM_LBUTTONDBLCLK and
  // WM_RBUTTONDBLCLK, and Proc could not tell a double click.
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = MakeWndProc(ListViewWindowProc);
  RegisterClass(wc);
}
