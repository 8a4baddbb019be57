// The view's counts of the texts in its cells: which columns no row has a text in, kept as rows
// come and go and as texts change in every way a text can, rows hidden in collapsed groups
// counting and group rows not, and the owner told of each column that became empty or has a
// text again, once per change (a bracket that empties and refills the list tells what changed
// in the end).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "listview/items_bracket.h"
#include "listview/sub_items.h"
#include "tests/listview/list_view_fixture.h"

namespace {

class EmptyColumnsTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({60, 60, 60});
    view_->OnColumnEmptyChange = [this](TObject*, int column, bool empty) { told_.emplace_back(column, empty); };
  }
  // A row with these texts (caption, then the sub-items).
  TkListItem* Row(const std::vector<std::string>& texts, int group = -1) {
    TkListItem* item = view_->Items()->AddToGroup(group);
    item->SetCaption(texts.front());
    for (std::size_t i = 1; i < texts.size(); ++i) item->SubItems()->Add(texts[i]);
    return item;
  }
  // The columns the view holds empty now, as a string of 'e' (empty) and '-'.
  std::string Empty() const {
    std::string marks;
    for (int c = 0; c < 3; ++c) marks += view_->ColumnEmpty(c) ? 'e' : '-';
    return marks;
  }
  // What the owner was told since the last look; the last word of each column is what the view
  // holds now.
  std::vector<std::pair<int, bool>> Told() {
    for (const auto& [column, empty] : told_)
      if (Last(column, empty)) EXPECT_EQ(empty, view_->ColumnEmpty(column)) << "column " << column;
    return std::exchange(told_, {});
  }
  // Whether (column, empty) is the last word told of the column.
  bool Last(int column, bool empty) const {
    for (auto it = told_.rbegin(); it != told_.rend(); ++it)
      if (it->first == column) return it->second == empty;
    return false;
  }

  std::vector<std::pair<int, bool>> told_;
};

using TTold = std::vector<std::pair<int, bool>>;

}  // namespace

TEST_F(EmptyColumnsTest, EveryChangeOfATextIsCountedAndToldOnce) {
  EXPECT_EQ(Empty(), "---") << "a view without rows has no empty column";
  // Rows added in a bracket: told when it closes.
  TkListItem* first = nullptr;
  InItemsBracket(view_->Items(), [&] {
    first = Row({"a", "", ""});
    Row({"b", "", ""});
    EXPECT_TRUE(told_.empty()) << "nothing is told inside the bracket";
  });
  EXPECT_EQ(Empty(), "-ee");
  EXPECT_EQ(Told(), (TTold{{1, true}, {2, true}}));
  EXPECT_EQ(view_->CountedRows(), 2);

  struct TCase {
    const char* what;
    std::function<void()> change;
    const char* empty;
    TTold told;
  };
  TkListItem* third = nullptr;
  const TCase cases[] = {
      {"a text put into a cell", [&] { first->SubItems()->Put(0, "x"); }, "--e", {{1, false}}},
      {"a second text in that column", [&] { view_->Items()->Item(1)->SubItems()->Put(0, "y"); }, "--e", {}},
      {"one of them taken away", [&] { first->SubItems()->Put(0, ""); }, "--e", {}},
      {"the other too", [&] { view_->Items()->Item(1)->SubItems()->Put(0, ""); }, "-ee", {{1, true}}},
      {"a row with a text added", [&] { third = Row({"c", "", "z"}); }, "-e-", {{2, false}}},
      // Its texts move one column on: the third column's text goes past the last column.
      {"a sub-item inserted in front", [&] { third->SubItems()->Insert(0, "w"); }, "--e", {{1, false}, {2, true}}},
      {"and deleted again", [&] { third->SubItems()->Delete(0); }, "-e-", {{1, true}, {2, false}}},
      {"the captions emptied", [&] {
         InItemsBracket(view_->Items(), [&] {
           for (int i = 0; i < view_->Items()->Count(); ++i) view_->Items()->Item(i)->SetCaption("");
         });
       }, "ee-", {{0, true}}},
      {"the sub-items cleared", [&] { third->SubItems()->Clear(); }, "eee", {{2, true}}},
      {"texts taken from another row", [&] {
         TkListItem* source = Row({"s", "t", ""});
         third->Assign(source);
         source->Free();
       }, "--e", {{0, false}, {1, false}}},
      {"the row with the texts freed", [&] { third->Free(); }, "eee", {{0, true}, {1, true}}},
      {"the list emptied", [&] { view_->Items()->Clear(); }, "---", {{0, false}, {1, false}, {2, false}}},
  };
  for (const TCase& c : cases) {
    c.change();
    EXPECT_EQ(Empty(), c.empty) << c.what;
    EXPECT_EQ(Told(), c.told) << c.what;
  }
  EXPECT_EQ(view_->CountedRows(), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(view_->FilledRows(c), 0) << c;
}

TEST_F(EmptyColumnsTest, ABracketThatEmptiesAndRefillsTellsOnlyWhatChangedInTheEnd) {
  Row({"a", "", "x"});
  Told();
  EXPECT_EQ(Empty(), "-e-");
  // A filter's rebuild: the same shape of rows again.
  InItemsBracket(view_->Items(), [&] {
    view_->Items()->Clear();
    Row({"b", "", "y"});
    Row({"c", "", ""});
  });
  EXPECT_EQ(Empty(), "-e-");
  EXPECT_EQ(Told(), TTold{}) << "nothing changed for the owner";
  // A search that finds a row with a text where none was, and none where one was.
  InItemsBracket(view_->Items(), [&] {
    view_->Items()->Clear();
    Row({"d", "z", ""});
  });
  EXPECT_EQ(Empty(), "--e");
  EXPECT_EQ(Told(), (TTold{{1, false}, {2, true}}));
}

TEST_F(EmptyColumnsTest, RowsOfCollapsedGroupsCountAndGroupRowsDoNot) {
  view_->SetCheckBoxes(true);
  view_->SetOpenOwnerDraw(true);
  view_->SetOpenGroupDraw(true);
  view_->Groups()->Add();
  view_->Groups()->Add();
  Row({"a", "", ""}, 0);
  TkListItem* texted = Row({"b", "", "x"}, 1);
  ASSERT_NE(view_->Groups()->Items(0)->GroupRow, nullptr);
  EXPECT_EQ(view_->CountedRows(), 2) << "the group rows, captioned \"Group\", are no rows of texts";
  EXPECT_EQ(Empty(), "-e-");
  Told();
  view_->Groups()->Items(1)->SetGroupExpand(false);
  ASSERT_TRUE(texted->Hidden);
  EXPECT_EQ(Empty(), "-e-") << "a row hidden in a collapsed group is still the list's";
  EXPECT_EQ(Told(), TTold{});
  // A member added to the collapsed group goes straight to its hidden list, and counts.
  Row({"c", "y", ""}, 1);
  EXPECT_EQ(Empty(), "---");
  view_->Groups()->Items(1)->SetGroupExpand(true);
  EXPECT_EQ(Empty(), "---");
  EXPECT_EQ(view_->CountedRows(), 3);
}
