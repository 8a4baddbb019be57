// The mask layer: counted show and hide, the snapshot (taken once, greyed, filtered), the cover
// picture and its clicks with the freeze time, and the auto-hide wait on the virtual clock.
#include <memory>
#include <string>
#include <vector>

#include "controls/sk_mask_layer.h"
#include "tests/controls/scroll_bar_fixture.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// The two halves differ in red, green and blue, so a pixel tells which half it came from and
// whether it was greyed or mixed.
constexpr COLORREF kLeft = 0x2060A0;   // 0x00BBGGRR
constexpr COLORREF kRight = 0xE0E0E0;

// The weights add up to 256, so the shift by 8 divides by their sum and a neutral grey keeps its
// value. kLeft, with red 160, green 96 and blue 32, gives 27712 >> 8 = 108; kRight gives 224
// again.
int Grey(COLORREF c) { return (77 * GetRValue(c) + 151 * GetGValue(c) + 28 * GetBValue(c)) >> 8; }

// The form's own colour fills the left half and a panel the right, which makes one sharp vertical
// edge at x = 100 for the pixel checks. The form is shown and pumped before the layer is made, so
// there is a painted form to take a snapshot of.
class MaskLayerTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = Application().CreateForm<TForm>();
    // Without a border the client area is the full 200 by 120, the size the veil is later expected
    // to have.
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 200, 120);
    form->SetColor(static_cast<TColor>(kLeft));
    auto* right = MakeComponent<TPanel>(form);
    right->SetBevelOuter(bvNone);
    // A panel that takes its parent's background might not paint its own colour, and then there
    // would be no edge at x = 100.
    right->SetParentBackground(false);
    right->SetColor(static_cast<TColor>(kRight));
    right->SetBounds(100, 0, 100, 120);
    right->SetParent(form);
    form->Show();
    Pump();
    layer = MakeComponent<TSkMaskLayer>(form);
    layer->OnClick = [this](TObject* sender) {
      EXPECT_EQ(sender, layer->Cover());
      ++clicks;
    };
  }

  TForm* form = nullptr;
  TSkMaskLayer* layer = nullptr;
  int clicks = 0;
};

TEST_F(MaskLayerTest, ShowAndHideAreCounted) {
  EXPECT_EQ(layer->HostForm(), form);
  EXPECT_EQ(layer->MaskMode(), mmGray);
  EXPECT_EQ(layer->MaskFilter(), mfNone);
  struct Step {
    bool show;
    int count;
    bool shown;
  };
  // Shown does not follow from the count alone. In the first sequence a Hide that reaches 0 takes
  // the veil down; in the second a Hide without a Show leaves -1, and the next Show reaches 0 and
  // does put the veil up.
  const std::vector<std::vector<Step>> sequences = {
      {{true, 1, true}, {true, 2, true}, {false, 1, true}, {false, 0, false}},
      {{false, -1, false}, {true, 0, true}, {false, -1, false}, {true, 0, true}, {false, -1, false}},
  };
  for (const auto& sequence : sequences) {
    // A new layer for each sequence, so that both start from a count of 0.
    auto* l = MakeComponent<TSkMaskLayer>(form);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      if (sequence[i].show) {
        l->Show();
      } else {
        l->Hide();
      }
      EXPECT_EQ(l->ShowCount(), sequence[i].count) << i;
      EXPECT_EQ(l->Shown(), sequence[i].shown) << i;
    }
    l->Free();
  }
}

TEST_F(MaskLayerTest, WithoutAHostFormShowOnlyCounts) {
  // The owner below is a plain component, so with the main form cleared there is no form left for
  // the layer to use as its host.
  Application().SetMainForm(nullptr);
  auto owner = MakeOwned<TComponent>();
  auto* l = MakeComponent<TSkMaskLayer>(owner.get());
  EXPECT_EQ(l->HostForm(), nullptr);
  l->Show();
  EXPECT_EQ(l->ShowCount(), 1);
  EXPECT_FALSE(l->Shown());
}

TEST_F(MaskLayerTest, TheVeilShowsTheSnapshotTakenWhenItWentUp) {
  // Without greying, the veil's pixels can be compared directly with the form's own colours.
  layer->SetMaskMode(mmNone);
  layer->SetBackColor(clRed);
  layer->Show();
  EXPECT_EQ(layer->Veil()->Parent(), form);
  // The snapshot is whole: no colour of it lets the veil's own colour through.
  EXPECT_EQ(layer->Veil()->BoundsRect(), Bounds(0, 0, 200, 120));
  EXPECT_EQ(PixelAt(form, 20, 20), kLeft);
  EXPECT_EQ(PixelAt(form, 150, 20), kRight);
  EXPECT_FALSE(layer->Cover()->Visible());
  // A nested show keeps the first picture, though the form has changed underneath.
  form->SetColor(clBlue);
  layer->Show();
  Pump();
  EXPECT_EQ(PixelAt(form, 20, 20), kLeft);
  layer->Hide();
  // The first Hide brings the count from 2 to 1 and the veil stays; this one reaches 0 and
  // uncovers the form, which is blue by now.
  layer->Hide();
  Pump();
  EXPECT_EQ(PixelAt(form, 20, 20), ColorToRGB(clBlue));
}

TEST_F(MaskLayerTest, GreyTurnsTheSnapshotGreyAndHidesTheCover) {
  layer->Show();
  // No mode is set because mmGray is the default. The sample points below lie on either side of x
  // = 100 and should read 108 and 224 in all three channels.
  const int left = Grey(kLeft);
  const int right = Grey(kRight);
  EXPECT_EQ(PixelAt(form, 20, 20), RGB(left, left, left));
  EXPECT_EQ(PixelAt(form, 150, 100), RGB(right, right, right));
  EXPECT_FALSE(layer->Cover()->Visible());
  Click(form, 20, 20);
  EXPECT_EQ(clicks, 0);  // nothing reaches the layer without its cover picture
}

TEST_F(MaskLayerTest, TheBlurredSnapshotMixesTheEdgeAndKeepsTheRim) {
  layer->SetMaskMode(mmNone);
  layer->SetMaskFilter(mfBlur);
  layer->Show();
  // Column 99 is the last one of the left half, so the blur draws in the lighter right half: red
  // must end up strictly between 0xA0 and 0xE0.
  const COLORREF edge = PixelAt(form, 99, 60);
  EXPECT_GT(GetRValue(edge), GetRValue(kLeft));
  EXPECT_LT(GetRValue(edge), GetRValue(kRight));
  // Far from the edge, and at the form's own rim, the colours stay.
  EXPECT_EQ(PixelAt(form, 0, 0), kLeft);
  // These are the last column and row. A blur that mixed in black or empty pixels from beyond the
  // bitmap would change the colour here.
  EXPECT_EQ(PixelAt(form, 199, 119), kRight);
  EXPECT_EQ(PixelAt(form, 60, 119), kLeft);
}

TEST_F(MaskLayerTest, ASnapshotWithoutAlphaIsFilteredAsOpaque) {
  for (TSkMaskFilter filter : {mfBlur, mfSharpen}) {
    TBitmap snapshot;
    snapshot.SetPixelFormat(pf32bit);
    snapshot.SetSize(12, 12);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) snapshot.ScanLine(y)[x] = 0x00A06040;  // colour, alpha 0
    }
    FilterSnapshot(snapshot, filter);
    // The mask drops the alpha byte and compares the colour alone. In a picture of one colour
    // every neighbour is equal, so neither filter may change it; weighting by the alpha of 0 would
    // lose the colour.
    EXPECT_EQ(snapshot.ScanLine(6)[6] & 0xFFFFFF, 0xA06040u) << filter;
    // The top right corner, where the filter's neighbourhood runs off the picture on two sides.
    EXPECT_EQ(snapshot.ScanLine(0)[11] & 0xFFFFFF, 0xA06040u) << filter;
  }
}

TEST_F(MaskLayerTest, TheCoverPictureTakesTheClicksAndHidesAfterTheFreezeTime) {
  layer->SetMaskMode(mmImage);
  SolidPicture(*layer->Image(), 4, 4, 0x102030);
  layer->SetHideOnClick(true);
  layer->SetFreezeUp(1000);
  std::vector<std::string> events;
  layer->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("down"); };
  layer->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("up"); };
  layer->Show();
  EXPECT_TRUE(layer->Cover()->Visible());
  EXPECT_EQ(PixelAt(form, 150, 60), 0x102030u);  // stretched over the whole veil
  // Half of the freeze time: the click below still raises the mouse events and OnClick, but the
  // veil must stay.
  Advance(500);
  Click(form, 150, 60);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up"}));
  EXPECT_TRUE(layer->Shown());
  // Now the full 1000 have passed since Show, so the next click is counted and also hides.
  Advance(500);
  Click(form, 20, 100);  // away from the first click: not a double click
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(layer->Shown());
  EXPECT_EQ(layer->ShowCount(), 0);
}

TEST_F(MaskLayerTest, WithoutFreezeTimeEveryClickHides) {
  layer->SetMaskMode(mmImage);
  SolidPicture(*layer->Image(), 4, 4, 0x102030);
  layer->SetHideOnClick(true);
  // SetFreezeUp is not called, so the very first click takes the veil down with no time passed.
  layer->Show();
  Click(form, 10, 10);
  EXPECT_FALSE(layer->Shown());
}

TEST_F(MaskLayerTest, AutoHideTakesTheVeilDownOnTime) {
  layer->SetAutoHide(3000);
  layer->Show();
  // Stops 10 short of the 3000, so the two checks pin the end of the wait to that last step.
  Advance(2990);
  EXPECT_TRUE(layer->Shown());
  Advance(10);
  EXPECT_FALSE(layer->Shown());
  EXPECT_EQ(layer->ShowCount(), 0);
  // If the timer kept running, another Hide would take the count to -1.
  Advance(5000);
  EXPECT_EQ(layer->ShowCount(), 0);  // one Hide only
}

TEST_F(MaskLayerTest, AutoHideCountsOnceAndAShowWhileUpStartsNoNewWait) {
  layer->SetAutoHide(3000);
  layer->Show();
  Advance(2000);
  layer->Show();  // only counts
  // 3000 after the first Show the automatic Hide takes the count from 2 to 1, which leaves the
  // veil up.
  Advance(1000);
  EXPECT_EQ(layer->ShowCount(), 1);
  EXPECT_TRUE(layer->Shown());
  // A wait started by the second Show would have ended within this time and hidden the veil.
  Advance(5000);
  EXPECT_TRUE(layer->Shown());
  layer->Hide();
  EXPECT_FALSE(layer->Shown());
}

TEST_F(MaskLayerTest, AutoHideReadsItsTimeAfreshWhileWaiting) {
  layer->SetAutoHide(3000);
  layer->Show();
  Advance(1000);
  layer->SetAutoHide(1500);
  // The new time counts from Show, not from the change: the veil is still up at 1490 and gone at
  // 1500. Counting from the change would have lasted until 2500.
  Advance(490);
  EXPECT_TRUE(layer->Shown());
  Advance(10);
  EXPECT_FALSE(layer->Shown());
}

TEST_F(MaskLayerTest, FreeingTheLayerEndsItsWaitWithoutAHide) {
  layer->SetAutoHide(100);
  layer->Show();
  // Taken after Show, so the count includes the timer of the running wait; freeing the layer must
  // remove exactly that one.
  const int timers = TSkTimer::LiveTimerCount();
  // The fixture's pointer dangles from here on, so nothing below may use layer.
  layer->Free();
  EXPECT_EQ(TSkTimer::LiveTimerCount(), timers - 1);
  Advance(500);  // no tick reaches the freed layer
  // The one control left is the panel that SetUp placed on the right half.
  EXPECT_EQ(form->ControlCount(), 1);  // the veil went with the layer
}

}  // namespace
