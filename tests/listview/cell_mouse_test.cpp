// The active cells under the mouse: the hover state and cursor of labels, buttons and star
// captions, and the click events a release on the pressed cell fires.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/tool_tip_messages.h"
#include "platform/win/backend.h"
#include "platform/gfx/system_colors.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "tests/listview/list_view_fixture.h"

namespace {

class CellMouseTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(24);
    AddColumns({60, 120, 120, 160});
    view_->SetColumnType(1, ltLabel);
    view_->SetColumnType(2, ltButton);
    view_->SetColumnType(3, ltStar);
    for (TkListItem* item : AddItems(2)) {
      item->SubItems()->Put(0, "link");
      item->SubItems()->Add("Open");
      item->SubItems()->Add("3");
    }
    view_->SetStarCaption("Rate");
    Pump();
  }
  TRect Cell(int row, int column) {
    TRect r{LVIR_LABEL, column, 0, 0};
    SendMessage(view_->Handle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  TPoint Inside(int row, int column, int dx) {
    const TRect r = Cell(row, column);
    return {r.Left + dx, (r.Top + r.Bottom) / 2};
  }
  // A press (as the mouse handlers record it) and the release.
  void ClickCell(int row, int column, TPoint p) {
    view_->PressedRow = row;
    view_->PressedColumn = column;
    view_->CellMouseUp(TShiftState{}, p.X, p.Y);
  }
};

}  // namespace

TEST_F(CellMouseTest, TheActivePartOfACellIsHotWithTheHandCursor) {
  struct TCase {
    const char* what;
    int row;
    int column;
    int dx;
    TShiftState shift;
    std::uint8_t kind;
  };
  const TCase cases[] = {
      {"on the label's text", 0, 1, view_->TextOffset() + 2, {}, 1},
      {"beside the label's text", 0, 1, 110, {}, 0},
      {"on the button", 1, 2, view_->TextOffset() + 5, {}, 1},
      {"on the button with the button down", 1, 2, view_->TextOffset() + 5, {ssLeft}, 2},
      {"below the button's left end", 1, 2, 2, {}, 0},
      {"on the star caption", 0, 3, 100, {}, 1},
      {"on the stars", 0, 3, 20, {}, 0},
      {"a plain cell", 0, 0, 20, {}, 0},
  };
  for (const TCase& c : cases) {
    const TPoint p = Inside(c.row, c.column, c.dx);
    view_->CellMouseMove(c.shift, p.X, p.Y);
    EXPECT_EQ(view_->FHotIndex, c.row) << c.what;
    EXPECT_EQ(view_->FHotColumn, c.column) << c.what;
    EXPECT_EQ(view_->FHotCellKind, c.kind) << c.what;
    EXPECT_EQ(view_->Cursor(), c.kind != 0 ? crHandPoint : crDefault) << c.what;
  }
  // Moving to another cell keeps the previous one.
  view_->CellMouseMove({}, Inside(1, 1, 20).X, Inside(1, 1, 20).Y);
  EXPECT_EQ(view_->FPrevHotIndex, 0);
  EXPECT_EQ(view_->FPrevHotColumn, 0);
  // A disabled item's label is not active.
  view_->Items()->StoreItem(1)->Enabled = false;
  const TPoint p = Inside(1, 1, view_->TextOffset() + 2);
  view_->CellMouseMove({}, p.X, p.Y);
  EXPECT_EQ(view_->FHotCellKind, 0);
}

TEST_F(CellMouseTest, AReleaseOnThePressedCellFiresItsClick) {
  std::vector<std::string> events;
  const auto record = [&events](const char* what) {
    return [&events, what](TListItem* item, int column) {
      events.push_back(std::string(what) + " " + std::to_string(item->Index()) + "," + std::to_string(column));
    };
  };
  view_->OnLabelClick = record("label");
  view_->OnButtonClick = record("button");
  view_->OnStarCaptionClick = record("stars");
  ClickCell(0, 1, Inside(0, 1, view_->TextOffset() + 2));
  ClickCell(1, 2, Inside(1, 2, view_->TextOffset() + 5));
  EXPECT_EQ(view_->FHotCellKind, 1) << "a released button stays hot";
  ClickCell(0, 3, Inside(0, 3, 100));
  ClickCell(0, 1, Inside(0, 1, 110));        // beside the text
  ClickCell(0, 2, Inside(1, 2, view_->TextOffset() + 5));  // pressed on another row
  EXPECT_EQ(view_->FHotCellKind, 0) << "a release away from the pressed cell";
  EXPECT_EQ(view_->PressedRow, -1);
  EXPECT_EQ(view_->PressedColumn, -1);
  EXPECT_EQ(events, (std::vector<std::string>{"label 0,1", "button 1,2", "stars 0,3"}));
}

namespace {

// Rows whose first cell's text is cut, under a pointer that stands still while the rows move.
class PointerAfterScrollTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(24);
    AddColumns({120, 100});
    for (TkListItem* item : AddItems(40)) item->SetCaption(item->Caption() + " with a text far too long for its cell");
    view_->Items()->Item(0)->SetSelected(true);
    view_->Items()->Item(0)->SetFocused(true);
    view_->SetFocus();
    Pump();
  }
  int Top() { return static_cast<int>(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0)); }
  HWND Tip() { return reinterpret_cast<HWND>(SendMessage(view_->Handle(), LVM_GETTOOLTIPS, 0, 0)); }
  // The text the tip shows, empty while it is hidden.
  std::string TipShown() {
    const HWND tip = Tip();
    if (tip == nullptr || !IsWindowVisible(tip)) return "";
    char text[256] = {};
    TOOLINFO info;
    info.lpszText = text;
    SendMessage(tip, TTM_GETTEXTW, sizeof(text), reinterpret_cast<LPARAM>(&info));
    return text;
  }
  // The pointer rests at the point long enough for the tip.
  void Rest() {
    for (int i = 0; i < 20; ++i) Advance(100);
  }
  // A point in the first cell of the row that stands `rows` rows below the top.
  TPoint RowPoint(int rows) { return {40, RowBounds(Top()).Top + rows * 24 + 12}; }
};

}  // namespace

// After a wheel step, a key that scrolls, or a scroll command the pointer has not moved but the
// rows under it have: the hover look and the cell tip go to the row now under the pointer.
TEST_F(PointerAfterScrollTest, HoverAndCellTipFollowThePointerAfterTheRowsMove) {
  const TPoint p = RowPoint(2);
  MoveTo(view_, p.X, p.Y);
  Rest();
  ASSERT_EQ(view_->FHotIndex, 2);
  ASSERT_EQ(TipShown(), view_->Items()->Item(2)->Caption()) << "the cut text shows whole in the tip";

  struct TStep {
    const char* what;
    std::function<void()> scroll;
  };
  const TStep steps[] = {
      {"a wheel step down", [&] { InjectMouseWheel(-WHEEL_DELTA, view_->ClientToScreen(p)); }},
      {"a wheel step up", [&] { InjectMouseWheel(WHEEL_DELTA, view_->ClientToScreen(p)); }},
      // The first goes to the page's last row, the second turns the page.
      {"the key for the next page, twice", [&] {
         Key(VK_NEXT);
         Key(VK_NEXT);
       }},
      {"a line down by the scroll bar's command", [&] { SendMessage(view_->Handle(), WM_VSCROLL, SB_LINEDOWN, 0); }},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.what);
    const int top = Top();
    step.scroll();
    Pump();
    ASSERT_NE(Top(), top) << "the rows moved";
    const int under = Top() + 2;
    EXPECT_EQ(view_->FHotIndex, under) << "the hover look is on the row under the pointer";
    EXPECT_NE(TipShown(), view_->Items()->Item(top + 2)->Caption()) << "the tip of the row gone from the pointer";
    Rest();
    EXPECT_EQ(TipShown(), view_->Items()->Item(under)->Caption()) << "the tip of the row under the pointer";
  }
}

// With the view's tip colours the tip is painted in them: the frame, the background and the text
// light on it; without them it keeps the control's own look.
TEST_F(PointerAfterScrollTest, TheCellTipIsPaintedInTheViewsTipColours) {
  const TColor back = static_cast<TColor>(0x39312A);
  const TColor frame = static_cast<TColor>(0x453C34);
  const TColor text = static_cast<TColor>(0xF5F5F5);
  struct TCase {
    const char* what;
    bool skinned;
  };
  for (const TCase c : {TCase{"skinned", true}, TCase{"the control's own", false}}) {
    SCOPED_TRACE(c.what);
    view_->SetTipColor(c.skinned ? back : clNone);
    view_->SetTipFrameColor(c.skinned ? frame : clNone);
    view_->SetTipFontColor(c.skinned ? text : clNone);
    const TPoint p = RowPoint(c.skinned ? 1 : 3);
    MoveTo(view_, p.X, p.Y);
    Rest();
    ASSERT_FALSE(TipShown().empty());
    const TSurfacePtr pixels = GetWindowBackBuffer(Tip());
    ASSERT_NE(pixels, nullptr);
    const int w = pixels->Width(), h = pixels->Height();
    // The background beside the text, and how many pixels of the text are light.
    const COLORREF beside = PixelColor(pixels->At(1, h / 2));
    int light = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetRValue(PixelColor(pixels->At(x, y))) > 0xC0 && GetBValue(PixelColor(pixels->At(x, y))) > 0xC0) ++light;
    if (c.skinned) {
      EXPECT_EQ(PixelColor(pixels->At(0, 0)), ColorToRGB(frame));
      EXPECT_EQ(PixelColor(pixels->At(w - 1, h - 1)), ColorToRGB(frame));
      EXPECT_EQ(beside, ColorToRGB(back));
      EXPECT_GT(light, 10) << "the text is light on the dark tip";
    } else {
      EXPECT_EQ(beside, GetSysColor(COLOR_INFOBK));
    }
    MoveTo(form_, 450, 350);  // off the view: the tip goes
    Rest();
  }
}

