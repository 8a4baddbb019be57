// The skinned list view as the data pages show it: the results page's skin, zebra rows, a hovered
// and two selected rows, checked rows, deleted records in their colour, the header with its
// check-all box and a sort arrow; one row of each cell kind; and groups shown as rows.
#include <string>
#include <vector>

#include "controls/skin_pictures.h"
#include "listview/sk_list_view.h"
#include "platform/gfx/shapes.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"
#include "tools/gallery/gallery_sections.h"
#include "listview/list_view_skin.h"

namespace {

// Also the mask colour of the sort arrows and the colour passed on for the record icons, so a
// glyph drawn in this exact colour would vanish into the page.
constexpr TColor kPage = static_cast<TColor>(0x29241E);      // the pages' colour, 0x00BBGGRR
constexpr TColor kExisting = static_cast<TColor>(0xF5F5F5);  // existing records
// Orange: with blue in the high byte, this is red FD, green 84, blue 37.
constexpr TColor kDeleted = static_cast<TColor>(0x3784FD);   // deleted records
constexpr TColor kHeaderText = static_cast<TColor>(0xB4AEA8);
constexpr TColor kAccent = static_cast<TColor>(0xFFAF34);
constexpr TColor kBar = static_cast<TColor>(0xC26917);
constexpr TColor kBarEdge = static_cast<TColor>(0xD88F2F);
// A view that shows a hot cell and selected rows once its window is there.
class TGalleryListView : public TSkListView {
 public:
  using TSkListView::TSkListView;
  // Row and column numbers count from 0, and -1 means nothing is hot. CreateWnd reads these
  // fields, so set them before the window exists; a later change shows only if the window is
  // created again.
  int hot_row = -1;
  int hot_column = -1;
  // The hot row is a group row with the mouse over its expand button.
  bool hot_group_button = false;
  std::vector<int> selected;

 protected:
  // Writes the hover state straight into the base class's fields, so the picture needs no real
  // mouse. The base call comes first because selecting rows acts on the window it creates.
  void CreateWnd() override {
    TSkListView::CreateWnd();
    FHotIndex = hot_row;
    FHotColumn = hot_column;
    // Without a hot column the kind falls back to 0, as for the group rows, which set only
    // hot_row.
    FHotCellKind = hot_column >= 0 ? 1 : 0;
    if (hot_group_button && hot_row >= 0 && hot_row < Items()->Count()) {
      FHotItem = Items()->Item(hot_row);
      FHotItemColumn = hot_row;
    }
    // The numbers are used as they are, so each must be the index of an existing row; selecting
    // several also needs SetMultiSelect(true) on the view.
    for (int row : selected) Items()->Item(row)->SetSelected(true);
  }
};

// The list's two sort arrows (ascending up, descending down), drawn here: no form of the program
// gives its list views sort icons.
TCustomImageList* SortArrows(TComponent* owner, int scale) {
  // The order of the loop fixes the image numbers: 0 is the ascending arrow, 1 the descending one.
  auto* list = MakeComponent<TCustomImageList>(owner);
  const int size = 9 * scale;
  list->SetSize(size, size);
  for (bool up : {true, false}) {
    TBitmap glyph;
    glyph.SetSize(size, size);
    TCanvas* canvas = glyph.Canvas();
    // The background is filled with the same colour that AddMasked gets below, which leaves only
    // the triangle opaque.
    canvas->Brush()->SetColor(kPage);
    canvas->FillRect({0, 0, size, size});
    canvas->Brush()->SetColor(kAccent);
    // The pen matches the brush so that the triangle gets no outline in another colour.
    canvas->Pen()->SetColor(kAccent);
    const int top = 2 * scale;
    const int bottom = size - 2 * scale;
    if (up) {
      // At scale 1 the size is 9, top is 2 and bottom is 7, so the tip lies at (4, 2) and the base
      // runs from (0, 7) to (8, 7).
      canvas->Polygon({{size / 2, top}, {size - 1, bottom}, {0, bottom}});
    } else {
      canvas->Polygon({{0, top}, {size - 1, top}, {size / 2, bottom}});
    }
    list->AddMasked(&glyph, kPage);
  }
  return list;
}

// The template's icons of deleted and existing records.
TCustomImageList* RecordIcons(TComponent* owner, int scale) {
  auto* list = MakeComponent<TCustomImageList>(owner);
  list->SetSize(18 * scale, 18 * scale);
  // Callers rely on the strip's order: image 0 goes on deleted records, image 1 on existing ones.
  AddSkinStrip(*list, "RestoreFrameTemplate/ImgListIco", kPage, scale);
  return list;
}

// Width and height are in unscaled units and are multiplied here. The view comes back without
// columns or rows, and callers may still override its settings, as the grouped lists do with the
// draw step.
TGalleryListView* MakeView(TGalleryLayout& layout, int width, int height) {
  const int s = layout.Scale();
  auto* view = MakeComponent<TGalleryListView>(layout.Owner());
  view->SetBorderStyle(bsNone);
  view->SetViewStyle(vsReport);
  view->SetColor(kPage);
  view->Font()->SetName("Tahoma");
  // A negative height asks for the height of the characters without the internal leading, so -12
  // becomes -24 at scale 2.
  view->Font()->SetHeight(-12 * s);
  view->Font()->SetColor(kExisting);
  view->HeaderFont()->SetName("Tahoma");
  view->HeaderFont()->SetHeight(-12 * s);
  view->HeaderFont()->SetColor(kHeaderText);
  view->SetOpenOwnerDraw(true);
  view->SetItemHeight(48 * s);
  view->SetBounds(0, 0, width * s, height * s);
  LoadListViewSkin(view, s);
  view->AllSkinItem()->SetItemDrawStep(1);
  view->SetLabelHoverColor(kAccent);
  // Both ends and the border share the lighter edge colour, with the darker bar colour in the
  // centre.
  view->SetProgressStartColor(kBarEdge);
  view->SetProgressCenterColor(kBar);
  view->SetProgressEndColor(kBarEdge);
  view->SetProgressBorderColor(kBarEdge);
  view->SetIconImgList(RecordIcons(layout.Owner(), s));
  return view;
}

TkListColumn* AddColumn(TSkListView* view, const std::string& caption, int width, TListColumnType type, int scale,
                        TAlignment alignment = taLeftJustify) {
  TkListColumn* column = view->Columns()->Add();
  column->SetCaption(caption);
  column->SetWidth(width * scale);
  column->SetAlignment(alignment);
  // The type is set through the view by column index, so the column must already have been added.
  view->SetColumnType(column->Index(), type);
  return column;
}

// The records of the first list: name, kind, size, progress, rating, deleted or not, checked.
struct TRecord {
  const char* name;
  const char* kind;
  const char* size;
  const char* progress;
  const char* rating;
  bool deleted;
  bool checked;
};
// Items of deleted records keep pointers into this table, so it has to outlive the view; a local
// array would not do.
const TRecord kRecords[] = {
    {"Holiday photos.zip", "Archive", "24.1 MB", "100", "5", false, true},
    {"Anna - call notes", "Note", "2 KB", "62.5", "4", true, true},
    {"Meeting tomorrow at eight", "Message", "312 B", "33.7", "3.5", false, false},
    {"IMG_2041.HEIC", "Photo", "3.8 MB", "12", "2", true, false},
    {"Berlin trip", "Calendar", "1 KB", "88", "1", false, true},
    {"Voice memo 17", "Audio", "640 KB", "0", "0.7", true, true},
};

}  // namespace

void BuildListViewSection(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note(
      "TSkListView with the results page's skin (FrameHoardexShowForm/lv.*): zebra rows (ItemDrawStep 1), row 3 "
      "hovered with its label hot, rows 4 and 5 selected, checked rows, deleted records in 0x3784FD, the header "
      "with the check-all box and the ascending sort arrow on \"Name\".");
  // The six columns add up to the width of 860. The height is 48 for the header plus six rows of
  // 48, so a seventh record needs a larger factor.
  TGalleryListView* records = MakeView(layout, 860, 48 + 48 * 6);
  records->SetMultiSelect(true);
  records->SetCheckBoxes(true);
  records->SetCheckBoxOnColumnHeader(true);
  records->SetSortImage(SortArrows(layout.Owner(), s));
  AddColumn(records, "Name", 270, ltIconCaption, s);
  AddColumn(records, "Kind", 110, ltLabel, s);
  AddColumn(records, "Size", 90, ltNone, s, taRightJustify);
  AddColumn(records, "Recovered", 140, ltProgress, s);
  AddColumn(records, "Rating", 160, ltStar, s);
  AddColumn(records, "", 90, ltButton, s);
  records->SetStarCaption("Rate");
  records->OnAdvancedCustomDrawItem = [](TCustomListView* sender, TListItem* item, TCustomDrawState,
                                         TCustomDrawStage stage, bool&) {
    // The pages colour the deleted records as the row's font.
    if (stage != cdPrePaint || item == nullptr) return;
    // A non-null data pointer is the whole mark of a deleted record; the pointer is not followed.
    // Both colours are set explicitly so that one row's colour does not carry over to the next.
    const bool deleted = item->Data() != nullptr;
    sender->Canvas()->Font()->SetColor(deleted ? kDeleted : kExisting);
  };
  records->Items()->BeginUpdate(0);
  for (const TRecord& record : kRecords) {
    auto* item = static_cast<TkListItem*>(records->Items()->Add());
    item->SetCaption(std::string("@@") + record.name + "\r\r//" + (record.deleted ? "Deleted" : "Existing"));
    item->SetImageIndex(record.deleted ? 0 : 1);
    // The loop variable must stay a reference: with a copy, this would store the address of a
    // temporary. The cast only fits the pointer to SetData, and nothing here writes through it.
    item->SetData(record.deleted ? const_cast<TRecord*>(&record) : nullptr);
    // Follows the order of the columns after "Name": Kind, Size, Recovered, Rating and the button.
    for (const char* text : {record.kind, record.size, record.progress, record.rating, "Export"}) {
      item->SubItems()->Add(text);
    }
    item->SetChecked(record.checked);
  }
  records->Items()->EndUpdate();
  // The rows stay in table order as added, which is not alphabetical; the sort column and state
  // are set for the header's arrow.
  records->SetSortColumnIndex(0);
  records->FSortState = ssAsc;
  records->hot_row = 2;
  // Column 1 is "Kind", an ltLabel column, so the hot cell shows the label hover colour.
  records->hot_column = 1;
  records->selected = {3, 4};
  layout.Item(records, {"records of a data page", "hover on row 3, rows 4 and 5 selected"});
  layout.Break();

  layout.Note("One row of each cell kind (the kind carried by the cell text's first character).");
  TGalleryListView* kinds = MakeView(layout, 520, 48 + 48 * kListColumnTypeCount);
  AddColumn(kinds, "Kind", 180, ltNone, s);
  AddColumn(kinds, "Cell", 300, ltNone, s);
  kinds->SetStarCaption("Rate");
  struct TKindRow {
    const char* name;
    const char* text;
  };
  // The index of a row becomes its cell kind below, so the order must match the column types. Too
  // many entries fail to compile, but too few would leave null pointers that the string
  // concatenation cannot take.
  const TKindRow rows[kListColumnTypeCount] = {
      {"ltNone", "plain text in the column's font"},
      {"ltIconCaption", "@@Photo IMG_2041.HEIC\r\r//3.8 MB, 12 May"},
      {"ltNormalIconCaption", "Note from Anna\r\r//2 KB"},
      {"ltButton", "Export"},
      {"ltLabel", "Open the folder"},
      {"ltProgress", "62.5"},
      {"ltStar", "3.5"},
      {"ltEdit", "a text to edit"},
      {"ltComboBox", "Computer"},
      {"ltCheckbox", "1"},
      {"ltEmpty", "(nothing shows)"},
      {"ltDefault", "(nothing shows)"},
  };
  kinds->Items()->BeginUpdate(0);
  for (int kind = 0; kind < kListColumnTypeCount; ++kind) {
    TListItem* item = kinds->Items()->Add();
    item->SetCaption(rows[kind].name);
    // The prefix is the index plus one, so no kind yields a zero byte, which would end a C string.
    // "ltStar" at index 6 gives byte 7 followed by "3.5".
    item->SubItems()->Add(std::string(1, static_cast<char>(kind + 1)) + rows[kind].text);
    item->SubItems()->SetImages(0, kind % 2);
  }
  kinds->Items()->EndUpdate();
  layout.Item(kinds, {"cell kinds", "zebra rows, no check boxes"});
  layout.Break();

  layout.Note(
      "Groups as rows of the view's own: a group row with its check box, caption, group lines and expand button "
      "(FrameHoardexShowForm/lv.AllSkinGroup), its members behind it; \"Anna\" fully checked, \"Ben\" collapsed "
      "with two hidden members, \"Carla\" hovered with its button hot. Beside it the same without group "
      "pictures: the plain row colour and the flat arrows of the system's scroll buttons.");
  struct TConversation {
    const char* name;
    std::vector<const char*> messages;
    bool checked;
    bool collapsed;
  };
  const TConversation conversations[] = {
      {"Anna Berg", {"See you at eight", "Bring the photos"}, true, false},
      {"Ben Ortiz", {"Call me back", "Thanks!"}, false, true},
      {"Carla Diaz", {"Flight lands at 10:40"}, false, false},
  };
  for (bool skinned : {true, false}) {
    // Six rows are visible: Anna's group row and two messages, Ben's group row alone, then Carla's
    // group row and one message.
    TGalleryListView* grouped = MakeView(layout, skinned ? 520 : 420, 48 + 48 * 6);
    if (!skinned) {
      TPicture none;
      // Has to follow MakeView, which has just loaded the skin's group pictures; the empty picture
      // replaces each of them.
      for (int i = 0; i < kListViewGroupPictureCount; ++i) grouped->AllSkinGroup()->SetPicture(i, &none);
    }
    grouped->AllSkinItem()->SetItemDrawStep(0);
    grouped->SetCheckBoxes(true);
    grouped->SetGroupFont(grouped->Font());
    grouped->SetOpenGroupDraw(true);
    AddColumn(grouped, "Message", skinned ? 300 : 240, ltNone, s);
    AddColumn(grouped, "Time", 120, ltNone, s);
    grouped->Items()->BeginUpdate(0);
    for (const TConversation& conversation : conversations) {
      TkListGroup* group = grouped->Groups()->Add();
      group->SetHeader(conversation.name);
      for (const char* text : conversation.messages) {
        TkListItem* item = grouped->Items()->AddToGroup(group->GroupID());
        item->SetCaption(text);
        // The remainder keeps the minute to one digit after "18:0".
        item->SubItems()->Add("12 May 18:0" + std::to_string(grouped->Items()->StoredCount() % 10));
        item->SetChecked(conversation.checked);
      }
      // Collapsed once its messages are in, which leaves only the group row in the count of
      // visible rows.
      if (conversation.collapsed) group->SetGroupExpand(false);
    }
    grouped->Items()->EndUpdate();
    // Carla's group row: after Anna's three rows and Ben's one.
    grouped->hot_row = 4;
    // No cell is hot, only the button. The row index 4 depends on Ben being collapsed: expanded,
    // his two messages would push Carla's row to 6.
    grouped->hot_column = -1;
    grouped->hot_group_button = true;
    layout.Item(grouped, {skinned ? "groups, skinned" : "groups without pictures", "Ben collapsed, Carla hovered"});
  }
  layout.Break();
}
