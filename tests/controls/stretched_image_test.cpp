// A picture stretched over an image is drawn once at the image's size and shown from that copy
// (a page's backgrounds are painted many times a second while a list fills): what shows is the
// picture stretched as it always was, and a new picture or a new size shows at once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/ext_ctrls.h"
#include "tests/controls/painted_control.h"
#include "tests/controls/pattern_picture.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

class StretchedImageTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 300, 200);
    form_->Show();
    image_ = MakeComponent<TImage>(form_);
    image_->SetParent(form_);
    image_->SetStretch(true);
    Pump();
  }
  // The pixels of the image as painted.
  std::vector<COLORREF> Shown() {
    TPainted painted(image_);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < image_->Height(); ++y)
      for (int x = 0; x < image_->Width(); ++x) pixels.push_back(painted.At(x, y));
    return pixels;
  }
  // The picture stretched to the image's size straight onto a bitmap.
  std::vector<COLORREF> Stretched(TGraphic* graphic) {
    TBitmap bitmap(image_->Width(), image_->Height());
    bitmap.Canvas()->StretchDraw(Rect(0, 0, image_->Width(), image_->Height()), graphic);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < image_->Height(); ++y)
      for (int x = 0; x < image_->Width(); ++x) pixels.push_back(bitmap.Canvas()->Pixels(x, y));
    return pixels;
  }
  TForm* form_ = nullptr;
  TImage* image_ = nullptr;
};

}  // namespace

TEST_F(StretchedImageTest, ShowsThePictureStretchedAndFollowsItsChanges) {
  const auto stripes = [](int x, int y) { return RGB(x * 20 % 256, y * 30 % 256, (x + y) % 2 ? 200 : 40); };
  const auto rings = [](int x, int y) { return RGB((x * x + y * y) % 256, 90, x * 7 % 256); };
  image_->SetBounds(10, 10, 137, 71);
  image_->Picture()->SetGraphic(PatternPng(13, 9, stripes));
  const std::vector<COLORREF> first = Shown();
  EXPECT_EQ(first, Stretched(image_->Picture()->Graphic()));
  EXPECT_EQ(Shown(), first) << "painted again from its copy, alike";
  // Another picture shows at once.
  image_->Picture()->SetGraphic(PatternPng(13, 9, rings));
  EXPECT_EQ(Shown(), Stretched(image_->Picture()->Graphic()));
  // So does another size.
  image_->SetBounds(10, 10, 60, 150);
  EXPECT_EQ(Shown(), Stretched(image_->Picture()->Graphic()));
  // A picture as large as the image is drawn as it is.
  image_->SetBounds(10, 10, 13, 9);
  EXPECT_EQ(Shown(), Stretched(image_->Picture()->Graphic()));
}
