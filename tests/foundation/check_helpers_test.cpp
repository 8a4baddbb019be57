// Check helpers on the skinned list view (group header rows never count as data rows, hidden
// members do, every item is checked) and on picture check boxes (the ImageIndex transitions).
// Also: the skinned list view's columns translate like any list view's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "foundation/check_helpers.h"
#include "foundation/language.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/list_items.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Adds grouped rows to the list view of the base fixture. A test that needs an empty view leaves
// out FillGroups.
class CheckHelpers : public SkListViewTest {
 protected:
  // Two groups drawn as rows of their own (three and two members) and one row outside groups.
  void FillGroups() {
    AddColumns({100});
    view_->SetCheckBoxes(true);
    // With this setting the group header rows are items in AllItems too, which is why six added
    // rows give a count of eight.
    view_->SetOpenGroupDraw(true);
    view_->Groups()->Add();
    view_->Groups()->Add();
    TkListItems* items = view_->Items();
    // So rows[0] to rows[2] are in group 0, rows[3] and rows[4] in group 1, and rows[5], added
    // with -1, in no group.
    for (int group : {0, 0, 0, 1, 1, -1}) {
      TkListItem* item = items->AddToGroup(group);
      item->SetCaption("Row " + std::to_string(rows.size()));
      rows.push_back(item);
    }
    Pump();
    ASSERT_EQ(view_->AllItems.GetCount(), 8) << "six rows and two group rows";
  }
  TkListItem* GroupRow(int group) { return view_->Groups()->Items(group)->GroupRow; }

  std::vector<TkListItem*> rows;
};

TEST_F(CheckHelpers, NoViewOrNoRowsCountsNothing) {
  // A bare nullptr has no type to deduce the view from, so the template argument is written out.
  EXPECT_EQ(CountCheckedItems<TSkListView>(nullptr), 0);
  EXPECT_EQ(CountDataItems<TSkListView>(nullptr), 0);
  CheckAllItems<TSkListView>(nullptr, true);
  EXPECT_EQ(CountCheckedItems(view_), 0);
  EXPECT_EQ(CountDataItems(view_), 0);
  CheckAllItems(view_, true);
  EXPECT_EQ(view_->FCheckedCount, 0);
}

TEST_F(CheckHelpers, CheckedGroupRowsAreNeverCounted) {
  FillGroups();
  EXPECT_EQ(CountDataItems(view_), 6);
  EXPECT_EQ(CountCheckedItems(view_), 0);

  // A group row's own mark, without its members.
  TkListItem* row = GroupRow(1);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->GroupItem);
  // The mark is set on the header row alone. The count of 0 below shows both that its members
  // stayed unchecked and that the header itself is left out.
  row->SetCheckedState(true);
  ASSERT_TRUE(GetItemChecked(row));
  EXPECT_EQ(CountCheckedItems(view_), 0);

  SetItemChecked(rows[0], true);
  SetItemChecked(rows[5], true);
  // The header of group 1 is still marked here, so a count that included it would give 3.
  EXPECT_EQ(CountCheckedItems(view_), 2);
}

TEST_F(CheckHelpers, HiddenRowsCountWithTheirSavedMark) {
  FillGroups();
  rows[1]->Hide();
  ASSERT_TRUE(rows[1]->Hidden);
  // The mark of a hidden row goes to SavedChecked, and the count has to find it there.
  SetItemChecked(rows[1], true);
  EXPECT_TRUE(rows[1]->SavedChecked);
  EXPECT_EQ(CountDataItems(view_), 6) << "a hidden row is still a row";
  EXPECT_EQ(CountCheckedItems(view_), 1);
}

TEST_F(CheckHelpers, CheckAllItemsMarksEveryItemGroupRowsAndHiddenOnesIncluded) {
  FillGroups();
  rows[4]->Hide();
  CheckAllItems(view_, true);
  // The loop runs over all eight items, headers and the hidden row included, while the count after
  // it takes only the six data rows.
  for (int i = 0; i < view_->AllItems.GetCount(); ++i) {
    EXPECT_TRUE(GetItemChecked(view_->AllItems.GetItem(i))) << view_->AllItems.GetItem(i)->Caption();
  }
  EXPECT_EQ(CountCheckedItems(view_), 6);
  CheckAllItems(view_, false);
  for (int i = 0; i < view_->AllItems.GetCount(); ++i) EXPECT_FALSE(GetItemChecked(view_->AllItems.GetItem(i)));
  EXPECT_EQ(CountCheckedItems(view_), 0);
}

TEST_F(CheckHelpers, SkinnedListViewColumnsAreTranslated) {
  AddColumns({100, 80});
  view_->SetName("lvRecords");
  form_->SetName("FormRecords");
  TExtIniFile ini;
  // The section name joins the program and form names with an underscore. Column indexes start at
  // 0, so this entry is for the second column, and the first, which has no entry, keeps its
  // caption.
  ini.LoadFromStrings({"[Velmora_FormRecords]", "lvRecords.Columns[1].Caption=Datum"});
  TranslateForm(ini, "Velmora", form_, SkinnedFormTranslators());
  EXPECT_EQ(view_->Column(0)->Caption(), "C1");
  EXPECT_EQ(view_->Column(1)->Caption(), "Datum");
}

// A picture check box with its four pictures.
TImageNote* MakeCheckBox(TComponent* owner, bool enabled, int index) {
  auto* note = MakeComponent<TImageNote>(owner);
  // The pictures must exist for the indexes 0 to 3 to name one; -1 stands for no picture.
  for (int i = 0; i < 4; ++i) note->Items()->Add();
  note->SetEnabled(enabled);
  note->SetImageIndex(index);
  return note;
}

TEST_F(CheckHelpers, ImageNoteTransitions) {
  struct Case {
    const char* operation;
    bool enabled;  // the note's state before
    int before;
    int after;
    bool enabled_after;
  };
  // Pictures 0 and 1 are unchecked and checked while enabled, 2 and 3 the same while disabled.
  // Checking and unchecking pick the picture by the enabled state, whatever the index was: a
  // disabled note at 0 goes to 3 when checked. Toggling gives 0 only from 1 and otherwise 1, also
  // on a disabled note.
  const Case cases[] = {
      {"check", true, 0, 1, true},
      {"check", false, 2, 3, false},
      {"check", false, 0, 3, false},
      {"uncheck", true, 1, 0, true},
      {"uncheck", false, 3, 2, false},
      {"uncheck", true, 3, 0, true},
      {"disable", true, 0, 2, false},
      {"disable", true, 1, 3, false},
      {"disable", true, -1, 3, false},  // no picture yet counts as checked here
      {"enable", false, 2, 0, true},
      {"enable", false, 3, 1, true},
      {"enable", false, 0, 0, true},
      {"toggle", true, 0, 1, true},
      {"toggle", true, 1, 0, true},
      {"toggle", false, 2, 1, false},
      {"toggle", false, 3, 1, false},  // a disabled checked note comes out as 1
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.operation) + " from " + std::to_string(c.before);
    // Each case gets a new note whose state is set directly, not through the helpers, so pairs
    // such as disabled with picture 0 can be tested.
    TImageNote* note = MakeCheckBox(form_, c.enabled, c.before);
    const std::string op = c.operation;
    if (op == "check") SetImageNoteChecked(note, true);
    if (op == "uncheck") SetImageNoteChecked(note, false);
    if (op == "disable") SetImageNoteEnabled(note, false);
    if (op == "enable") SetImageNoteEnabled(note, true);
    if (op == "toggle") ToggleImageNoteChecked(note);
    EXPECT_EQ(note->ImageIndex(), c.after) << what;
    EXPECT_EQ(note->Enabled(), c.enabled_after) << what;
  }

  // The index alone is varied here. No picture reads as unchecked, although disabling such a note
  // gives the checked picture 3.
  const std::pair<int, bool> checked[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {3, true}};
  for (const auto& [index, expected] : checked) {
    EXPECT_EQ(IsImageNoteChecked(MakeCheckBox(form_, true, index)), expected) << index;
  }
  // All four helpers must accept a null note; the last three calls pass simply by returning.
  TImageNote* none = nullptr;
  EXPECT_FALSE(IsImageNoteChecked(none));
  SetImageNoteChecked(none, true);
  SetImageNoteEnabled(none, true);
  ToggleImageNoteChecked(none);
}

}  // namespace
