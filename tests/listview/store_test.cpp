// The item store of the skinned list view: update brackets with prepared row counts, indexes
// while renumbering waits, moving, hiding and showing, adding to groups and check marks of
// hidden members.
#include <functional>
#include <string>
#include <vector>

#include "platform/win/message_loop.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// One run of an update bracket: the rows there at the start, the change announced to BeginUpdate,
// the work done inside, and the count both store and control must have afterwards. That count
// follows the work, not the announcement: 10 rows prepared for 100 and given 60 end as 70, not
// 110.
struct BracketCase {
  const char* name;
  int rows_before;
  // A change in the row count, not a total: positive for rows to come, negative for rows that go.
  int prepare;
  // What happens inside the bracket.
  std::function<void(SkListViewTest& test, TSkListView* view)> body;
  int rows_after;
  // The debug line expected on standard error ("" for none).
  std::string debug_line;
  // Whether rows may be deleted from the control one by one.
  bool row_deletes_allowed;
};

// The bodies in the case table hold the fixture by its base type, through which a protected member
// cannot be called. They cast to this class, which makes AddItems public; the cast holds because
// the table is run from a test built on it.
class StoreTest : public SkListViewTest {
 public:
  using SkListViewTest::AddItems;
};

}  // namespace

TEST_F(StoreTest, PreparedBracketsCorrectTheControlCountWhenTheyClose) {
  AddColumns({100, 100});
  const std::vector<BracketCase> cases = {
      {"60 added in a bracket prepared for 100", 10, 100,
       [](SkListViewTest& t, TSkListView*) { static_cast<StoreTest&>(t).AddItems(60, "New "); }, 70, "", true},
      {"2 deleted in a bracket prepared for 5", 10, 5,
       [](SkListViewTest&, TSkListView* v) {
         // The next row moves up into place 3 after the first Free, so the two calls remove the
         // rows that began as 3 and 4. The real change of -2 against the announced 5 gives the
         // "5,-2" of the debug line, while a count that is merely too high, such as 100 for 60, is
         // expected to pass without one.
         v->Items()->StoreItem(3)->Free();
         v->Items()->StoreItem(3)->Free();
       },
       8, "LV\\EndUpdate\\: PrepareCount <> RealCount : 5,-2", true},
      {"3 hidden in a bracket prepared for -3", 10, -3,
       [](SkListViewTest&, TSkListView* v) {
         // Each hidden row leaves its place to the next, so the rows that began as 2, 3 and 4 are
         // hidden.
         for (int i = 0; i < 3; ++i) v->Items()->StoreItem(2)->Hide();
       },
       7, "", false},
      {"cleared in a bracket prepared for 5000 and filled again", 100, 5000,
       [](SkListViewTest& t, TSkListView* v) {
         // The 100 old rows go inside the bracket, so the real change is 2900 while 5000 was
         // announced.
         v->Clear();
         static_cast<StoreTest&>(t).AddItems(3000, "Again ");
       },
       3000, "", true},
      {"a nested bracket without a count keeps the outer one's", 10, 100,
       [](SkListViewTest& t, TSkListView* v) {
         v->Items()->BeginUpdate(0);
         static_cast<StoreTest&>(t).AddItems(5, "Inner ");
         v->Items()->EndUpdate();
         // Closing the inner bracket must not use up the outer one's prepared count, as more rows
         // are still to come: 10 + 5 + 5 = 20.
         EXPECT_TRUE(v->Items()->IsPrepared());
         static_cast<StoreTest&>(t).AddItems(5, "Outer ");
       },
       20, "", true},
  };
  for (const BracketCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one view, so each starts by emptying it.
    view_->Clear();
    AddItems(c.rows_before);
    ASSERT_EQ(NativeCount(), c.rows_before);
    WatchMessage(LVM_DELETEITEM);
    // The capture spans the whole bracket, because the debug line is written as it closes, and it
    // is collected before the checks.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(view_->Items()->BeginUpdate(c.prepare));
    // A positive count is given to the control at once, so that it need not grow row by row: 10
    // rows prepared for 100 show 110 here.
    if (c.prepare > 0) {
      EXPECT_EQ(NativeCount(), c.rows_before + c.prepare);
    }
    c.body(*this, view_);
    // The control may count rows that are only announced, so Count must come from the store while
    // the bracket is open.
    EXPECT_EQ(view_->Items()->Count(), view_->Items()->StoredCount()) << "inside the bracket Count is the store's";
    EXPECT_TRUE(view_->Items()->EndUpdate());
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_EQ(NativeCount(), c.rows_after);
    EXPECT_EQ(view_->Items()->StoredCount(), c.rows_after);
    EXPECT_EQ(view_->Items()->Count(), c.rows_after);
    if (c.debug_line.empty()) {
      EXPECT_EQ(debug.find("LV\\EndUpdate"), std::string::npos) << debug;
    } else {
      // The line break in the search keeps a longer number from matching: "5,-2" would also be
      // found in "5,-20".
      EXPECT_NE(debug.find(c.debug_line + "\n"), std::string::npos) << debug;
    }
    if (!c.row_deletes_allowed) {
      EXPECT_EQ(Watched(), 0) << "no row deleted from the control one by one";
    }
    for (int i = 0; i < view_->Items()->StoredCount(); ++i) ASSERT_EQ(view_->Items()->StoreItem(i)->Index(), i);
  }
}

// BeginUpdate answers true for the outermost bracket and EndUpdate for the call that closes it;
// the inner pair answers false both times.
TEST_F(StoreTest, BracketsNestAndAnExtraEndRaisesWithoutChangingTheDepth) {
  AddColumns({100});
  AddItems(4);
  TkListItems* items = view_->Items();
  EXPECT_TRUE(items->BeginUpdate(0));
  EXPECT_FALSE(items->BeginUpdate(0));
  EXPECT_FALSE(items->IsPrepared()) << "a bracket without a count prepares nothing";
  EXPECT_EQ(NativeCount(), 4);
  EXPECT_FALSE(items->EndUpdate());
  EXPECT_TRUE(items->EndUpdate());
  EXPECT_EQ(items->BracketDepth, 0);
  // Caught by hand instead of with a throw macro because the message is checked too.
  try {
    items->EndUpdate();
    FAIL() << "an EndUpdate without a bracket must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "LV\\EndUpdate\\: EndUpdate Overflow call! ");
  }
  // The depth must stay at 0. At -1 the next BeginUpdate would not see itself as the outermost.
  EXPECT_EQ(items->BracketDepth, 0);
  EXPECT_EQ(items->UpdateCount(), 0);
  EXPECT_TRUE(items->BeginUpdate(0)) << "the next bracket is the outermost again";
  EXPECT_TRUE(items->EndUpdate());
}

TEST_F(StoreTest, IndexesStayRightWhileRenumberingWaits) {
  AddColumns({100});
  AddItems(4);
  view_->Items()->BeginUpdate(0);
  // Each insert at 0 pushes the earlier one down, which gives B, A. In the same way D lands ahead
  // of C at place 3.
  for (const char* caption : {"A", "B"}) view_->Items()->Insert(0)->SetCaption(caption);
  view_->Items()->Insert(3)->SetCaption("C");
  view_->Items()->Insert(3)->SetCaption("D");
  EXPECT_TRUE(view_->Items()->RenumberPending);
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"B", "A", "Item 0", "D", "C", "Item 1", "Item 2", "Item 3"}));
  // The stored numbers are still waiting to be renewed here, yet Index() has to answer with the
  // true place.
  for (int i = 0; i < view_->Items()->StoredCount(); ++i) {
    EXPECT_EQ(view_->Items()->StoreItem(i)->Index(), i) << StoreCaptions()[static_cast<std::size_t>(i)];
  }
  // Frees "D" while renumbering is still pending, so "C" moves up to 3 and must say so at once.
  view_->Items()->StoreItem(3)->Free();
  EXPECT_EQ(view_->Items()->StoreItem(3)->Caption(), "C");
  EXPECT_EQ(view_->Items()->StoreItem(3)->Index(), 3);
  view_->Items()->EndUpdate();
  EXPECT_FALSE(view_->Items()->RenumberPending);
  EXPECT_EQ(NativeCount(), 7);
  // IndexRef reads the stored number itself, which closing the bracket has to have brought up to
  // date.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(view_->Items()->StoreItem(i)->IndexRef(), i);
}

// Room taken for a fill's items: the store and AllItems stay where they are while the items come
// (neither moves whole to fresh memory as it grows, which held the window at 160,000 rows).
TEST_F(StoreTest, RoomReservedForAFillsItemsKeepsTheStoreInPlaceWhileTheyCome) {
  AddColumns({100});
  AddItems(3);
  constexpr int kMore = 20000;  // past the room a view takes when it is made
  // The argument is the number of items still to come, so there must be room for them beside the 3
  // already stored.
  view_->Items()->ReserveItems(kMore);
  // The addresses of both arrays are kept; a growth that moved an array to new memory would change
  // them.
  const auto* const store = view_->Items()->Store().data();
  const auto* const all = view_->AllItems.List().data();
  AddItems(kMore, "More ");
  EXPECT_EQ(view_->Items()->Store().data(), store);
  EXPECT_EQ(view_->AllItems.List().data(), all);
  EXPECT_EQ(view_->Items()->StoredCount(), kMore + 3);
  ExpectNumbered();
}

TEST_F(StoreTest, EachInnerBracketLeavesEveryIndexRightWhereverItsChangesLay) {
  // Inner brackets inside an outer one, as a list filled a slice at a time has them: rows added
  // at the end, one freed from the middle, one put at the front. After each inner bracket closes
  // every stored item's number is its place (the outer one's renumbering waits for nothing).
  AddColumns({100});
  AddItems(6);
  TkListItems* items = view_->Items();
  const auto expect_numbers = [&](const char* after) {
    SCOPED_TRACE(after);
    // Reads the stored number and not Index(), which has to be right even while renumbering waits
    // and so would prove nothing here.
    for (int i = 0; i < items->StoredCount(); ++i) ASSERT_EQ(items->StoreItem(i)->IndexRef(), i);
  };
  items->BeginUpdate(0);
  items->BeginUpdate(100);
  AddItems(3, "End ");
  items->EndUpdate();
  expect_numbers("rows added at the end");
  items->BeginUpdate(0);
  // A change in the middle followed by one at the end: the rows after place 4 need new numbers,
  // not just the two added ones.
  items->StoreItem(4)->Free();
  AddItems(2, "Later ");
  items->EndUpdate();
  expect_numbers("a row freed from the middle, then rows at the end");
  items->BeginUpdate(0);
  AddItems(1, "After ");
  // The later change lies ahead of the earlier one, so renumbering has to begin at 0 and not at
  // the row just added at the end.
  items->Insert(0)->SetCaption("Front");
  items->EndUpdate();
  expect_numbers("a row at the end, then one at the front");
  items->EndUpdate();
  expect_numbers("the outer bracket");
  // The numbers in the added captions go on from the row count of the moment: 6 rows give "End 6",
  // one freed out of 9 leaves 8 for "Later 8", and 10 rows give "After 10".
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"Front", "Item 0", "Item 1", "Item 2", "Item 3", "Item 5",
                                                       "End 6", "End 7", "End 8", "Later 8", "Later 9", "After 10"}));
  EXPECT_EQ(NativeCount(), 12);
}

TEST_F(StoreTest, MovingAndExchangingKeepRowStatesWithTheirItems) {
  AddColumns({100});
  const std::vector<TkListItem*> items = AddItems(6);
  items[1]->SetSelected(true);
  // The target is counted before the item is taken out, so it lands ahead of the row that was at
  // 5, which puts it at 4.
  EXPECT_TRUE(items[1]->MoveTo(5));
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"Item 0", "Item 2", "Item 3", "Item 4", "Item 1", "Item 5"}));
  EXPECT_EQ(items[1]->Index(), 4);
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{4}) << "the selection went with the item";

  EXPECT_TRUE(items[5]->MoveTo(0));
  EXPECT_EQ(StoreCaptions().front(), "Item 5");
  // The row put in at the front pushes the selected item from 4 to 5, and the selection has to
  // follow although that item was not the one moved.
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{5});

  // A neighbouring place exchanges the two.
  EXPECT_TRUE(items[5]->MoveTo(1));
  // Going in ahead of row 1 would leave the item at row 0 where it already was, hence the exchange
  // for neighbours.
  EXPECT_EQ(StoreCaptions()[0], "Item 0");
  EXPECT_EQ(StoreCaptions()[1], "Item 5");

  // The last item moved to Count: nothing to exchange, still true.
  const std::vector<std::string> before = StoreCaptions();
  EXPECT_TRUE(view_->Items()->StoreItem(5)->MoveTo(view_->Items()->Count()));
  EXPECT_EQ(StoreCaptions(), before);

  // A hidden item has no place in the display, so it can neither be moved nor exchanged, and a
  // place beyond the rows is refused as well.
  items[3]->Hide();
  EXPECT_FALSE(items[3]->MoveTo(0));
  EXPECT_FALSE(items[3]->ExchangeWith(0));
  EXPECT_FALSE(items[0]->ExchangeWith(99));
  for (int i = 0; i < view_->Items()->StoredCount(); ++i) EXPECT_EQ(view_->Items()->StoreItem(i)->Index(), i);
}

TEST_F(StoreTest, HiddenItemsLeaveTheDisplayAndComeBack) {
  AddColumns({100});
  const std::vector<TkListItem*> items = AddItems(5);
  SetItemChecked(items[2], true);
  items[2]->Hide();
  EXPECT_EQ(items[2]->Index(), -1);
  EXPECT_EQ(NativeCount(), 4);
  EXPECT_EQ(view_->AllItems.GetCount(), 5) << "a hidden item is still the view's";
  // The row is gone from the control, so the mark has to be kept on the item until it is shown
  // again.
  EXPECT_TRUE(items[2]->SavedChecked);
  items[2]->SetCheckedState(false);
  EXPECT_TRUE(GetItemChecked(items[2])) << "a hidden item answers the check mark it had";
  items[2]->Show();
  // The item returns to its old place between its neighbours, not to the end.
  EXPECT_EQ(items[2]->Index(), 2);
  EXPECT_EQ(NativeCount(), 5);
  EXPECT_TRUE(items[2]->Checked());
  EXPECT_FALSE(items[2]->Hidden);
}

TEST_F(StoreTest, AddToGroupKeepsGroupsTogetherAndUngroupedRowsLast) {
  AddColumns({100});
  view_->Groups()->Add();
  view_->Groups()->Add();
  TkListItems* items = view_->Items();
  const std::vector<std::pair<int, std::string>> adds = {
      {1, "one-a"}, {-1, "none-a"}, {0, "zero-a"}, {1, "one-b"}, {0, "zero-b"}, {7, "seven"}, {-1, "none-b"}};
  // Groups are filled out of turn on purpose. "zero-a" has to go ahead of "one-a", which was there
  // first, and "zero-b" behind "zero-a"; rows that join no group keep their order of arrival at
  // the end.
  for (const auto& [group, caption] : adds) items->AddToGroup(group)->SetCaption(caption);
  EXPECT_EQ(StoreCaptions(),
            (std::vector<std::string>{"zero-a", "zero-b", "one-a", "one-b", "none-a", "seven", "none-b"}));
  EXPECT_EQ(view_->Groups()->Items(0)->Members.GetCount(), 2);
  EXPECT_EQ(view_->Groups()->Items(1)->Members.GetCount(), 2);
  auto* seven = items->StoreItem(5);
  EXPECT_EQ(seven->Group, nullptr) << "a group id beyond the groups joins none";
  EXPECT_EQ(NativeCount(), 7);
  for (int i = 0; i < items->StoredCount(); ++i) EXPECT_EQ(items->StoreItem(i)->Index(), i);
}

TEST_F(StoreTest, AViewWithoutAWindowKeepsGroupsTogetherToo) {
  // No parent is set, so there is no window yet and the order has to come from the store alone.
  TSkListView* windowless = MakeComponent<TSkListView>(form_);
  windowless->Groups()->Add();
  windowless->Groups()->Add();
  for (int group : {1, 0, 1, -1, 0}) windowless->Items()->AddToGroup(group)->SetCaption(std::to_string(group));
  ASSERT_FALSE(windowless->HandleAllocated());
  std::vector<std::string> captions;
  for (TListItem* item : windowless->Items()->Store()) captions.push_back(item->Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"0", "0", "1", "1", "-1"}));
  EXPECT_EQ(windowless->Items()->Count(), 5);
  // A displayed item that changes its group moves to the end of the group's rows.
  TkListItem* moved = windowless->Items()->StoreItem(4);
  // The row in last place has no group. Group 0 holds places 0 and 1, so its new member goes to 2.
  moved->SetGroupID(0);
  EXPECT_EQ(moved->Index(), 2);
  EXPECT_EQ(moved->Group, windowless->Groups()->Items(0));
  windowless->SetParent(form_);
  // Asking for the handle makes the window, which has to take over the five rows stored before it
  // existed.
  EXPECT_EQ(static_cast<int>(SendMessage(windowless->Handle(), LVM_GETITEMCOUNT, 0, 0)), 5);
}

TEST_F(StoreTest, GroupsCountCheckedMembers) {
  AddColumns({100});
  view_->SetCheckBoxes(true);
  view_->Groups()->Add();
  TkListGroup* group = view_->Groups()->Items(0);
  std::vector<TkListItem*> members;
  for (int i = 0; i < 3; ++i) members.push_back(view_->Items()->AddToGroup(0));
  SetItemChecked(members[0], true);
  SetItemChecked(members[1], true);
  EXPECT_EQ(group->CheckedCount, 2);
  EXPECT_FALSE(group->GroupChecked);
  SetItemChecked(members[2], true);
  // The group counts as checked once its count reaches its number of members, three of three, and
  // stops as soon as one mark goes.
  EXPECT_TRUE(group->GroupChecked);
  EXPECT_EQ(view_->FCheckedCount, 3);
  EXPECT_TRUE(view_->CheckAll());
  SetItemChecked(members[1], false);
  EXPECT_FALSE(group->GroupChecked);
  EXPECT_FALSE(view_->CheckAll());

  // A hidden member of a group without member check boxes: counted, but nobody is told.
  group->GroupCheckboxes = false;
  int told = 0;
  view_->OnItemChecked = [&](TObject*, TListItem*) { ++told; };
  members[1]->Hide();
  // This member was unchecked above, so both counts rise from 2 to 3 even though it has no row in
  // the control.
  SetItemChecked(members[1], true);
  EXPECT_EQ(view_->FCheckedCount, 3);
  EXPECT_EQ(group->CheckedCount, 3);
  EXPECT_EQ(told, 0);

  // The last member leaving takes the count along.
  members[0]->Free();
  // The freed member was checked, so the counts fall with it; otherwise CheckAll would compare
  // against a row that no longer exists.
  EXPECT_EQ(view_->FCheckedCount, 2);
  EXPECT_EQ(group->Members.GetCount(), 2);
}

TEST_F(StoreTest, AGroupThatGoesShowsItsHiddenMembersAgainWithAWindowAndFreesThemWithout) {
  AddColumns({100});
  view_->Groups()->Add();
  TkListGroup* group = view_->Groups()->Items(0);
  TkListItem* shown = view_->Items()->AddToGroup(0);
  TkListItem* hidden = view_->Items()->AddToGroup(0);
  // The group's list of hidden members is filled by hand before the item is hidden; it is the list
  // from which the group brings items back when it goes.
  group->HiddenItems.Add(hidden);
  hidden->Hide();
  ASSERT_EQ(group->Members.GetCount(), 2);
  view_->Groups()->Clear();
  EXPECT_EQ(view_->AllItems.GetCount(), 2) << "the hidden member is shown again, not lost";
  EXPECT_FALSE(hidden->Hidden);
  for (TkListItem* item : {shown, hidden}) {
    EXPECT_EQ(item->Group, nullptr);
    // The stored id is cleared as well as the pointer, because ids are reused by place.
    EXPECT_EQ(GetItemGroupID(item), -1) << "a group made later with the id is not theirs";
  }
  EXPECT_EQ(NativeCount(), 2);

  // Without a window there is no display to show them in: the hidden member goes.
  TSkListView* windowless = MakeComponent<TSkListView>(form_);
  TkListGroup* other = windowless->Groups()->Add();
  windowless->Items()->AddToGroup(0);
  TkListItem* gone = windowless->Items()->AddToGroup(0);
  other->HiddenItems.Add(gone);
  gone->Hide();
  windowless->Groups()->Clear();
  // The one left is the member that was shown.
  EXPECT_EQ(windowless->AllItems.GetCount(), 1) << "the hidden member was freed with its group";
  EXPECT_FALSE(windowless->HandleAllocated());
}

TEST_F(StoreTest, FreeingReportsTheItemAndTakesItOutEverywhere) {
  AddColumns({100});
  std::vector<TkListItem*> items = AddItems(3);
  std::vector<std::string> deleted;
  // The handler reads the caption, so the item must still be whole when its deletion is reported.
  view_->OnDeletion = [&](TObject*, TListItem* item) { deleted.push_back(item->Caption()); };
  items[1]->Free();
  EXPECT_EQ(deleted, std::vector<std::string>{"Item 1"});
  EXPECT_EQ(view_->AllItems.GetCount(), 2);
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"Item 0", "Item 2"}));
  EXPECT_EQ(NativeCount(), 2);
  view_->FetchItem()->SetCaption("fetched");
  EXPECT_FALSE(view_->AllItems.Contains(view_->FetchItem())) << "the temporary item is in no list";
}
