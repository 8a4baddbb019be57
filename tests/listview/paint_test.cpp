// Row and cell painting, read back from the window's pixels: the zebra, hover and selection, the
// check box, the area below the last row, each kind of cell, and a single cell or strip painted
// again.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/skin_draw.h"
#include "listview/cell_painters.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "tests/controls/pattern_picture.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Sets up skin colours, pictures and item states, lets the view paint, and checks single pixels at
// places worked out from the rectangles the control reports. PaintTest turns the hover and
// selection colours off at the start, so a test sees only the looks it switches on itself. Hover
// is imitated by writing the view's hot fields directly, followed by Invalidate or RepaintRow,
// because no pointer moves here. The last tests give the view a row count and an OnData handler
// and use the rows it is asked for as a record of what was painted. The colours differ from one
// another, so a pixel tells which look won.
constexpr TColor kBack = 0x302010;
constexpr TColor kStep = 0x00A000;
constexpr TColor kHover = 0x0000C0;
constexpr TColor kSelect = 0xC00000;
constexpr TColor kChecked = 0x00FFFF;
constexpr TColor kUnchecked = 0xFF00FF;

// A picture of one colour.
void FillPicture(TPicture& picture, int width, int height, TColor colour) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect({0, 0, width, height});
  picture.Assign(&bitmap);
}

class PaintTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    view_->SetColor(kBack);
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(24);
    // Without these two a selected or hot row would take its own colour in tests about something
    // else.
    view_->AllSkinItem()->SetItemHoverColor(clNone);
    view_->AllSkinItem()->SetItemSelectColor(clNone);
  }

  // Paints what waits.
  void Paint() {
    // UpdateWindow paints only if some part of the window is waiting to be painted. After a direct
    // write to a field, such as FHotIndex or RowColor, Invalidate has to come first unless a paint
    // is already due.
    UpdateWindow(view_->Handle());
    Pump();
  }
  TRect RowRect(int row) {
    // The message reads which rectangle is wanted from the Left field and then overwrites the
    // structure with the answer.
    TRect r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(view_->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  TRect CellRect(int row, int column) {
    // For a cell the request goes in Left and the column in Top.
    TRect r{LVIR_BOUNDS, column, 0, 0};
    SendMessage(view_->Handle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    // For column 0 the control answers with the bounds of the whole row, so the right edge is cut
    // back to the column's width.
    if (column == 0) r.Right = r.Left + view_->Column(0)->Width();
    return r;
  }
  COLORREF Pixel(int x, int y) { return PixelAt(view_, x, y); }
  // Pixels of a colour inside a rectangle of the client area.
  int Count(const TRect& r, TColor colour) {
    // Right and Bottom are exclusive, so Painted can subtract this count from width times height.
    // A TColor goes through ColorToRGB first, since the pixels come back as COLORREF.
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
      for (int x = r.Left; x < r.Right; ++x) n += Pixel(x, y) == ColorToRGB(colour) ? 1 : 0;
    }
    return n;
  }
  // Pixels that are not the background.
  int Painted(const TRect& r) { return r.Width() * r.Height() - Count(r, kBack); }
  void SetPicture(TLVSkinPicture id, int width, int height, TColor colour) {
    TPicture picture;
    FillPicture(picture, width, height, colour);
    view_->SetSkinPicture(id, &picture);
  }
  // One row whose cell in the last column has this text and kind.
  TkListItem* KindRow(TListColumnType kind, const std::string& text, int width = 200) {
    // The cell under test is column 1, which shows sub-item 0. The columns are added on every
    // call, so a test that calls this in a loop has to clear them as well as the items.
    AddColumns({40, width});
    view_->SetColumnType(1, kind);
    TkListItem* item = AddItems(1).front();
    item->SubItems()->Put(0, text);
    Paint();
    return item;
  }
};

}  // namespace

TEST_F(PaintTest, ZebraRowsTakeTheStepColourAndOwnRowColoursWin) {
  AddColumns({100, 100});
  std::vector<TkListItem*> items = AddItems(4);
  // A step of 1 changes the colour with each row: 0 and 2 keep the view's colour, 1 and 3 take the
  // step. Row 3 then shows its own RowColor in its place.
  view_->AllSkinItem()->SetItemDrawStep(1);
  view_->AllSkinItem()->SetItemDrawStepColor(kStep);
  items[3]->RowColor = 0x123456;
  Paint();
  // Near the right end of the second column, which ends at 200, clear of the text.
  const int x = 190;
  const TColor expected[] = {kBack, kStep, kBack, 0x123456};
  for (int row = 0; row < 4; ++row) {
    const TRect r = RowRect(row);
    EXPECT_EQ(Pixel(x, (r.Top + r.Bottom) / 2), ColorToRGB(expected[row])) << "row " << row;
    EXPECT_EQ(Pixel(r.Right + 20, (r.Top + r.Bottom) / 2), ColorToRGB(expected[row]))
        << "the strip right of the last column belongs to row " << row;
  }
}

namespace {

// A picture of 8 x 24 with alpha: colours and alpha from the seed, pixel by pixel.
void GradedPicture(TPicture& picture, int seed) {
  // The alpha differs from pixel to pixel, so the colour underneath shows through in varying
  // strength and a wrong base or a wrong order of drawing changes the result. For x 7, y 23 and
  // seed 2 it is (217 + 391 + 100) % 256 = 196.
  const auto png = PatternPng(
      8, 24, [seed](int x, int y) { return RGB(seed * 90 + x * y, 200 - y * 7, seed * 40 + x * 25); },
      [seed](int x, int y) { return (x * 31 + y * 17 + seed * 50) % 256; });
  picture.Assign(png.get());
}

}  // namespace

// Every row draws its pictures through one stretched copy of each; what lands is what drawing
// the pictures themselves over the row's colour gives, pixel for pixel.
TEST_F(PaintTest, RowPicturesLandAsThePicturesDrawnThemselves) {
  AddColumns({60, 60});
  AddItems(4);
  view_->AllSkinItem()->SetItemDrawStep(1);
  view_->AllSkinItem()->SetItemDrawStepColor(kStep);
  view_->AllSkinItem()->SetItemSelectColor(kSelect);
  TPicture normal, normal2, select;
  GradedPicture(normal, 0);
  GradedPicture(normal2, 1);
  GradedPicture(select, 2);
  view_->SetSkinPicture(lvpItemPic_BgNormal, &normal);
  view_->AllSkinItem()->SetPicture(15, &normal2);  // ItemPic_BgNormal2
  view_->SetSkinPicture(lvpItemPic_BgSelect, &select);
  view_->AllSkinItem()->SetItemPic_BgCrossMode(false);
  // Row 2 is even, so its selection picture is drawn over the normal one; the expected bitmap
  // below repeats that order.
  view_->Items()->Item(2)->SetSelected(true);
  struct TCase {
    const char* what;
    int left, top, right, bottom;
  };
  // Margins of 2 and 4 leave a middle of 4 x 16 in the 8 x 24 picture to be stretched.
  const TCase cases[] = {{"stretched whole", 0, 0, 0, 0}, {"by nine slices", 2, 4, 2, 4}};
  TRect client;
  GetClientRect(view_->Handle(), &client);
  for (const TCase& c : cases) {
    TDesignRect option;
    option.SetMargins(c.left, c.top, c.right, c.bottom);
    view_->AllSkinItem()->SetItemPic_BgOption(&option);
    // Twice: the second time from the copies the first one made.
    for (int pass = 0; pass < 2; ++pass) {
      view_->Invalidate();
      Paint();
      for (int row = 0; row < 4; ++row) {
        const TRect r = RowRect(row);
        TBitmap expected;
        // Four bytes a pixel, so that a scan line can be read below as 32-bit values.
        expected.SetPixelFormat(pf32bit);
        expected.SetSize(client.Width(), r.Height());
        TCanvas* canvas = expected.Canvas();
        // The row's colour has to lie underneath before the pictures are drawn, because they are
        // partly transparent.
        canvas->Brush()->SetColor(row % 2 == 0 ? kBack : kStep);
        canvas->FillRect({0, 0, client.Width(), r.Height()});
        const TRect whole{0, 0, client.Width(), r.Height()};
        DrawSkinGraphic(canvas, whole, &option, (row % 2 == 0 ? normal : normal2).Graphic());
        if (row == 2) DrawSkinGraphic(canvas, whole, &option, select.Graphic());
        // The strip right of the columns, where no text lies.
        int differing = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
          // The columns end at 60 + 60 = 120, so from 130 on there is only row background.
          for (int x = 130; x < client.Right; ++x) {
            // The expected bitmap holds one row and starts at 0, while y counts from the top of
            // the client area.
            const std::uint32_t p = expected.ScanLine(y - r.Top)[x];
            // The bitmap keeps red in bits 16 to 23 and a COLORREF in the lowest byte, so the
            // channels are put in order before they are compared.
            differing += Pixel(x, y) != RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
          }
        }
        EXPECT_EQ(differing, 0) << c.what << ", pass " << pass << ", row " << row;
      }
    }
  }
}

TEST_F(PaintTest, HoverAndSelectionTakeTurnsAsTheSkinSays) {
  AddColumns({100, 100});
  AddItems(3);
  struct TCase {
    const char* what;
    TColor hover;
    TColor select;
    bool hot;
    bool selected;
    TColor shows;
  };
  // The order of precedence: the selection colour if the row is selected and there is one, else
  // the hover colour if the row is hot and there is one, else the background. A missing colour
  // makes way for the next look, it does not paint anything itself.
  const TCase cases[] = {
      {"plain row", kHover, kSelect, false, false, kBack},
      {"hovered row", kHover, kSelect, true, false, kHover},
      {"selected row", kHover, kSelect, false, true, kSelect},
      {"selected and hovered: the selection wins", kHover, kSelect, true, true, kSelect},
      {"selected and hovered without a selection skin: the hover look", kHover, clNone, true, true, kHover},
      {"selected without a selection skin: nothing over the zebra", kHover, clNone, false, true, kBack},
      {"hovered without a hover colour", clNone, kSelect, true, false, kBack},
  };
  for (const TCase& c : cases) {
    view_->AllSkinItem()->SetItemHoverColor(c.hover);
    view_->AllSkinItem()->SetItemSelectColor(c.select);
    // Written straight into the field, which repaints nothing; hence the Invalidate below.
    view_->FHotIndex = c.hot ? 1 : -1;
    view_->Items()->Item(1)->SetSelected(c.selected);
    view_->Invalidate();
    Paint();
    const TRect r = RowRect(1);
    EXPECT_EQ(Pixel(190, (r.Top + r.Bottom) / 2), ColorToRGB(c.shows)) << c.what;
  }
}

TEST_F(PaintTest, CheckBoxesSitAtTheirOffsetAndShowTheCheckMark) {
  AddColumns({100, 100});
  std::vector<TkListItem*> items = AddItems(2);
  view_->SetCheckBoxes(true);
  SetPicture(lvpItemPic_CheckBox, 16, 16, kChecked);
  SetPicture(lvpItemPic_UnCheckBox, 16, 16, kUnchecked);
  SetItemChecked(items[1], true);
  Paint();
  // Above the caption's glyphs, inside the box.
  const auto probe = [&](int row, int x) { return Pixel(x, RowRect(row).Top + 5); };
  // A box 16 wide at offset 10 covers the pixels 10 to 25, so 9 and 26 must still be background.
  // The offset of 30 further down gives 30 to 45 in the same way.
  EXPECT_EQ(probe(0, 9), ColorToRGB(kBack));
  EXPECT_EQ(probe(0, 10), ColorToRGB(kUnchecked)) << "ItemCheckBoxLeftOffset 10";
  EXPECT_EQ(probe(0, 25), ColorToRGB(kUnchecked));
  EXPECT_EQ(probe(0, 26), ColorToRGB(kBack));
  EXPECT_EQ(probe(1, 10), ColorToRGB(kChecked));
  // No Invalidate follows, so the setter itself has to see to it that the rows are painted again.
  view_->AllSkinItem()->SetItemCheckBoxLeftOffset(30);
  Paint();
  EXPECT_EQ(probe(1, 29), ColorToRGB(kBack));
  EXPECT_EQ(probe(1, 30), ColorToRGB(kChecked));
  EXPECT_EQ(probe(1, 45), ColorToRGB(kChecked));
  EXPECT_EQ(probe(1, 46), ColorToRGB(kBack));

  // A group whose members show no check boxes.
  TkListGroup* group = view_->Groups()->Add();
  // A plain field, unlike the setters above, so the test invalidates the view itself.
  group->GroupCheckboxes = false;
  items[0]->JoinGroup(0);
  view_->Invalidate();
  Paint();
  // The row is asked for again, since joining a group can change where the item stands.
  const int row = items[0]->Index();
  EXPECT_EQ(probe(row, 35), ColorToRGB(kBack)) << "no box on a member row of that group";
}

TEST_F(PaintTest, TheAreaBelowTheLastRowContinuesTheStripesWhenAsked) {
  AddColumns({100, 100});
  AddItems(2);
  view_->AllSkinItem()->SetItemDrawStep(1);
  view_->AllSkinItem()->SetItemDrawStepColor(kStep);
  Paint();
  const TRect last = RowRect(1);
  const int height = last.Height();
  const int x = 150;
  // The stripes count on from the rows: two items end at row 1, so the first empty place is row 2,
  // even and plain, and the next is row 3 with the step colour.
  EXPECT_EQ(Pixel(x, last.Bottom + height / 2), ColorToRGB(kBack)) << "row 2 below the rows: the view's colour";
  EXPECT_EQ(Pixel(x, last.Bottom + height + height / 2), ColorToRGB(kStep)) << "row 3 below the rows: the step";
  EXPECT_EQ(Pixel(390, last.Bottom + height + height / 2), ColorToRGB(kStep)) << "across the whole width";

  view_->AllSkinItem()->SetItemPic_BgFillBlank(false);
  Paint();
  EXPECT_EQ(Pixel(x, last.Bottom + height + height / 2), ColorToRGB(kBack)) << "plain colour";

  // Without rows the stripes start under the header.
  view_->AllSkinItem()->SetItemPic_BgFillBlank(true);
  view_->Clear();
  Paint();
  const int header = view_->HeaderHeight();
  // With no items the count begins at 0 under the header, so the step colour comes one row height
  // further down. The probe is in the middle of that second stripe.
  EXPECT_EQ(Pixel(x, header + height + height / 2), ColorToRGB(kStep));
}

TEST_F(PaintTest, MissingCellsAndEmptyKindsPaintNothing) {
  AddColumns({60, 60, 60, 60});
  view_->SetColumnType(2, ltEmpty);
  view_->SetColumnType(3, ltDefault);
  TkListItem* item = AddItems(1).front();
  // Column c shows sub-item c - 1. Two texts therefore reach columns 1 and 2, so column 2 has a
  // text that its kind suppresses, while column 3 has none.
  item->SubItems()->Add("text");
  item->SubItems()->Add("text");
  Paint();
  EXPECT_GT(Painted(CellRect(0, 1)), 0) << "an existing plain cell shows its text";
  EXPECT_EQ(Painted(CellRect(0, 2)), 0) << "ltEmpty";
  EXPECT_EQ(Painted(CellRect(0, 3)), 0) << "ltDefault, and a sub-item the item does not have";
  // Built from a counted string, because a literal beginning with a NUL would convert to an empty
  // string and lose the rest.
  item->SubItems()->Put(0, std::string(1, '\0') + "hidden");
  Paint();
  EXPECT_EQ(Painted(CellRect(0, 1)), 0) << "a text starting with character 0 does not exist";
}

TEST_F(PaintTest, PlainAndLabelCellsDrawTheirTextInTheirColours) {
  view_->Font()->SetColor(0xE0E0E0);
  TkListItem* item = KindRow(ltLabel, "link text");
  const TRect cell = CellRect(0, 1);
  view_->SetLabelHoverColor(0x0000FF);
  Paint();
  EXPECT_GT(Count(cell, 0xE0E0E0), 0);
  EXPECT_EQ(Count(cell, 0x0000FF), 0);
  // The three fields together say which row, which column and which kind of cell is hot; they
  // stand in for a pointer over the label.
  view_->FHotIndex = 0;
  view_->FHotColumn = 1;
  view_->FHotCellKind = 1;
  view_->Invalidate();
  Paint();
  EXPECT_GT(Count(cell, 0x0000FF), 0) << "a hovered label in LabelHoverColor";
  // The hot fields stay as they are, so this also shows that being disabled takes precedence over
  // the hover colour.
  item->Enabled = false;
  view_->AllSkinItem()->SetButtonDisableColor(0x808080);
  view_->Invalidate();
  Paint();
  EXPECT_EQ(Count(cell, 0x0000FF), 0);
  EXPECT_GT(Count(cell, 0x808080), 0) << "a disabled item's label";
}

TEST_F(PaintTest, ACellKindCharacterOverridesTheColumn) {
  view_->SetIconImgList(MakeComponent<TCustomImageList>(form_));
  TCustomImageList* icons = view_->IconImgList();
  icons->SetSize(8, 8);
  TBitmap glyph;
  glyph.SetSize(8, 8);
  glyph.Canvas()->Brush()->SetColor(0x00C0C0);
  glyph.Canvas()->FillRect({0, 0, 8, 8});
  icons->Add(&glyph, nullptr);
  // The column itself is of kind ltNone, so an icon can appear only because of the character in
  // front of the text.
  TkListItem* item = KindRow(ltNone, std::string(1, '\x03') + "Name");
  item->SubItems()->SetImages(0, 0);
  Paint();
  const TRect cell = CellRect(0, 1);
  const int x = cell.Left + view_->TextOffset();
  // Two pixels into the icon, which is 8 wide and starts at the text offset.
  EXPECT_EQ(Pixel(x + 2, (cell.Top + cell.Bottom) / 2), ColorToRGB(0x00C0C0)) << "the icon of an icon caption";
}

TEST_F(PaintTest, ProgressCellsFillTheirBarAndShowTheWholePercent) {
  struct TCase {
    const char* text;
    double fraction;
    const char* caption;
  };
  // The bar is held between empty and full, but a negative number stays in the caption. 33.7 loses
  // its fraction in the caption only, and a text that is no number counts as 0.
  const TCase cases[] = {{"-5", 0, "-5 %"}, {"150", 1, "100 %"}, {"33.7", 0.337, "33 %"}, {"abc", 0, "0 %"}, {"50", 0.5, "50 %"}};
  for (const TCase& c : cases) EXPECT_EQ(ProgressCaption(CellNumber(c.text)), c.caption) << c.text;

  const TColor bar = 0x00C000;
  for (const TCase& c : cases) {
    view_->Clear();
    // KindRow adds its columns anew for each case, so the old ones have to go, or column 1 would
    // still be the first case's.
    view_->Columns()->Clear();
    view_->SetProgressStartColor(bar);
    view_->SetProgressCenterColor(bar);
    view_->SetProgressEndColor(bar);
    view_->SetProgressBorderColor(0xFFFFFF);
    KindRow(ltProgress, c.text);
    const TRect cell = CellRect(0, 1);
    const int bar_left = cell.Left + 5;
    const int bar_width = cell.Width() - 10;
    // The cell is 200 wide and the bar 190. For 33.7 the fill is 190 * 0.337 = 64.03, cut to 64
    // pixels, so the bar follows the fraction that the caption drops.
    const int filled = static_cast<int>(bar_width * c.fraction);
    // The bar's bottom row, below the caption's glyphs.
    const int y = cell.Bottom - (cell.Height() / 2 - 5) - 1;
    int painted = 0;
    // Counts the filled pixels along one line of the bar; the number must match exactly, not just
    // roughly.
    for (int x = bar_left; x < bar_left + bar_width; ++x) painted += Pixel(x, y) == ColorToRGB(bar) ? 1 : 0;
    EXPECT_EQ(painted, filled) << c.text;
    EXPECT_EQ(Pixel(bar_left - 2, (cell.Top + cell.Bottom) / 2), ColorToRGB(0xFFFFFF)) << "frame of " << c.text;
  }
}

TEST_F(PaintTest, StarCellsShowLightHalfAndGreyStars) {
  int slots[5];
  struct TCase {
    double value;
    int max;
    std::vector<int> shows;
  };
  // Slots hold 0 for grey, 1 for half and 2 for light. The value is scaled to five stars first, so
  // 5 of 10 is 2.5 stars. 0.7 lights a whole star, values outside the range are held at its ends,
  // and a maximum of 0 leaves every star grey.
  const TCase cases[] = {{3.5, 5, {2, 2, 2, 1, 0}}, {0.7, 5, {2, 0, 0, 0, 0}}, {0, 5, {0, 0, 0, 0, 0}},
                         {9, 5, {2, 2, 2, 2, 2}},   {5, 10, {2, 2, 1, 0, 0}},  {-1, 5, {0, 0, 0, 0, 0}},
                         {3, 0, {0, 0, 0, 0, 0}}};
  for (const TCase& c : cases) {
    StarSlots(c.value, c.max, slots);
    EXPECT_EQ(std::vector<int>(slots, slots + 5), c.shows) << c.value << " of " << c.max;
  }

  // In the order of the slot values, so that a slot's number picks its colour.
  const TColor colours[3] = {0x404040, 0x008080, 0x00FFFF};
  SetPicture(lvpStarGray, 14, 14, colours[0]);
  SetPicture(lvpStarHalf, 14, 14, colours[1]);
  SetPicture(lvpStarLight, 14, 14, colours[2]);
  KindRow(ltStar, "3.5");
  const TRect cell = CellRect(0, 1);
  // The row of stars is 16 high and centred in the cell; 2 more pixels lead to the 14-pixel
  // picture and 7 to its middle. In a cell 24 high that is 4 + 2 + 7 = 13.
  const int y = cell.Top + (cell.Height() - 16) / 2 + 2 + 7;
  const int expected[5] = {2, 2, 2, 1, 0};
  for (int i = 0; i < 5; ++i) {
    // The stars stand 16 pixels apart, so slot 3, the half one, is probed at 48 + 7 = 55.
    EXPECT_EQ(Pixel(cell.Left + 16 * i + 7, y), ColorToRGB(colours[expected[i]])) << "slot " << i;
  }
}

TEST_F(PaintTest, ButtonEditComboAndCheckBoxCellsTakeTheirPlaces) {
  SetPicture(lvpButtonNormalImage, 40, 16, 0x0080FF);
  view_->SetEditBorderColor(0x00FF00);
  view_->SetComboBoxBorderColor(0xFF8000);
  SetPicture(lvpComboBoxBtnNormalImage, 12, 12, 0x8000FF);
  SetPicture(lvpItemPic_CheckBox, 16, 16, kChecked);
  SetPicture(lvpItemPic_UnCheckBox, 16, 16, kUnchecked);
  // Column 0 is the caption and the five kinds follow it. The last column is only 20 wide but does
  // get a text, so if it stays empty the reason is its width.
  AddColumns({40, 80, 80, 80, 40, 20});
  const TListColumnType kinds[] = {ltButton, ltEdit, ltComboBox, ltCheckbox, ltEdit};
  for (int c = 0; c < 5; ++c) view_->SetColumnType(c + 1, kinds[c]);
  std::vector<TkListItem*> items = AddItems(2);
  for (TkListItem* item : items) {
    item->SubItems()->Put(0, "Go");
    for (const char* text : {"edit", "combo", "", "narrow"}) item->SubItems()->Add(text);
  }
  // Sub-item 3 belongs to column 4, the check box; a text of 1 ticks it, and row 0 keeps the empty
  // one.
  items[1]->SubItems()->Put(3, "1");
  Paint();
  const TRect button = CellRect(0, 1);
  const int middle = (button.Top + button.Bottom) / 2;
  EXPECT_EQ(Pixel(button.Left + view_->TextOffset() + 1, middle), ColorToRGB(0x0080FF)) << "button picture";
  const TRect edit = CellRect(0, 2);
  // The space above the edit box, which is centred in the cell.
  const int d = (edit.Height() - view_->EditHeight()) / 2;
  EXPECT_EQ(Pixel(edit.Left + 9, middle), ColorToRGB(0x00FF00)) << "edit frame";
  EXPECT_EQ(Pixel(edit.Left + 20, edit.Top + d + 1), ColorToRGB(0x00FF00));
  const TRect combo = CellRect(0, 3);
  EXPECT_EQ(Pixel(combo.Left + 9, middle), ColorToRGB(0xFF8000)) << "combo frame";
  EXPECT_EQ(Pixel(combo.Right - 10 - 2, combo.Top + d + 2 + 2), ColorToRGB(0x8000FF)) << "combo button";
  const TRect check = CellRect(0, 4);
  EXPECT_EQ(Pixel(check.Left + view_->TextOffset() + 2, middle), ColorToRGB(kUnchecked)) << "empty text: unchecked";
  const TRect checked = CellRect(1, 4);
  EXPECT_EQ(Pixel(checked.Left + view_->TextOffset() + 2, (checked.Top + checked.Bottom) / 2), ColorToRGB(kChecked));
  EXPECT_EQ(Painted(CellRect(0, 5)), 0) << "an edit cell narrower than its height + 10";
}

TEST_F(PaintTest, ASingleCellOrTheStripBehindTheColumnsIsPaintedAlone) {
  AddColumns({100, 100});
  std::vector<TkListItem*> items = AddItems(2);
  Paint();
  // Change the look behind the view's back: only what is painted again shows it.
  view_->AllSkinItem()->SetItemHoverColor(kHover);
  view_->FHotIndex = 0;
  const TRect r = RowRect(0);
  const int y = (r.Top + r.Bottom) / 2;
  // Makes sure the new hover colour has not reached the screen yet, so that what changes below is
  // the work of RepaintRow alone.
  ASSERT_EQ(Pixel(150, y), ColorToRGB(kBack));
  // The third argument is the column. The call paints at once, with no Paint in between, and
  // leaves the rest of the row as it was.
  EXPECT_TRUE(view_->RepaintRow(items[0], -1, 0, false));
  EXPECT_EQ(Pixel(90, y), ColorToRGB(kHover)) << "the cell";
  EXPECT_EQ(Pixel(150, y), ColorToRGB(kBack)) << "the other cell stays";
  EXPECT_EQ(Pixel(300, y), ColorToRGB(kBack)) << "the strip stays";
  EXPECT_TRUE(view_->FPendingCell.empty()) << "the painted cell left the queue";

  // With columns 0 and 1, the number 2 means the strip behind them. It begins exactly at pixel
  // 200, where the last column ends.
  EXPECT_TRUE(view_->RepaintRow(items[0], -1, 2, false));
  EXPECT_EQ(Pixel(300, y), ColorToRGB(kHover)) << "the strip right of the last column";
  EXPECT_EQ(Pixel(r.Left + 200, y), ColorToRGB(kHover)) << "from the last column's right edge";
  EXPECT_EQ(Pixel(150, y), ColorToRGB(kBack)) << "the last column is left alone";
  EXPECT_EQ(Pixel(90, y), ColorToRGB(kHover));

  view_->AllSkinItem()->SetItemHoverColor(clNone);
  // The last argument marks a repaint for hover. Without a hover colour there would be nothing new
  // to show, and the call reports that by returning false.
  EXPECT_FALSE(view_->RepaintRow(items[1], -1, -1, true)) << "a hover repaint without a hover look";
  view_->Items()->BeginUpdate(0);
  EXPECT_FALSE(view_->RepaintRow(items[1], -1, -1, false)) << "nothing inside an update bracket";
  // Closes the bracket opened above, which had to stay open while the refusal was checked.
  view_->Items()->EndUpdate();
}

TEST_F(PaintTest, GetItemAtAnswersFromTheTopRowWhileARowIsPainted) {
  AddColumns({100});
  AddItems(5);
  // A start value that no answer gives: -1 would mean that the row was looked for and not found,
  // -2 that the handler never got there.
  int seen = -2;
  int index = 7;
  view_->OnAdvancedCustomDrawItem = [&](TCustomListView*, TListItem* item, TCustomDrawState, TCustomDrawStage stage,
                                        bool&) {
    if (stage != cdPrePaint || item->Index() != 2) return;
    // During painting, y counts from the first row without the header. With rows 24 high, 2 * 24 +
    // 1 = 49 falls into row 2.
    TListItem* found = view_->GetItemAt(0, 2 * view_->ItemHeight() + 1, &index);
    seen = found != nullptr ? found->Index() : -1;
  };
  view_->Invalidate();
  Paint();
  EXPECT_EQ(seen, 2) << "the top index and the row height, while a row is painted";
  // While a row is painted no column is worked out, and the 7 set beforehand is replaced by -1.
  EXPECT_EQ(index, -1);
  const TRect r = RowRect(3);
  TListItem* hit = view_->GetItemAt(5, r.Top + 2, &index);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Index(), 3) << "otherwise the control's hit test";
  EXPECT_EQ(index, 3);
  index = 9;
  // Five rows of 24 end long before 290, so the hit test finds nothing.
  EXPECT_EQ(view_->GetItemAt(5, 290, &index), nullptr);
  EXPECT_EQ(index, 9) << "no row: the index stays";
}

TEST_F(PaintTest, ASelectionChangePaintsOnlyTheRowsWhoseSelectionChanged) {
  AddColumns({100, 100});
  std::vector<int> fetched;
  view_->OnData = [&](TObject*, TListItem* item) {
    fetched.push_back(item->Index());
    item->SetCaption("Row " + std::to_string(item->Index()));
  };
  // The view holds a count and no texts; each row it wants to show is asked of OnData, which makes
  // the fetches a trace of the painting.
  view_->Items()->SetCount(100);
  view_->Items()->Item(2)->SetSelected(true);
  view_->Invalidate();
  Paint();
  ASSERT_GT(RowRect(9).Bottom, RowRect(7).Bottom) << "rows 2 to 9 are on the screen";
  // The selection moves from row 2 to row 7: the rows between keep their look and their data.
  fetched.clear();
  view_->Items()->Item(7)->SetSelected(true);
  TRect pending;
  // This must be read before Paint empties it. It is only the box round the waiting area and spans
  // rows 2 to 7 even when just the two ends wait, so the fetched rows further down have to tell
  // whether those between were left alone.
  ASSERT_TRUE(GetUpdateRect(view_->Handle(), &pending, false));
  EXPECT_GE(pending.Top, RowRect(2).Top);
  EXPECT_LE(pending.Bottom, RowRect(7).Bottom);
  Paint();
  std::sort(fetched.begin(), fetched.end());
  // A row may be asked for more than once in one paint, and here only which rows were asked for
  // matters.
  fetched.erase(std::unique(fetched.begin(), fetched.end()), fetched.end());
  EXPECT_EQ(fetched, (std::vector<int>{2, 7}));
  EXPECT_EQ(view_->Selected()->Index(), 7);
}

TEST_F(PaintTest, AKeyThatMovesTheSelectionFetchesEachChangedRowOnce) {
  AddColumns({100, 100});
  view_->AllSkinItem()->SetItemSelectColor(kSelect);
  std::vector<int> fetched;
  view_->OnData = [&](TObject*, TListItem* item) {
    fetched.push_back(item->Index());
    item->SetCaption("Row " + std::to_string(item->Index()));
  };
  view_->Items()->SetCount(100);
  TListItem* start = view_->Items()->Item(3);
  start->SetSelected(true);
  // The arrow key moves on from the focused row, so the focus has to be where the selection is.
  start->SetFocused(true);
  view_->Invalidate();
  Paint();
  TRect client;
  GetClientRect(view_->Handle(), &client);
  ASSERT_GT(client.Right, 220) << "a blank strip right of the last column";
  const int strip = (200 + client.Right) / 2;

  // The change is told to nobody, and each of the two rows is fetched once, to be painted
  // (its post-paint stage and its blank strip ask for nothing more).
  fetched.clear();
  SendMessage(view_->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  Paint();
  // Compared without sorting or dropping repeats: a second fetch of either row, or one of a third
  // row, would fail here.
  EXPECT_EQ(fetched, (std::vector<int>{3, 4}));
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{4});
  // Four pixels below the row's top, above the letters, so that the probe meets background.
  const int old_y = RowRect(3).Top + 4;
  const int new_y = RowRect(4).Top + 4;
  EXPECT_EQ(Pixel(150, new_y), ColorToRGB(kSelect));
  EXPECT_EQ(Pixel(strip, new_y), ColorToRGB(kSelect)) << "the strip shows the selection";
  EXPECT_NE(Pixel(strip, old_y), ColorToRGB(kSelect)) << "and no longer on the row left";
  // The row that was left must look the same in the strip and in the cells, with no remainder of
  // the selection in either.
  EXPECT_EQ(Pixel(strip, old_y), Pixel(150, old_y));

  // An owner that hears of selections is told of both rows.
  std::vector<std::string> told;
  view_->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    told.push_back((selected ? "select " : "unselect ") + std::to_string(item->Index()));
  };
  SendMessage(view_->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  Paint();
  // Sorted because the test does not care which of the two rows is told first.
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"select 5", "unselect 4"}));
  EXPECT_EQ(Pixel(strip, RowRect(5).Top + 4), ColorToRGB(kSelect));
}

TEST_F(PaintTest, RowsAnsweredByTheOwnerArePaintedOnce) {
  AddColumns({100, 100});
  int fetched = 0;
  view_->OnData = [&](TObject*, TListItem* item) {
    ++fetched;
    item->SetCaption("Row " + std::to_string(item->Index()));
    // The texts of an earlier call are dropped first; otherwise each further call on the same item
    // would add one more.
    item->SubItems()->Clear();
    item->SubItems()->Add("Detail");
  };
  view_->Items()->SetCount(100);
  view_->Invalidate();
  // Called directly and not through Paint, because a row that kept asking to be painted again
  // could hold Pump for ever.
  UpdateWindow(view_->Handle());
  // Filling the fetch item must not ask for its row to be painted again (that would never end).
  const bool pending = GetUpdateRect(view_->Handle(), nullptr, false);
  // Empties the waiting area after it has been noted, so that even a failing run does not go on
  // painting in the steps that follow.
  ValidateRect(view_->Handle(), nullptr);
  EXPECT_FALSE(pending);
  EXPECT_GT(fetched, 0);
  EXPECT_GT(Painted(CellRect(0, 1)), 0) << "the owner's sub-item text is drawn";
}
