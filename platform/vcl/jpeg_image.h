#pragma once
// JPEG pictures over libjpeg-turbo: the compressed bytes are kept as they were read (and written
// back unchanged); the pixels are decoded when first needed, at the Scale asked for. Pictures
// assigned from a bitmap are compressed at CompressionQuality when saved. Headers whose size
// exceeds kMaxPicturePixels are refused before anything is decoded.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/vcl/bitmap.h"

class EJPEG : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TJPEGImage>(); }

  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int quality);
  TJPEGScale Scale() const { return scale_; }
  void SetScale(TJPEGScale scale);
  bool Grayscale() const { return grayscale_; }
  // Decodes the pixels now (EJPEG when the data cannot be decoded).
  void DIBNeeded();
  // Compresses the pixels now when there are no compressed bytes.
  void JPEGNeeded();
  void Compress() { JPEGNeeded(); }
  // The decoded pixels.
  TBitmap* Bitmap();

  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int) override;
  void SetHeight(int) override;
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // Reads the compressed bytes (checks the header and the size; no pixels yet).
  void LoadFromBytes(std::span<const std::uint8_t> bytes);

 protected:
  void AssignTo(TPersistent* dest) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) override;

 private:
  std::vector<std::uint8_t> data_;
  std::unique_ptr<TBitmap> bitmap_;
  int width_ = 0;   // of the full-size picture
  int height_ = 0;
  int quality_ = 90;
  TJPEGScale scale_ = jsFullSize;
  bool grayscale_ = false;
};

// The size in a JPEG header; false when the bytes are no JPEG picture we decode.
bool ReadJpegSize(std::span<const std::uint8_t> bytes, int& width, int& height);
// Decodes into a pf24bit bitmap (scale: 1, 2, 4 or 8); EJPEG on failure.
void DecodeJpeg(std::span<const std::uint8_t> bytes, int scale_denominator, TBitmap& out);
// Compresses the bitmap's colours (quality 1..100).
std::vector<std::uint8_t> EncodeJpeg(TBitmap& bitmap, int quality);
