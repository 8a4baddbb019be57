// The list view's in-place editors, open: the edit box over an edit cell, and the combo box's
// drop-down list under a combo-box cell in the view's colours. Each is opened on a small window
// of its own and shown as a picture of it (the list is a popup of its own).
#include <string>
#include <vector>

#include "listview/inplace_combo_box.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/forms.h"
#include "platform/win/paint.h"
#include "tools/gallery/gallery_sections.h"
#include "tools/gallery/gallery_snapshot.h"
#include "listview/list_view_skin.h"

namespace {

constexpr TColor kPage = static_cast<TColor>(0x29241E);
constexpr TColor kText = static_cast<TColor>(0xF5F5F5);
constexpr TColor kAccent = static_cast<TColor>(0xFFAF34);
constexpr TColor kPick = static_cast<TColor>(0xC26917);
constexpr TColor kField = static_cast<TColor>(0x4A4038);

struct TContact {
  const char* name;
  const char* note;
  const char* label;
};
const TContact kContacts[] = {
    {"Anna Berg", "Call after eight", "Mobile"},
    {"Ben Ortiz", "Owes the photos", "Home"},
    {"Carla Diaz", "Flight lands 10:40", "Work"},
};

TSkListView* MakeEditorView(TForm* form, int s) {
  auto* view = MakeComponent<TSkListView>(form);
  view->SetBorderStyle(bsNone);
  view->SetViewStyle(vsReport);
  view->SetColor(kPage);
  view->Font()->SetName("Tahoma");
  view->Font()->SetHeight(-12 * s);
  view->Font()->SetColor(kText);
  view->HeaderFont()->Assign(view->Font());
  view->SetOpenOwnerDraw(true);
  view->SetItemHeight(36 * s);
  view->SetEditHeight(22 * s);
  view->SetBounds(0, 0, form->ClientWidth(), form->ClientHeight());
  view->SetParent(form);
  // A field a shade lighter than the page; the row painter fills the edited cell's box with it.
  view->FInplaceEdit->SetColor(kField);
  LoadListViewSkin(view, s);
  TkLVSkinItem* skin = view->AllSkinItem();
  skin->SetItemDrawStep(1);
  skin->SetComboBoxListFrameColor(kAccent);
  skin->SetComboBoxItemHotBgColor(kPick);
  skin->SetComboBoxItemHotColor(static_cast<TColor>(0xFFFFFF));
  skin->SetComboBoxItemBgColor(clDefault);
  skin->SetComboBoxItemColor(clDefault);
  const struct {
    const char* caption;
    int width;
    TListColumnType type;
  } columns[] = {{"Name", 130, ltNone}, {"Note", 170, ltEdit}, {"Label", 140, ltComboBox}};
  for (const auto& c : columns) {
    TkListColumn* column = view->Columns()->Add();
    column->SetCaption(c.caption);
    column->SetWidth(c.width * s);
    view->SetColumnType(column->Index(), c.type);
  }
  TStringList labels;
  for (const char* label : {"Mobile", "Home", "Work", "Other: a label too long for the box"}) labels.Add(label);
  view->Column(2)->SetComboBoxItems(&labels);
  view->Items()->BeginUpdate(0);
  for (const TContact& contact : kContacts) {
    TListItem* item = view->Items()->Add();
    item->SetCaption(contact.name);
    item->SubItems()->Add(contact.note);
    item->SubItems()->Add(contact.label);
  }
  view->Items()->EndUpdate();
  return view;
}

// Opens the editor of a cell on a window of its own and shows the window and what dropped down.
void ShowOpen(TGalleryLayout& layout, int row, int column, const std::string& caption, const std::string& detail) {
  const int s = layout.Scale();
  auto* form = MakeComponent<TForm>(layout.Owner());
  form->SetBorderStyle(bsNone);
  form->SetBounds(40, 40, 460 * s, (28 + 36 * 3 + 70) * s);
  form->SetColor(kPage);
  TSkListView* view = MakeEditorView(form, s);
  form->Show();
  Application().ProcessMessages();
  TRect cell{LVIR_LABEL, column, 0, 0};
  SendMessage(view->Handle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  view->StartCellEditor(view->Items()->Item(row), {}, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2,
                        column);
  Application().ProcessMessages();
  std::vector<HWND> windows{form->Handle()};
  if (const HWND list = view->FInplaceCombo->ListHandle(); list != nullptr)
    windows.push_back(GetAncestor(list, GA_ROOT));
  form->Update();
  for (HWND window : windows) UpdateWindow(window);
  layout.Item(SnapshotWindows(layout.Owner(), windows), {caption, detail});
  view->HideInplaceEditors();
  form->Hide();
}

}  // namespace

void BuildListViewEditorSection(TGalleryLayout& layout) {
  layout.Note(
      "The in-place editors of TSkListView: a press on an ltEdit cell opens a borderless edit box inside the "
      "cell's frame; a press on an ltComboBox cell drops the combo box's list down under the cell's box, in the "
      "view's colour with a one-pixel frame (ComboBoxListFrameColor) and the picked entry highlighted.");
  ShowOpen(layout, 1, 1, "Edit cell open", "row 2, Note");
  ShowOpen(layout, 0, 2, "Combo-box cell dropped down", "row 1, Label; its entry highlighted");
  layout.Break();
}
