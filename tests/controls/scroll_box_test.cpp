// The skinned scroll box: its bars show the range the class library scrolls, feed the user's
// input back, stand beside the box and hide with it or when the content fits.
#include <gtest/gtest.h>

#include "controls/sk_scroll_box.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/win/backend.h"
#include "tests/controls/scroll_bar_fixture.h"

namespace {

// A box of 200 x 100 at (10, 10) holding a panel of 400 x 300.
class ScrollBoxTest : public ScrollBarTest {
 protected:
  void SetUp() override {
    ScrollBarTest::SetUp();
    box_ = MakeComponent<TSkScrollBox>(form_);
    box_->SetBounds(10, 10, 200, 100);
    box_->SetParent(form_);
    content_ = MakeComponent<TPanel>(form_);
    content_->SetBounds(0, 0, 400, 300);
    content_->SetParent(box_);
    Pump();
  }
  TSkScrollBox* box_ = nullptr;
  TPanel* content_ = nullptr;
};

}  // namespace

TEST_F(ScrollBoxTest, BarsStandBesideTheBoxAndShowItsRange) {
  TSkScrollBar* v = box_->VScroll();
  TSkScrollBar* h = box_->HScroll();
  EXPECT_EQ(v->Parent(), form_);
  EXPECT_EQ(h->Parent(), form_);
  EXPECT_EQ(v->BoundsRect(), (TRect{210, 10, 227, 110}));
  EXPECT_EQ(h->BoundsRect(), (TRect{10, 110, 210, 127}));
  EXPECT_EQ(box_->ClientWidth(), 200) << "the window's own bars take no room";
  EXPECT_EQ(box_->ClientHeight(), 100);
  EXPECT_TRUE(v->Visible());
  EXPECT_TRUE(h->Visible());
  EXPECT_EQ(v->Max(), 299);
  EXPECT_EQ(v->PageSize(), 100);
  EXPECT_EQ(h->Max(), 399);
  EXPECT_EQ(h->PageSize(), 200);
  EXPECT_EQ(v->LargeChange(), 90);
  EXPECT_EQ(v->SmallChange(), 9);
  EXPECT_EQ(h->LargeChange(), 180);
  EXPECT_EQ(h->SmallChange(), 18);
  // Moving the box moves its bars.
  box_->SetBounds(20, 30, 200, 100);
  EXPECT_EQ(v->BoundsRect(), (TRect{220, 30, 237, 130}));
  EXPECT_EQ(h->BoundsRect(), (TRect{20, 130, 220, 147}));
}

TEST_F(ScrollBoxTest, BarsFollowContentScrollingAndScrollIt) {
  TSkScrollBar* v = box_->VScroll();
  box_->VertScrollBar()->SetPosition(50);
  Pump();
  EXPECT_EQ(content_->Top(), -50);
  EXPECT_EQ(v->Position(), 50);
  // Arrows of 17 leave a track of 66; the thumb is 22 long and starts at 17 + 44 * 50 / 200.
  EXPECT_EQ(v->ScrollBar()->PartRect(spTrack), (TRect{0, 28, 17, 50}));

  // Dragging the thumb scrolls continuously.
  Press(v, 8, 30);
  MoveTo(v, 8, 41);
  EXPECT_EQ(v->Position(), 100);
  EXPECT_EQ(box_->VertScrollBar()->Position(), 100);
  EXPECT_EQ(content_->Top(), -100);
  MoveTo(v, 8, 52);
  Release(v, 8, 52);
  EXPECT_EQ(box_->VertScrollBar()->Position(), 150);
  EXPECT_EQ(content_->Top(), -150);

  // A click on the track scrolls by the box's own page (100), not by the bar's large step (90).
  Click(v, 8, 30);
  EXPECT_EQ(box_->VertScrollBar()->Position(), 50);
  EXPECT_EQ(v->Position(), 50);
  EXPECT_EQ(content_->Top(), -50);

  // The wheel moves the bar by two small steps, and the box follows.
  InjectMouseWheel(-120, v->ClientToScreen({8, 60}));
  Pump();
  EXPECT_EQ(v->Position(), 68);
  EXPECT_EQ(box_->VertScrollBar()->Position(), 68);
  EXPECT_EQ(content_->Top(), -68);

  // The horizontal bar likewise.
  box_->HorzScrollBar()->SetPosition(120);
  EXPECT_EQ(box_->HScroll()->Position(), 120);
  EXPECT_EQ(content_->Left(), -120);
}

// A box that shows text scrolls by its lines: a notch of the wheel three of them, over the text
// and over the bar alike, whatever the box's page (a long message no longer takes dozens of
// notches); an arrow of the bar one.
TEST_F(ScrollBoxTest, AWheelNotchScrollsThreeLinesOfTheText) {
  TFont font;
  font.SetName("Tahoma");
  font.SetHeight(-13);
  box_->SetTextFont(&font);
  const int line = box_->LineStep();
  EXPECT_GE(line, 13);
  EXPECT_LE(line, 20);
  TSkScrollBar* v = box_->VScroll();
  struct TCase {
    const char* where;
    TPoint at;
    int delta;
    int position;
  };
  const TCase cases[] = {
      {"a notch down over the text", content_->ClientToScreen({50, 50}), -120, 3 * line},
      {"another over the bar", v->ClientToScreen({8, 60}), -120, 6 * line},
      {"a notch up over the text", content_->ClientToScreen({50, 50}), 120, 3 * line},
      {"a half notch (a fine wheel) down", content_->ClientToScreen({50, 50}), -60, 3 * line + 3 * line / 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.where);
    InjectMouseWheel(c.delta, c.at);
    Pump();
    EXPECT_EQ(box_->VertScrollBar()->Position(), c.position);
    EXPECT_EQ(v->Position(), c.position);
    EXPECT_EQ(content_->Top(), -c.position);
  }
  // The bar's arrow: one line.
  const int before = box_->VertScrollBar()->Position();
  Click(v, 8, 95);
  EXPECT_EQ(box_->VertScrollBar()->Position(), before + line);
}

TEST_F(ScrollBoxTest, BarsHideWithTheBoxAndWhenTheContentFits) {
  TSkScrollBar* v = box_->VScroll();
  TSkScrollBar* h = box_->HScroll();
  box_->Hide();
  EXPECT_FALSE(v->Visible());
  EXPECT_FALSE(h->Visible());
  box_->Show();
  Pump();
  EXPECT_TRUE(v->Visible());
  EXPECT_TRUE(h->Visible());

  content_->SetBounds(0, 0, 150, 300);  // only taller than the box
  Pump();
  EXPECT_TRUE(v->Visible());
  EXPECT_FALSE(h->Visible());
  content_->SetBounds(0, 0, 150, 80);  // fits: no bars
  Pump();
  EXPECT_FALSE(v->Visible());
  EXPECT_FALSE(h->Visible());
  content_->SetBounds(0, 0, 150, 300);
  Pump();
  EXPECT_TRUE(v->Visible());
}

TEST_F(ScrollBarTest, AlignedBoxKeepsItsBarsAtTheRightAndBottom) {
  auto* page = MakeComponent<TPanel>(form_);
  page->SetBounds(0, 0, 300, 200);
  page->SetBevelOuter(bvNone);
  page->SetParent(form_);
  auto* box = MakeComponent<TSkScrollBox>(form_);
  box->SetParent(page);
  box->SetAlign(alClient);
  auto* content = MakeComponent<TPanel>(form_);
  content->SetBounds(0, 0, 500, 500);
  content->SetParent(box);
  Pump();
  TSkScrollBar* v = box->VScroll();
  TSkScrollBar* h = box->HScroll();
  ASSERT_TRUE(v->Visible());
  ASSERT_TRUE(h->Visible());
  EXPECT_EQ(v->Align(), alRight);
  EXPECT_EQ(h->Align(), alBottom);
  EXPECT_EQ(v->BoundsRect(), (TRect{283, 0, 300, 183}));
  EXPECT_EQ(h->BoundsRect(), (TRect{0, 183, 283, 200})) << "the bottom bar ends where the right one begins";
  EXPECT_EQ(box->BoundsRect(), (TRect{0, 0, 283, 183}));

  // Only the right bar: it runs the full height.
  content->SetBounds(0, 0, 100, 500);
  Pump();
  EXPECT_FALSE(h->Visible());
  EXPECT_EQ(v->BoundsRect(), (TRect{283, 0, 300, 200}));
}
