/*
 * Serves a picture's pixels from one bitmap: the bitmap, copy and draw paths first call DIBNeeded,
 * which may fill bitmap_, and read bitmap_ only after that call.
 */
#include "platform/vcl/decoded_graphic.h"

TBitmap* TDecodedGraphic::Bitmap() {
  DIBNeeded();
  // Callers get a non-null pointer, still owned by this object, even when decoding left no bitmap.
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  return bitmap_.get();
}

void TDecodedGraphic::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    DIBNeeded();
    if (bitmap_) {
      bitmap->Assign(bitmap_.get());
    } else {
      bitmap->Assign(nullptr);
    }
    return;
  }
  TGraphic::AssignTo(dest);
}

void TDecodedGraphic::Draw(TCanvas* canvas, const TRect& rect) {
  DIBNeeded();
  if (bitmap_) canvas->StretchDraw(rect, bitmap_.get());
}

void TDecodedGraphic::DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) {
  DIBNeeded();
  if (!bitmap_ || opacity == 0) return;
  if (opacity == 255) {
    canvas->StretchDraw(rect, bitmap_.get());
    return;
  }
  canvas->Draw(rect.Left, rect.Top, bitmap_.get(), opacity);
}
