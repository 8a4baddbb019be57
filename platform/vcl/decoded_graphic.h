#pragma once
// A picture kept as its file's bytes and decoded into a bitmap when it is first drawn or its
// pixels are asked for (JPEG, HEIF): drawing, copying into a bitmap and the bitmap itself all go
// through the one decode.
#include <memory>

#include "platform/vcl/bitmap.h"

class TDecodedGraphic : public TGraphic {
 public:
  // Decodes the pixels now, once (the format's error when the data cannot be decoded).
  virtual void DIBNeeded() = 0;
  // The decoded pixels (an empty bitmap where there are none).
  TBitmap* Bitmap();

 protected:
  void AssignTo(TPersistent* dest) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) override;

  std::unique_ptr<TBitmap> bitmap_;  // the decoded pixels, once decoded
};
