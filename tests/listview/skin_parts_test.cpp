// The skin parts of the list view: their defaults (part of the stored form format), indexed
// access, the values they keep in the view, clamping, the progress picture, the label font,
// automatic margins and the detection of rows that share their edges.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Sets values through a view's item, group and header skin parts and reads them back from the
// part, from the view or from the picture object. The three parts come from the view itself, and
// several tests write through one and read through the other, so a value must be the same on both
// sides. Changes are expected to take effect within the setter call: the tests read the result
// straight after it, with no repaint or message loop between. MakePicture supplies the images; its
// bitmap is gone when it returns, so the tests rely on the TPicture keeping content of its own.
class SkinPartsTest : public SkListViewTest {
 protected:
  // A picture of a bitmap of that size, filled with one colour.
  static void MakePicture(TPicture& picture, int width, int height, TColor color = clWhite) {
    TBitmap bitmap(width, height);
    bitmap.Canvas()->Brush()->SetColor(color);
    bitmap.Canvas()->FillRect(TRect{0, 0, width, height});
    picture.SetGraphic(&bitmap);
  }
};

// One row of the defaults table. The reader returns int so that numbers, colours and flags fit in
// one table; flags are converted with int{...} and expected as 0 or 1.
struct DefaultCase {
  const char* name;
  std::function<int(TSkListView*)> read;
  int expected;
};

}  // namespace

TEST_F(SkinPartsTest, DefaultsOfEveryPart) {
  // Colours are TColor values with blue in the high byte, so LabelHoverColor 0xFF0000 is blue, not
  // red. System colours such as clHighlight are expected as the constant itself, not as the RGB
  // value it stands for on the machine. For the two BgOption rows, 1 means that the margins are
  // empty.
  const std::vector<DefaultCase> cases = {
      {"EditHeight", [](TSkListView* v) { return v->AllSkinItem()->EditHeight(); }, 20},
      {"TextOffset", [](TSkListView* v) { return v->AllSkinItem()->TextOffset(); }, 10},
      {"ItemLeftOffset", [](TSkListView* v) { return v->AllSkinItem()->ItemLeftOffset(); }, 0},
      {"ItemCheckBoxLeftOffset", [](TSkListView* v) { return v->AllSkinItem()->ItemCheckBoxLeftOffset(); }, 10},
      {"StarMaxCount", [](TSkListView* v) { return v->AllSkinItem()->StarMaxCount(); }, 5},
      {"ItemHeight", [](TSkListView* v) { return v->AllSkinItem()->ItemHeight(); }, 26},
      {"ItemDrawStep", [](TSkListView* v) { return v->AllSkinItem()->ItemDrawStep(); }, 0},
      {"LabelLineHeight", [](TSkListView* v) { return v->AllSkinItem()->LabelLineHeight(); }, 8},
      {"ItemGridColor", [](TSkListView* v) { return v->AllSkinItem()->ItemGridColor(); }, clNone},
      {"ComboBoxBorderColor", [](TSkListView* v) { return v->AllSkinItem()->ComboBoxBorderColor(); }, 0xF0CAA6},
      {"ProgressStartColor", [](TSkListView* v) { return v->AllSkinItem()->ProgressStartColor(); }, 0xFFFFFF},
      {"ProgressCenterColor", [](TSkListView* v) { return v->AllSkinItem()->ProgressCenterColor(); }, 0x008000},
      {"ProgressEndColor", [](TSkListView* v) { return v->AllSkinItem()->ProgressEndColor(); }, 0xFFFFFF},
      {"LabelHoverColor", [](TSkListView* v) { return v->AllSkinItem()->LabelHoverColor(); }, 0xFF0000},
      {"EditBorderColor", [](TSkListView* v) { return v->AllSkinItem()->EditBorderColor(); }, 0xF0CAA6},
      {"ProgressBorderColor", [](TSkListView* v) { return v->AllSkinItem()->ProgressBorderColor(); }, 0xA0FFA0},
      {"ItemDrawStepColor", [](TSkListView* v) { return v->AllSkinItem()->ItemDrawStepColor(); }, clBackground},
      {"ItemHoverColor", [](TSkListView* v) { return v->AllSkinItem()->ItemHoverColor(); }, 0xFFFF96},
      {"ItemSelectColor", [](TSkListView* v) { return v->AllSkinItem()->ItemSelectColor(); }, 0xDAB5FF},
      {"ComboBoxItemHotBgColor", [](TSkListView* v) { return v->AllSkinItem()->ComboBoxItemHotBgColor(); },
       clHighlight},
      {"ComboBoxItemHotColor", [](TSkListView* v) { return v->AllSkinItem()->ComboBoxItemHotColor(); },
       clHighlightText},
      {"ComboBoxItemBgColor", [](TSkListView* v) { return v->AllSkinItem()->ComboBoxItemBgColor(); }, clWindow},
      {"ComboBoxListFrameColor", [](TSkListView* v) { return v->AllSkinItem()->ComboBoxListFrameColor(); },
       clWindowFrame},
      {"ComboBoxItemColor", [](TSkListView* v) { return v->AllSkinItem()->ComboBoxItemColor(); }, clDefault},
      {"ButtonDisableColor", [](TSkListView* v) { return v->AllSkinItem()->ButtonDisableColor(); }, clGrayText},
      {"IconCommentWordBreak", [](TSkListView* v) { return int{v->AllSkinItem()->IconCommentWordBreak()}; }, 0},
      {"LabelFontParent", [](TSkListView* v) { return int{v->AllSkinItem()->LabelFontParent()}; }, 1},
      {"ButtonDownTextOffset", [](TSkListView* v) { return int{v->AllSkinItem()->ButtonDownTextOffset()}; }, 1},
      {"ItemPic_BgFillBlank", [](TSkListView* v) { return int{v->AllSkinItem()->ItemPic_BgFillBlank()}; }, 1},
      {"ItemPic_BgCrossMode", [](TSkListView* v) { return int{v->AllSkinItem()->ItemPic_BgCrossMode()}; }, 0},
      {"ItemPic_BgOption", [](TSkListView* v) { return int{v->AllSkinItem()->ItemPic_BgOption()->Empty()}; }, 1},
      {"LabelHoverUnderline", [](TSkListView* v) { return int{v->AllSkinItem()->LabelHoverUnderline()}; }, 0},
      {"GroupClickExpand", [](TSkListView* v) { return int{v->AllSkinGroup()->GroupClickExpand()}; }, 0},
      {"GroupCanExpand", [](TSkListView* v) { return int{v->AllSkinGroup()->GroupCanExpand()}; }, 1},
      {"GroupLeftOffSet", [](TSkListView* v) { return v->AllSkinGroup()->GroupLeftOffSet(); }, 0},
      {"GroupCheckboxLeftOffset", [](TSkListView* v) { return v->AllSkinGroup()->GroupCheckboxLeftOffset(); }, 5},
      {"GroupLineHeight", [](TSkListView* v) { return v->AllSkinGroup()->GroupLineHeight(); }, 2},
      {"GroupLineRightPer", [](TSkListView* v) { return v->AllSkinGroup()->GroupLineRightPer(); }, 100},
      {"GroupLineStartColor", [](TSkListView* v) { return v->AllSkinGroup()->GroupLineStartColor(); }, 0x181818},
      {"GroupLineEndColor", [](TSkListView* v) { return v->AllSkinGroup()->GroupLineEndColor(); }, 0xA0A0A0},
      {"GroupLineColorVertical", [](TSkListView* v) { return int{v->AllSkinGroup()->GroupLineColorVertical()}; }, 1},
      {"GroupPic_BgOption", [](TSkListView* v) { return int{v->AllSkinGroup()->GroupPic_BgOption()->Empty()}; }, 1},
      {"VertScrollBarCross", [](TSkListView* v) { return int{v->AllSkinHeader()->VertScrollBarCross()}; }, 0},
      {"GradientColorStart", [](TSkListView* v) { return v->AllSkinHeader()->GradientColorStart(); }, 0xC0C0C0},
      {"GradientColorStop", [](TSkListView* v) { return v->AllSkinHeader()->GradientColorStop(); }, clBtnFace},
      {"HeaderDividingColor", [](TSkListView* v) { return v->AllSkinHeader()->HeaderDividingColor(); }, 0xFFFFFF},
      {"HeaderCheckboxLeftOffset", [](TSkListView* v) { return v->AllSkinHeader()->HeaderCheckboxLeftOffset(); }, 5},
      {"HeaderLeftOffSet", [](TSkListView* v) { return v->AllSkinHeader()->HeaderLeftOffSet(); }, 0},
  };
  // A view made here, so that nothing done to view_ can pass for a default.
  TSkListView* fresh = MakeComponent<TSkListView>(form_);
  for (const DefaultCase& c : cases) EXPECT_EQ(c.read(fresh), c.expected) << c.name;
  // Runs over the whole enumeration up to lvpCount, so a picture id added before lvpCount is
  // checked too. Each id must give a picture object, because Graphic() is called on it; only the
  // graphic inside is null.
  for (int id = 0; id < lvpCount; ++id) {
    EXPECT_EQ(fresh->SkinPicture(static_cast<TLVSkinPicture>(id))->Graphic(), nullptr) << "picture " << id;
  }
  EXPECT_EQ(fresh->SkinPicture(lvpProgressImage)->View, nullptr) << "the progress picture invalidates nothing";
  EXPECT_EQ(fresh->SkinPicture(lvpItemPic_BgNormal)->View, fresh);
}

TEST_F(SkinPartsTest, IndexedValuesReachTheView) {
  TkLVSkinItem* item = view_->AllSkinItem();
  // Indexes are local to a family: 1001 is the text offset here but the checkbox offset in the
  // group part below. Reading through the view shows that the value arrived there and not only in
  // the part.
  item->SetInteger(1001, 14);
  EXPECT_EQ(view_->TextOffset(), 14);
  item->SetColor(2007, 0x123456);
  EXPECT_EQ(view_->ProgressBorderColor(), 0x123456);
  view_->AllSkinGroup()->SetInteger(1001, 9);
  EXPECT_EQ(view_->GroupCheckboxLeftOffset(), 9);
  view_->AllSkinHeader()->SetInteger(1000, 7);
  EXPECT_EQ(view_->ColumnHearderCheckboxLeftOffset(), 7);
  view_->AllSkinHeader()->SetColor(2000, 0x010203);
  EXPECT_EQ(view_->GradientColorStart(), 0x010203);

  // Compares pointers: GetPicture hands out the view's own picture object, not a copy. Picture
  // indexes are local to a family as well.
  EXPECT_EQ(item->GetPicture(4), view_->SkinPicture(lvpItemPic_BgNormal));
  EXPECT_EQ(view_->AllSkinGroup()->GetPicture(6), view_->SkinPicture(lvpGroupPic_Bg));
  EXPECT_EQ(view_->AllSkinHeader()->GetPicture(3), view_->SkinPicture(lvpHeaderChecked));
  // 15 and 19 exist while 16, checked below, does not. The item's numbering has a gap, so a plain
  // range check could not tell known indexes from unknown ones.
  EXPECT_NE(item->GetPicture(15), nullptr);
  EXPECT_NE(item->GetPicture(19), nullptr);

  // Indexes a family does not know read as nothing and are ignored.
  EXPECT_EQ(item->GetInteger(999), 0);
  // Zero is also black, so a caller cannot tell an unknown colour index from a black colour.
  EXPECT_EQ(item->GetColor(1), 0);
  EXPECT_EQ(item->GetPicture(16), nullptr);
  EXPECT_EQ(view_->AllSkinHeader()->GetPicture(6), nullptr);
  item->SetInteger(999, 5);
  item->SetPicture(16, nullptr);
  // Still the 14 set at the start of the test, so the write to index 999 did not land on a known
  // value.
  EXPECT_EQ(view_->TextOffset(), 14);
}

TEST_F(SkinPartsTest, ColoursAndPercentagesAreKeptInRange) {
  view_->AllSkinItem()->SetItemHoverColor(clDefault);
  EXPECT_EQ(view_->AllSkinItem()->ItemHoverColor(), 0xFFFF96);
  // The colour is moved off its default first. Without this step, a setter that merely ignored
  // clDefault would pass, as it could for the hover colour above.
  view_->AllSkinItem()->SetItemSelectColor(0x00FF00);
  EXPECT_EQ(view_->AllSkinItem()->ItemSelectColor(), 0x00FF00);
  view_->AllSkinItem()->SetItemSelectColor(clDefault);
  EXPECT_EQ(view_->AllSkinItem()->ItemSelectColor(), 0xDAB5FF);
  view_->AllSkinGroup()->SetGroupLineRightPer(150);
  EXPECT_EQ(view_->AllSkinGroup()->GroupLineRightPer(), 100);
  // This shows clamping rather than rejection: a refused -3 would leave the 100 from the step
  // before, but the result is 0.
  view_->AllSkinGroup()->SetGroupLineRightPer(-3);
  EXPECT_EQ(view_->AllSkinGroup()->GroupLineRightPer(), 0);
}

TEST_F(SkinPartsTest, TheProgressPictureIsCutToOnePixelWide) {
  TPicture picture;
  MakePicture(picture, 40, 12);
  // Index 12 is the progress picture. The 40 by 12 source ends up 1 by 12: only the width is cut,
  // the height stays.
  view_->AllSkinItem()->SetPicture(12, &picture);
  EXPECT_EQ(view_->AllSkinItem()->ProgressImage()->Width(), 1);
  EXPECT_EQ(view_->AllSkinItem()->ProgressImage()->Height(), 12);
}

TEST_F(SkinPartsTest, TheLabelFontFollowsTheViewOnlyWhenAsked) {
  TkLVSkinItem* item = view_->AllSkinItem();
  // Changing the label font directly is enough to clear LabelFontParent, which is on by default.
  // Turning it on again replaces the label font with the view's, so the size 20 is lost.
  item->LabelFont()->SetSize(20);
  EXPECT_FALSE(item->LabelFontParent());
  item->SetLabelFontParent(true);
  EXPECT_TRUE(item->LabelFontParent());
  EXPECT_TRUE(item->LabelFont()->Equals(*view_->Font()));
}

TEST_F(SkinPartsTest, AutomaticMarginsAreAThirdOfTheFirstPictureThatHasAWidth) {
  TkLVSkinItem* item = view_->AllSkinItem();
  // SetEmpty(false) is a request to work out the margins. With no picture to measure it has no
  // effect and the option stays empty.
  item->ItemPic_BgOption()->SetEmpty(false);
  EXPECT_TRUE(item->ItemPic_BgOption()->Empty()) << "no picture: nothing to take margins from";
  TPicture picture;
  MakePicture(picture, 30, 12);
  item->SetPicture(3, &picture);  // ItemPic_BgSelect
  item->ItemPic_BgOption()->SetEmpty(false);
  // Left and right come from the width, 30 / 3 = 10; top and bottom come from the height, 12 / 3 =
  // 4.
  EXPECT_EQ(item->ItemPic_BgOption()->Left(), 10);
  EXPECT_EQ(item->ItemPic_BgOption()->Top(), 4);
  EXPECT_EQ(item->ItemPic_BgOption()->Right(), 10);
  EXPECT_EQ(item->ItemPic_BgOption()->Bottom(), 4);
  MakePicture(picture, 60, 60);
  item->SetPicture(4, &picture);  // ItemPic_BgNormal comes first
  // Both pictures are set now. The normal one wins with 60 / 3 = 20, although its index is higher
  // and it was set later, so the search follows neither index order nor the order of setting.
  item->ItemPic_BgOption()->SetEmpty(false);
  EXPECT_EQ(item->ItemPic_BgOption()->Left(), 20);

  TkLVSkinGroup* group = view_->AllSkinGroup();
  MakePicture(picture, 9, 9);
  group->SetPicture(7, &picture);  // GroupPic_BgHover
  // GroupPic_Bg is not set in this test, so the search has to move on to the hover picture: 9 / 3
  // = 3 on each side.
  group->GroupPic_BgOption()->SetEmpty(false);
  EXPECT_EQ(group->GroupPic_BgOption()->Left(), 3);
  EXPECT_EQ(group->GroupPic_BgOption()->Bottom(), 3);
}

TEST_F(SkinPartsTest, AHoverPictureWithMatchingEdgesMakesRowsShareThem) {
  TkLVSkinItem* item = view_->AllSkinItem();
  TBitmap bitmap(10, 40);
  bitmap.Canvas()->Brush()->SetColor(clWhite);
  bitmap.Canvas()->FillRect(TRect{0, 0, 10, 40});
  bitmap.Canvas()->Brush()->SetColor(clBlue);
  // TRect leaves out its bottom edge, so these two calls paint exactly row 0 and row 39 blue and
  // leave the 38 rows between them white.
  bitmap.Canvas()->FillRect(TRect{0, 0, 10, 1});
  bitmap.Canvas()->FillRect(TRect{0, 39, 10, 40});
  TPicture picture;
  picture.SetGraphic(&bitmap);

  item->SetPicture(5, &picture);
  EXPECT_FALSE(item->ItemPic_BgCrossMode()) << "rows of 26 pixels are too low";
  view_->SetItemHeight(30);
  // The same picture is set again after the rows grow from 26 to 30. The test thus asks that
  // setting a picture runs the detection, not that a change of row height does.
  item->SetPicture(5, &picture);
  EXPECT_TRUE(item->ItemPic_BgCrossMode());

  // A picture whose middle matches its edges does not.
  item->SetItemPic_BgCrossMode(false);
  // The mode was switched off by hand just before, so this part checks only that an all-blue
  // picture does not turn it on, not that it would turn it off.
  TPicture plain;
  MakePicture(plain, 10, 40, clBlue);
  item->SetPicture(5, &plain);
  EXPECT_FALSE(item->ItemPic_BgCrossMode());
}

TEST_F(SkinPartsTest, GroupsOpenWhenTheGroupSkinChangesWhetherTheyMayCollapse) {
  // The group starts collapsed and GroupCanExpand is on by default, so the call below is a real
  // change. It must reach the groups already in the view, not just store the flag.
  view_->Groups()->Add()->GroupExpand = false;
  view_->AllSkinGroup()->SetGroupCanExpand(false);
  EXPECT_FALSE(view_->AllSkinGroup()->GroupCanExpand());
  EXPECT_TRUE(view_->Groups()->Items(0)->GroupExpand);
}

TEST_F(SkinPartsTest, TheHeaderHeightIsTheHeaderWindows) {
  AddColumns({100});
  EXPECT_GT(view_->AllSkinHeader()->HeaderHeight(), 0);
  // This view has no header window to measure, and the height must then read as 0 instead of
  // failing.
  TSkListView* windowless = MakeComponent<TSkListView>(form_);
  EXPECT_EQ(windowless->AllSkinHeader()->HeaderHeight(), 0);
}
