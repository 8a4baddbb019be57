// TkListItems: the store, update brackets with prepared counts, adding to groups and copying.
#include "listview/list_items.h"

#include <algorithm>
#include <charconv>

#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/list_view_helpers.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "platform/base/text.h"
#include "platform/win/message_loop.h"
#include "platform/win/scroll_info.h"

namespace {

// Gate for the store: StoreInsert passes its item through here, and that is why the code below may
// use static_cast on stored entries instead of checking the type again. A null item fails the cast
// and raises the same exception as an item of another class.
TkListItem* AsOwnItem(TListItem* item) {
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own == nullptr) throw Exception("LV\\CreateItem\\: only allow TkListItem class");
  return own;
}

// A whole decimal number, nothing else.
bool ParsePosition(std::string_view text, int& value) {
  // from_chars stops at the first character it can't use, so "12x" parses 12 but ends early and is
  // refused by the end check below. A minus sign is accepted ("-3" gives -3), which leaves the
  // range check to the caller.
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Each entry is followed by a comma, the last one too: entries "0=1" and "2=4" give "0=1,2=4,". An
// empty list gives an empty string, while a list holding one empty entry gives ",", a case the
// callers test for.
std::string ListLines(const TStringValueList& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) {
    text += list.Get(i);
    text += ',';
  }
  return text;
}

}  // namespace

// The stack must not be empty, since back() on an empty vector is undefined; EndUpdate tests
// Empty() first.
TkListItemUpdate::TPair TkListItemUpdate::Pop() {
  const TPair pair = pairs_.back();
  pairs_.pop_back();
  return pair;
}

TkListItems::TkListItems(TSkListView* view) : TListItems(view), View(view), StateList(view) {
  Store().reserve(10000);
}

TkListItems::~TkListItems() = default;

TkListItem* TkListItems::StoreItem(int index) const { return static_cast<TkListItem*>(Stored(index)); }

int TkListItems::Count() {
  // Without a window the store's count: the rows the window will get.
  if (!View->HandleAllocated() || IsPrepared()) return StoredCount();
  return NativeCount();
}

// Tells the control a row count without inserting or deleting rows one by one. Negative counts
// become 0, and without a window the call does nothing.
void TkListItems::SetNativeCount(int count) {
  if (View->HandleAllocated()) {
    SendMessage(View->WindowHandle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(std::max(count, 0)), 0);
  }
}

// Both ends are inclusive and clamped to the store, so a start beyond the last entry or an empty
// store leaves the loop without a pass. Clearing SubOrder together with writing the index matters:
// once indexes are unique again, an old SubOrder would distort the next group of entries that
// share a number.
void TkListItems::RenumberRange(int from, int to) {
  std::vector<TListItem*>& store = Store();
  to = std::min(to, static_cast<int>(store.size()) - 1);
  for (int i = std::max(from, 0); i <= to; ++i) {
    auto* item = static_cast<TkListItem*>(store[static_cast<std::size_t>(i)]);
    item->IndexRef() = i;
    item->SubOrder = 0;
  }
}

void TkListItems::NoteStaleFrom(int position) {
  // Every item whose index or sub-order a change touched lies at or after the change's position
  // (or moved there since): the lowest position since the last renumbering covers them all.
  RenumberFrom = RenumberPending ? std::min(RenumberFrom, position) : position;
  // Changes at positions 40 and then 12 leave RenumberFrom at 12. The flag must be set after the
  // line above, which reads it to tell a first change from a later one.
  RenumberPending = true;
}

// Opens a bracket and pushes one flag on bracket_prepared_ whether or not a count was given, so
// that EndUpdate can tell which brackets own an entry of PrepareStack. A plain bracket (count 0)
// stops after the scroll positions; a prepared one also adjusts the control and records row states
// before the store changes.
bool TkListItems::BeginUpdate(int prepare_count) {
  const bool outermost = BracketDepth == 0;
  ++BracketDepth;
  TListItems::BeginUpdate();
  bracket_prepared_.push_back(false);
  const HWND hwnd = View->WindowHandle();
  if (outermost && hwnd != nullptr) {
    SavedVertPos = GetScrollPosInfo(hwnd, SB_VERT);
    SavedHorzPos = GetScrollPosInfo(hwnd, SB_HORZ);
  }
  if (prepare_count == 0) return outermost;
  const int native = NativeCount();
  // With 100 rows in the control, a count of 20 makes it 120 at once. A negative count leaves the
  // control alone for now and is limited to the rows there are: -8 with 5 rows is pushed as -5.
  if (prepare_count > 0) {
    SetNativeCount(native + prepare_count);
  } else if (native < -prepare_count) {
    prepare_count = -native;
  }
  PrepareStack.Push(prepare_count);
  bracket_prepared_.back() = true;
  CountChanged = true;
  if (hwnd != nullptr) {
    const int top = static_cast<int>(SendMessage(hwnd, LVM_GETTOPINDEX, 0, 0));
    View->SetRowState(top, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  // Row states belong to positions in the control, not to items, so they are recorded against the
  // items before insertions and removals shift the rows. RestoreStates moves them once the final
  // positions are known.
  if (StoredCount() > 0) {
    for (UINT flag : {LVNI_SELECTED, LVNI_CUT, LVNI_DROPHILITED}) SaveStates(flag);
  }
  return outermost;
}

// Closes the innermost bracket in a fixed order: correct the control's count, renumber the store,
// move the row states, then, for the outermost bracket only, restore scrolling and lay out the
// view. The states need valid indexes, and those rows must already exist in the control.
bool TkListItems::EndUpdate() {
  if (BracketDepth <= 0) throw Exception("LV\\EndUpdate\\: EndUpdate Overflow call! ");
  --BracketDepth;
  const bool outermost = BracketDepth == 0;
  // Only a bracket that brought a prepared count takes one off the stack.
  const bool prepared = bracket_prepared_.back();
  bracket_prepared_.pop_back();
  // While an outer prepared bracket is still open, the promise made by this one is replaced by
  // what happened: a control raised from 100 to 120 for 20 rows, of which 15 came, goes to 120 +
  // 15 - 20 = 115. A negative count changed nothing at the start, so only RealCount is applied: -3
  // takes 115 to 112.
  if (prepared && !PrepareStack.Empty()) {
    const TkListItemUpdate::TPair pair = PrepareStack.Pop();
    if (pair.PrepareCount > 0 && pair.RealCount < 0) {
      OutputDebugLine("LV\\EndUpdate\\: PrepareCount <> RealCount : " + std::to_string(pair.PrepareCount) + "," +
                      std::to_string(pair.RealCount));
    }
    if (PrepareStack.Empty()) {
      // The last prepared bracket: the control shows exactly the stored rows.
      SetNativeCount(StoredCount());
    } else if (pair.PrepareCount > 0) {
      SetNativeCount(NativeCount() + pair.RealCount - pair.PrepareCount);
    } else if (pair.RealCount != 0) {
      SetNativeCount(NativeCount() + pair.RealCount);
    }
  }
  // This runs when a nested bracket closes too, so indexes are exact again even though an outer
  // bracket is still open. RestoreStates comes last because it compares each item's present index
  // with the recorded one.
  if (RenumberPending) {
    RenumberRange(RenumberFrom, StoredCount() - 1);
    RenumberPending = false;
    RestoreStates();
  }
  TListItems::EndUpdate();
  if (!outermost) return false;
  View->TellEmptyColumns();
  const HWND hwnd = View->WindowHandle();
  if (hwnd != nullptr) {
    const int selected = static_cast<int>(SendMessage(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    View->SetRowState(selected, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  // LVM_SCROLL takes a distance, not a position: saved 50 and now 30 scrolls by 20. While
  // FSyncingScroll is set the saved positions are kept instead of being used up here.
  if (!View->FSyncingScroll) {
    SavedVertPos = -1;
    if (SavedHorzPos >= 0) {
      if (hwnd != nullptr) {
        const int now = GetScrollPosInfo(hwnd, SB_HORZ);
        SendMessage(hwnd, LVM_SCROLL, static_cast<WPARAM>(SavedHorzPos - now), 0);
      }
      SavedHorzPos = -1;
    }
  }
  // Layout is skipped while FNoRealignCount is nonzero. During scroll syncing it runs only if a
  // prepared bracket changed the row count, which is why CountChanged is cleared after this block
  // and not before.
  if ((!View->FSyncingScroll || CountChanged) && View->FNoRealignCount == 0) {
    if (hwnd != nullptr && (View->ViewStyle() == vsIcon || View->ViewStyle() == vsSmallIcon)) {
      SendMessage(hwnd, LVM_ARRANGE, LVA_DEFAULT, 0);
    }
    View->Realign();
    View->UpdateOwnScrollBars();
    if (hwnd != nullptr) SendMessage(hwnd, LVM_SCROLL, 0, 0);
  }
  CountChanged = false;
  return true;
}

// Inserts into the store only; telling the control is the caller's job. An index outside 0 .. n-1
// means the end. Returns the real position, which inside a bracket can differ from the item's
// index.
int TkListItems::StoreInsert(TListItem* item, int index) {
  TkListItem* own = AsOwnItem(item);
  std::vector<TListItem*>& store = Store();
  const int n = static_cast<int>(store.size());
  int number = n;
  if (index < 0 || index >= n) {
    index = n;
  } else {
    // The newcomer takes the number of the entry it displaces, which may itself be stale inside a
    // bracket. Using the position instead would break the ascending order that the binary search
    // on (index, SubOrder) depends on.
    number = static_cast<TkListItem*>(store[static_cast<std::size_t>(index)])->IndexRef();
  }
  store.insert(store.begin() + index, own);
  View->NoteRowGroupID(own->GroupIDRef());
  own->SubOrder = 0;
  own->IndexRef() = number;
  // Outside a bracket the entries behind the new one are corrected at once. The old count n is now
  // the last valid position.
  if (UpdateCount() < 1) {
    RenumberRange(index + 1, n);
    return index;
  }
  // Inside a bracket the others keep their numbers: the new item takes a SubOrder among the
  // entries that share its number.
  const auto at = [&store](int i) { return static_cast<TkListItem*>(store[static_cast<std::size_t>(i)]); };
  // Take entries numbered 0, 1, 2. An insertion at 1 finds no equal number before it, so it
  // becomes (1, -1) ahead of (1, 0). Another insertion at 2 then follows (1, -1), and the run from
  // there is numbered upward: the new item gets (1, 0) and the old one (1, 1).
  if (index >= 1 && at(index - 1)->IndexRef() == number) {
    int sub_order = at(index - 1)->SubOrder;
    for (int i = index; i <= n && at(i)->IndexRef() == number; ++i) at(i)->SubOrder = ++sub_order;
  } else if (index + 1 <= n && at(index + 1)->IndexRef() == number) {
    own->SubOrder = at(index + 1)->SubOrder - 1;
  }
  NoteStaleFrom(index);
  if (IsPrepared()) ++PrepareStack.Top().RealCount;
  return index;
}

// Returns the position the item had, or -1 if it was not in the store. The given index is only a
// hint: it is used if the item really stands there, otherwise the item is looked for. On both
// outcomes the item's index ends as -1.
int TkListItems::StoreRemove(TListItem* item, int index) {
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own == nullptr) return TListItems::StoreRemove(item, index);
  std::vector<TListItem*>& store = Store();
  const int n = static_cast<int>(store.size());
  if (index == -1) index = own->GetIndex();
  int position = -1;
  if (index >= 0 && index < n) {
    if (store[static_cast<std::size_t>(index)] == item) {
      position = index;
    } else {
      // Insertions push entries behind the position their number names, so the search starts at
      // that number and walks on while the number stays equal. After one insertion at 1, the old
      // item numbered 1 stands at 2 and is found on the second step.
      const int number = own->IndexRef();
      for (int p = std::max(number, 0); number >= 0 && p < n; ++p) {
        if (static_cast<TkListItem*>(store[static_cast<std::size_t>(p)])->IndexRef() != number) break;
        if (store[static_cast<std::size_t>(p)] == item) {
          position = p;
          break;
        }
      }
    }
  }
  if (position < 0 && own->IndexRef() >= 0 && !own->Hidden) {
    // A stale number must never leave a freed item in the store.
    const auto it = std::find(store.begin(), store.end(), item);
    if (it != store.end()) position = static_cast<int>(it - store.begin());
  }
  if (position < 0) {
    own->IndexRef() = -1;
    return -1;
  }
  store.erase(store.begin() + position);
  // The item may be freed after this, so it must leave the recorded states as well; RestoreStates
  // would otherwise follow a dangling pointer.
  StateList.Remove(own);
  NoteStaleFrom(position);
  if (IsPrepared()) {
    --PrepareStack.Top().RealCount;
  } else if (UpdateCount() == 0) {
    // The erase left n - 1 entries, so n - 2 is the last position. Inside a bracket the numbers
    // stay stale until EndUpdate.
    RenumberRange(position, n - 2);
  }
  own->IndexRef() = -1;
  return position;
}

void TkListItems::SaveStates(UINT flag) {
  const HWND hwnd = View->WindowHandle();
  if (hwnd == nullptr) return;
  for (int row = static_cast<int>(SendMessage(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flag));
       row >= 0 && row < StoredCount();
       row = static_cast<int>(SendMessage(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(row), flag))) {
    TkListItem* item = StoreItem(row);
    // A row that is both selected and cut turns up under two flags. RowState already took its
    // states the first time, so the second find is skipped.
    if (StateList.Contains(item)) continue;
    StateList.Add(item);
    item->SavedState = static_cast<int>(View->RowState(row));
    item->SavedIndex = row;
  }
}

// Works on a copy of the recorded items and empties StateList first. Items whose row did not
// change are left alone.
void TkListItems::RestoreStates() {
  if (StateList.Empty()) return;
  const std::vector<TkListItem*> recorded = StateList.List();
  StateList.Clear();
  for (TkListItem* item : recorded) {
    if (item->Index() != item->SavedIndex) {
      View->SetRowState(item->SavedIndex, 0, static_cast<UINT>(item->SavedState));
    }
  }
  // Old rows must all be cleared before new ones are set. If A moves from 3 to 4 and B from 4 to
  // 5, a single pass would give row 4 A's state and then wipe it while clearing B's old row. The
  // mask 0xF covers the four recorded states.
  for (TkListItem* item : recorded) {
    const int row = item->Index();
    if (row != item->SavedIndex) View->SetRowState(row, static_cast<UINT>(item->SavedState) & 0xF, 0xF);
  }
}

TListItem* TkListItems::AddItem(TListItem* item, int index) {
  View->WindowNeeded();
  if (item == nullptr) item = View->CreateListItem();
  TkListItem* own = AsOwnItem(item);
  if (index < 0 || index > StoredCount()) index = StoredCount();
  own->IndexRef() = index;
  const int row = StoreInsert(own, index);
  // In a prepared bracket the control is told its count separately, so inserting a row here would
  // count it twice.
  if (IsPrepared()) return own;
  if (View->HandleAllocated()) {
    LVITEM record;
    record.iItem = row;
    SendMessage(View->WindowHandle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&record));
  } else {
    View->InsertItem(own);
  }
  return own;
}

TkListItem* TkListItems::AddToGroup(int group_id) {
  View->WindowNeeded();
  TkListItem* item = AsOwnItem(View->CreateListItem());
  if (group_id >= 0) {
    item->JoinGroup(group_id);
    // Joining a collapsed group puts the item in that group's hidden list, with its id kept in
    // SavedGroupID. It must then not enter the store, which holds displayed items only.
    if (item->SavedGroupID == group_id) return item;
  }
  const int row = StoreInsert(item, -1);
  if (!IsPrepared() && View->HandleAllocated()) {
    LVITEM record = item->FillInsertRecord(row);
    SendMessage(View->WindowHandle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&record));
  }
  SetItemGroupID(item, group_id);
  return item;
}

void TkListItems::Clear() { View->Clear(); }

void TkListItems::ReserveItems(int more) {
  if (more <= 0) return;
  std::vector<TListItem*>& store = Store();
  store.reserve(store.size() + static_cast<std::size_t>(more));
  View->AllItems.SetCapacity(View->AllItems.GetCount() + more);
}

void TkListItems::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TListItems*>(source);
  if (other == nullptr || other == this) {
    if (other == nullptr) TListItems::Assign(source);
    return;
  }
  BeginUpdate(0);
  // Runs on an exception as well, so the bracket can't stay open and FRebuilding can't stay set.
  // The flag is cleared first because closing the outermost bracket lays out the view.
  TScopeExit done([this] {
    View->FRebuilding = false;
    EndUpdate();
  });
  Clear();
  // Group rows are the view's own; the copy gets its own ones below.
  for (int i = 0; i < other->StoredCount(); ++i) {
    TListItem* row = other->Stored(i);
    if (!IsGroupItem(row)) Add()->Assign(row);
  }
  View->FRebuilding = true;
  View->RebuildRows();
}

// Positions count through AllItems rather than the store, so hidden items are written too. An item
// at position 3 with the entry "0=1" gives "3:0=1,". Items whose list is missing, empty or blank
// write nothing.
std::vector<std::string> TkListItems::WriteItemColumn() const {
  std::vector<std::string> strings;
  const TkItemQuickList& all = View->AllItems;
  for (int n = 0; n < all.GetCount(); ++n) {
    const TkListItem* item = all.GetItem(n);
    if (!item->ColumnValues || item->ColumnValues->Count() == 0) continue;
    const std::string text = Trim(ListLines(*item->ColumnValues));
    if (text.empty() || text == ",") continue;
    strings.push_back(std::to_string(n) + ":" + text);
  }
  return strings;
}

bool TkListItems::ItemColumnStored(const TkListItems* ancestor) const {
  if (ancestor == nullptr) return !WriteItemColumn().empty();
  const TkItemQuickList& mine = View->AllItems;
  const TkItemQuickList& theirs = ancestor->View->AllItems;
  if (mine.GetCount() != theirs.GetCount()) return true;
  for (int i = 0; i < mine.GetCount(); ++i) {
    const TkListItem* them = theirs.GetItem(i);
    if (!them->ColumnValues) continue;
    const TkListItem* me = mine.GetItem(i);
    // A missing list compares as empty text, so it equals an ancestor's list that exists but has
    // no entries.
    const std::string my_lines = me->ColumnValues ? ListLines(*me->ColumnValues) : std::string();
    if (my_lines != ListLines(*them->ColumnValues)) return true;
  }
  return false;
}

// Existing kinds are cleared first, so items not named in the strings end without any. For
// "3:0=1," the part before the colon selects item 3 of AllItems and "0=1," becomes its list. A
// line without a colon is read as a position with an empty list.
void TkListItems::ReadItemColumn(const std::vector<std::string>& strings) {
  TkItemQuickList& all = View->AllItems;
  for (TkListItem* item : all.List()) {
    if (item->ColumnValues) item->ColumnValues->Clear();
  }
  const int count = all.GetCount();
  for (const std::string& line : strings) {
    const std::size_t colon = line.find(':');
    const std::string_view number = std::string_view(line).substr(0, colon);
    int position = -1;
    if (!ParsePosition(number, position) || position < 0 || position >= count) continue;
    TkListItem* item = all.GetItem(position);
    if (!item->ColumnValues) item->ColumnValues = NewColumnValues();
    const std::string rest = colon == std::string::npos ? std::string() : Trim(std::string_view(line).substr(colon + 1));
    if (rest != ",") item->ColumnValues->SetText(rest);
  }
}
