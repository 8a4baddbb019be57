// The active cells under the mouse: the hover state and cursor of labels, buttons and star
// captions, and the click events a release on the pressed cell fires.
#include <string>
#include <vector>

#include "platform/win/message_loop.h"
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
