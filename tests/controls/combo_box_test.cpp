// The skinned combo box: the face's height, place and pictures by state, the drop-down's size and
// side, hover against picking, the close rules (outside, face, bar, keys) with the focus left
// where it was, the disabled face and the face's hint for a text that does not fit.
#include <string>
#include <vector>

#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_list.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_combobox_list_form.h"
#include "tests/controls/scroll_bar_fixture.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr COLORREF kNormal = 0x303030;  // 0x00BBGGRR
constexpr COLORREF kHot = 0x505050;
constexpr COLORREF kClick = 0x707070;
constexpr COLORREF kDisabled = 0x909090;
constexpr int kItemHeight = 18;

class ComboBoxTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    edit = MakeComponent<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(250, 10, 120, 22);
    edit->OnKeyDown = [this](TObject*, WORD& key, TShiftState) { edit_keys.push_back(key); };
    combo = AddCombo(20, 20, 20);
    form->Show();
    edit->SetFocus();
    Pump();
  }

  TSkComboBox* AddCombo(int left, int top, int items) {
    auto* c = MakeComponent<TSkComboBox>(form);
    c->SetParent(form);
    UseFixedFont(c, 10);
    c->SetItemHeight(kItemHeight);
    c->SetComboboxHeight(24);
    c->SetBounds(left, top, 180, 24);
    SolidPicture(*c->Background(), 30, 24, kNormal);
    SolidPicture(*c->BackgroundHot(), 30, 24, kHot);
    SolidPicture(*c->BackgroundClick(), 30, 24, kClick);
    SolidPicture(*c->BackgroundDisable(), 30, 24, kDisabled);
    for (int i = 0; i < items; ++i) c->Items()->Add("Item " + std::to_string(i + 1));
    c->SetItemIndex(0);
    c->OnChange = [this](TObject*) { ++changes; };
    c->OnCloseUp = [this](TObject*) { ++close_ups; };
    return c;
  }

  void DropDown(TSkComboBox* c) {
    Click(c->Face(), 20, 12);
    ASSERT_TRUE(c->DroppedDown());
  }
  TRect ScreenRect(TControl* c) {
    const TPoint origin = c->ClientToScreen({0, 0});
    return Bounds(origin.X, origin.Y, c->Width(), c->Height());
  }
  // A point on the face where no text is drawn.
  COLORREF FaceColour(TSkComboBox* c) { return PixelAt(c->Face(), c->Face()->Width() - 3, 2); }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TSkComboBox* combo = nullptr;
  std::vector<WORD> edit_keys;
  int changes = 0;
  int close_ups = 0;
};

TEST(ComboDropDownRectTest, OpensBelowUnlessItPassesTheFormAndFitsAbove) {
  const TRect form{100, 100, 500, 400};
  struct Case {
    int face_y;
    int height;
    int top;
  };
  for (const Case& c : {Case{120, 146, 144}, Case{350, 146, 204}, Case{230, 146, 254},
                        Case{240, 146, 264}, Case{246, 146, 100}, Case{350, 20, 374}}) {
    EXPECT_EQ(ComboDropDownRect({120, c.face_y}, 24, 180, c.height, form), Bounds(120, c.top, 180, c.height))
        << c.face_y << " " << c.height;
  }
}

TEST_F(ComboBoxTest, TheFaceHeightFollowsItsRules) {
  struct Case {
    int combobox_height;
    bool margins;
    int background_height;
    int face;
  };
  for (const Case& c : {Case{30, true, 24, 30}, Case{0, false, 24, 24}, Case{-1, true, 24, 24},
                        Case{0, true, 24, kItemHeight}, Case{0, false, 9, kItemHeight}, Case{-5, false, 24, 24}}) {
    auto* box = MakeComponent<TSkComboBox>(form);
    box->SetParent(form);
    box->SetItemHeight(kItemHeight);
    SolidPicture(*box->Background(), 30, c.background_height, kNormal);
    if (c.margins) box->BackgroundOption()->SetMargins(6, 0, 26, 0);
    box->SetComboboxHeight(c.combobox_height);
    box->SetBounds(10, 100, 150, 40);
    EXPECT_EQ(box->FaceHeight(), c.face) << c.combobox_height << " " << c.margins << " " << c.background_height;
    EXPECT_EQ(box->Face()->BoundsRect(), Bounds(10, 140 - c.face, 150, c.face));
    box->Free();
  }
}

TEST_F(ComboBoxTest, TheFaceShowsThePictureOfItsState) {
  EXPECT_EQ(FaceColour(combo), kNormal);
  MoveTo(combo->Face(), 100, 12);
  EXPECT_EQ(FaceColour(combo), kHot);
  Click(combo->Face(), 100, 12);
  EXPECT_EQ(FaceColour(combo), kClick);
  combo->CloseDropDown();
  MoveTo(form, 300, 200);
  Pump();
  EXPECT_EQ(FaceColour(combo), kNormal);
  // An empty state picture falls through to the next.
  combo->BackgroundHot()->Assign(nullptr);
  MoveTo(combo->Face(), 100, 12);
  EXPECT_EQ(FaceColour(combo), kNormal);
}

TEST_F(ComboBoxTest, TheDropDownHasRoomForDropDownCountRowsAndABorder) {
  combo->SetDropDownCount(8);
  DropDown(combo);
  TSkComboboxListForm* list_form = combo->ListForm();
  EXPECT_TRUE(list_form->PoppedUp());
  const TRect face = ScreenRect(combo->Face());
  EXPECT_EQ(ScreenRect(list_form), Bounds(face.Left, face.Bottom, 180, 8 * kItemHeight + 2));
  EXPECT_EQ(list_form->Height(), 146);
  EXPECT_TRUE(combo->VScrollBar()->Visible());  // 20 items, 8 rows
  EXPECT_EQ(combo->VScrollBar()->Max(), 19);
  EXPECT_EQ(combo->VScrollBar()->PageSize(), 8);
  EXPECT_EQ(combo->List()->Items()->Count(), 20);

  combo->CloseDropDown();
  auto* empty = AddCombo(20, 60, 0);
  DropDown(empty);
  EXPECT_EQ(empty->ListForm()->Height(), kItemHeight + 2);  // one row
  EXPECT_FALSE(empty->VScrollBar()->Visible());
}

TEST_F(ComboBoxTest, NearTheBottomOfTheFormItOpensAbove) {
  auto* low = AddCombo(20, 250, 20);
  DropDown(low);
  const TRect face = ScreenRect(low->Face());
  EXPECT_EQ(ScreenRect(low->ListForm()), Bounds(face.Left, face.Top - 146, 180, 146));
}

TEST_F(ComboBoxTest, HoveringMovesTheHighlightButNotTheValue) {
  combo->SetItemIndex(1);
  changes = 0;
  DropDown(combo);
  TSkComboBoxList* list = combo->List();
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->TopIndex(), 1);  // the list opens with the value at its top
  MoveTo(list, 30, 2 * kItemHeight + 5);
  EXPECT_EQ(combo->HoverIndex(), 3);
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(combo->DroppedDown());
  Pump();
  EXPECT_EQ(PixelAt(list, 2, 2 * kItemHeight + 2), ColorToRGB(combo->ItemHotBgColor()));
  EXPECT_EQ(PixelAt(list, 2, 0 * kItemHeight + 2), ColorToRGB(combo->Color()));
  // Texts start TextOffX + 3 in: the hot item's in ItemHotColor, the others' in ItemColor.
  EXPECT_EQ(PixelAt(list, 9, 2 * kItemHeight + 9), ColorToRGB(combo->ItemHotColor()));
  EXPECT_EQ(PixelAt(list, 7, 2 * kItemHeight + 9), ColorToRGB(combo->ItemHotBgColor()));
  EXPECT_EQ(PixelAt(list, 9, 0 * kItemHeight + 9), ColorToRGB(combo->Font()->Color()));
  combo->SetItemColor(clRed);
  combo->List()->Repaint();
  EXPECT_EQ(PixelAt(list, 9, 0 * kItemHeight + 9), ColorToRGB(clRed));
  // A click picks the item and the release closes the list.
  Click(list, 30, 2 * kItemHeight + 5);
  EXPECT_EQ(combo->ItemIndex(), 3);
  EXPECT_EQ(combo->Text(), "Item 4");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(close_ups, 1);
  EXPECT_TRUE(edit->Focused());
}

TEST_F(ComboBoxTest, APressOutsideClosesAndAPressOnTheBarKeepsItOpen) {
  DropDown(combo);
  TSkScrollBar* bar = combo->VScrollBar();
  ASSERT_TRUE(bar->Visible());
  Click(bar, bar->Width() / 2, bar->Height() - 30);  // the space below the thumb: a page down
  EXPECT_TRUE(combo->DroppedDown());
  const int top = combo->List()->TopIndex();
  EXPECT_EQ(top, bar->LargeChange());
  EXPECT_EQ(bar->Position(), top);
  EXPECT_EQ(combo->ItemIndex(), 0);
  // The drop-down still holds the mouse: an item can be picked and a press outside closes it.
  Click(combo->List(), 30, 5);
  EXPECT_EQ(combo->ItemIndex(), top);
  EXPECT_FALSE(combo->DroppedDown());

  DropDown(combo);
  Click(form, 300, 250);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(close_ups, 2);
  EXPECT_EQ(combo->ItemIndex(), top);

  // A press on the face while the list is down closes it (and does not open it again).
  DropDown(combo);
  Click(combo->Face(), 20, 12);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(close_ups, 3);
}

TEST_F(ComboBoxTest, KeysGoToTheListWhileTheFocusedControlKeepsTheFocus) {
  DropDown(combo);
  ASSERT_TRUE(edit->Focused());
  Key(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 1);  // an arrow key picks
  EXPECT_EQ(changes, 1);
  Key(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_TRUE(combo->DroppedDown());
  Key(VK_RETURN);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_TRUE(edit->Focused());
  EXPECT_TRUE(edit_keys.empty());
  DropDown(combo);
  Key(VK_END);
  EXPECT_EQ(combo->ItemIndex(), 19);
  EXPECT_EQ(combo->List()->TopIndex(), 12);
  EXPECT_EQ(combo->VScrollBar()->Position(), 12);
  Key(VK_ESCAPE);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 19);
  EXPECT_TRUE(edit_keys.empty());
  // Closed, the keys are the edit's again.
  Key(VK_DOWN);
  EXPECT_EQ(edit_keys, std::vector<WORD>{VK_DOWN});
}

TEST_F(ComboBoxTest, ADisabledComboBoxShowsItsDisabledFaceAndDoesNotDropDown) {
  // The face's text starts TextOffX + 4 in.
  EXPECT_EQ(PixelAt(combo->Face(), 10, 12), ColorToRGB(combo->Font()->Color()));
  combo->SetEnabled(false);
  Pump();
  EXPECT_EQ(FaceColour(combo), kDisabled);
  EXPECT_EQ(PixelAt(combo->Face(), 10, 12), ColorToRGB(clGrayText));
  combo->SetFontDisableColor(clRed);
  Pump();
  EXPECT_EQ(PixelAt(combo->Face(), 10, 12), ColorToRGB(clRed));
  Click(combo->Face(), 20, 12);
  EXPECT_FALSE(combo->DroppedDown());
  combo->BackgroundDisable()->Assign(nullptr);
  Pump();
  EXPECT_EQ(FaceColour(combo), kNormal);
  combo->SetEnabled(true);
  Click(combo->Face(), 20, 12);
  EXPECT_TRUE(combo->DroppedDown());
}

TEST_F(ComboBoxTest, ALongTextIsCutOnTheFaceAndShownWholeInItsHint) {
  combo->SetShowHint(true);
  const std::string long_text = "A very long choice that is much wider than the face of the box";
  combo->Items()->Add(long_text);
  combo->SetItemIndex(20);
  Pump();
  EXPECT_EQ(combo->Face()->Hint(), long_text);
  EXPECT_TRUE(combo->Face()->ShowHint());
  // The text ends before the face's right margin and the right end shows the picture.
  EXPECT_EQ(FaceColour(combo), kNormal);
  combo->SetItemIndex(2);
  Pump();
  EXPECT_EQ(combo->Face()->Hint(), "");
  EXPECT_FALSE(combo->Face()->ShowHint());
}

TEST_F(ComboBoxTest, TheComboBoxWindowIsNeverSeen) {
  // The model's window lies under the face, but only the face shows and takes the mouse.
  EXPECT_EQ(PixelAt(form, 25, 25), kNormal);
  Click(form, 25, 25);
  EXPECT_TRUE(combo->DroppedDown());
}

}  // namespace
