// Painting behind a control, and the skin timer under the virtual clock.
#include <gtest/gtest.h>

#include "controls/parent_background.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_timer.h"
#include "platform/vcl/std_ctrls.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// A graphic control that fills itself with its colour.
class TBlock : public TGraphicControl {
 public:
  explicit TBlock(TComponent* owner) : TGraphicControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

// The form has no border, so block bounds given to Add are also points of its client area. SetUp
// shows it and pumps messages before a test adds anything.
class SkinWindowTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 200, 100);
    form_->SetColor(static_cast<TColor>(0x00FF00));  // green background
    form_->Show();
    Pump();
  }
  template <class T>
  T* Add(TRect bounds, TColor color) {
    T* c = MakeComponent<T>(form_);
    c->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    c->SetColor(color);
    // Joining the parent comes last, so the order of Add calls is the order of the siblings. The
    // painting test relies on this for what is earlier and later than its label.
    c->SetParent(form_);
    return c;
  }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(SkinWindowTest, PaintParentBackgroundPaintsEarlierSiblingsOnly) {
  Add<TBlock>({10, 10, 40, 40}, static_cast<TColor>(0x0000FF));       // earlier, overlapped: red
  Add<TBlock>({150, 10, 190, 40}, static_cast<TColor>(0xFF00FF));     // earlier, not overlapped
  TBlock* label = Add<TBlock>({20, 20, 80, 60}, static_cast<TColor>(0xFFFFFF));
  Add<TBlock>({60, 20, 100, 60}, static_cast<TColor>(0xFF0000));      // later: never painted
  auto* button = MakeComponent<TCustomButton>(form_);
  button->SetBounds(5, 50, 30, 30);
  form_->InsertControl(button);

  // The bitmap has the label's size, 60 x 40, and with origin (0, 0) its pixel (x, y) stands for
  // parent point (20 + x, 20 + y). So (5, 5) is (25, 25) in the red block, (30, 5) is (50, 25)
  // past that block's right edge at 40, and (50, 30) is (70, 50) inside the later block.
  TSkBitmap bitmap(60, 40);
  bitmap.SetPixelFormat(pf32bit);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Handle();
  PaintParentBackground(label, canvas, 0, 0);
  // The mask drops the alpha byte. A TColor keeps red in its lowest byte and a pixel keeps blue
  // there, so the red 0x0000FF is read back as 0xFF0000.
  auto at = [&](int x, int y) { return bitmap.ScanLine(y)[x] & 0xFFFFFF; };
  EXPECT_EQ(at(5, 5), 0xFF0000u) << "the earlier sibling it overlaps (red, as BGRA)";
  EXPECT_EQ(at(30, 5), 0x00FF00u) << "the parent's background";
  EXPECT_EQ(at(50, 30), 0x00FF00u) << "a later sibling is not painted";
  // The paint-copy state may hold only while the parent paints for the label; left set, it would
  // affect the form's later painting.
  EXPECT_FALSE(form_->ControlState().Contains(csPaintCopy));

  // Origin standing for the control's client point (10, 10).
  TSkBitmap part(20, 20);
  part.SetPixelFormat(pf32bit);
  part.Canvas()->Handle();
  PaintParentBackground(label, part.Canvas(), 10, 10);
  EXPECT_EQ(part.ScanLine(5)[5] & 0xFFFFFF, 0xFF0000u) << "parent point (35, 35): the red block";
  EXPECT_EQ(part.ScanLine(15)[15] & 0xFFFFFF, 0x00FF00u) << "parent point (45, 45)";
  // Without a control there is nothing to paint behind; the call only has to return.
  PaintParentBackground(nullptr, part.Canvas(), 0, 0);
}

TEST_F(SkinWindowTest, SkinTimerStartsOnlyWithAHandler) {
  TSkTimer* timer = MakeComponent<TSkTimer>(form_);
  timer->SetInterval(100);
  EXPECT_FALSE(timer->Running());
  int ticks = 0;
  timer->SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, timer);
    ++ticks;
  });
  EXPECT_TRUE(timer->Running());
  Advance(100);
  EXPECT_EQ(ticks, 1);
  // Interval 0 stops the timer but keeps the handler, so a later interval above 0 is enough to
  // start it again.
  timer->SetInterval(0);
  EXPECT_FALSE(timer->Running());
  Advance(300);
  EXPECT_EQ(ticks, 1);
  timer->SetInterval(100);
  Advance(60);
  timer->SetInterval(100);  // unchanged: the count-down goes on
  Advance(40);
  EXPECT_EQ(ticks, 2);
  // 60 of the 100 ms pass before the change. Had the old count-down gone on, the next 40 ms would
  // bring a tick; the new one needs its own full 50 ms, 40 and then 10.
  Advance(60);
  timer->SetInterval(50);  // changed: the count-down starts again
  Advance(40);
  EXPECT_EQ(ticks, 2);
  Advance(10);
  EXPECT_EQ(ticks, 3);
  timer->SetEnabled(false);
  Advance(200);
  EXPECT_EQ(ticks, 3);
}

TEST_F(SkinWindowTest, SkinTimerShowsAnErrorOnce) {
  TSkTimer* timer = MakeComponent<TSkTimer>(form_);
  timer->SetInterval(20);
  int calls = 0;
  int shown = 0;
  timer->SetOnTimer([&](TObject*) {
    ++calls;
    throw Exception("failed");
  });
  // The error leaves the handler and arrives here with the timer as sender. The nested Advance
  // covers five intervals of 20 ms, yet calls must still be 1 afterwards.
  Application().OnException = [&](TObject* sender, const std::exception& e) {
    ++shown;
    EXPECT_EQ(sender, timer);
    // While the error is shown the loop goes on; ticks are dropped.
    Advance(100);
  };
  Advance(20);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(timer->Running()) << "a handler that raises does not stop the timer";
  Advance(20);
  EXPECT_EQ(calls, 2);
}

TEST_F(SkinWindowTest, FreeingARunningTimerStopsIt) {
  // The count covers the timers of the whole process, so the test compares with the number found
  // at the start rather than with 0.
  const int before = TSkTimer::LiveTimerCount();
  TSkTimer* timer = MakeComponent<TSkTimer>(form_);
  int ticks = 0;
  timer->SetOnTimer([&](TObject*) { ++ticks; });
  EXPECT_EQ(TSkTimer::LiveTimerCount(), before + 1);
  timer->Free();
  EXPECT_EQ(TSkTimer::LiveTimerCount(), before);
  Advance(2000);
  EXPECT_EQ(ticks, 0);
}
