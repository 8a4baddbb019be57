#pragma once
// GIF pictures over giflib: the first frame, composed on the logical screen with its
// transparent colour (a 32-bit bitmap with alpha). The file's bytes are kept and written back
// unchanged. Screens and frames larger than kMaxPicturePixels are refused before decoding, and so
// is a file that asks more than its bytes bear (gif_codes.h): a frame its codes cannot fill, more
// clear codes than its pixels need, a screen over a megapixel larger than its file can paint. A
// decode thus costs what the file's own pixels cost, whatever the file declares.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/vcl/bitmap.h"

class TGIFImage : public TGraphic {
 public:
  TGIFImage();
  ~TGIFImage() override;
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TGIFImage>(); }

  TBitmap* Bitmap() { return &bitmap_; }
  bool GetEmpty() const override { return bitmap_.Empty(); }
  int GetWidth() const override { return bitmap_.Width(); }
  int GetHeight() const override { return bitmap_.Height(); }
  void SetWidth(int) override;
  void SetHeight(int) override;
  bool GetTransparent() const override { return transparent_; }
  bool GetSupportsPartialTransparency() const override { return transparent_; }
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  // Only a picture read from a file can be written (its bytes as they were).
  void SaveToStream(TStream& stream) override;
  void LoadFromBytes(std::span<const std::uint8_t> bytes);

 protected:
  void AssignTo(TPersistent* dest) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) override;

 private:
  std::vector<std::uint8_t> data_;
  TBitmap bitmap_;
  bool transparent_ = false;
};

// Decodes the first frame into a pf32bit bitmap (alpha defined); answers whether a transparent
// colour was used. EInvalidGraphic for anything malformed, too large or past those bounds.
bool DecodeGif(std::span<const std::uint8_t> bytes, TBitmap& out);
