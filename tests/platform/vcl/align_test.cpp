// Alignment, anchors, margins and constraints of child controls; parents and lifetimes.
#include <gtest/gtest.h>

#include <functional>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

class AlignTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = MakeComponent<TForm>(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(100, 100, 400, 300);
    form_->HandleNeeded();
  }
  TPanel* Panel(TAlign align, TRect bounds) {
    TPanel* p = MakeComponent<TPanel>(form_);
    p->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    p->SetParent(form_);
    p->SetAlign(align);
    return p;
  }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(AlignTest, AlignedControlsShareTheClientArea) {
  TPanel* top = Panel(alTop, Bounds(0, 0, 10, 30));
  TPanel* bottom = Panel(alBottom, Bounds(0, 0, 10, 20));
  TPanel* left = Panel(alLeft, Bounds(0, 0, 50, 10));
  TPanel* right = Panel(alRight, Bounds(0, 0, 40, 10));
  TPanel* client = Panel(alClient, Bounds(0, 0, 1, 1));
  struct TExpect {
    TPanel* panel;
    TRect bounds;
  };
  const TExpect expected[] = {
      {top, Bounds(0, 0, 400, 30)},    {bottom, Bounds(0, 280, 400, 20)}, {left, Bounds(0, 30, 50, 250)},
      {right, Bounds(360, 30, 40, 250)}, {client, Bounds(50, 30, 310, 250)},
  };
  for (const TExpect& e : expected) EXPECT_EQ(e.panel->BoundsRect(), e.bounds) << e.panel->Align();
  // The parent's size change re-aligns everything.
  form_->SetBounds(100, 100, 500, 200);
  EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 180, 500, 20));
  EXPECT_EQ(client->BoundsRect(), Bounds(50, 30, 410, 150));
  // A hidden aligned control takes no room.
  top->SetVisible(false);
  EXPECT_EQ(left->BoundsRect(), Bounds(0, 0, 50, 180));
}

TEST_F(AlignTest, ControlsOfOneAlignmentKeepTheirOrderByPosition) {
  TPanel* second = Panel(alTop, Bounds(0, 50, 10, 20));
  TPanel* first = Panel(alTop, Bounds(0, 10, 10, 30));
  // The one already at the top stays there; the newcomer goes below it.
  EXPECT_EQ(second->Top(), 0);
  EXPECT_EQ(first->Top(), 20);
  // Moving one above the other swaps them.
  first->SetTop(-5);
  EXPECT_EQ(first->Top(), 0);
  EXPECT_EQ(second->Top(), 30);
}

TEST_F(AlignTest, MarginsBorderWidthAndConstraints) {
  form_->SetBorderWidth(4);
  TPanel* top = Panel(alTop, Bounds(0, 0, 10, 30));
  top->Margins()->SetMargins(2, 3, 5, 7);
  top->SetAlignWithMargins(true);
  TPanel* client = Panel(alClient, Bounds(0, 0, 10, 10));
  EXPECT_EQ(top->BoundsRect(), Bounds(6, 7, 385, 30));
  EXPECT_EQ(client->BoundsRect(), Bounds(4, 44, 392, 252));
  client->Constraints()->SetMaxHeight(100);
  EXPECT_EQ(client->Height(), 100);
}

TEST_F(AlignTest, AnchorsFollowTheParentsSize) {
  struct TCase {
    TAnchors anchors;
    TRect after;  // the child was at (100, 50, 40 x 30) in a 400 x 300 parent, which becomes 500 x 360
  };
  const TCase cases[] = {
      {{akLeft, akTop}, Bounds(100, 50, 40, 30)},
      {{akRight, akTop}, Bounds(200, 50, 40, 30)},
      {{akLeft, akRight, akTop}, Bounds(100, 50, 140, 30)},
      {{akLeft, akTop, akBottom}, Bounds(100, 50, 40, 90)},
      {{akRight, akBottom}, Bounds(200, 110, 40, 30)},
      {{akLeft, akTop, akRight, akBottom}, Bounds(100, 50, 140, 90)},
      {{}, Bounds(130, 63, 40, 30)},  // no anchor on a side: the centre keeps its place proportionally
  };
  for (const TCase& c : cases) {
    form_->SetBounds(100, 100, 400, 300);
    TPanel* child = Panel(alNone, Bounds(100, 50, 40, 30));
    child->SetAnchors(c.anchors);
    form_->SetBounds(100, 100, 500, 360);
    EXPECT_EQ(child->BoundsRect(), c.after) << c.anchors.Bits();
    child->Free();
  }
}

TEST_F(AlignTest, AnchorsHoldWhenTheParentWasSizedBeforeItHadAWindow) {
  // A page built at 300 x 200 is sized to a small place before it has a window (a tab not yet
  // sized), then gets its window, then grows: its children stand as their anchors say for the
  // final size, not where the small size left them.
  struct TCase {
    TAnchors anchors;
    TRect after;  // the child was at (100, 50, 40 x 30); the page ends 400 x 260
  };
  const TCase cases[] = {
      {{akLeft, akTop}, Bounds(100, 50, 40, 30)},
      {{akRight, akTop}, Bounds(200, 50, 40, 30)},
      {{akLeft, akRight, akTop}, Bounds(100, 50, 140, 30)},
      {{akLeft, akTop, akRight, akBottom}, Bounds(100, 50, 140, 90)},
      {{akRight, akBottom}, Bounds(200, 110, 40, 30)},
  };
  // A page that scrolls shows its bars while it is small, and they go once it has grown; a page
  // with a border has less room inside once it has its window than it was taken to have before.
  struct TPageKind {
    const char* name;
    std::function<TWinControl*()> make;
  };
  const TPageKind kinds[] = {
      {"panel", [&] { return MakeComponent<TPanel>(form_); }},
      {"scroll box", [&] { return MakeComponent<TScrollBox>(form_); }},
  };
  for (const TCase& c : cases) {
    for (const TPageKind& kind : kinds)
    for (const TPoint windowless : {TPoint{60, 40}, TPoint{350, 230}}) {
      TWinControl* page = kind.make();
      page->SetBounds(0, 0, 300, 200);
      TPanel* child = MakeComponent<TPanel>(page);
      child->SetParent(page);
      child->SetBounds(100, 50, 40, 30);
      child->SetAnchors(c.anchors);
      page->SetBounds(0, 0, windowless.X, windowless.Y);
      ASSERT_FALSE(page->HandleAllocated());
      page->SetParent(form_);
      ASSERT_TRUE(child->HandleAllocated());
      page->SetBounds(0, 0, 400, 260);
      EXPECT_EQ(child->BoundsRect(), c.after)
          << c.anchors.Bits() << " in a " << kind.name << " sized " << windowless.X << " first";
      page->Free();
    }
  }
}

TEST_F(AlignTest, ChildWindowsLiveWithTheirParentWindow) {
  TPanel* outer = Panel(alNone, Bounds(10, 10, 100, 100));
  TEdit* edit = MakeComponent<TEdit>(form_);
  edit->SetParent(outer);
  ASSERT_TRUE(edit->HandleAllocated());
  const HWND edit_window = edit->Handle();
  EXPECT_EQ(GetParent(edit_window), outer->Handle());
  EXPECT_EQ(FindControl(edit_window), edit);
  // A control freed leaves its parent; the parent freed takes the child windows with it.
  outer->Free();
  EXPECT_FALSE(IsWindow(edit_window));
  EXPECT_FALSE(edit->HandleAllocated());
  EXPECT_EQ(edit->Parent(), nullptr);
  EXPECT_EQ(form_->ControlCount(), 0);
  edit->SetParent(form_);
  EXPECT_TRUE(edit->HandleAllocated());
  edit->Free();
  EXPECT_EQ(form_->ControlCount(), 0);
}

TEST_F(AlignTest, ParentFontAndColourFlowDown) {
  TPanel* panel = Panel(alNone, Bounds(0, 0, 50, 50));
  TLabel* label = MakeComponent<TLabel>(form_);
  label->SetParent(panel);
  form_->Font()->SetHeight(-20);
  EXPECT_EQ(panel->Font()->Height(), -20);
  EXPECT_EQ(label->Font()->Height(), -20);
  label->Font()->SetStyle({fsBold});
  EXPECT_FALSE(label->ParentFont());
  form_->Font()->SetHeight(-30);
  EXPECT_EQ(label->Font()->Height(), -20);  // its own font now
  panel->SetColor(clRed);
  EXPECT_EQ(label->Color(), clRed);  // labels take their parent's colour
  EXPECT_TRUE(label->ParentColor());
}
