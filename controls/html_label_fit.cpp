#include "controls/html_label_fit.h"

#include <algorithm>

#include "controls/caption_fit.h"
#include "controls/sk_htm_label.h"
#include "platform/vcl/bitmap.h"

namespace {

// The label's font at a size, keeping its sign (a negative height is the letters' height).
void SetFontPixels(TFont* font, int pixels) { font->SetHeight(font->Height() < 0 ? -pixels : pixels); }

}  // namespace

int HtmlTextHeight(TSkHtmLabel& label, int pixels) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  TCanvas* canvas = bitmap.Canvas();
  canvas->SetFont(label.Font());
  SetFontPixels(canvas->Font(), pixels);
  // The links follow the label's font: measured in the size tried.
  TFont saved;
  saved.Assign(label.Font());
  SetFontPixels(label.Font(), pixels);
  THtmlTextOutput measured;
  label.RenderHtml(canvas, label.GetDisplayText(), TRect{0, 0, label.Width(), 1 << 20}, -1, -1, -1, true, measured);
  label.Font()->Assign(&saved);
  return measured.Height;
}

bool FitHtmlLabel(TSkHtmLabel& label, int pixels, int room_height) {
  const int least = std::max(kLeastCaptionPixels, (pixels * kLeastCaptionPercent + 99) / 100);
  label.SetWordWrap(true);
  for (int size = pixels; size >= least; --size) {
    const int height = HtmlTextHeight(label, size);
    if (height > room_height) continue;
    SetFontPixels(label.Font(), size);
    label.SetHeight(height);
    return true;
  }
  label.SetWordWrap(false);
  SetFontPixels(label.Font(), pixels);
  label.SetHeight(std::min(room_height, HtmlTextHeight(label, pixels)));
  return false;
}
