// Group rows read back from the window's pixels: where the check box, the expand button and the
// caption go, the group lines beside the caption, the background pictures, the button's
// pictures by state, the title image and the owner's custom drawing.
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "tests/listview/list_view_fixture.h"

namespace {

constexpr TColor kBack = 0x302010;
constexpr TColor kText = 0x00C000;
constexpr TColor kLineStart = 0x181818;
constexpr TColor kLineEnd = 0xA0A0A0;

// The layout of a group row in a view 400 pixels wide, with the fixed font (5 pixels a
// character): the check-box cell is 16 + 5 wide, the text offset 10, the button 16 wide.
constexpr int kBoxCell = 21;
constexpr int kContentLeft = kBoxCell + 10;

class GroupPaintTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    view_->SetColor(kBack);
    view_->SetItemHeight(24);
    view_->AllSkinItem()->SetItemHoverColor(clNone);
    view_->AllSkinItem()->SetItemSelectColor(clNone);
    view_->SetGroupFont(view_->Font());
    view_->GroupFont()->SetColor(kText);
    view_->SetCheckBoxes(true);
    view_->SetOpenOwnerDraw(true);
    view_->SetOpenGroupDraw(true);
    AddColumns({100, 100});
    group_ = view_->Groups()->Add();
    group_->SetHeader("Head");
    view_->Items()->AddToGroup(0)->SetCaption("member");
    PaintNow();
    row_ = RowBounds(0);
  }
  COLORREF Pixel(int x, int y) { return PixelAt(view_, x, y); }
  // Pixels of the row's band [top, bottom) (row coordinates) between x and right that are neither
  // the background nor the caption.
  int Painted(int x, int right, int top, int bottom) {
    int n = 0;
    for (int y = row_.Top + top; y < row_.Top + bottom; ++y) {
      for (int i = x; i < right; ++i) {
        const COLORREF c = Pixel(i, y);
        n += c != ColorToRGB(kBack) && c != ColorToRGB(kText) ? 1 : 0;
      }
    }
    return n;
  }
  // The first column of the caption's glyphs.
  int CaptionLeft() {
    for (int x = 0; x < 400; ++x) {
      if (Pixel(x, row_.Top + 9) == ColorToRGB(kText)) return x;
    }
    return -1;
  }
  void Repaint() {
    InvalidateRect(view_->Handle(), nullptr, false);
    PaintNow();
  }
  void SetPicture(TLVSkinPicture id, int width, int height, TColor colour) {
    TPicture picture;
    SolidPicture(picture, width, height, colour);
    view_->SetSkinPicture(id, &picture);
  }

  TkListGroup* group_ = nullptr;
  TRect row_;
};

}  // namespace

TEST_F(GroupPaintTest, CheckBoxButtonAndCaptionTakeTheirPlacesByButtonSide) {
  struct TCase {
    const char* what;
    TkGroupBtnAlign align;
    bool check_boxes;
    int caption_left;
    int box_left;     // -1: no box
    int button_left;  // -1: no button
  };
  const TCase cases[] = {
      {"button right, box", tkgRight, true, kContentLeft, 5, 400 - 15 - 16},
      {"button right, no box", tkgRight, false, kContentLeft - kBoxCell, -1, 400 - 15 - 16},
      {"button left, box", tkgLeft, true, kContentLeft + kBoxCell, 5 + kBoxCell, 5},
      {"button left, no box", tkgLeft, false, kContentLeft + 16, -1, 5},
      {"no button", tkgNone, true, kContentLeft, 5, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetCheckBoxes(c.check_boxes);
    group_->SetGroupExpandBtnAlign(c.align);
    Repaint();
    EXPECT_EQ(CaptionLeft(), c.caption_left);
    // Above the group lines' band: only the box and the button paint there.
    if (c.box_left >= 0) {
      EXPECT_GT(Painted(c.box_left, c.box_left + 16, 4, 11), 0) << "the check box";
      EXPECT_EQ(Painted(c.box_left - 3, c.box_left, 4, 11), 0) << "nothing just left of it";
    }
    if (c.button_left >= 0) {
      EXPECT_GT(Painted(c.button_left, c.button_left + 16, 4, 11), 0) << "the button";
    } else {
      EXPECT_EQ(Painted(300, 400, 4, 11), 0) << "no button anywhere on the right";
    }
  }
}

TEST_F(GroupPaintTest, GroupLinesRunBesideTheCaptionByItsAlignment) {
  struct TCase {
    const char* what;
    TAlignment alignment;
    int percent;
    std::vector<int> line;  // x positions on the line
    std::vector<int> clear;  // x positions without it
  };
  // Caption "Head" is 20 pixels wide; the content runs from 31 to 400 - 33 (the right button).
  const TCase cases[] = {
      {"left: from the caption + 15 to the end - 15", taLeftJustify, 100, {67, 200, 352}, {60, 65, 360}},
      {"left, half of it", taLeftJustify, 50, {67, 140, 208}, {215, 300}},
      // Right-aligned: the content ends 15 earlier (352) and the caption 5 before that.
      {"right: from the start to the caption - 20", taRightJustify, 100, {kContentLeft + 1, 200, 312}, {320, 360}},
      {"right, the last half of it", taRightJustify, 50, {180, 312}, {kContentLeft + 5, 150, 320}},
      // Centred: the caption stands at 189 .. 209.
      {"centre: a line on each side", taCenter, 100, {kContentLeft + 1, 169, 226, 352}, {175, 215, 360}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    group_->SetHeaderAlign(c.alignment);
    view_->AllSkinGroup()->SetGroupLineRightPer(c.percent);
    Repaint();
    // A line of height 2 is one row in the start colour and one in the end colour, mid-row.
    for (int x : c.line) {
      EXPECT_EQ(Pixel(x, row_.Top + 12), ColorToRGB(kLineStart)) << "x " << x;
      EXPECT_EQ(Pixel(x, row_.Top + 13), ColorToRGB(kLineEnd)) << "x " << x;
      EXPECT_EQ(Pixel(x, row_.Top + 11), ColorToRGB(kBack)) << "x " << x;
      EXPECT_EQ(Pixel(x, row_.Top + 14), ColorToRGB(kBack)) << "x " << x;
    }
    for (int x : c.clear) EXPECT_EQ(Pixel(x, row_.Top + 12), ColorToRGB(kBack)) << "x " << x;
  }
  // A line one pixel high is the start colour alone; no height, no line.
  group_->SetHeaderAlign(taLeftJustify);
  view_->AllSkinGroup()->SetGroupLineRightPer(100);
  view_->AllSkinGroup()->SetGroupLineHeight(1);
  Repaint();
  EXPECT_EQ(Pixel(200, row_.Top + 12), ColorToRGB(kLineStart));
  EXPECT_EQ(Pixel(200, row_.Top + 13), ColorToRGB(kBack));
  view_->AllSkinGroup()->SetGroupLineHeight(0);
  Repaint();
  EXPECT_EQ(Pixel(200, row_.Top + 12), ColorToRGB(kBack));
}

TEST_F(GroupPaintTest, BackgroundPicturesFollowHoverAndSelection) {
  SetPicture(lvpGroupPic_Bg, 4, 4, 0x111111);
  struct TCase {
    const char* what;
    bool hover_picture;
    bool select_picture;
    bool hot;
    bool selected;
    TColor shows;
  };
  const TCase cases[] = {
      {"plain", true, true, false, false, 0x111111},
      {"hot", true, true, true, false, 0x222222},
      {"selected", true, true, false, true, 0x333333},
      {"hot and selected", true, true, true, true, 0x333333},
      {"hot without a hover picture", false, true, true, false, 0x111111},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The group skin's pictures 7 (hover) and 8 (selected).
    TPicture hover;
    if (c.hover_picture) SolidPicture(hover, 4, 4, 0x222222);
    view_->AllSkinGroup()->SetPicture(7, &hover);
    TPicture select;
    if (c.select_picture) SolidPicture(select, 4, 4, 0x333333);
    view_->AllSkinGroup()->SetPicture(8, &select);
    view_->FHotIndex = c.hot ? 0 : -1;
    view_->Items()->Item(0)->SetSelected(c.selected);
    Repaint();
    EXPECT_EQ(Pixel(250, row_.Top + 3), ColorToRGB(c.shows));
  }
  view_->FHotIndex = -1;
}

TEST_F(GroupPaintTest, TheRowColourFollowsTheZebraAndTheRowsOwnColour) {
  view_->Items()->AddToGroup(0);
  view_->Groups()->Add()->SetHeader("Second");
  view_->Items()->AddToGroup(1);
  ASSERT_EQ(view_->Groups()->Items(1)->GroupRow->Index(), 3);
  view_->AllSkinItem()->SetItemDrawStep(1);
  view_->AllSkinItem()->SetItemDrawStepColor(0x00A000);
  Repaint();
  EXPECT_EQ(Pixel(250, row_.Top + 3), ColorToRGB(kBack)) << "row 0";
  const TRect second = RowBounds(3);
  EXPECT_EQ(Pixel(250, second.Top + 3), ColorToRGB(0x00A000)) << "row 3";
  view_->AllSkinItem()->SetItemDrawStep(0);
  group_->GroupRow->RowColor = 0x123456;
  Repaint();
  EXPECT_EQ(Pixel(250, row_.Top + 3), ColorToRGB(0x123456));
  EXPECT_EQ(Pixel(250, second.Top + 3), ColorToRGB(kBack)) << "without the zebra";
}

TEST_F(GroupPaintTest, TheButtonShowsItsPictureByState) {
  SetPicture(lvpGroupUpImage, 12, 12, 0x0000A0);
  SetPicture(lvpGroupUpHoverImage, 12, 12, 0x0000B0);
  SetPicture(lvpGroupUpPressImage, 12, 12, 0x0000C0);
  SetPicture(lvpGroupDownImage, 12, 12, 0x0000D0);
  const int x = 400 - 15 - 6;
  const int y = row_.Top + 12;
  struct TCase {
    const char* what;
    int hot_part;  // FHotItemColumn
    bool pressed;  // FHotItemPressed
    int button_state;
    TColor shows;
  };
  const TCase cases[] = {
      {"normal", -1, false, -1, 0x0000A0},
      {"mouse over the button", 0, false, -1, 0x0000B0},
      {"pressed there", 0, true, -1, 0x0000C0},
      {"painted pressed", -1, false, 2, 0x0000C0},
      {"another row's button is hot", 5, false, 0, 0x0000A0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    view_->FHotItemColumn = c.hot_part;
    view_->FHotItemPressed = c.pressed;
    view_->DrawGroupRow(group_->GroupRow, c.button_state, TCustomDrawState{cdsDefault});
    EXPECT_EQ(Pixel(x, y), ColorToRGB(c.shows));
  }
  view_->FHotItemColumn = -1;
  view_->FHotItemPressed = false;
  group_->SetGroupExpand(false);
  PaintNow();
  EXPECT_EQ(Pixel(x, y), ColorToRGB(0x0000D0)) << "a collapsed group shows its down picture";
}

TEST_F(GroupPaintTest, TheTitleImageGoesBeforeTheCaption) {
  auto* images = MakeComponent<TCustomImageList>(form_);
  images->SetSize(8, 8);
  TBitmap glyph;
  glyph.SetSize(8, 8);
  glyph.Canvas()->Brush()->SetColor(0x00C0C0);
  glyph.Canvas()->FillRect({0, 0, 8, 8});
  images->Add(&glyph, nullptr);
  view_->SetGroupHeaderImages(images);
  group_->SetTitleImage(0);
  Repaint();
  EXPECT_EQ(Pixel(kContentLeft + 2, row_.Top + 12), ColorToRGB(0x00C0C0));
  EXPECT_EQ(CaptionLeft(), kContentLeft + 8 + 5);
  group_->SetTitleImage(3);  // not in the list: nothing, and the caption stays
  Repaint();
  EXPECT_EQ(CaptionLeft(), kContentLeft);
}

TEST_F(GroupPaintTest, TheOwnersCustomDrawingCanTakeOverTheCaption) {
  std::vector<TListItem*> asked;
  TRect given;
  view_->OnCustomDrawSubItem = [&](TCustomListView*, TListItem* item, int sub_item, TCustomDrawState,
                                   bool& default_draw) {
    if (!IsGroupItem(item)) return;
    asked.push_back(item);
    EXPECT_EQ(sub_item, 0);
    given = view_->FLastRowRect;
    default_draw = false;
  };
  Repaint();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), group_->GroupRow);
  EXPECT_EQ(given.Left, kContentLeft);
  EXPECT_EQ(given.Right, 400 - 16 - 17);
  EXPECT_EQ(CaptionLeft(), -1) << "no caption drawn";
  // The caption's extent is then the owner's whole rectangle: no room is left for a line.
  EXPECT_EQ(Pixel(300, row_.Top + 12), ColorToRGB(kBack));
}
