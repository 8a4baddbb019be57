// The view's counts of its rows and of the rows whose cells hold a text, column by column, kept
// as rows come and go and as their texts change, and the empty columns told to the view's owner.
#include <algorithm>
#include <bit>
#include <utility>

#include "controls/flag_scope.h"
#include "listview/list_item.h"
#include "listview/list_items.h"
#include "listview/sk_list_view.h"

namespace {

std::uint64_t ColumnBit(int column) { return std::uint64_t{1} << column; }

}  // namespace

void TkListItem::CountCells() {
  if (!CellsCounted || View == nullptr) return;
  std::uint64_t filled = Caption().empty() ? 0 : 1;
  if (const TSubItems* texts = MadeSubItems(); texts != nullptr) {
    const int count = std::min(texts->Count(), kCountedCellColumns - 1);
    for (int i = 0; i < count; ++i) {
      if (!texts->StringAt(i).empty()) filled |= ColumnBit(i + 1);
    }
  }
  if (filled == FilledCells) return;
  const std::uint64_t was = std::exchange(FilledCells, filled);
  View->NoteFilledCells(was, filled, 0);
}

bool TSkListView::ColumnEmpty(int column) const {
  return counted_rows_ > 0 && column >= 0 && column < kCountedCellColumns &&
         filled_rows_[static_cast<std::size_t>(column)] == 0;
}

int TSkListView::FilledRows(int column) const {
  if (column < 0 || column >= kCountedCellColumns) return 0;
  return filled_rows_[static_cast<std::size_t>(column)];
}

void TSkListView::NoteFilledCells(std::uint64_t was, std::uint64_t now, int rows) {
  counted_rows_ += rows;
  for (std::uint64_t changed = was ^ now; changed != 0; changed &= changed - 1) {
    const int column = std::countr_zero(changed);
    filled_rows_[static_cast<std::size_t>(column)] += (now & ColumnBit(column)) != 0 ? 1 : -1;
  }
  TellEmptyColumns();
}

void TSkListView::TellEmptyColumns() {
  // Inside a bracket the rows are still changing: its end tells what came of them.
  if (telling_empty_ || FLifeState != 0 || Items()->BracketDepth > 0) return;
  const TFlagScope telling(telling_empty_);
  const int columns = std::min(Columns()->Count(), kCountedCellColumns);
  for (int column = 0; column < columns; ++column) {
    const bool empty = ColumnEmpty(column);
    if (((told_empty_ & ColumnBit(column)) != 0) == empty) continue;
    told_empty_ ^= ColumnBit(column);
    if (OnColumnEmptyChange) OnColumnEmptyChange(this, column, empty);
  }
}
