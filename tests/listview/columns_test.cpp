// Columns and cells: cell kinds from the column or the item's own list, the "ItemColumn" form
// property, the name-keyed value list, the first column's alignment, column fonts, sub-item
// images, check-box cells and the rectangles of rows and cells.
#include <string>
#include <vector>

#include "listview/string_value_list.h"
#include "listview/sub_items.h"
#include "platform/win/message_loop.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Drives a live list view through the shared fixture and checks what its items, columns and cell
// functions report back. The tests lean on one numbering: column 0 is the item's caption and
// column n is sub-item n-1. Several tests change the same item or list step by step, so a later
// expectation depends on the calls before it and the order of the steps matters.
class ColumnsTest : public SkListViewTest {
 protected:
  // Takes the text form of an item's own kinds, "column=kind," pairs such as "2=7,". The new list
  // replaces the one the item had, and the item goes in after those already added, which fixes its
  // position.
  TkListItem* ItemWithKinds(const std::string& lines) {
    TkListItem* item = AddItems(1).front();
    item->ColumnValues = NewColumnValues();
    item->ColumnValues->SetText(lines);
    return item;
  }
};

}  // namespace

TEST_F(ColumnsTest, CellKindsComeFromTheItemElseFromTheColumn) {
  AddColumns({60, 60, 60});
  view_->Column(1)->SetColumnType(ltButton);
  view_->Column(2)->SetColumnType(ltCheckbox);
  TkListItem* plain = AddItems(1).front();
  // Here 7 stands for ltEdit and 6 for ltStar, while x and 99 name no kind and so test the
  // fallback to the column.
  TkListItem* own = ItemWithKinds("2=7,5=6,1=x,0=99,");
  struct Case {
    TkListItem* item;
    int column;
    TListColumnType kind;
  };
  // Columns 5 and -1 of the plain item are outside the view's three and must give ltNone without
  // an error.
  const std::vector<Case> cases = {
      {plain, 0, ltNone},   {plain, 1, ltButton}, {plain, 2, ltCheckbox}, {plain, 5, ltNone}, {plain, -1, ltNone},
      {own, 2, ltEdit},     // the item's own kind wins
      {own, 5, ltStar},     // a column the view does not have, named by the item
      {own, 1, ltButton},   // not a number: the column's kind
      {own, 0, ltNone},     // not a kind there is: the column's kind
      {own, 3, ltNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetCellType(c.item, c.column), c.kind) << "column " << c.column;
  }
}

TEST_F(ColumnsTest, ValueListsFindLinesByName) {
  auto list = NewColumnValues();
  list->SetText("2=9,10=1,");
  ASSERT_EQ(list->Count(), 2);
  // The name 10 sorts before 2 because the character 1 comes before 2, although the text was given
  // the other way round.
  EXPECT_EQ(list->Get(0), "10=1") << "sorted by name as text";
  EXPECT_EQ(list->IndexOfName("2"), 1);
  EXPECT_EQ(list->Values("2"), "9");
  EXPECT_EQ(list->IndexOfName("3"), -1);
  // Replaces "10=1" and sorts again: the new line is put at index 0 but ends up behind "2=9".
  list->Put(0, "3=4");
  EXPECT_EQ(list->Text(), "2=9,3=4,");
  EXPECT_THROW(list->Put(5, "1=1"), EListError);
}

TEST_F(ColumnsTest, ItemColumnStringsRoundTripAndBadOnesAreRefused) {
  AddColumns({60, 60});
  AddItems(3);
  TkListItem* fourth = ItemWithKinds("4=7,1=8,");
  // Three items come first, so this one has position 3. Its pairs come out sorted by name, and the
  // items without kinds of their own write no line.
  EXPECT_EQ(view_->Items()->WriteItemColumn(), std::vector<std::string>{"3:1=8,4=7,"});
  EXPECT_TRUE(view_->Items()->ItemColumnStored(nullptr));

  // Positions 7, -1 and x, and the entry with no position, match none of the four items and are
  // passed over without an error. "1" and "2:," do name items, which get an empty list.
  view_->Items()->ReadItemColumn({"0:1=3,", "3:0=9,", "7:1=1,", "-1:1=1,", "x:1=2,", "1", "2:,", ":1=4"});
  EXPECT_EQ(fourth->ColumnValues->Text(), "0=9,") << "its list was read anew";
  TkListItem* first = view_->AllItems.GetItem(0);
  ASSERT_TRUE(first->ColumnValues);
  EXPECT_EQ(GetCellType(first, 1), ltButton);
  EXPECT_EQ(view_->AllItems.GetItem(1)->ColumnValues->Count(), 0) << "a position without a rest";
  EXPECT_EQ(view_->AllItems.GetItem(2)->ColumnValues->Count(), 0) << "a rest of one comma";
  // The empty lists at positions 1 and 2 are left out, so reading and then writing drops those
  // entries.
  EXPECT_EQ(view_->Items()->WriteItemColumn(), (std::vector<std::string>{"0:1=3,", "3:0=9,"}));

  // Against an ancestor form: written only when something differs.
  TSkListView* ancestor = MakeComponent<TSkListView>(form_);
  ancestor->SetParent(form_);
  for (int i = 0; i < 4; ++i) ancestor->Items()->Add();
  ancestor->Items()->ReadItemColumn({"0:1=3,", "3:0=9,"});
  // The empty lists at positions 1 and 2 count as no difference from the ancestor's items, which
  // were given no entries there.
  EXPECT_FALSE(view_->Items()->ItemColumnStored(ancestor->Items()));
  ancestor->Items()->ReadItemColumn({"0:1=4,"});
  EXPECT_TRUE(view_->Items()->ItemColumnStored(ancestor->Items()));
  ancestor->Items()->Add();
  EXPECT_TRUE(view_->Items()->ItemColumnStored(ancestor->Items())) << "the item counts differ";
}

TEST_F(ColumnsTest, TheFirstColumnStoresItsAlignmentItself) {
  AddColumns({60, 60});
  int repaints = 0;
  view_->OnAdvancedCustomDraw = [&](TCustomListView*, const TRect&, TCustomDrawStage stage, bool&) {
    if (stage == cdPrePaint) ++repaints;
  };
  view_->Column(0)->SetAlignment(taRightJustify);
  EXPECT_EQ(view_->Column(0)->Alignment(), taRightJustify);
  // No messages are pumped between the change and this check, so the painting has to happen inside
  // SetAlignment.
  EXPECT_GT(repaints, 0) << "the view painted at once";
  view_->Column(1)->SetAlignment(taCenter);
  EXPECT_EQ(view_->Column(1)->Alignment(), taCenter);
}

TEST_F(ColumnsTest, ColumnFontsFollowTheViewUntilSetAndAgainWhenAsked) {
  AddColumns({60});
  TkListColumn* column = view_->Column(0);
  EXPECT_TRUE(column->ParentFont());
  view_->HeaderFont()->SetName("DejaVu Serif");
  EXPECT_EQ(column->ColumnHeaderFont()->Name(), "DejaVu Serif") << "the header font follows the view's";
  TFont own;
  own.SetName("DejaVu Sans Mono");
  column->SetColumnFont(&own);
  EXPECT_FALSE(column->ParentFont());
  EXPECT_EQ(column->ColumnFont()->Name(), "DejaVu Sans Mono");
  column->ColumnHeaderFont()->SetSize(14);
  EXPECT_FALSE(column->ParentFont());
  // Turning the flag on again copies from two sources: the cell font from the view's Font and the
  // header font from its HeaderFont, so the column's own font name is gone.
  column->SetParentFont(true);
  EXPECT_TRUE(column->ParentFont());
  EXPECT_EQ(column->ColumnFont()->Name(), view_->Font()->Name());
  EXPECT_EQ(column->ColumnHeaderFont()->Name(), "DejaVu Serif");
}

TEST_F(ColumnsTest, SubItemImagesMoveWithTheirTexts) {
  AddColumns({60, 60, 60});
  TkListItem* item = AddItems(1).front();
  auto* subs = static_cast<TkSubItems*>(item->SubItems());
  subs->Add("second");
  subs->SetSubImage(0, 4);
  subs->SetSubImage(1, 7);
  // Setting an image past the last sub-item is ignored, whereas reading one past the end throws,
  // as the check on index 3 shows.
  subs->SetSubImage(9, 1);
  // The images 4 and 7 move from indexes 0 and 1 to 1 and 2, and the new sub-item starts with -1,
  // no image. Deleting index 1 later takes the 4 with it and brings the 7 back to index 1.
  subs->Insert(0, "first");
  EXPECT_EQ(subs->GetSubImage(0), -1);
  EXPECT_EQ(subs->GetSubImage(1), 4);
  EXPECT_EQ(subs->GetSubImage(2), 7);
  EXPECT_THROW(subs->GetSubImage(3), EListError);
  subs->Delete(1);
  EXPECT_EQ(subs->GetSubImage(1), 7);

  // An unchanged image draws nothing.
  WatchMessage(LVM_REDRAWITEMS);
  subs->SetSubImage(1, 7);
  EXPECT_EQ(Watched(), 0);
  subs->SetSubImage(1, 8);
  EXPECT_EQ(Watched(), 1);
  subs->Put(0, "changed");
  // Watched is a running total: one redraw for the image and one for the text.
  EXPECT_EQ(Watched(), 2);
  view_->Items()->BeginUpdate(0);
  subs->Put(0, "inside a bracket");
  view_->Items()->EndUpdate();
  // The total is read after EndUpdate, so closing the bracket must not send LVM_REDRAWITEMS
  // either.
  EXPECT_EQ(Watched(), 2) << "no row is drawn while the list is updated";
}

TEST_F(ColumnsTest, CheckBoxCellsKeepTheirStateAsText) {
  AddColumns({60, 60, 60});
  TkListItem* item = AddItems(1).front();
  // AddItems already gave the item "Sub 0" for column 1, so this empty text belongs to column 2.
  item->SubItems()->Add("");
  std::vector<std::string> events;
  view_->OnSubItemChecked = [&](TObject*, TkListItem*, int column, bool& checked) {
    events.push_back(std::to_string(column) + (checked ? " on" : " off"));
  };
  SetCellChecked(item, 2, true);
  EXPECT_EQ(item->SubItems()->Get(1), "1");
  EXPECT_TRUE(GetCellChecked(item, 2));
  SetCellChecked(item, 2, false);
  EXPECT_EQ(item->SubItems()->Get(1), "");
  // Column 0 keeps its state in the caption, so unchecking it wipes the row's caption.
  SetCellChecked(item, 0, false);
  EXPECT_EQ(item->Caption(), "");
  EXPECT_FALSE(GetCellChecked(item, 0));
  EXPECT_EQ(events, (std::vector<std::string>{"2 on", "2 off", "0 off"}));

  // A veto that keeps the state changes nothing and tells nobody.
  view_->OnSubItemChecking = [](TObject*, TkListItem*, int, bool& checked) { checked = !checked; };
  // The checking handler gets the wanted state by reference and turns false into true. The text
  // stays "Sub 0", and the count stays at 3 although the OnSubItemChecked handler is still
  // attached.
  SetCellChecked(item, 1, false);
  EXPECT_EQ(item->SubItems()->Get(0), "Sub 0");
  EXPECT_EQ(events.size(), 3u);
  EXPECT_FALSE(GetCellChecked(item, 3)) << "a column the view does not have";
  item->SubItems()->Clear();
  EXPECT_FALSE(GetCellChecked(item, 2)) << "a column the item has no text for";
}

TEST_F(ColumnsTest, RowAndCellRectangles) {
  AddColumns({60, 80, 100});
  std::vector<TkListItem*> items = AddItems(3);
  TRect row;
  ASSERT_TRUE(GetItemDisplayRect(items[1], drBounds, row));
  TRect cell;
  // The fourth argument is a row index, and -1 means the item's own row. A Win32 list view answers
  // the bounds of sub-item 0 with the whole row, so the first cell needs its right edge cut back,
  // here to 60.
  GetSubItemDisplayRect(items[1], drBounds, 0, -1, cell);
  EXPECT_EQ(cell.Left, row.Left);
  EXPECT_EQ(cell.Right, row.Left + 60) << "the first cell ends where the second begins";
  EXPECT_EQ(cell.Top, row.Top);
  GetSubItemDisplayRect(items[1], drBounds, 2, -1, cell);
  // The widths before column 2 add up to 60 + 80 = 140, and its own 100 brings the right edge to
  // 240.
  EXPECT_EQ(cell.Left, row.Left + 140);
  EXPECT_EQ(cell.Right, row.Left + 240);
  GetSubItemDisplayRect(items[1], drBounds, 1, 2, cell);
  EXPECT_EQ(cell.Top, row.Bottom) << "another row by index";

  items[2]->Hide();
  EXPECT_FALSE(GetItemDisplayRect(items[2], drBounds, row));
  // The rectangle still held the bounds of row 1, so this shows that a failed call clears its
  // output.
  EXPECT_EQ(row, TRect{});
  GetSubItemDisplayRect(items[2], drBounds, 1, -1, cell);
  EXPECT_EQ(cell, TRect{});

  // One column: the first cell ends with the row.
  view_->Columns()->Delete(2);
  // The last column goes first, so index 1 still names the middle one.
  view_->Columns()->Delete(1);
  ASSERT_TRUE(GetItemDisplayRect(items[0], drBounds, row));
  GetSubItemDisplayRect(items[0], drBounds, 0, -1, cell);
  EXPECT_EQ(cell.Right, row.Right);
}
