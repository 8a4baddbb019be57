// The skinned list view as a control: its published defaults, switches, the item class it
// allows, and what survives when its window is made again.
#include <string>
#include <vector>

#include "platform/vcl/img_list.h"
#include "platform/win/message_loop.h"
#include "platform/win/scroll_info.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// These helpers ask the native control through window messages or walk the item store directly, so
// a test can compare what the window shows with what the view keeps.
class ViewTest : public SkListViewTest {
 protected:
  int TopIndex() { return static_cast<int>(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0)); }
  int RowHeight() {
    // LVM_GETITEMRECT reads the wanted part of the row from the rectangle's left member and then
    // overwrites the rectangle, so LVIR_BOUNDS has to be set there before the call. The message
    // asks about row 0, so the list must have a row.
    TRect r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(view_->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r.Height();
  }
  int CountCaption(const std::string& caption, bool group_rows) {
    int n = 0;
    for (TListItem* item : view_->Items()->Store()) {
      // The flag is compared as well as the caption, so a record captioned like a group row and
      // the group row itself are counted apart. The cast relies on the view accepting only
      // TkListItem, which OnlyTheViewsItemClassMayLiveInIt checks.
      if (item->Caption() == caption && static_cast<TkListItem*>(item)->GroupItem == group_rows) ++n;
    }
    return n;
  }
};

}  // namespace

TEST_F(ViewTest, PublishedDefaults) {
  // The defaults are read from a newly made component and not from view_, so that nothing set on
  // the shared view can pass for a default.
  TSkListView* fresh = MakeComponent<TSkListView>(form_);
  EXPECT_EQ(fresh->FLifeState, 0);
  EXPECT_TRUE(fresh->OwnerData());
  EXPECT_TRUE(fresh->ReadOnly());
  EXPECT_TRUE(fresh->RowSelect());
  EXPECT_FALSE(fresh->HideSelection());
  EXPECT_TRUE(fresh->DoubleBuffered());
  EXPECT_TRUE(fresh->TabStop());
  EXPECT_TRUE(fresh->ControlStyle().Contains(csOpaque));
  EXPECT_TRUE(fresh->ControlStyle().Contains(csDoubleClicks));
  EXPECT_FALSE(fresh->CheckBoxes());
  EXPECT_FALSE(fresh->GridLines());
  EXPECT_EQ(fresh->ItemHeight(), 26);
  EXPECT_EQ(fresh->TextOffset(), 10);
  EXPECT_EQ(fresh->FrameColor(), clNone);
  EXPECT_EQ(fresh->ItemGridColor(), clNone);
  EXPECT_TRUE(fresh->ShowVertScroll());
  EXPECT_TRUE(fresh->ShowHorzScroll());
  EXPECT_FALSE(fresh->ShowCustomVertScroll());
  EXPECT_FALSE(fresh->ShowCustomHorzScroll());
  EXPECT_FALSE(fresh->OpenOwnerDraw());
  EXPECT_FALSE(fresh->OpenGroupDraw());
  EXPECT_FALSE(fresh->CheckAll());
  EXPECT_FALSE(fresh->CheckBoxOnColumnHeader());
  EXPECT_EQ(fresh->ColumnHearderCheckboxLeftOffset(), 5);
  EXPECT_EQ(fresh->SortColumnIndex(), 0);
  EXPECT_EQ(fresh->SortColumn(), nullptr);
  EXPECT_TRUE(fresh->ShowToolTip());
  EXPECT_FALSE(fresh->ShowTipFromMouse());
  EXPECT_EQ(fresh->FSortState, ssNone);
  // No real header index, scroll position or column is -1, so the first one, 0, stays distinct
  // from none.
  EXPECT_EQ(fresh->FHeaderHotIndex, -1);
  EXPECT_EQ(fresh->FSavedVertPos, -1);
  EXPECT_EQ(fresh->FSavedSortColumn, -1);
  EXPECT_EQ(fresh->AllItems.GetCount(), 0);
  EXPECT_EQ(fresh->EditHeight(), 20);
  EXPECT_EQ(fresh->ItemCheckBoxLeftOffset(), 10);
  EXPECT_EQ(fresh->ItemLeftOffset(), 0);
  EXPECT_EQ(fresh->GroupLeftOffSet(), 0);
  EXPECT_EQ(fresh->GroupCheckboxLeftOffset(), 5);
  EXPECT_EQ(fresh->StarMaxCount(), 5);
  // Colours are stored as 0xBBGGRR, blue first. The label hover colour 0xFF0000 is therefore blue,
  // not red, and the border colour 0xF0CAA6 has red A6, green CA and blue F0.
  EXPECT_EQ(fresh->ProgressBorderColor(), 0xA0FFA0);
  EXPECT_EQ(fresh->ProgressStartColor(), 0xFFFFFF);
  EXPECT_EQ(fresh->ProgressCenterColor(), 0x008000);
  EXPECT_EQ(fresh->ProgressEndColor(), 0xFFFFFF);
  EXPECT_EQ(fresh->LabelHoverColor(), 0xFF0000);
  EXPECT_EQ(fresh->ComboBoxBorderColor(), 0xF0CAA6);
  EXPECT_EQ(fresh->EditBorderColor(), 0xF0CAA6);
  EXPECT_EQ(fresh->GradientColorStart(), 0xC0C0C0);
  EXPECT_EQ(fresh->GradientColorStop(), clBtnFace);
  EXPECT_EQ(fresh->HeaderDividingColor(), 0xFFFFFF);
}

TEST_F(ViewTest, ScrollSwitchesOfOneDirectionExcludeEachOther) {
  // Each switch is turned on while its partner is on, so it is the setter that puts the partner
  // out. Both directions are taken there and back.
  view_->SetShowCustomVertScroll(true);
  EXPECT_FALSE(view_->ShowVertScroll());
  EXPECT_TRUE(view_->ShowHorzScroll()) << "the other direction is left alone";
  view_->SetShowVertScroll(true);
  EXPECT_FALSE(view_->ShowCustomVertScroll());
  view_->SetShowCustomHorzScroll(true);
  EXPECT_FALSE(view_->ShowHorzScroll());
  EXPECT_TRUE(view_->ShowVertScroll());
  view_->SetShowHorzScroll(true);
  EXPECT_FALSE(view_->ShowCustomHorzScroll());
}

TEST_F(ViewTest, OnlyTheViewsItemClassMayLiveInIt) {
  AddColumns({100});
  AddItems(2);
  // The factory comes in by reference, so the handler replaces the class that the next Add would
  // make.
  view_->OnCreateItemClass = [](TCustomListView*, TListItemFactory& item_class) {
    item_class = [](TListItems* owner) { return new TListItem(owner); };
  };
  try {
    view_->Items()->Add();
    FAIL() << "a plain list item must be refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "LV\\CreateItem\\: only allow TkListItem class");
  }
  // A refused item must leave nothing behind: the view's own list and the native row count both
  // still stand at two.
  EXPECT_EQ(view_->AllItems.GetCount(), 2);
  EXPECT_EQ(NativeCount(), 2);
}

TEST_F(ViewTest, ChangingTheViewStyleKeepsTheWidth) {
  AddColumns({100});
  AddItems(3);
  view_->SetViewStyle(vsSmallIcon);
  // The width is checked after each change, so a loss on the first one cannot be hidden by the
  // second.
  EXPECT_EQ(view_->Width(), 400);
  EXPECT_EQ(NativeCount(), 3);
  view_->SetViewStyle(vsReport);
  EXPECT_EQ(view_->Width(), 400);
  EXPECT_EQ(view_->ViewStyle(), vsReport);
}

TEST_F(ViewTest, OwnerDrawnRowsTakeTheItemHeight) {
  AddColumns({100});
  AddItems(3);
  // The grid is switched on before owner drawing, so that turning owner drawing on has to take the
  // native style away while the property stays true.
  view_->SetGridLines(true);
  view_->SetOpenOwnerDraw(true);
  EXPECT_TRUE(view_->RowSelect());
  EXPECT_TRUE(view_->ReadOnly());
  EXPECT_TRUE(view_->GridLines()) << "the switch is kept; the rows draw their own grid";
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES, 0);
  EXPECT_EQ(RowHeight(), 26);
  view_->SetItemHeight(40);
  EXPECT_EQ(view_->AllSkinItem()->ItemHeight(), 40);
  EXPECT_EQ(RowHeight(), 40);
  // The native grid has to come back from the kept switch alone, as SetGridLines is not called a
  // second time.
  view_->SetOpenOwnerDraw(false);
  EXPECT_NE(SendMessage(view_->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES, 0);
}

TEST_F(ViewTest, ItemIndexSelectsAndFocuses) {
  AddColumns({100});
  AddItems(4);
  view_->SetItemIndex(-1);
  EXPECT_TRUE(RowsWith(LVIS_SELECTED).empty());
  view_->SetItemIndex(2);
  // The braces make a vector with the single element 2, so the check also fails when any other row
  // is selected.
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{2});
  EXPECT_EQ(RowsWith(LVIS_FOCUSED), std::vector<int>{2});
  view_->SetItemIndex(-1);
  EXPECT_TRUE(RowsWith(LVIS_SELECTED).empty());
}

TEST_F(ViewTest, AFramedViewPaintsItsOwnFrame) {
  view_->SetBorderStyle(bsSingle);
  view_->SetFrameColor(clRed);
  view_->SetShowVertScroll(false);
  // The message's result tells who painted. With a frame colour set and the vertical bar off it is
  // 1; once the bar is shown again it is 0 and the control does its part.
  EXPECT_EQ(view_->Perform(WM_NCPAINT, 1, 0), 1) << "the frame is the view's; the control paints none";
  view_->SetShowVertScroll(true);
  EXPECT_EQ(view_->Perform(WM_NCPAINT, 1, 0), 0);
}

TEST_F(ViewTest, MakingTheWindowAgainKeepsRowsSortColumnScrollPositionsAndColumnEvents) {
  // Four columns of 200 are wider than the view and a hundred rows are taller, so there is room to
  // scroll both ways.
  AddColumns({200, 200, 200, 200});
  AddItems(100);
  TCustomImageList* icons = MakeComponent<TCustomImageList>(form_);
  int edits = 0;
  view_->Column(1)->OnColumnEditChange = [&](TObject*, TListItem*, int) { ++edits; };
  view_->Column(1)->SetIconImgList(icons);
  view_->Column(2)->SetColumnType(ltCheckbox);
  view_->SetSortColumnIndex(2);
  // The old handle is kept so that the test can prove the window was really replaced; without
  // that, unchanged rows and positions would show nothing.
  const HWND before = view_->Handle();
  // LVM_SCROLL takes pixels in report view, so 30 rows are given as 30 times the row height, which
  // brings row 30 to the top. The horizontal 40 is plain pixels.
  SendMessage(before, LVM_SCROLL, 0, 30 * RowHeight());
  SendMessage(before, LVM_SCROLL, 40, 0);
  ASSERT_EQ(TopIndex(), 30);
  ASSERT_EQ(GetScrollPos(before, SB_HORZ), 40);

  view_->RecreateWnd();
  Pump();
  EXPECT_NE(view_->Handle(), before);
  EXPECT_EQ(NativeCount(), 100);
  EXPECT_EQ(view_->Items()->StoredCount(), 100);
  EXPECT_EQ(view_->SortColumn(), view_->Column(2));
  EXPECT_EQ(TopIndex(), 30);
  EXPECT_EQ(GetScrollPos(view_->Handle(), SB_HORZ), 40);
  // This check is fatal because the next line calls the handler. The count then going from 0 to 1
  // shows that it is the same handler, still bound to this test's variable.
  ASSERT_TRUE(static_cast<bool>(view_->Column(1)->OnColumnEditChange));
  view_->Column(1)->OnColumnEditChange(view_, nullptr, 1);
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(view_->Column(1)->IconImgList(), icons);
  EXPECT_EQ(view_->Column(2)->ColumnType(), ltCheckbox);
  // The field starts at -1 in a new view and reads 0 here although row 30 is on top, so it must
  // not be taken for the current position.
  EXPECT_EQ(view_->FSavedVertPos, 0);

  // A list freed with the view's column forgets the column.
  icons->Free();
  EXPECT_EQ(view_->Column(1)->IconImgList(), nullptr);
}

TEST_F(ViewTest, CheckedCountsAreTakenAgainWithTheWindow) {
  AddColumns({100});
  view_->SetCheckBoxes(true);
  std::vector<TkListItem*> items = AddItems(3);
  for (TkListItem* item : items) SetItemChecked(item, true);
  EXPECT_TRUE(view_->CheckAll());
  view_->RecreateWnd();
  Pump();
  // Three checked rows must count as 3 again. A count carried over and added to would give 6, and
  // a lost one 0, and CheckAll would suffer with it.
  EXPECT_EQ(view_->FCheckedCount, 3);
  EXPECT_TRUE(view_->CheckAll());
}

TEST_F(ViewTest, GroupRowsAreKnownByTheirFlagNotByTheirCaption) {
  AddColumns({100});
  view_->SetOpenGroupDraw(true);
  view_->Groups()->Add();
  TkListItems* items = view_->Items();
  TkListItem* member = items->AddToGroup(0);
  member->SetCaption("Group");
  items->AddToGroup(0)->SetCaption("other");
  TkListItem* loose = items->AddToGroup(-1);
  loose->SetCaption("Group");
  // Three calls to AddToGroup give four stored items, because the group's own row is stored as
  // well, at index 0 ahead of its members.
  ASSERT_EQ(items->StoredCount(), 4);
  ASSERT_NE(view_->Groups()->Items(0)->GroupRow, nullptr);
  EXPECT_EQ(items->StoreItem(0), view_->Groups()->Items(0)->GroupRow);
  EXPECT_EQ(CountCaption("Group", false), 2);

  // Run after each step that may rebuild the group rows. Removing rows by caption would lose the
  // two records named "Group", and adding without removing would leave two group rows. Contains
  // compares pointers, so the records must be the same objects and not copies.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(CountCaption("Group", false), 2) << "records captioned like a group row stay";
    EXPECT_TRUE(view_->AllItems.Contains(member));
    EXPECT_TRUE(view_->AllItems.Contains(loose));
    EXPECT_EQ(CountCaption("Group", true), 1) << "one group row";
    EXPECT_EQ(items->StoredCount(), 4);
    EXPECT_EQ(NativeCount(), 4);
  };
  view_->RecreateWnd();
  Pump();
  check("window made again");
  view_->Loaded();
  check("form loaded");
  view_->SetOpenGroupDraw(false);
  EXPECT_EQ(CountCaption("Group", false), 2);
  // Only the group row leaves the store, so four items become three.
  EXPECT_EQ(items->StoredCount(), 3);
  view_->SetOpenGroupDraw(true);
  check("group rows drawn again");

  // Copying the rows of another view.
  TSkListView* other = MakeComponent<TSkListView>(form_);
  other->SetParent(form_);
  other->Items()->Add()->SetCaption("Group");
  other->Items()->Add()->SetCaption("x");
  // Assign replaces the four old items, so member, loose and the check above must not be used
  // after it. The copied record captioned "Group" has to arrive as an ordinary one.
  items->Assign(other->Items());
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"Group", "x"}));
  EXPECT_EQ(NativeCount(), 2);
}
