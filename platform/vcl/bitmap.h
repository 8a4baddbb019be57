#pragma once
// TBitmap: a picture held as 32-bit pixels (BGRA, top row first; see platform/gfx/surface.h),
// whichever PixelFormat it carries. The pixel format says how the pixels are meant: pf32bit
// keeps its alpha bytes, every other format is opaque (setting it makes all alpha bytes 255).
// ScanLine(y) addresses row y of the 32-bit pixels directly; rows are Stride() bytes apart and
// the pixels form one block.
//
// A bitmap for a screen with a scale factor (SetScale) holds Scale() pixels across and down for
// each logical pixel: Width() and Height() stay logical, its canvas draws on all of its pixels
// (text and @2x pictures at the screen's resolution), and it lands pixel for pixel on a context
// of the same scale. ScanLine(), PixelWidth() and PixelHeight() address its own pixels.
//
// Drawing: a pf32bit bitmap whose AlphaFormat is not afIgnored is blended with its per-pixel
// alpha (the pixels are taken as premultiplied, as AlphaBlend does); a Transparent bitmap leaves
// out its TransparentColor; any other is copied.
//
// Files: Windows bitmap files (BMP) are read (1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed or with bit fields) and written (24 bits, or 32 with pf32bit).
#include <cstdint>
#include <memory>
#include <span>

#include "platform/gfx/surface.h"
#include "platform/vcl/graphic.h"

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap() override;

  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TBitmap>(); }

  // The canvas that draws on the bitmap (made when first asked).
  TCanvas* Canvas();
  // True while a canvas exists (has been asked for and not freed).
  bool HasCanvas() const { return canvas_ != nullptr; }
  // Frees the canvas object, unless someone is drawing on it (locked).
  void FreeCanvas();
  // The bitmap handle (its pixels are Surface()).
  HBITMAP Handle();
  TSurfacePtr Surface() { return surface_; }
  // Row y of the pixels (0: the top row); EInvalidGraphic for a row outside the bitmap.
  std::uint32_t* ScanLine(int row);
  int Stride() const { return PixelWidth() * 4; }
  int PixelWidth() const { return width_ * scale_; }
  int PixelHeight() const { return height_ * scale_; }
  int Scale() const { return scale_; }
  int PictureScale() const override { return scale_; }
  // A new scale (1 to TSurface::kMaxScale; others are taken as 1) keeps the logical size and
  // clears the pixels.
  void SetScale(int scale);

  TPixelFormat PixelFormat() const { return pixel_format_; }
  void SetPixelFormat(TPixelFormat format);
  TAlphaFormat AlphaFormat() const { return alpha_format_; }
  // Moving to afPremultiplied multiplies the colours by alpha; leaving it divides them back.
  void SetAlphaFormat(TAlphaFormat format);
  // The colour left out when Transparent: with tmAuto the bottom-left pixel's.
  TColor TransparentColor();
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparent_mode_; }
  void SetTransparentMode(TTransparentMode mode);

  bool GetEmpty() const override { return width_ == 0 || height_ == 0; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  // Keeps the pixels the old and new sizes share; new ones are transparent black (opaque black
  // for formats other than pf32bit). EInvalidGraphic for a negative size or one above the limit.
  void SetSize(int width, int height) override;
  bool GetSupportsPartialTransparency() const override {
    return pixel_format_ == pf32bit && alpha_format_ != afIgnored;
  }

  // Another bitmap (copied), or any graphic (drawn onto a bitmap of its size).
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // Drops the pixels: an empty bitmap.
  void FreeImage();
  void Dormant() {}

 protected:
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) override;
  void Changed(TObject* sender) override;

 private:
  void DrawBlended(TCanvas* canvas, const TRect& rect, BYTE opacity);
  void NewImage(int width, int height, bool keep_pixels);
  void MakeOpaque();

  int width_ = 0;
  int height_ = 0;
  int scale_ = 1;
  TGdiHandle<HBITMAP> handle_;
  TSurfacePtr surface_;
  TPixelFormat pixel_format_ = pfDevice;
  TAlphaFormat alpha_format_ = afIgnored;
  TColor transparent_color_ = clDefault;
  TTransparentMode transparent_mode_ = tmAuto;
  std::unique_ptr<TCanvas> canvas_;
};

// Parses a BMP file image into a bitmap; EInvalidGraphic for anything malformed, unsupported or
// larger than kMaxPicturePixels. (The bitmap's LoadFromStream.)
void ReadBmpImage(std::span<const std::uint8_t> bytes, TBitmap& bitmap);
