/*
 * Sets up a visible form for scroll-bar tests, adds bars to it and logs their scroll events.
 * Messages are pumped after the form is shown and after a bar is added, so tests start from a
 * settled window.
 */
#include "tests/controls/scroll_bar_fixture.h"

#include <memory>

#include "controls/png_image.h"

void SolidPicture(TPicture& picture, int w, int h, COLORREF color) {
  auto png = std::make_unique<TPngImage>();
  png->CreateEmptyImage(2, 8, w, h);
  TChunkIHDR* header = png->Header();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = header->Rows() + static_cast<std::size_t>(y) * header->RowSize();
    for (int x = 0; x < w; ++x) {
      // Pixels are stored blue first, while a COLORREF keeps red in its lowest byte.
      row[3 * x] = GetBValue(color);
      row[3 * x + 1] = GetGValue(color);
      row[3 * x + 2] = GetRValue(color);
    }
  }
  picture.SetGraphic(std::move(png));
}

void ScrollBarTest::SetUp() {
  VclTest::SetUp();
  form_ = Application().CreateForm<TForm>();
  form_->SetBorderStyle(bsNone);
  form_->SetBounds(0, 0, 400, 300);
  form_->SetColor(static_cast<TColor>(kFormColor));
  form_->Show();
  Pump();
}

TSkScrollBar* ScrollBarTest::AddBar(TScrollBarKind kind, int left, int top, int width, int height) {
  auto* bar = MakeComponent<TSkScrollBar>(form_);
  bar->SetKind(kind);
  bar->SetBounds(left, top, width, height);
  bar->SetParent(form_);
  Pump();
  return bar;
}

void ScrollBarTest::Record(TSkScrollBar* bar) {
  // The handler captures the fixture and the bar by pointer, so both must outlive it.
  bar->SetOnScroll([this, bar](TObject* sender, bool start, TIScrollCode code, TScrollMode mode, int change) {
    EXPECT_EQ(sender, bar->ScrollBar());
    scrolls.push_back({start, code, mode, change, bar->Position()});
  });
}
