// The busy indicator: its angle on the skin timer (virtual clock), the frame turned about the
// host's centre over what the host paints itself (pixel probes), the plain fallback, the hosts it
// takes over, and what happens when it or its host goes.
#include <memory>
#include <vector>

#include "controls/png_image.h"
#include "controls/rotate_pointer.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_image_button.h"
#include "platform/base/streams.h"
#include "platform/vcl/ext_ctrls.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr COLORREF kTop = RGB(255, 0, 0);
constexpr COLORREF kBottom = RGB(0, 0, 255);
constexpr COLORREF kHostColour = RGB(0, 160, 0);

// A w x h PNG picture: its top half one colour, its bottom half another.
std::unique_ptr<TPngImage> TwoHalves(int w, int h) {
  auto png = std::make_unique<TPngImage>();
  png->CreateEmptyImage(2, 8, w, h);
  TChunkIHDR* header = png->Header();
  for (int y = 0; y < h; ++y) {
    const COLORREF c = y < h / 2 ? kTop : kBottom;
    std::uint8_t* row = header->Rows() + static_cast<std::size_t>(y) * header->RowSize();
    for (int x = 0; x < w; ++x) {
      row[3 * x] = GetRValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetBValue(c);
    }
  }
  return png;
}

// A picture that draws but cannot be read back from its stream.
class TUnreadableBitmap : public TBitmap {
 public:
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TUnreadableBitmap>(); }
  void SaveToStream(TStream& stream) override { stream.WriteBuffer("not a picture", 13); }
};

bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) < 40 && std::abs(GetGValue(a) - GetGValue(b)) < 40 &&
         std::abs(GetBValue(a) - GetBValue(b)) < 40;
}

class BusyIndicatorTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 200, 200);
    form->SetColor(clWhite);
    box = MakeComponent<TPaintBox>(form);
    box->SetBounds(50, 50, 40, 40);
    box->SetParent(form);
    box->OnPaint = [this](TObject* sender) {
      EXPECT_EQ(sender, box);
      ++host_paints;
      TCanvas* canvas = box->Canvas();
      canvas->Brush()->SetColor(static_cast<TColor>(kHostColour));
      canvas->FillRect(paint_all ? Bounds(0, 0, 40, 40) : Bounds(34, 34, 6, 6));
    };
    picture.SetGraphic(TwoHalves(20, 20));
    form->Show();
    Pump();
  }

  // Ticks of the 20 ms timer.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Advance(20);
  }

  TForm* form = nullptr;
  TPaintBox* box = nullptr;
  TPicture picture;
  int host_paints = 0;
  bool paint_all = true;
};

TEST_F(BusyIndicatorTest, TheAngleMovesFourDegreesEveryTwentyMilliseconds) {
  TRotatePointer rotator(box, &picture);
  EXPECT_EQ(rotator.Angle(), 0);
  EXPECT_EQ(rotator.EndAngle(), 180);
  EXPECT_FALSE(rotator.Running());
  rotator.Start(true);
  EXPECT_EQ(rotator.EndAngle(), 360);
  std::vector<float> angles;
  for (int i = 0; i < 92; ++i) {
    Advance(20);
    angles.push_back(rotator.Angle());
  }
  for (int i = 0; i < 92; ++i) EXPECT_EQ(angles[i], static_cast<float>((4 * (i + 1)) % 360)) << i;  // 356 + 4 is 0
  const int paints = host_paints;
  Advance(20);
  EXPECT_GT(host_paints, paints);  // each tick repaints the host
  rotator.Stop();
  const float stopped = rotator.Angle();
  Ticks(5);
  EXPECT_EQ(rotator.Angle(), stopped);
  EXPECT_FALSE(rotator.Running());

  // Without looping a turn ends at exactly 180 degrees after 45 ticks and the timer stops.
  TRotatePointer once(box, &picture);
  once.Start(false);
  Ticks(44);
  EXPECT_EQ(once.Angle(), 176);
  EXPECT_TRUE(once.Running());
  Ticks(1);
  EXPECT_EQ(once.Angle(), 180);
  EXPECT_FALSE(once.Running());
  Ticks(5);
  EXPECT_EQ(once.Angle(), 180);
}

TEST_F(BusyIndicatorTest, TheFrameTurnsAboutTheHostsCentreOverWhatTheHostPaints) {
  TRotatePointer rotator(box, &picture);
  box->Invalidate();
  Pump();
  // Upright, centred: the picture covers 10 .. 30 both ways.
  EXPECT_TRUE(Near(PixelAt(box, 20, 13), kTop));
  EXPECT_TRUE(Near(PixelAt(box, 20, 26), kBottom));
  EXPECT_EQ(PixelAt(box, 3, 3), kHostColour);  // the host's own painting lies under it
  EXPECT_EQ(PixelAt(box, 8, 20), kHostColour);
  rotator.Start(true);
  Ticks(22);  // 88 degrees, clockwise: the top half turns to the right
  ASSERT_EQ(rotator.Angle(), 88);
  EXPECT_TRUE(Near(PixelAt(box, 26, 20), kTop));
  EXPECT_TRUE(Near(PixelAt(box, 13, 20), kBottom));
  EXPECT_TRUE(Near(PixelAt(box, 20, 4), kHostColour));
  Ticks(23);  // 180 degrees: upside down
  ASSERT_EQ(rotator.Angle(), 180);
  EXPECT_TRUE(Near(PixelAt(box, 20, 13), kBottom));
  EXPECT_TRUE(Near(PixelAt(box, 20, 26), kTop));
  // A stopped turn keeps its angle when the host paints again.
  rotator.Stop();
  box->Invalidate();
  Pump();
  EXPECT_TRUE(Near(PixelAt(box, 20, 13), kBottom));
}

TEST_F(BusyIndicatorTest, AHostWithoutSizeCentresOnThePicturesOwnSize) {
  TRotatePointer rotator(nullptr, &picture);
  TSkBitmap paper(40, 40);
  paper.Canvas()->Brush()->SetColor(clWhite);
  paper.Canvas()->FillRect(Bounds(0, 0, 40, 40));
  rotator.DrawFrame(paper.Canvas()->Handle(), 0, 0, 0, 0);
  EXPECT_TRUE(Near(paper.Canvas()->Pixels(10, 4), kTop));
  EXPECT_TRUE(Near(paper.Canvas()->Pixels(10, 15), kBottom));
  EXPECT_EQ(paper.Canvas()->Pixels(30, 30), RGB(255, 255, 255));
}

// An @2x picture (20 x 20 logical, 40 x 40 pixels) on a context of scale 2 is drawn at its
// logical size and lands pixel for pixel: a line one pixel thick stays one pixel thick.
TEST_F(BusyIndicatorTest, AnAt2xPictureKeepsItsSizeAndItsPixelsOnAScaledContext) {
  constexpr COLORREF kLine = RGB(0, 255, 0);
  auto png = TwoHalves(40, 40);
  TChunkIHDR* header = png->Header();
  // Its pixel row 25 from the top (the rows are kept bottom-up).
  std::uint8_t* line = header->Rows() + static_cast<std::size_t>(40 - 1 - 25) * header->RowSize();
  for (int x = 0; x < 40; ++x) {
    line[3 * x] = GetRValue(kLine);
    line[3 * x + 1] = GetGValue(kLine);
    line[3 * x + 2] = GetBValue(kLine);
  }
  ASSERT_TRUE(png->SetPictureScale(2));
  TPicture doubled;
  doubled.SetGraphic(std::move(png));
  ASSERT_EQ(doubled.Graphic()->Width(), 20);
  TRotatePointer rotator(nullptr, &doubled);
  TSkBitmap paper;
  paper.SetScale(2);
  paper.SetSize(40, 40);
  paper.Canvas()->Brush()->SetColor(clWhite);
  paper.Canvas()->FillRect(Bounds(0, 0, 40, 40));
  rotator.DrawFrame(paper.Canvas()->Handle(), 0, 0, 40, 40);
  const auto pixel = [&](int x, int y) {
    const std::uint32_t p = paper.ScanLine(y)[x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  // The picture covers logical 10 .. 30 (pixels 20 .. 60) both ways, centred on the host.
  EXPECT_EQ(pixel(10, 40), RGB(255, 255, 255));
  EXPECT_EQ(pixel(70, 40), RGB(255, 255, 255));
  EXPECT_EQ(pixel(40, 10), RGB(255, 255, 255));
  EXPECT_TRUE(Near(pixel(40, 22), kTop));
  EXPECT_TRUE(Near(pixel(40, 58), kBottom));
  // Its own pixel row 25 is the screen's pixel row 45, and that one alone.
  EXPECT_TRUE(Near(pixel(40, 45), kLine));
  EXPECT_TRUE(Near(pixel(40, 44), kBottom));
  EXPECT_TRUE(Near(pixel(40, 46), kBottom));
}

TEST_F(BusyIndicatorTest, APictureWithoutGraphicDrawsNothingNotEvenTheHost) {
  TPicture empty;
  TRotatePointer rotator(box, &empty);
  host_paints = 0;
  box->Invalidate();
  Pump();
  EXPECT_EQ(host_paints, 0);
  EXPECT_EQ(PixelAt(box, 20, 20), RGB(255, 255, 255));
}

TEST_F(BusyIndicatorTest, ThePlainFallbackKnowsTwoFramesAtTheTopLeftCorner) {
  TPicture unreadable;
  auto bitmap = std::make_unique<TUnreadableBitmap>();
  bitmap->SetSize(20, 20);
  bitmap->Canvas()->Draw(0, 0, picture.Graphic());
  unreadable.SetGraphic(std::move(bitmap));
  // Here the host paints over the picture: only its corner is the host's.
  paint_all = false;
  TRotatePointer rotator(box, &unreadable);
  box->Invalidate();
  Pump();
  EXPECT_EQ(PixelAt(box, 2, 2), kTop);
  EXPECT_EQ(PixelAt(box, 2, 17), kBottom);
  EXPECT_EQ(PixelAt(box, 25, 25), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(box, 36, 36), kHostColour);
  rotator.Start(true);
  Ticks(44);  // 176: still upright
  EXPECT_EQ(PixelAt(box, 2, 2), kTop);
  Ticks(1);  // 180: upside down
  EXPECT_EQ(PixelAt(box, 2, 2), kBottom);
  EXPECT_EQ(PixelAt(box, 2, 17), kTop);
  // The host's handler comes after the picture here.
  paint_all = true;
  box->Invalidate();
  Pump();
  EXPECT_EQ(PixelAt(box, 2, 2), kHostColour);
}

TEST_F(BusyIndicatorTest, TheHostGetsItsPaintHandlerBackWhenTheIndicatorGoes) {
  auto rotator = std::make_unique<TRotatePointer>(box, &picture);
  rotator->Start(true);
  Ticks(3);
  rotator.reset();
  host_paints = 0;
  box->Invalidate();
  Pump();
  EXPECT_EQ(host_paints, 1);
  EXPECT_EQ(PixelAt(box, 20, 13), kHostColour);  // the picture is gone
  Ticks(5);                                     // and no tick reaches the host
}

TEST_F(BusyIndicatorTest, AHostThatGoesFirstIsForgotten) {
  TRotatePointer rotator(box, &picture);
  rotator.Start(true);
  Ticks(2);
  box->Free();
  box = nullptr;
  EXPECT_EQ(rotator.Host(), nullptr);
  EXPECT_FALSE(rotator.Running());
  Ticks(5);
}

TEST_F(BusyIndicatorTest, AnImageButtonIsTurnedOnThroughItsPaintImageEvent) {
  auto* button = MakeComponent<TSkImageButton>(form);
  button->SetBounds(100, 100, 40, 40);
  button->SetParent(form);
  int images = 0;
  button->OnPaintImage = [&](TObject*) { ++images; };
  {
    TRotatePointer rotator(button, &picture);
    button->Invalidate();
    Pump();
    EXPECT_EQ(images, 1);
    EXPECT_TRUE(Near(PixelAt(button, 20, 13), kTop));
    EXPECT_TRUE(Near(PixelAt(button, 20, 26), kBottom));
  }
  button->Invalidate();
  Pump();
  EXPECT_EQ(images, 2);
  EXPECT_EQ(PixelAt(button, 20, 13), RGB(255, 255, 255));

  // Other hosts keep their events and show nothing of the picture.
  auto* panel = MakeComponent<TPanel>(form);
  panel->SetBounds(10, 150, 40, 40);
  panel->SetParent(form);
  TRotatePointer other(panel, &picture);
  panel->Invalidate();
  Pump();
  EXPECT_FALSE(Near(PixelAt(panel, 20, 13), kTop));
}

}  // namespace
