// TSkListView: the in-place editors of edit and combo-box cells. A press on such a cell opens the
// edit box or the combo box's drop-down over it (StartCellEditor); the editors' events fire the
// view's and the column's events, and leaving an editor writes the edited value back into the
// item with the cell's kind character in front, so the cell keeps its kind.
#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "listview/cell_painters.h"
#include "listview/inplace_combo_box.h"
#include "listview/list_item.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "platform/base/errors.h"
#include "platform/vcl/std_ctrls.h"

// Both editors are made once, hidden, and reused: StartCellEditor moves, fills and shows the one a
// cell needs. OnChange of the edit box is not set here, as StartCellEditor sets it only after it
// has put the cell's text in.
void TSkListView::MakeInplaceEditors() {
  FInplaceEdit = MakeComponent<TEdit>(nullptr);
  FInplaceEdit->SetBorderStyle(bsNone);
  FInplaceEdit->SetHeight(edit_height_ - 3);
  FInplaceEdit->SetVisible(false);
  FInplaceEdit->SetParent(this);
  FInplaceEdit->OnEnter = [this](TObject* sender) { EditEnter(sender); };
  FInplaceEdit->OnExit = [this](TObject* sender) { EditExit(sender); };
  FInplaceEdit->OnKeyPress = [this](TObject* sender, char32_t& key) { EditKeyPress(sender, key); };

  FInplaceCombo = MakeComponent<TkInplaceComboBox>(nullptr);
  FInplaceCombo->SetView(this);
  FInplaceCombo->SetAutoCloseUp(false);
  FInplaceCombo->SetLeft(0);
  FInplaceCombo->SetTop(-50);
  FInplaceCombo->SetStyle(csOwnerDrawFixed);
  FInplaceCombo->SetVisible(false);
  FInplaceCombo->SetParent(this);
  FInplaceCombo->OnExit = [this](TObject* sender) { ComboExit(sender); };
  FInplaceCombo->OnSelect = [this](TObject* sender) { ComboSelect(sender); };
  FInplaceCombo->OnCloseUp = [this](TObject* sender) { ComboCloseUp(sender); };
  FInplaceCombo->OnDropDown = [this](TObject* sender) { ComboDropDown(sender); };
}

// Each pointer is cleared and the handlers are taken off before the control is freed, so an exit
// or close-up raised while it goes away cannot run the view's code on a control that is half gone.
// With the pointers null, StartCellEditor returns false and HideInplaceEditors skips both editors.
void TSkListView::FreeInplaceEditors() {
  FEditItem = nullptr;
  if (FInplaceEdit != nullptr) {
    TEdit* edit = std::exchange(FInplaceEdit, nullptr);
    edit->OnEnter = nullptr;
    edit->OnExit = nullptr;
    edit->OnChange = nullptr;
    edit->OnKeyPress = nullptr;
    edit->Free();
  }
  if (FInplaceCombo != nullptr) {
    TkInplaceComboBox* combo = std::exchange(FInplaceCombo, nullptr);
    combo->OnExit = nullptr;
    combo->OnSelect = nullptr;
    combo->OnCloseUp = nullptr;
    combo->OnDropDown = nullptr;
    combo->SetView(nullptr);
    combo->Free();
  }
}

TStrings* TSkListView::InplaceComboItems() {
  return FInplaceCombo != nullptr && FEditItem != nullptr ? FInplaceCombo->Items() : nullptr;
}

void TSkListView::HideInplaceEditors() {
  EditorShown = false;
  if (FInplaceEdit != nullptr) {
    // An edit box that has the focus gives it to the view first, so that its exit runs.
    if (FInplaceEdit->Visible() && FInplaceEdit->Focused() && CanFocus()) SetFocus();
    FInplaceEdit->SetVisible(false);
  }
  if (FInplaceCombo == nullptr) return;
  try {
    if (FInplaceCombo->Visible()) {
      // Closing the list can raise OnCloseUp, and ComboExit then writes a changed pick back and
      // calls this method again.
      if (FInplaceCombo->DroppedDown()) FInplaceCombo->SetDroppedDown(false);
      FInplaceCombo->SetVisible(false);
    }
  } catch (...) {
    // Closing the drop-down never fails the caller.
  }
}

// Opening

bool TSkListView::StartCellEditor(TListItem* item, TShiftState shift, int x, int y, int column) {
  int row = -1;
  // Without an item the cell is looked up from the point, which also overwrites the column passed
  // in.
  if (item == nullptr) {
    item = GetCellAt(x, y, column, &row, false, false);
  } else {
    row = item->Index();
  }
  if (item == nullptr || column < 0 || column >= Columns()->Count() || FInplaceEdit == nullptr ||
      FInplaceCombo == nullptr) {
    return false;
  }
  bool exists = false;
  TCellPaint cell = ViewCellAt(this, item, row, column, exists);
  if (!exists || (cell.kind != ltEdit && cell.kind != ltComboBox)) {
    HideInplaceEditors();
    return false;
  }
  TRect box = cell.rect;
  // During an owner draw the editor covers only part of the cell. PaintEditCell is called without
  // a canvas just for the rectangle it leaves in inner.rect.
  if (open_owner_draw_) {
    TCellPaint inner = cell;
    inner.canvas = nullptr;
    PaintEditCell(inner);
    box = inner.rect;
  }
  // A press in the cell but outside its box ends the edit. FEditItem is cleared before the editors
  // are hidden, so EditExit and ComboExit find no item and write nothing back.
  if (!box.Contains(TPoint{x, y})) {
    FEditItem = nullptr;
    HideInplaceEditors();
    return false;
  }
  // CellMouseUp passes exactly this set to ask only whether the point lies in the box: a hit
  // changes nothing, and a miss has already hidden the editors above.
  if (shift == TShiftState{ssLeft, ssMiddle}) return true;

  // The kind character the cell's text starts with, when its kind came from one.
  int marked = -1;
  std::string text;
  GetCellTextAndImage(item, column, nullptr, &marked, text);
  // The marker is the character whose code is the kind plus one: marked 3 gives the character of
  // code 4. It travels in the editor's HelpKeyword, and EditExit and ComboExit put it back in
  // front of the new text.
  const std::string marker = marked >= 0 ? std::string(1, static_cast<char>(marked + 1)) : std::string();
  TFont* font = cell.column->ColumnFont();

  TWinControl* editor = nullptr;
  if (cell.kind == ltEdit) {
    TCanvas* canvas = FBlankBitmap.Canvas();
    canvas->Font()->Assign(font);
    // The edit box is as high as a line of the column's font, at most the height of the box, and
    // is centred in it: a text height of 14 in a box of 20 puts it 3 pixels below the top.
    const int height = std::min(canvas->TextHeight("Wg"), box.Height());
    FInplaceEdit->Font()->Assign(font);
    FInplaceEdit->SetBounds(box.Left + 2, box.Top + (box.Height() - height) / 2, box.Width() - 4, height);
    // The handler is off while the text is set, so that filling the box is not reported as a
    // change by the user.
    FInplaceEdit->OnChange = nullptr;
    FInplaceEdit->SetText(cell.text);
    FInplaceEdit->OnChange = [this](TObject* sender) { EditChange(sender); };
    editor = FInplaceEdit;
  } else {
    InflateRect(box, 1, 0);
    TkInplaceComboBox* combo = FInplaceCombo;
    combo->SetWidth(0);
    combo->SetVisible(true);
    // The combo box keeps its own height and is aligned at the bottom, one pixel below the cell's
    // box: with box.Bottom 40 and a height of 22 it goes from 19 to 41.
    combo->SetBounds(box.Left, box.Bottom + 1 - combo->Height(), box.Width(), combo->Height());
    combo->Font()->Assign(font);
    combo->Items()->Assign(cell.column->ComboBoxItems());
    combo->SetHelpContext(column + 1);
    // With no edit item, ComboSelect and ComboDropDown return at once, so nothing raised while the
    // combo box is being filled reaches the owner or an earlier item.
    FEditItem = nullptr;
    const int index = combo->Items()->IndexOf(cell.text);
    combo->SetItemIndex(index);
    if (index < 0) combo->SetText(cell.text);
    editor = combo;
  }
  editor->SetHelpKeyword(marker);
  editor->SetVisible(true);
  editor->SetTag(column);
  FEditItem = item;
  EditorShown = true;
  if (editor == FInplaceCombo) {
    // StartItemIndex is the pick the edit began with, and ComboExit writes back only if the index
    // has moved from it. LastItemIndex is the pick last reported, which keeps ComboSelect from
    // firing twice for one pick. Both, and FEditItem, must be set before the list drops down, as
    // ComboDropDown uses them.
    FInplaceCombo->LastItemIndex = FInplaceCombo->ItemIndex();
    FInplaceCombo->StartItemIndex = FInplaceCombo->ItemIndex();
    FInplaceCombo->SetDroppedDown(true);
  } else {
    FInplaceEdit->SendToBack();
    if (FInplaceEdit->CanFocus()) FInplaceEdit->SetFocus();
  }

  // The row becomes the selected one.
  TListItem* selected = Selected();
  if (selected == item) {
    RepaintRow(item, row, column, false);
  } else {
    ClearSelection();
    item->SetSelected(true);
    item->SetFocused(true);
    if (selected != nullptr) RepaintRow(selected, selected->Index(), -1, false);
    RepaintRow(item, row, -1, false);
  }
  return true;
}

// The edit box

void TSkListView::EditChange(TObject* sender) {
  if (FEditItem == nullptr) return;
  const int column = static_cast<int>(FInplaceEdit->Tag());
  if (EditOnChange) EditOnChange(sender, FEditItem, column);
  // The view's handler may have ended the edit or removed columns, so both are tested again before
  // the column's own event.
  if (FEditItem == nullptr || column < 0 || column >= Columns()->Count()) return;
  TkListColumn* owner = Column(column);
  if (owner->OnColumnEditChange) owner->OnColumnEditChange(sender, FEditItem, column);
}

void TSkListView::EditEnter(TObject* sender) {
  if (FEditItem != nullptr && EditOnEnter) EditOnEnter(sender, FEditItem, static_cast<int>(FInplaceEdit->Tag()));
}

// The owner's handler sees the key first and can change it through the reference, so it can keep
// Enter from closing the box. On Enter, hiding the box moves the focus to the view, and the exit
// this raises writes the text back.
void TSkListView::EditKeyPress(TObject* sender, char32_t& key) {
  if (EditOnKeyPress) EditOnKeyPress(sender, key);
  if (key == U'\r') HideInplaceEditors();
}

void TSkListView::EditExit(TObject* sender) {
  FInplaceEdit->OnChange = nullptr;
  if (FEditItem == nullptr) {
    HideInplaceEditors();
    return;
  }
  const int column = static_cast<int>(FInplaceEdit->Tag());
  if (EditOnExit) EditOnExit(sender, FEditItem, column);
  if (FEditItem != nullptr) {
    WriteBackCell(column, FInplaceEdit->HelpKeyword() + FInplaceEdit->Text(), "LV\\Edit\\");
  }
  // The item is taken out of FEditItem before the box is hidden, so a further exit raised by the
  // hiding writes nothing. The local copy is kept for the repaint.
  TListItem* item = std::exchange(FEditItem, nullptr);
  HideInplaceEditors();
  if (item != nullptr) RepaintRow(item, item->Index(), -1, false);
}

// FEditItem must not be null; both callers test it. Column 0 is the caption and column n is
// sub-item n - 1: column 3 needs three sub-items and writes index 2, while with only two of them
// the edited text is dropped without an error.
void TSkListView::WriteBackCell(int column, const std::string& text, const char* what) {
  TListItem* item = FEditItem;
  if (column == 0) {
    SetItemCaption(item, text);
    return;
  }
  if (column < 0 || item->SubItems()->Count() <= column - 1) return;
  try {
    item->SubItems()->Put(column - 1, text);
  } catch (const std::exception&) {
    throw Exception(std::string(what) + ": You Must set SubItems.Count = ColumnCount-1");
  }
}

// The combo box

void TSkListView::ComboSelect(TObject* sender) {
  TkInplaceComboBox* combo = FInplaceCombo;
  if (FEditItem == nullptr || combo->ItemIndex() == combo->LastItemIndex) return;
  const int index = combo->ItemIndex();
  const int column = static_cast<int>(combo->Tag());
  combo->LastItemIndex = index;
  if (OnColumnComboBoxChange) OnColumnComboBoxChange(combo, FEditItem, column, index);
  if (FEditItem != nullptr && column >= 0 && column < Columns()->Count()) {
    TkListColumn* owner = Column(column);
    if (owner->OnColumnComboBoxChange) owner->OnColumnComboBoxChange(sender, FEditItem, column, index);
  }
  // A handler may have moved LastItemIndex, for instance by dropping the list down again; the pick
  // just reported is set once more so that ComboExit does not report it a second time.
  combo->LastItemIndex = index;
}

void TSkListView::ComboDropDown(TObject*) {
  TkInplaceComboBox* combo = FInplaceCombo;
  if (FEditItem == nullptr) return;
  const int column = static_cast<int>(combo->Tag());
  if (OnColumnComboBoxDropDown) OnColumnComboBoxDropDown(combo, FEditItem, column, combo->ItemIndex());
  if (FEditItem == nullptr) return;
  // The handler may have filled the list anew, so the index is looked up again from the cell's
  // text. Both marks then start from it, or from -1 if the text is not in the list.
  std::string text;
  GetCellTextAndImage(FEditItem, column, nullptr, nullptr, text);
  combo->SetItemIndex(combo->Items()->IndexOf(text));
  combo->LastItemIndex = combo->ItemIndex();
  combo->StartItemIndex = combo->ItemIndex();
}

void TSkListView::ComboCloseUp(TObject* sender) {
  ComboExit(sender);
}

// Serves both the exit and the close-up, so it can run twice for one edit. The second run writes
// nothing: after a write-back FEditItem is null, and without a new pick the index still equals
// StartItemIndex.
void TSkListView::ComboExit(TObject* sender) {
  TkInplaceComboBox* combo = FInplaceCombo;
  combo->SetWidth(0);
  if (CanFocus()) SetFocus();
  PressedRow = -1;
  PressedColumn = -1;
  const int column = static_cast<int>(combo->Tag());
  if (column >= 0 && column < Columns()->Count()) {
    FHotCellKind = 0;
    if (FEditItem != nullptr) RepaintRow(FEditItem, FEditItem->Index(), column, false);
    // A pick is written back when the list closes, reported or not: the change events fire
    // once, at the pick or here.
    const int index = combo->ItemIndex();
    if (FEditItem != nullptr && index != combo->StartItemIndex) {
      ComboSelect(sender);
      std::string text;
      // A drop-down style with a text field may hold typed text that is in no list entry, so its
      // text is taken as it stands; otherwise the column turns the index into the text.
      if (combo->Style() == csDropDown) {
        text = combo->Text();
      } else {
        Column(column)->GetComboBoxText(index, std::string(), true, text);
      }
      if (FEditItem != nullptr) {
        WriteBackCell(column, combo->HelpKeyword() + text, "LV\\CBox\\");
        FEditItem = nullptr;
      }
    }
  }
  HideInplaceEditors();
}
