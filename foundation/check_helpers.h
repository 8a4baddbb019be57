#pragma once
// Check helpers of the data pages: counting and checking the rows of the skinned list view, and
// driving a picture check box. Main thread only.
//
// The foundation sits below the list view and the skinned controls, so the helpers are written
// against what they need of them, stated as concepts: the skinned list view (TSkListView) and
// the image note (TImageNote) meet them.
//
// A list view's `Items` answer the number of rows shown; its `AllItems` hold every item it owns,
// also those hidden in collapsed groups. A group's header row is an item whose GroupItem flag is
// set; it is never counted as a data row. Check marks are read and written with GetItemChecked
// and SetItemChecked, which know the saved marks of hidden items.
//
// A picture check box is an image note with four pictures; its ImageIndex is the state:
//   0 unchecked, enabled   1 checked, enabled   2 unchecked, disabled   3 checked, disabled
#include <concepts>

template <class View>
concept CheckableListView = requires(View& view, int index, bool checked) {
  { view.Items()->Count() } -> std::convertible_to<int>;
  { view.AllItems.GetCount() } -> std::convertible_to<int>;
  { view.AllItems.GetItem(index)->GroupItem } -> std::convertible_to<bool>;
  { GetItemChecked(view.AllItems.GetItem(index)) } -> std::convertible_to<bool>;
  SetItemChecked(view.AllItems.GetItem(index), checked);
};

template <class Note>
concept ImageCheckBox = requires(Note& note, int index, bool enabled) {
  { note.ImageIndex() } -> std::convertible_to<int>;
  note.SetImageIndex(index);
  { note.Enabled() } -> std::convertible_to<bool>;
  note.SetEnabled(enabled);
};

namespace check_helpers_detail {
// Calls `visit` with every item the view owns; nothing for no view or a view without rows.
template <CheckableListView View, class Visit>
void ForAllItems(View* view, Visit visit) {
  if (view == nullptr || view->Items()->Count() == 0) return;
  for (int i = 0; i < view->AllItems.GetCount(); ++i) visit(view->AllItems.GetItem(i));
}
}  // namespace check_helpers_detail

// Checked rows that are no group header rows.
template <CheckableListView View>
int CountCheckedItems(View* view) {
  int count = 0;
  check_helpers_detail::ForAllItems(view, [&count](auto* item) {
    if (!item->GroupItem && GetItemChecked(item)) ++count;
  });
  return count;
}

// Rows that are no group header rows.
template <CheckableListView View>
int CountDataItems(View* view) {
  int count = 0;
  check_helpers_detail::ForAllItems(view, [&count](auto* item) {
    if (!item->GroupItem) ++count;
  });
  return count;
}

// Sets the check mark of every item, group header rows included.
template <CheckableListView View>
void CheckAllItems(View* view, bool checked) {
  check_helpers_detail::ForAllItems(view, [checked](auto* item) { SetItemChecked(item, checked); });
}

// Checked: 1, or 3 while the note is disabled; unchecked: 0, or 2 while disabled.
template <ImageCheckBox Note>
void SetImageNoteChecked(Note* note, bool checked) {
  if (note == nullptr) return;
  const int disabled = note->Enabled() ? 0 : 2;
  note->SetImageIndex((checked ? 1 : 0) + disabled);
}

// Keeps the check mark and shows the enabled or disabled picture, then enables or disables the
// note. Here every index but 0 and 2 counts as checked.
template <ImageCheckBox Note>
void SetImageNoteEnabled(Note* note, bool enabled) {
  if (note == nullptr) return;
  const int index = note->ImageIndex();
  const bool checked = index != 0 && index != 2;
  note->SetImageIndex((checked ? 1 : 0) + (enabled ? 0 : 2));
  note->SetEnabled(enabled);
}

// ImageIndex 1 or 3.
template <ImageCheckBox Note>
bool IsImageNoteChecked(Note* note) {
  if (note == nullptr) return false;
  const int index = note->ImageIndex();
  return index == 1 || index == 3;
}

// 1 unless it is 1, then 0 (a disabled note comes out enabled-looking).
template <ImageCheckBox Note>
void ToggleImageNoteChecked(Note* note) {
  if (note == nullptr) return;
  note->SetImageIndex(note->ImageIndex() == 1 ? 0 : 1);
}
