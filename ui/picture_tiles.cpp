#include "ui/picture_tiles.h"

#include <algorithm>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/graphic.h"
#include "platform/win/screen.h"
#include "ui/page_template.h"

namespace {

constexpr TColor kTileColour = static_cast<TColor>(0x39312A);
constexpr TColor kBandColour = static_cast<TColor>(0x29241E);

}  // namespace

void MakeWordsTile(TBitmap& picture, int width, int height, TGraphic* background, const std::string& words,
                   TFont* font) {
  picture.SetPixelFormat(pf32bit);
  picture.SetScale(ScreenDeviceScale());  // an @2x background keeps its pixels
  picture.SetSize(width, height);
  TCanvas* canvas = picture.Canvas();
  if (background != nullptr && !background->Empty()) {
    canvas->StretchDraw(TRect{0, 0, width, height}, background);
  } else {
    canvas->Brush()->SetColor(kTileColour);
    canvas->FillRect(TRect{0, 0, width, height});
  }
  if (words.empty()) return;
  if (font != nullptr) canvas->Font()->Assign(font);
  canvas->Font()->SetColor(kExistingRowColor);
  // Measured 4 pixels narrower than the tile because the words are drawn with 2 pixels free on
  // each side; at another width the lines could wrap differently and the band would not fit them.
  TRect measured{0, 0, width - 4, height};
  DrawText(canvas->Handle(), words, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  const int text_height = std::min(measured.Bottom - measured.Top, height);
  const int band_height = std::min(height, text_height + 8);
  // Centres the band: with height 100 and text height 30 it is 38 high, from 31 to 69, and the
  // text starts at 35.
  const TRect band{0, (height - band_height) / 2, width, (height - band_height) / 2 + band_height};
  canvas->Brush()->SetColor(kBandColour);
  canvas->FillRect(band);
  canvas->Brush()->SetStyle(bsClear);
  TRect text{2, band.Top + (band_height - text_height) / 2, width - 2, 0};
  text.Bottom = text.Top + text_height;
  DrawText(canvas->Handle(), words, &text, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}
