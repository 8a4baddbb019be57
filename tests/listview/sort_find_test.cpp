// The store answering the control: sorting (the default group-aware order, the owner's compare,
// states that go with their items), finding rows by caption, fetching rows, the checked counts
// and the item check box's click.
#include <string>
#include <vector>

#include "listview/sorting.h"
#include "platform/win/message_loop.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// The view with its owner-data find reachable.
class TFindableView : public TSkListView {
 public:
  using TSkListView::OwnerDataFetch;
  using TSkListView::OwnerDataFind;
  using TSkListView::TSkListView;
};

// The helper hands back item pointers in the order of adding, so items[i] still names the i-th
// caption after a sort or a group change has given that row another place.
class SortFindTest : public SkListViewTest {
 protected:
  std::vector<TkListItem*> AddCaptions(const std::vector<std::string>& captions) {
    std::vector<TkListItem*> items;
    for (const std::string& caption : captions) {
      auto* item = static_cast<TkListItem*>(view_->Items()->Add());
      item->SetCaption(caption);
      items.push_back(item);
    }
    return items;
  }
};

}  // namespace

// Letters are compared without regard to case first, and case breaks a tie. "Ab" comes before "aC"
// because b and c already decide, and "a" before "A" because the letters are equal and the lower
// case goes first. In plain character order "Banana" would come before "apple".
TEST(CaptionCompare, LettersFirstThenCase) {
  struct TCase {
    const char* a;
    const char* b;
    int sign;
  };
  const TCase cases[] = {{"apple", "Banana", -1}, {"Banana", "apple", 1}, {"a", "A", -1}, {"A", "a", 1},
                         {"abc", "abc", 0},       {"ab", "abc", -1},      {"Ab", "aC", -1}, {"", "a", -1}};
  for (const TCase& c : cases) {
    const int r = CompareCaptions(c.a, c.b);
    // The compare promises a sign, not a size, so the result is brought down to -1, 0 or 1 before
    // it is checked.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

TEST_F(SortFindTest, TheDefaultOrderKeepsGroupsTogetherBehindTheirRows) {
  AddColumns({100});
  // With open group drawing on, the groups have rows of their own in the store. Order() shows them
  // as "[g0]" and "[g1]", and the sort has to place them too.
  view_->SetOpenGroupDraw(true);
  for (int g = 0; g < 2; ++g) view_->Groups()->Add();
  std::vector<TkListItem*> items = AddCaptions({"pear", "Apple", "fig", "banana", "cherry"});
  items[0]->JoinGroup(1);
  items[1]->JoinGroup(1);
  items[2]->JoinGroup(0);
  items[3]->JoinGroup(0);
  // Shuffle the store, then sort it back.
  view_->CustomSort([](TListItem* a, TListItem* b, std::intptr_t) { return -CompareCaptions(a->Caption(), b->Caption()); },
                    0);
  // No OnCompare is set yet, so this is the default order: "[g0]" with banana and fig, "[g1]" with
  // Apple and pear, then cherry, which joined no group. By caption alone Apple would have been
  // first.
  EXPECT_TRUE(view_->AlphaSort());
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "banana", "fig", "[g1]", "Apple", "pear", "cherry"}));
  ExpectNumbered();

  // The owner's compare decides inside a group, with the column as its data.
  std::intptr_t seen = -1;
  // Longer captions go first here: for banana and fig the result is 3 - 6 = -3, so banana stays
  // ahead, and Apple (5) stays ahead of pear (4). The expected order equals the alphabetical one,
  // so it is the captured data that shows this handler was asked.
  view_->OnCompare = [&](TObject*, TListItem* a, TListItem* b, std::intptr_t data, int& compare) {
    seen = data;
    compare = static_cast<int>(b->Caption().size()) - static_cast<int>(a->Caption().size());
  };
  // The view has a single column; 3 is handed through to the handler as its data and need not name
  // a column that exists.
  EXPECT_TRUE(view_->SortByColumn(3));
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(Order(), (std::vector<std::string>{"[g0]", "banana", "fig", "[g1]", "Apple", "pear", "cherry"}));
  EXPECT_FALSE(view_->OwnerDataSort(nullptr, 0)) << "no compare, no sort";
}

// The compare is called directly, without a sort. The keys come in this order: the group's number,
// the group's own row before its members, and rows without a group last. A sort needs the answers
// to agree both ways round, hence the mirrored checks.
TEST_F(SortFindTest, GroupRowsCompareIsATotalOrder) {
  AddColumns({100});
  view_->SetOpenGroupDraw(true);
  view_->Groups()->Add();
  view_->Groups()->Add();
  std::vector<TkListItem*> items = AddCaptions({"a", "b", "c"});
  // Captions and groups disagree on purpose: "a" is in group 1 and "b" in group 0, so comparing
  // captions across groups would give the wrong sign.
  items[0]->JoinGroup(1);
  items[1]->JoinGroup(0);
  TkListItem* row0 = view_->Groups()->Items(0)->GroupRow;
  TkListItem* row1 = view_->Groups()->Items(1)->GroupRow;
  // Both pointers go straight into the compare below, so the test stops here if a group has no
  // row.
  ASSERT_NE(row0, nullptr);
  ASSERT_NE(row1, nullptr);
  EXPECT_LT(GroupRowsCompare(row0, row1, 0), 0);
  EXPECT_LT(GroupRowsCompare(row1, items[0], 0), 0) << "a group row before its member";
  EXPECT_GT(GroupRowsCompare(items[0], row1, 0), 0);
  EXPECT_LT(GroupRowsCompare(items[1], row1, 0), 0) << "a member of a lower group first";
  EXPECT_GT(GroupRowsCompare(items[2], items[0], 0), 0) << "rows without a group after the groups";
  EXPECT_GT(GroupRowsCompare(items[2], row1, 0), 0);
}

// The control keeps these states by row number, while the user thinks of them as belonging to an
// item. A sort therefore has to carry them from the old row numbers to the new ones.
TEST_F(SortFindTest, RowStatesTravelWithTheirItemsThroughASort) {
  AddColumns({100});
  // Two rows are selected below, and a single-select list would drop the first when the second is
  // selected.
  view_->SetMultiSelect(true);
  std::vector<TkListItem*> items = AddCaptions({"e", "d", "c", "b", "a"});
  // The captions are added in reverse, so the sort sends row i to row 4 - i. The selection on rows
  // 0 and 3 ends on 4 and 1, the cut mark goes from 1 to 3, the focus from 3 to 1 and the drop
  // mark from 4 to 0.
  items[0]->SetSelected(true);  // "e"
  items[1]->SetCut(true);       // "d"
  items[3]->SetFocused(true);   // "b"
  items[3]->SetSelected(true);
  items[4]->SetDropTarget(true);  // "a"
  EXPECT_TRUE(view_->AlphaSort());
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(RowsWith(LVNI_SELECTED), (std::vector<int>{1, 4}));
  EXPECT_EQ(RowsWith(LVNI_FOCUSED), std::vector<int>{1});
  EXPECT_EQ(RowsWith(LVNI_CUT), std::vector<int>{3});
  EXPECT_EQ(RowsWith(LVNI_DROPHILITED), std::vector<int>{0});
  // The same states asked through the item pointers, which must find their new rows.
  EXPECT_TRUE(items[0]->Selected());
  EXPECT_TRUE(items[3]->Focused());
}

TEST_F(SortFindTest, ACompareThatSortsAgainIsRefused) {
  AddColumns({100});
  AddCaptions({"b", "a", "c"});
  bool inner = true;
  view_->CustomSort(
      [&](TListItem* a, TListItem* b, std::intptr_t) {
        // One nested sort that answers true turns the flag false for good, and the && then stops
        // further attempts. The outer sort must still finish with the right order although the
        // compare calls back into the view.
        inner = inner && !view_->AlphaSort();
        return CompareCaptions(a->Caption(), b->Caption());
      },
      0);
  EXPECT_TRUE(inner) << "a store sort inside a compare answers false";
  EXPECT_EQ(StoreCaptions(), (std::vector<std::string>{"a", "b", "c"}));
  // The refusal lasts as long as the outer sort; a mark left standing would block later sorts as
  // well.
  EXPECT_TRUE(view_->AlphaSort()) << "and the next sort runs";
}

TEST_F(SortFindTest, FindingACaptionByItsStart) {
  // The find method is not public in the view class, so this test makes its own view of the
  // derived class instead of using the fixture's view_.
  auto* view = MakeComponent<TFindableView>(form_);
  view->SetViewStyle(vsReport);
  view->SetParent(form_);
  view->Columns()->Add()->SetWidth(100);
  // The control character is a string of its own because in "\x04Beta" the hex escape would
  // swallow the B and the e as further digits.
  const std::vector<std::string> captions = {"Alpha", std::string(1, '\x04') + "Beta", "@@Gamma", "alphabet", "Delta"};
  for (const std::string& caption : captions) view->Items()->Add()->SetCaption(caption);
  struct TCase {
    const char* what;
    TItemFind find;
    const char* text;
    int start;
    bool wrap;
    bool explicit_find;
    int expected;
  };
  // The rows are 0 Alpha, 1 Beta, 2 @@Gamma, 3 alphabet and 4 Delta. "alp" from row 1 passes Beta
  // and Gamma and stops at 3. "alpha" from row 4 fails on Delta, then goes round to 0, or gives -1
  // without wrap. A start of 40 has no rows left to look at and finds something only by wrapping;
  // a start of -3 is taken as the first row.
  const TCase cases[] = {
      {"typed text: the start of a caption", ifExactString, "alp", 0, true, false, 0},
      {"from a later row", ifExactString, "alp", 1, true, false, 3},
      {"wrapping once", ifExactString, "alpha", 4, true, false, 0},
      {"no wrap", ifExactString, "alpha", 4, false, false, -1},
      {"a kind character is not part of the caption", ifPartialString, "be", 0, true, false, 1},
      {"an @@ marker in a plain first column is not either", ifPartialString, "gam", 0, true, false, 2},
      {"an explicit find wants the whole caption", ifExactString, "alp", 0, true, true, -1},
      {"the whole caption, any case", ifExactString, "DELTA", 0, true, true, 4},
      {"a start beyond the rows wraps", ifPartialString, "alp", 40, true, false, 0},
      {"a start beyond the rows without wrap", ifPartialString, "alp", 40, false, false, -1},
      {"a start below 0", ifPartialString, "del", -3, false, false, 4},
      {"nothing matches", ifPartialString, "zeta", 2, true, false, -1},
      {"an empty text matches the first row looked at", ifPartialString, "", 2, true, false, 2},
      {"other kinds of find are not the store's", ifNearest, "alpha", 0, true, false, -1},
  };
  for (const TCase& c : cases) {
    // Whether the whole caption must match is a flag on the view, not an argument of the find: the
    // same ifExactString matches a mere start while the flag is off.
    view->FExplicitFind = c.explicit_find;
    EXPECT_EQ(view->OwnerDataFind(c.find, c.text, TPoint{}, 0, c.start, sdAll, c.wrap), c.expected) << c.what;
  }
  view->FExplicitFind = false;

  // In an icon-caption first column a leading "//" goes instead of "@@".
  view->SetColumnType(0, ltIconCaption);
  // Row 4 was "Delta" until now, so the finds below look at the new caption.
  view->Items()->Item(4)->SetCaption("//Epsilon");
  EXPECT_EQ(view->OwnerDataFind(ifPartialString, "eps", TPoint{}, 0, 0, sdAll, true), 4);
  // "@@" counts as part of the caption in this column type, so "@@Gamma" no longer starts with
  // "gam".
  EXPECT_EQ(view->OwnerDataFind(ifPartialString, "gam", TPoint{}, 0, 0, sdAll, true), -1);

  // The owner's find event answers first.
  view->OnDataFind = [](TObject*, TItemFind, const std::string&, TPoint, std::intptr_t, int, TSearchDirection, bool,
                        int& index) { index = 2; };
  // The store by itself would answer 0 for "alp", so the 2 can have come from the event alone.
  EXPECT_EQ(view->OwnerDataFind(ifPartialString, "alp", TPoint{}, 0, 0, sdAll, true), 2);
  // With the event removed, the typed key and the window message below reach the store's own
  // search again.
  view->OnDataFind = nullptr;

  // Through the control: typing selects the first row from the focused one on ("//Epsilon").
  SendMessage(view->Handle(), WM_CHAR, 'e', 0);
  // Of the five captions "//Epsilon" is the one that starts with "e" once its marker is skipped.
  ASSERT_NE(view->Selected(), nullptr);
  EXPECT_EQ(view->Selected()->Index(), 4);
  // An explicit request sent to the window.
  LVFINDINFO info;
  info.flags = LVFI_STRING;
  const std::string whole = "alphabet";
  info.psz = whole.c_str();
  // A start of -1 means from the beginning in this message. The answer is the row number of the
  // match, here row 3.
  EXPECT_EQ(SendMessage(view->Handle(), LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info)), 3);
  // The explicit request must not leave the flag up, or later typing would want whole captions.
  EXPECT_FALSE(view->FExplicitFind);
}

TEST_F(SortFindTest, FetchingARowCopiesTheStoredItemAndOtherRowsAskTheOwner) {
  auto* view = MakeComponent<TFindableView>(form_);
  view->SetViewStyle(vsReport);
  view->SetParent(form_);
  view->Columns()->Add()->SetWidth(100);
  view->Items()->Add()->SetCaption("stored");
  int asked = 0;
  view->OnData = [&](TObject*, TListItem* item) {
    ++asked;
    item->SetCaption("from the owner");
  };
  // This is the view's temporary item, not a stored row. Its index is set by hand to say which row
  // is wanted, and the fetch fills in the rest.
  TkListItem* fetch = view->FetchItem();
  fetch->IndexRef() = 0;
  EXPECT_TRUE(view->OwnerDataFetch(fetch, TItemRequest{irText}));
  EXPECT_EQ(fetch->Caption(), "stored");
  EXPECT_EQ(asked, 0);
  // One row is stored, so index 5 lies beyond the store and the fetch turns to OnData. For index 0
  // the counter stayed at 0, so the owner was not asked.
  fetch->IndexRef() = 5;
  EXPECT_TRUE(view->OwnerDataFetch(fetch, TItemRequest{irText}));
  EXPECT_EQ(fetch->Caption(), "from the owner");
  EXPECT_EQ(asked, 1);
}

TEST_F(SortFindTest, CheckedCountsAndCheckAllFollowEveryChange) {
  AddColumns({100});
  view_->SetCheckBoxes(true);
  // Without a rule for the empty view, 0 checked of 0 rows would count as all checked.
  EXPECT_FALSE(view_->CheckAll()) << "an empty view never has CheckAll";
  std::vector<TkListItem*> items = AddCaptions({"a", "b", "c"});
  std::vector<std::string> events;
  view_->OnItemChecked = [&](TObject*, TListItem* item) { events.push_back(item->Caption()); };
  struct TStep {
    int item;
    bool checked;
    int count;
    bool all;
  };
  // Three steps bring the count to all of the rows, the fourth takes row 1 away and the fifth
  // brings it back. The sixth sets a mark that is already there, so six steps give five events.
  const TStep steps[] = {{0, true, 1, false}, {1, true, 2, false}, {2, true, 3, true},
                         {1, false, 2, false}, {1, true, 3, true}, {1, true, 3, true}};
  for (const TStep& s : steps) {
    SetItemChecked(items[static_cast<std::size_t>(s.item)], s.checked);
    EXPECT_EQ(view_->FCheckedCount, s.count);
    EXPECT_EQ(view_->CheckAll(), s.all);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c", "b", "b"})) << "an unchanged mark tells nobody";

  // A member row of a group without member check boxes counts, but tells nobody.
  TkListGroup* quiet = view_->Groups()->Add();
  quiet->GroupCheckboxes = false;
  TkListItem* member = static_cast<TkListItem*>(view_->Items()->AddToGroup(0));
  member->SetCaption("member");
  events.clear();
  SetItemChecked(member, true);
  // The three rows from before are still checked and the member makes four of four, so CheckAll
  // holds although no event came.
  EXPECT_EQ(view_->FCheckedCount, 4);
  EXPECT_TRUE(view_->CheckAll());
  EXPECT_TRUE(events.empty());
}

TEST_F(SortFindTest, AGroupRowChecksItsMembersOnlyWithItsOwnBox) {
  AddColumns({100});
  view_->SetCheckBoxes(true);
  view_->SetOpenGroupDraw(true);
  TkListGroup* group = view_->Groups()->Add();
  std::vector<TkListItem*> members;
  for (int i = 0; i < 3; ++i) members.push_back(static_cast<TkListItem*>(view_->Items()->AddToGroup(0)));
  TkListItem* row = group->GroupRow;
  ASSERT_NE(row, nullptr);
  int events = 0;
  view_->OnItemChecked = [&](TObject*, TListItem*) { ++events; };
  SetItemChecked(row, true);
  // Checking the group's row passes the mark on to its three members, which also makes the group
  // itself count as checked.
  for (TkListItem* member : members) EXPECT_TRUE(GetItemChecked(member));
  EXPECT_TRUE(group->GroupChecked);
  EXPECT_GT(events, 0);

  // This clears the members again. The checks further down depend on it, since they expect
  // unchecked members after the row is checked without its box.
  SetItemChecked(row, false);
  group->GroupHeadCheckbox = false;
  events = 0;
  SetItemChecked(row, true);
  for (TkListItem* member : members) EXPECT_FALSE(GetItemChecked(member)) << "without the group row's box";
  EXPECT_EQ(events, 0);
}

TEST_F(SortFindTest, ClickingTheItemCheckBox) {
  AddColumns({100});
  std::vector<TkListItem*> items = AddCaptions({"a", "b"});
  // LVM_GETITEMRECT reads from the left field which part of the row is wanted, then overwrites the
  // rectangle with the answer.
  TRect bounds{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(view_->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
  const TPoint on_box{bounds.Left + 12, (bounds.Top + bounds.Bottom) / 2};
  const TPoint beside{bounds.Left + 60, (bounds.Top + bounds.Bottom) / 2};
  // Starts as true so that the false expected below shows the call wrote to it.
  bool box = true;
  EXPECT_FALSE(view_->ClickItemCheckBox(true, items[0], on_box, kCheckBoxKnownHit, nullptr, &box))
      << "no check boxes: a known hit answers false";
  EXPECT_FALSE(box);
  EXPECT_FALSE(view_->ClickItemCheckBox(true, nullptr, on_box, kCheckBoxSkinOffset));

  view_->SetCheckBoxes(true);
  std::vector<std::string> order;
  // The three handlers write into one list, so the check covers their order as well as their
  // number: the click first, then the changed mark, then the end.
  view_->OnItemCheckBoxClick = [&](TListItem* item) { order.push_back("click " + item->Caption()); };
  view_->OnItemChecked = [&](TObject*, TListItem* item) { order.push_back("checked " + item->Caption()); };
  view_->OnItemCheckBoxClickEnd = [&](TListItem* item) { order.push_back("end " + item->Caption()); };
  EXPECT_FALSE(view_->ClickItemCheckBox(true, items[0], beside, kCheckBoxSkinOffset, nullptr, &box));
  EXPECT_FALSE(box);
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(view_->ClickItemCheckBox(true, items[0], on_box, kCheckBoxSkinOffset, nullptr, &box));
  EXPECT_TRUE(box);
  EXPECT_EQ(order, (std::vector<std::string>{"click a", "checked a", "end a"}));
  EXPECT_TRUE(GetItemChecked(items[0]));
  // With false as the first argument the call reports whether the point is on the box and leaves
  // the mark alone.
  EXPECT_TRUE(view_->ClickItemCheckBox(false, items[0], on_box, kCheckBoxSkinOffset));
  EXPECT_TRUE(GetItemChecked(items[0])) << "a hit test toggles nothing";
  // The box moves with its offset.
  EXPECT_FALSE(view_->ClickItemCheckBox(false, items[0], on_box, 40));
  // With the offset at 40 the box covers x = 45, while 12, which hit it before, now lies to its
  // left.
  EXPECT_TRUE(view_->ClickItemCheckBox(false, items[0], {bounds.Left + 45, on_box.Y}, 40));
}
