// Painting the class library's controls: double-buffered controls paint only their update
// region, scroll boxes move their pixels and children instead of repainting, and a 13-pixel
// label in Tahoma -11 shows its text whole.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/paint_scratch.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/paint.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

class TSwatch : public TCustomControl {
 public:
  explicit TSwatch(TComponent* owner) : TCustomControl(owner) {}
  TColor fill = clRed;
  std::vector<TRect> clips;

 protected:
  void Paint() override {
    clips.push_back(Canvas()->ClipRect());
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
  }
};

class TBlock : public TGraphicControl {
 public:
  explicit TBlock(TComponent* owner) : TGraphicControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

// A scroll box that notes the part of it each paint covers.
class TNotingBox : public TScrollBox {
 public:
  explicit TNotingBox(TComponent* owner) : TScrollBox(owner) {}
  std::vector<TRect> painted;
  void PaintWindow(HDC dc) override {
    TRect box;
    GetClipBox(dc, &box);
    painted.push_back(box);
    TScrollBox::PaintWindow(dc);
  }
};

class PaintScrollTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 300, 200);
    form_->SetColor(clWhite);
    form_->Show();
    Pump();
  }

  std::vector<COLORREF> Pixels(TControl* control) {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < control->Height(); ++y) {
      for (int x = 0; x < control->Width(); ++x) pixels.push_back(PixelAt(control, x, y));
    }
    return pixels;
  }

  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(PaintScrollTest, DoubleBufferedControlsPaintOnlyTheirUpdateRegion) {
  auto* swatch = MakeComponent<TSwatch>(form_);
  swatch->SetDoubleBuffered(true);
  swatch->SetBounds(20, 20, 100, 80);
  swatch->SetParent(form_);
  Pump();
  EXPECT_EQ(PixelAt(swatch, 99, 79), clRed);
  swatch->fill = clLime;
  swatch->clips.clear();
  const TRect part{30, 10, 50, 40};
  InvalidateRect(swatch->Handle(), &part, false);
  Pump();
  ASSERT_EQ(swatch->clips.size(), 1u);
  EXPECT_EQ(swatch->clips[0], part);
  EXPECT_EQ(PixelAt(swatch, 30, 10), clLime);
  EXPECT_EQ(PixelAt(swatch, 49, 39), clLime);
  EXPECT_EQ(PixelAt(swatch, 29, 10), clRed);  // outside the update region
  EXPECT_EQ(PixelAt(swatch, 50, 39), clRed);
  EXPECT_EQ(PixelAt(swatch, 30, 40), clRed);
}

TEST_F(PaintScrollTest, DoubleBufferedControlsShareOneBufferAndShowNothingOfAnotherPaint) {
  // Two controls paint through the buffer the window's thread keeps: what the other one left in
  // it never shows, between two parts of a region or around them.
  auto* first = MakeComponent<TSwatch>(form_);
  auto* second = MakeComponent<TSwatch>(form_);
  for (TSwatch* swatch : {first, second}) {
    swatch->SetDoubleBuffered(true);
    swatch->SetParent(form_);
  }
  first->SetBounds(0, 0, 200, 150);
  second->SetBounds(210, 20, 80, 60);
  Pump();
  first->fill = clBlue;
  first->Invalidate();
  Pump();
  second->fill = clLime;
  TGdiHandle<HRGN> parts(CreateRectRgn(10, 10, 20, 20));
  TGdiHandle<HRGN> other(CreateRectRgn(40, 30, 50, 40));
  CombineRgn(parts.get(), parts.get(), other.get(), RGN_OR);
  InvalidateRgn(second->Handle(), parts.get(), false);
  Pump();
  EXPECT_EQ(PixelAt(second, 10, 10), clLime);
  EXPECT_EQ(PixelAt(second, 49, 39), clLime);
  for (const TPoint p : {TPoint{30, 25}, TPoint{20, 20}, TPoint{39, 29}, TPoint{0, 0}, TPoint{79, 59}})
    EXPECT_EQ(PixelAt(second, p.X, p.Y), clRed) << p.X << "," << p.Y;
  EXPECT_EQ(PixelAt(first, 199, 149), clBlue);
}

TEST_F(PaintScrollTest, ThePaintBufferIsLentToOnePaintAtATimeAndGrowsToWhatIsAsked) {
  TPaintScratch scratch;
  const TDCHandle memory(CreateCompatibleDC(nullptr));
  const HDC screen = memory.get();
  HBITMAP kept = nullptr;
  {
    const TPaintScratch::TLease lease = scratch.Take(screen, 100, 50);
    kept = lease.Bitmap();
    ASSERT_NE(kept, nullptr);
    // A paint inside that paint gets a bitmap of its own.
    const TPaintScratch::TLease inner = scratch.Take(screen, 10, 10);
    ASSERT_NE(inner.Bitmap(), nullptr);
    EXPECT_NE(inner.Bitmap(), kept);
  }
  BITMAP info{};
  {
    // Given back, the same bitmap serves a smaller paint.
    const TPaintScratch::TLease lease = scratch.Take(screen, 60, 40);
    EXPECT_EQ(lease.Bitmap(), kept);
  }
  {
    // A wider paint gets a bitmap that holds both sizes.
    const TPaintScratch::TLease lease = scratch.Take(screen, 300, 20);
    ASSERT_TRUE(GetObject(lease.Bitmap(), info));
    EXPECT_EQ(info.bmWidth, 300);
    EXPECT_EQ(info.bmHeight, 50);
  }
}

TEST_F(PaintScrollTest, ScrollBoxesMoveTheirPixelsAndChildrenAndPaintTheStrip) {
  auto* box = MakeComponent<TNotingBox>(form_);
  box->SetBorderStyle(bsNone);
  box->SetColor(clSilver);
  box->SetBounds(10, 10, 120, 100);
  box->SetParent(form_);
  auto* panel = MakeComponent<TPanel>(form_);
  panel->SetBevelOuter(bvNone);
  panel->SetParentBackground(false);
  panel->SetColor(clNavy);
  panel->SetBounds(10, 40, 60, 20);
  panel->SetParent(box);
  auto* block = MakeComponent<TBlock>(form_);
  block->SetColor(clMaroon);
  block->SetBounds(20, 80, 50, 10);
  block->SetParent(box);
  auto* far = MakeComponent<TBlock>(form_);
  far->SetColor(clGreen);
  far->SetBounds(0, 190, 40, 10);
  far->SetParent(box);
  Pump();
  box->painted.clear();

  box->VertScrollBar()->SetPosition(30);
  EXPECT_EQ(panel->Top(), 10);
  EXPECT_EQ(block->Top(), 50);
  TRect panel_rect;
  GetWindowRect(panel->Handle(), &panel_rect);
  EXPECT_EQ(panel_rect.Top, 10 + 10);  // the window moved with the content
  Pump();
  ASSERT_FALSE(box->painted.empty());
  for (const TRect& r : box->painted) EXPECT_GE(r.Top, 70);  // only the strip that came in
  EXPECT_EQ(PixelAt(box, 15, 15), clNavy);
  EXPECT_EQ(PixelAt(box, 25, 55), clMaroon);

  const std::vector<COLORREF> scrolled = Pixels(box);
  RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Pump();
  EXPECT_EQ(Pixels(box), scrolled);  // the same as painting it all again
}

TEST_F(PaintScrollTest, AThirteenPixelLabelInTahomaMinusElevenShowsItsTextWhole) {
  auto label = [&](int top, int height) {
    auto* l = MakeComponent<TLabel>(form_);
    l->SetAutoSize(false);
    l->Font()->SetName("Tahoma");
    l->Font()->SetHeight(-11);
    l->SetBounds(10, top, 200, height);
    l->SetCaption("Only show the deleted gjpqy");
    l->SetParent(form_);
    return l;
  };
  TLabel* small = label(20, 13);
  TLabel* tall = label(60, 30);
  Pump();
  int last_row_ink = 0;
  for (int x = 0; x < 200; ++x) last_row_ink += PixelAt(small, x, 12) != clWhite;
  EXPECT_GT(last_row_ink, 0);  // the descenders reach the label's last row
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (y < 13) {
        EXPECT_EQ(PixelAt(tall, x, y), PixelAt(small, x, y)) << x << "," << y;
      } else {
        EXPECT_EQ(PixelAt(tall, x, y), clWhite) << x << "," << y;  // nothing below: nothing was cut
      }
    }
  }
  auto* sized = label(100, 40);
  sized->SetAutoSize(true);
  EXPECT_EQ(sized->Height(), 13);
}
