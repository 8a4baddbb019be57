// Groups drawn as rows of the view's own: the order of rows after adding, collapsing, expanding
// and sorting; the hidden list; checked counts; the life of a group row; the check-all toggle
// with hidden rows; window re-creation; the "HideItemData" strings; the expand button.
#include <string>
#include <vector>

#include "listview/sub_items.h"
#include "platform/vcl/header_messages.h"
#include "platform/win/message_loop.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Drives a list view whose groups are drawn as rows of the list itself and checks where its
// members end up. A member is either a numbered row or sits in its group's HiddenItems, and
// collapsing or expanding moves it between the two. Fill makes the groups before the items, so
// that the ids the items name have a group by then. The tests change the view, then read both
// halves back as captions, the shown rows with Order and the hidden ones with Hidden.
// ExpectConsistent compares the view's stored rows with the native control and checks the group
// rows.
class GroupsTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({100, 100});
    view_->SetCheckBoxes(true);
    view_->SetOpenOwnerDraw(true);
    view_->SetOpenGroupDraw(true);
  }
  // A group's id is its position in Groups, counted from 0 in the order of adding; -1 in an item
  // entry means no group.
  TkListGroup* Group(int id) { return view_->Groups()->Items(id); }
  // Adds the groups, then one item per entry: (group id, caption).
  std::vector<TkListItem*> Fill(int groups, const std::vector<std::pair<int, std::string>>& items) {
    for (int g = 0; g < groups; ++g) view_->Groups()->Add();
    std::vector<TkListItem*> made;
    for (const auto& [group, caption] : items) {
      TkListItem* item = view_->Items()->AddToGroup(group);
      item->SetCaption(caption);
      // Pointers identify the items because indices do not: AddToGroup may put in a group row as
      // well, and a hidden item has the index -1. They come back in entry order, not in display
      // order.
      made.push_back(item);
    }
    return made;
  }
  std::vector<std::string> Hidden(int id) {
    std::vector<std::string> captions;
    for (TkListItem* item : Group(id)->HiddenItems.List()) captions.push_back(item->Caption());
    return captions;
  }
  // The store and the control agree, every index is its position, and every group row stands
  // where its group's members begin.
  void ExpectConsistent() {
    ExpectNumbered();
    // Both counts include group rows and leave hidden members out. In the first test below they
    // are 8 with both groups open and 5 once the three members of group 0 are hidden.
    EXPECT_EQ(NativeCount(), view_->Items()->StoredCount());
    for (int g = 0; g < view_->Groups()->Count(); ++g) {
      TkListItem* row = Group(g)->GroupRow;
      // A group has no row while it is without members, or while group rows are switched off.
      if (row == nullptr) continue;
      EXPECT_TRUE(row->GroupItem);
      // The caption is the same for each group row and a record may carry it too, so only the
      // GroupItem flag tells the two apart.
      EXPECT_EQ(row->Caption(), "Group");
      EXPECT_EQ(row->Group, Group(g));
    }
  }
};

}  // namespace

TEST_F(GroupsTest, RowsStayInGroupOrderThroughAddingCollapsingSortingAndExpanding) {
  // The entries mix the groups on purpose. A member goes to the end of its own group's block, so
  // a1, added after x, still lands before group 1, and x, which has no group, stays behind the
  // last block.
  Fill(2, {{1, "b3"}, {0, "a2"}, {1, "b1"}, {0, "a3"}, {-1, "x"}, {0, "a1"}});
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a2", "a3", "a1", "[g1]", "b3", "b1", "x"}));
  ExpectConsistent();

  Group(0)->SetGroupExpand(false);
  EXPECT_TRUE(Group(0)->Collapsed);
  EXPECT_FALSE(Group(0)->GroupExpand);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "[g1]", "b3", "b1", "x"})) << "the group row stays";
  EXPECT_EQ(Hidden(0), (std::vector<std::string>{"a2", "a3", "a1"})) << "hidden in display order";
  ExpectConsistent();

  // A member added to a collapsed group goes straight to its hidden list.
  view_->Items()->AddToGroup(0)->SetCaption("a0");
  EXPECT_EQ(Hidden(0), (std::vector<std::string>{"a2", "a3", "a1", "a0"}));
  // The count is the same 5 as before a0 was added: a hidden member takes no row.
  EXPECT_EQ(view_->Items()->StoredCount(), 5);

  // A sort orders the hidden members too.
  view_->SortByColumn(0);
  // Sorting orders the members inside their blocks; the blocks keep their group order and x stays
  // last.
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "[g1]", "b1", "b3", "x"}));
  EXPECT_EQ(Hidden(0), (std::vector<std::string>{"a0", "a1", "a2", "a3"}));

  Group(0)->SetGroupExpand(true);
  EXPECT_FALSE(Group(0)->Collapsed);
  EXPECT_TRUE(Group(0)->GroupExpand);
  EXPECT_TRUE(Group(0)->HiddenItems.Empty());
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a0", "a1", "a2", "a3", "[g1]", "b1", "b3", "x"}));
  ExpectConsistent();

  // The last group collapses and opens again in place.
  Group(1)->SetGroupExpand(false);
  // x follows the members of group 1 directly, so a collapse has to go by group id and not simply
  // take the rows up to the end.
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a0", "a1", "a2", "a3", "[g1]", "x"}));
  Group(1)->SetGroupExpand(true);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a0", "a1", "a2", "a3", "[g1]", "b1", "b3", "x"}));
  ExpectConsistent();
}

TEST_F(GroupsTest, CollapsingANewGroupTakesInTheRowsThatCarriedItsIdBeforeIt) {
  // Each case leaves row "r" (among rows of group 0 and of none) carrying id 2 while only the
  // groups 0 and 1 exist; group 2 is then made and collapsed.
  struct TCase {
    const char* name;
    void (*carry)(TkListItem* r);
    bool clear_first;  // the view was emptied and filled again before
  };
  const TCase cases[] = {
      {"the field written", [](TkListItem* r) { PutItemGroupID(r, 2); }, false},
      {"the group id set", [](TkListItem* r) { r->SetGroupID(2); }, false},
      {"the field written after emptying", [](TkListItem* r) { PutItemGroupID(r, 2); }, true},
      {"no row carries it", [](TkListItem*) {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Groups()->Clear();
    view_->Items()->Clear();
    if (c.clear_first) {
      // This leaves the view with a past in which a group 2 existed and had a member. Nothing of
      // it may turn up in the group 2 made later.
      Fill(3, {{2, "old"}, {0, "older"}});
      view_->Groups()->Clear();
      view_->Items()->Clear();
    }
    std::vector<TkListItem*> items = Fill(2, {{0, "a"}, {-1, "r"}, {-1, "x"}});
    c.carry(items[1]);
    // Decides which expectations apply: in the last case no row carries the id, and the new group
    // must then stay without members and without a row.
    const bool carried = items[1]->GroupIDRef() == 2;
    // The new group gets id 2, the next free position, and is collapsed at once, before anything
    // has put r into its member list explicitly.
    view_->Groups()->Add()->SetGroupExpand(false);
    ASSERT_EQ(view_->Groups()->Count(), 3);
    if (carried) {
      EXPECT_EQ(Hidden(2), (std::vector<std::string>{"r"}));
      // The group row stands where its row was.
      EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a", "[g2]", "x"}));
      // The id alone was written earlier; by now the item must also point to the group object that
      // was made after it.
      EXPECT_EQ(items[1]->Group, Group(2));
    } else {
      EXPECT_TRUE(Hidden(2).empty());
      EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a", "r", "x"}));
    }
    ExpectConsistent();
    // Opened again, the group shows what it took in.
    Group(2)->SetGroupExpand(true);
    EXPECT_TRUE(Hidden(2).empty());
    ExpectConsistent();
  }
}

TEST_F(GroupsTest, TheHiddenListKeepsTheDisplayOrderOfTheMembers) {
  std::vector<TkListItem*> items = Fill(1, {{0, "a"}, {0, "b"}, {0, "c"}});
  items[2]->MoveTo(1);  // c goes before a, right behind the group row
  ASSERT_EQ(Order(), (std::vector<std::string>{"[g0]", "c", "a", "b"}));
  Group(0)->SetGroupExpand(false);
  EXPECT_EQ(Hidden(0), (std::vector<std::string>{"c", "a", "b"}));
  for (TkListItem* item : items) {
    EXPECT_TRUE(item->Hidden);
    // A hidden item has no position in the list, but it keeps its group id.
    EXPECT_EQ(item->Index(), -1);
    EXPECT_EQ(GetItemGroupID(item), 0);
  }
  Group(0)->SetGroupExpand(true);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "c", "a", "b"}));
}

TEST_F(GroupsTest, GroupShowHideMayRefuseACollapseOrAnExpand) {
  struct TCase {
    const char* what;
    bool start_open;
    bool target;
    bool answer;  // what the handler leaves in its show state
    bool open_after;
  };
  const TCase cases[] = {
      {"collapse allowed", true, false, false, false},
      {"collapse refused", true, false, true, true},
      {"expand allowed", false, true, true, true},
      {"expand refused", false, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    view_->Clear();
    view_->Groups()->Clear();
    Fill(1, {{0, "a"}, {0, "b"}, {0, "c"}});
    // The handler of the previous case holds references to that case's locals. It comes off before
    // the preparing collapse, which would otherwise call it.
    view_->GroupShowHide = nullptr;
    // A new group starts open, so only the cases that begin closed need a step here.
    if (!c.start_open) Group(0)->SetGroupExpand(false);
    std::vector<bool> told;
    view_->GroupShowHide = [&](TSkListView* sender, TkListGroup* group, bool& show) {
      EXPECT_EQ(sender, view_);
      EXPECT_EQ(group, Group(0));
      // The incoming value is recorded before the next line overwrites it, otherwise the test
      // would see its own answer.
      told.push_back(show);
      // The value left here is the state the group ends in: true means open, so answering true to
      // a collapse refuses it and answering false to an expand refuses that.
      show = c.answer;
    };
    Group(0)->SetGroupExpand(c.target);
    EXPECT_EQ(told, std::vector<bool>{c.target}) << "one event, arriving with the asked state";
    EXPECT_EQ(Group(0)->GroupExpand, c.open_after);
    EXPECT_EQ(Group(0)->Collapsed, !c.open_after);
    EXPECT_EQ(Group(0)->HiddenItems.GetCount(), c.open_after ? 0 : 3);
    // Four rows are the group row and its three members; one row is the group row alone.
    EXPECT_EQ(view_->Items()->StoredCount(), c.open_after ? 4 : 1);
    ExpectConsistent();
  }
  // The groups share the view's one handler.
  EXPECT_TRUE(static_cast<bool>(Group(0)->OnGroupShowHide()));
  // The handler belongs to the view, so clearing it through one group clears it for the others as
  // well.
  Group(0)->SetOnGroupShowHide(nullptr);
  EXPECT_FALSE(static_cast<bool>(view_->GroupShowHide));
}

TEST_F(GroupsTest, CollapsingIsRefusedWhileTheSkinForbidsItAndOpensAgainWhenItDoes) {
  Fill(1, {{0, "a"}, {0, "b"}});
  view_->AllSkinGroup()->SetGroupCanExpand(false);
  Group(0)->SetGroupExpand(false);
  EXPECT_TRUE(Group(0)->GroupExpand);
  // The group row and both members are still there, so the refused collapse has moved nothing.
  EXPECT_EQ(view_->Items()->StoredCount(), 3);
  view_->AllSkinGroup()->SetGroupCanExpand(true);
  Group(0)->SetGroupExpand(false);
  ASSERT_EQ(view_->Items()->StoredCount(), 1);
  // Forbidding it opens every group.
  view_->AllSkinGroup()->SetGroupCanExpand(false);
  EXPECT_TRUE(Group(0)->GroupExpand);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a", "b"}));
}

TEST_F(GroupsTest, RowsOutOfPlaceAreGatheredBehindTheGroupRowWithOneDebugLineEach) {
  // The rows start as [g0], a1, a2, a3, [g1], b1, b2 at the indices 0 to 6, and the two moves
  // below each take one member out of its block.
  std::vector<TkListItem*> items = Fill(2, {{0, "a1"}, {0, "a2"}, {0, "a3"}, {1, "b1"}, {1, "b2"}});
  items[2]->MoveTo(0);                             // a3 before the group row
  items[1]->MoveTo(view_->Items()->StoredCount());  // a2 after group 1's rows
  ASSERT_EQ(Order(), (std::vector<std::string>{"a3", "[g0]", "a1", "[g1]", "b1", "b2", "a2"}));
  // The moves are reported on stderr, so the capture has to start before the call and end right
  // after it.
  testing::internal::CaptureStderr();
  view_->ShowGroup(0, true, false);
  const std::string debug = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "a3", "a1", "a2", "[g1]", "b1", "b2"}));
  int lines = 0;
  // Searching on from one past the last match counts each report once.
  for (std::size_t at = debug.find("LV\\ShowGroup\\!MoveIndex: "); at != std::string::npos;
       at = debug.find("LV\\ShowGroup\\!MoveIndex: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2) << debug;
  // a3 stands at 0 and the group row at 1. The target 2 is counted with a3 still in its old place,
  // so a3 ends up directly behind the group row, before a1.
  EXPECT_NE(debug.find("LV\\ShowGroup\\!MoveIndex: 0 to 2"), std::string::npos) << debug;
  ExpectConsistent();
  // Nothing out of place: nothing moves.
  testing::internal::CaptureStderr();
  view_->ShowGroup(1, true, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Group ids outside the groups are nothing.
  view_->ShowGroup(-1, true, false);
  view_->ShowGroup(2, false, false);
  view_->CollapseGroup(5, false, false);
  // Group 0 is open and hides nothing, and 9 is no group; both give false.
  EXPECT_FALSE(GroupHasHiddenItems(view_, 0));
  EXPECT_FALSE(GroupHasHiddenItems(view_, 9));
}

TEST_F(GroupsTest, CheckedMembersDecideTheGroupsCheckStateAlsoWhileHidden) {
  std::vector<TkListItem*> items = Fill(1, {{0, "a"}, {0, "b"}, {0, "c"}});
  TkListGroup* group = Group(0);
  SetItemChecked(items[0], true);
  SetItemChecked(items[1], true);
  EXPECT_EQ(group->CheckedCount, 2);
  // Two of three members are checked, and the group counts as checked only when the count reaches
  // the number of members.
  EXPECT_FALSE(group->GroupChecked);
  EXPECT_FALSE(GetItemChecked(group->GroupRow));

  group->SetGroupExpand(false);
  EXPECT_EQ(group->CheckedCount, 2) << "hiding changes no count";
  SetItemChecked(items[2], true);
  EXPECT_EQ(group->CheckedCount, 3);
  EXPECT_TRUE(group->GroupChecked);
  EXPECT_TRUE(GetItemChecked(group->GroupRow)) << "the group row shows it";
  // Three members, hidden as they are, and the group row make 4.
  EXPECT_EQ(view_->FCheckedCount, 4) << "the group row is an item of the view too";

  // The group row passes its state on to hidden members.
  SetItemChecked(group->GroupRow, false);
  for (TkListItem* item : items) EXPECT_FALSE(GetItemChecked(item)) << item->Caption();
  EXPECT_EQ(group->CheckedCount, 0);
  EXPECT_EQ(view_->FCheckedCount, 0);
  group->SetGroupExpand(true);
  for (TkListItem* item : items) EXPECT_FALSE(item->Checked()) << "shown with the state it got while hidden";

  // A group without members is never checked.
  TkListGroup* empty = view_->Groups()->Add();
  // Zero checked of zero members would pass a plain comparison of the counts, so the empty group
  // needs its own answer.
  empty->UpdateCheckState();
  EXPECT_FALSE(empty->GroupChecked);
}

TEST_F(GroupsTest, AGroupRowComesWithTheFirstMemberAndGoesWithTheLast) {
  view_->Groups()->Add();
  EXPECT_EQ(Group(0)->GroupRow, nullptr) << "no members, no row";
  TkListItem* only = view_->Items()->AddToGroup(0);
  TkListItem* row = Group(0)->GroupRow;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Index(), 0);
  EXPECT_EQ(GetItemGroupID(row), 0);
  EXPECT_EQ(row->SavedGroupID, 0);
  // The row carries the group's id like a member does, yet it must stay out of Members, or it
  // would count towards the group's own check state.
  EXPECT_FALSE(Group(0)->Members.Contains(row)) << "a group row is no member";
  ASSERT_NE(Group(0)->ButtonGraphic, nullptr) << "the row brings its button picture";
  only->Free();
  EXPECT_EQ(Group(0)->GroupRow, nullptr);
  EXPECT_EQ(view_->Items()->StoredCount(), 0);
  // AllItems holds group rows too, so zero shows that the row itself is gone and not merely taken
  // out of view.
  EXPECT_EQ(view_->AllItems.GetCount(), 0);

  struct TCase {
    const char* what;
    bool collapse;  // CollapseGroup, else ShowGroup
    bool keep;
    bool row_after;
  };
  const TCase cases[] = {
      {"collapse keeping the empty row", true, true, true},
      {"collapse without keeping it", true, false, false},
      {"show keeping the row", false, true, true},
      {"show without keeping it", false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes a row for a group without members, a state that adding and freeing items does not
    // leave behind.
    Group(0)->EnsureGroupRow();
    ASSERT_NE(Group(0)->GroupRow, nullptr);
    if (c.collapse) {
      view_->CollapseGroup(0, false, c.keep);
    } else {
      view_->ShowGroup(0, false, c.keep);
    }
    EXPECT_EQ(Group(0)->GroupRow != nullptr, c.row_after);
    EXPECT_EQ(view_->Items()->StoredCount(), c.row_after ? 1 : 0);
    // Puts the group back to having no row and being open, so that no case starts from what the
    // one before left.
    Group(0)->DeleteGroupRow(false);
    Group(0)->SetGroupExpand(true);
  }
}

TEST_F(GroupsTest, SwitchingGroupRowsOffShowsEveryMemberAndOnCollapsesAgain) {
  Fill(2, {{0, "a1"}, {0, "a2"}, {1, "b1"}, {-1, "x"}});
  Group(0)->SetGroupExpand(false);
  view_->SetOpenGroupDraw(false);
  // The members of the closed group are shown because there is no row left to open it with.
  // GroupExpand keeps the wanted state apart from what is shown, and switching group rows on again
  // collapses by it.
  EXPECT_EQ(Order(), (std::vector<std::string>{"a1", "a2", "b1", "x"}));
  EXPECT_EQ(Group(0)->GroupRow, nullptr);
  EXPECT_FALSE(Group(0)->GroupExpand) << "the group still means to be closed";
  ExpectConsistent();
  view_->SetOpenGroupDraw(true);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "[g1]", "b1", "x"}));
  EXPECT_EQ(Hidden(0), (std::vector<std::string>{"a1", "a2"}));
  ExpectConsistent();
  // Emptying the list frees the hidden members and the rows.
  view_->Clear();
  // AllItems also counts hidden members and group rows, so zero here covers items that the native
  // count cannot see.
  EXPECT_EQ(view_->AllItems.GetCount(), 0);
  // The group outlives its items, so both of its lists must let go of the freed ones.
  EXPECT_TRUE(Group(0)->HiddenItems.Empty());
  EXPECT_TRUE(Group(0)->Members.Empty());
  EXPECT_EQ(NativeCount(), 0);
}

TEST_F(GroupsTest, TheCheckAllBoxReachesRowsHiddenInCollapsedGroups) {
  view_->SetCheckBoxOnColumnHeader(true);
  std::vector<TkListItem*> items = Fill(2, {{0, "a1"}, {0, "a2"}, {1, "b1"}, {-1, "x"}});
  Group(0)->SetGroupExpand(false);
  // Lets pending messages run before the header's handle and box rectangle are read.
  Pump();
  const HWND header = view_->FHeaderHandle;
  const TRect box = view_->FHeaderCheckRect;
  ASSERT_FALSE(box.IsEmpty());
  const LPARAM at = MAKELPARAM(box.Left + 3, box.Top + 3);
  // Button down and up at the same point make one click. SendMessage returns only after the
  // message has been handled, so the results can be read straight away.
  SendMessage(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(header, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(view_->CheckAll());
  for (TkListItem* item : items) EXPECT_TRUE(GetItemChecked(item)) << item->Caption();
  EXPECT_EQ(Group(0)->CheckedCount, 2);
  EXPECT_TRUE(Group(0)->GroupChecked);
  EXPECT_TRUE(GetItemChecked(Group(0)->GroupRow));
  EXPECT_TRUE(Group(1)->GroupChecked);
  // Six in all: the four items, two of them hidden, and the two group rows.
  EXPECT_EQ(view_->FCheckedCount, view_->AllItems.GetCount());
  Group(0)->SetGroupExpand(true);
  EXPECT_TRUE(items[0]->Checked());
  // The second click comes with group 0 open, so clearing is tried on shown rows where checking
  // was tried with hidden ones.
  SendMessage(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(header, WM_LBUTTONUP, 0, at);
  for (TkListItem* item : items) EXPECT_FALSE(GetItemChecked(item)) << item->Caption();
  EXPECT_EQ(view_->FCheckedCount, 0);
}

TEST_F(GroupsTest, ARecordCaptionedGroupSurvivesWindowRecreation) {
  // Two records carry the caption that group rows have, one inside a group and one outside.
  // Neither may be taken for a group row when the window is made again.
  std::vector<TkListItem*> items = Fill(2, {{0, "Group"}, {0, "a"}, {1, "b"}, {-1, "Group"}});
  Group(1)->SetGroupExpand(false);
  SetItemChecked(items[0], true);
  view_->RecreateWnd();
  Pump();
  ASSERT_TRUE(view_->HandleAllocated());
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "Group", "a", "[g1]", "Group"}));
  EXPECT_EQ(view_->AllItems.GetCount(), 6) << "four records and two group rows";
  // The same item objects must still be in use, since callers hold pointers to them across the
  // re-creation.
  EXPECT_TRUE(view_->AllItems.Contains(items[0]));
  EXPECT_TRUE(view_->AllItems.Contains(items[3]));
  EXPECT_EQ(Hidden(1), std::vector<std::string>{"b"}) << "the collapsed group stays collapsed";
  // One of the two members of group 0 is checked, so its group row is not, and the count stays at
  // 1.
  EXPECT_EQ(view_->FCheckedCount, 1);
  EXPECT_TRUE(GetItemChecked(items[0]));
  ExpectConsistent();
}

TEST_F(GroupsTest, HideItemDataWritesTheHiddenMembersAndReadsThemBack) {
  TkListItem* a = Fill(1, {{0, "A"}})[0];
  a->SubItems()->Clear();
  a->SubItems()->Add("x");
  a->SubItems()->Add("y");
  auto* sub_items = static_cast<TkSubItems*>(a->SubItems());
  sub_items->SetSubImage(0, 3);
  a->SetImageIndex(2);
  a->SetOverlayIndex(-1);
  a->SetStateIndex(-1);
  SetItemChecked(a, true);
  view_->Items()->AddToGroup(0)->SetCaption("B");
  view_->Items()->AddToGroup(0)->SetCaption("");
  // Data is a pointer-sized value that is never followed; it only has to come out in hexadecimal
  // behind the $ and be read back.
  static_cast<TkListItem*>(Group(0)->Members.GetItem(2))->SetData(reinterpret_cast<void*>(std::uintptr_t{0xBEEF}));
  EXPECT_FALSE(Group(0)->HideItemDataStored());
  Group(0)->SetGroupExpand(false);
  ASSERT_TRUE(Group(0)->HideItemDataStored());
  const std::vector<std::string> written = Group(0)->WriteHideItemData();
  // An item starts with its caption and ends with a string of six fields, where the first is the
  // image index, the fourth the data and the sixth the check state. Between them A has its
  // sub-item texts, each closed by a line break, and their images, 3 for the first and -1 for the
  // second, which has none. An empty caption still writes its key.
  EXPECT_EQ(written, (std::vector<std::string>{"Cap=A", "Sub=x\r\ny\r\n", "Sig=3,-1,", "2,-1,-1,$0,0,True", "Cap=B",
                                               "-1,-1,-1,$0,0,False", "Cap=", "-1,-1,-1,$BEEF,0,False"}));

  // Read back into a fresh list: the same members come back, hidden.
  view_->Clear();
  view_->Groups()->Clear();
  TkListGroup* group = view_->Groups()->Add();
  // The group is closed before reading, so the items read belong in the hidden list from the
  // start.
  group->SetGroupExpand(false);
  group->ReadHideItemData(written);
  ASSERT_EQ(group->HiddenItems.GetCount(), 3);
  EXPECT_EQ(group->Members.GetCount(), 3);
  TkListItem* back = group->HiddenItems.GetItem(0);
  EXPECT_EQ(back->Caption(), "A");
  EXPECT_TRUE(back->Hidden);
  EXPECT_EQ(back->SubItems()->Count(), 2);
  EXPECT_EQ(back->SubItems()->Get(1), "y");
  EXPECT_EQ(static_cast<TkSubItems*>(back->SubItems())->GetSubImage(0), 3);
  EXPECT_EQ(back->ImageIndex(), 2);
  EXPECT_TRUE(GetItemChecked(back));
  EXPECT_EQ(GetItemGroupID(back), 0);
  // Reading a checked item must raise the counts of the group and of the view, although no check
  // box was clicked.
  EXPECT_EQ(group->CheckedCount, 1);
  EXPECT_EQ(view_->FCheckedCount, 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(group->HiddenItems.GetItem(2)->Data()), 0xBEEFu);
  EXPECT_EQ(group->WriteHideItemData(), written) << "a round trip changes nothing";
  // Expanding shows them behind the group's row.
  group->SetGroupExpand(true);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "A", "B", ""}));
  ExpectConsistent();
}

TEST_F(GroupsTest, HideItemDataSkipsWhatDoesNotParse) {
  view_->Groups()->Add();
  struct TCase {
    const char* what;
    std::vector<std::string> strings;
    std::vector<std::string> captions;  // of the hidden members read
  };
  // A caption string opens an item and a string of six fields completes it. In the first case the
  // caption key is not recognised, so the number string after it has no item to complete and is
  // passed over as well.
  const std::vector<TCase> cases = {
      {"lower-case caption key skipped", {"cap=no", "1,1,1,$0,0,True", "Cap=yes", "1,1,1,$0,0,True"}, {"yes"}},
      {"lower-case sub-item key accepted", {"Cap=s", "sub=p\r\nq\r\n", "0,0,0,$0,0,False"}, {"s"}},
      {"no sixth field: not read", {"Cap=short", "1,2,3,$4,0"}, {}},
      {"empty string ends an item", {"Cap=e", "", "Cap=f", "0,0,0,0,0,no"}, {"f"}},
      {"list ends after the caption", {"Cap=g"}, {}},
      {"a caption where numbers belong starts anew", {"Cap=h", "Cap=i", "0,0,0,$0,0,False"}, {"i"}},
      {"fields that do not convert leave defaults", {"Cap=j", "z,,q,$zz,7,maybe"}, {"j"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = view_->AllItems.GetCount();
    Group(0)->ReadHideItemData(c.strings);
    std::vector<std::string> captions;
    for (TkListItem* item : Group(0)->HiddenItems.List()) captions.push_back(item->Caption());
    EXPECT_EQ(captions, c.captions);
    // Equal counts show two things: reading replaced the hidden members of the case before, and an
    // item begun but not completed was freed. In the case with h and i only i remains.
    EXPECT_EQ(view_->AllItems.GetCount(), static_cast<int>(c.captions.size()))
        << "items not read leave nothing behind (there were " << before << ")";
  }
  // The sub-item key in lower case was read; the defaults stayed where fields did not convert.
  Group(0)->ReadHideItemData({"Cap=s", "sub=p\r\nq\r\n", "0,0,0,$0,0,False"});
  // The text p, line break, q, line break makes two sub-items; the closing break adds no empty
  // third one.
  EXPECT_EQ(Group(0)->HiddenItems.GetItem(0)->SubItems()->Count(), 2);
  Group(0)->ReadHideItemData({"Cap=j", "z,,q,$zz,7,maybe"});
  TkListItem* j = Group(0)->HiddenItems.GetItem(0);
  EXPECT_EQ(j->ImageIndex(), -1);
  EXPECT_FALSE(GetItemChecked(j));
  // The fifth field, 7, is a valid number, yet the item has the id of the group that read it.
  EXPECT_EQ(GetItemGroupID(j), 0);
}

TEST_F(GroupsTest, TheExpandButtonIsHitFifteenPixelsFromTheRightEdge) {
  Fill(1, {{0, "a"}});
  TkListItem* row = Group(0)->GroupRow;
  TRect bounds;
  ASSERT_TRUE(GetItemDisplayRect(row, drBounds, bounds));
  TRect client;
  ::GetClientRect(view_->Handle(), &client);
  const int middle = (bounds.Top + bounds.Bottom) / 2;
  // The columns end at 200, the client area at 400: the button ends 15 pixels before that.
  const int right = client.Right - 15;
  struct TCase {
    const char* what;
    TkGroupBtnAlign align;
    TPoint point;
    bool hit;
  };
  // The button covers the 16 pixels from right - 16 to right - 1. With a client width of 400 that
  // is 369 to 384, so 385 and 368 already miss. Vertically it is centred in the row, and the left
  // button starts 5 pixels in.
  const TCase cases[] = {
      {"last pixel of the button", tkgRight, {right - 1, middle}, true},
      {"first pixel of the button", tkgRight, {right - 16, middle}, true},
      {"the gap right of it", tkgRight, {right, middle}, false},
      {"left of it", tkgRight, {right - 17, middle}, false},
      {"above the button", tkgRight, {right - 8, bounds.Top + (bounds.Height() - 16) / 2 - 1}, false},
      {"left button", tkgLeft, {bounds.Left + 5, middle}, true},
      {"left of the left button", tkgLeft, {bounds.Left + 4, middle}, false},
      {"no button", tkgNone, {right - 8, middle}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Group(0)->SetGroupExpandBtnAlign(c.align);
    EXPECT_EQ(view_->GroupButtonHit(row, c.point), c.hit);
  }
  EXPECT_FALSE(view_->GroupButtonHit(nullptr, {0, 0}));
  // A click on the button toggles the group; one beside it does nothing.
  Group(0)->SetGroupExpandBtnAlign(tkgRight);
  // This point is the first pixel of the gap, so the group must stay open.
  view_->ToggleGroupOnClick(row, {right, middle});
  EXPECT_TRUE(Group(0)->GroupExpand);
  view_->ToggleGroupOnClick(row, {right - 8, middle});
  EXPECT_FALSE(Group(0)->GroupExpand);
  // The click that toggles also gives the group row the focus.
  EXPECT_TRUE(row->Focused());
  view_->ToggleGroupOnClick(row, {right - 8, middle});
  EXPECT_TRUE(Group(0)->GroupExpand);
}

TEST_F(GroupsTest, WithoutSkinPicturesTheButtonIsAFlatArrowOfSixteenPixels) {
  Fill(1, {{0, "a"}});
  TkListGroup* group = Group(0);
  group->UpdateButtonGraphic(0);
  // Without a picture the group draws into a bitmap of its own, and ButtonGraphic merely points to
  // it.
  ASSERT_EQ(group->ButtonGraphic, group->ButtonBitmap.get());
  EXPECT_EQ(group->ButtonGraphic->Width(), 16);
  EXPECT_EQ(group->ButtonGraphic->Height(), 16);
  // The arrow: its tip is its narrowest row and its base its widest; expanded it points down.
  const auto points_down = [&] {
    TCanvas* canvas = group->ButtonBitmap->Canvas();
    int tip = -1;
    int base = -1;
    // The starting values lie outside what a row of 16 pixels can give, so the first row with
    // black pixels sets both the tip and the base.
    int narrowest = 17;
    int widest = 0;
    for (int y = 0; y < 16; ++y) {
      int n = 0;
      for (int x = 1; x < 15; ++x) n += canvas->Pixels(x, y) == RGB(0, 0, 0) ? 1 : 0;
      // Rows without black pixels lie outside the arrow; counted, they would pass for the
      // narrowest row.
      if (n == 0) continue;
      if (n < narrowest) narrowest = n, tip = y;
      if (n > widest) widest = n, base = y;
    }
    EXPECT_GT(widest, narrowest);
    // y grows downwards, so a tip with the larger y means that the arrow points down.
    return tip > base;
  };
  EXPECT_TRUE(points_down());
  group->SetGroupExpand(false);
  group->UpdateButtonGraphic(0);
  EXPECT_FALSE(points_down());
  // A skin picture wins, by state, falling back to the normal one.
  TBitmap picture;
  // A size other than 16 lets the width alone tell the picture from the drawn arrow.
  picture.SetSize(11, 9);
  TPicture normal;
  normal.Assign(&picture);
  // The group is collapsed at this point, so the down picture is the one that applies.
  view_->SetSkinPicture(lvpGroupDownImage, &normal);
  group->UpdateButtonGraphic(1);
  EXPECT_EQ(group->ButtonGraphic->Width(), 11) << "no hover picture: the normal one";
  group->SetGroupExpandBtnAlign(tkgNone);
  group->UpdateButtonGraphic(0);
  // With the button turned off the graphic is empty, not null, so its width can still be read.
  EXPECT_EQ(group->ButtonGraphic->Width(), 0);
}
