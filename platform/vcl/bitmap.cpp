/*
 * Keeps a picture as a GDI bitmap handle together with a surface that gives direct access to the
 * same pixels, and draws, converts, assigns and saves it. Each change of size or scale and each
 * assignment from a graphic goes through NewImage, which replaces handle, surface and size
 * together; the caller then reports the change through Changed. The canvas draws through a memory
 * context that has the handle selected, so that context must go before the handle is replaced.
 * Loading hands the bytes to ReadBmpImage, whose result comes back through Assign.
 */
#include "platform/vcl/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/base/streams.h"
#include "platform/gfx/blit.h"

namespace {

// The canvas of a bitmap: a memory context with the bitmap selected, made when drawing starts.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }
  // Takes the handle away from the canvas before the context is deleted, so the canvas is not left
  // with a dead one. The canvas object itself lives on.
  void FreeContext() {
    SetHandle(nullptr);
    dc_.reset();
  }

 protected:
  void CreateHandle() override {
    FreeContext();
    // Asked for at this moment and not stored, so a canvas that outlives a NewImage selects the
    // new bitmap.
    const HBITMAP bitmap = bitmap_->Handle();
    dc_.reset(CreateCompatibleDC(nullptr));
    if (bitmap != nullptr) SelectObject(dc_.get(), bitmap);
    SetHandle(dc_.get());
  }

 private:
  TBitmap* bitmap_;
  TDCHandle dc_;
};

// The cast needs no check because canvas_ is filled only in Canvas(), with a TBitmapCanvas.
TBitmapCanvas* AsBitmapCanvas(const std::unique_ptr<TCanvas>& canvas) {
  return static_cast<TBitmapCanvas*>(canvas.get());
}

}  // namespace

TBitmap::TBitmap() { NewImage(0, 0, false); }

// Negative sizes become 0 here, while SetSize passes them on to NewImage, which throws.
TBitmap::TBitmap(int width, int height) { NewImage(std::max(width, 0), std::max(height, 0), false); }

TBitmap::~TBitmap() {
  // The handler is cleared first so that nothing in the teardown can call it; the canvas then goes
  // while the bitmap selected in its context still exists.
  OnChange = nullptr;
  canvas_.reset();
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    // Drawing on the canvas counts as a change of the bitmap. Capturing this is sound because the
    // bitmap owns the canvas.
    canvas_->OnChange = [this](TObject*) { Changed(this); };
  }
  return canvas_.get();
}

void TBitmap::FreeCanvas() {
  if (canvas_ && canvas_->LockCount() == 0) canvas_.reset();
}

HBITMAP TBitmap::Handle() { return handle_.get(); }

std::uint32_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= PixelHeight() || !surface_) throw EInvalidGraphic("Scan line index out of range");
  return surface_->Row(row);
}

// Builds the new bitmap and surface completely before touching the members, so a throw leaves the
// old handle, surface and size in place. It reads scale_ and pixel_format_, which callers must set
// beforehand, and it leaves the call of Changed to them.
void TBitmap::NewImage(int width, int height, bool keep_pixels) {
  // The limit counts real pixels: 100 by 50 at scale 2 is 20000. The cast comes first because
  // 65536 by 65536 would not fit in an int.
  if (width < 0 || height < 0 ||
      static_cast<std::int64_t>(width) * height * scale_ * scale_ > TSurface::kMaxPixels) {
    throw EInvalidGraphic("Invalid bitmap size");
  }
  // GDI does not delete a bitmap while it is selected in a context, so the canvas lets go before
  // the old handle is released below.
  if (canvas_) AsBitmapCanvas(canvas_)->FreeContext();
  TGdiHandle<HBITMAP> fresh(CreateScaledBitmap32(width, height, scale_));
  if (!fresh) throw EOutOfResources("Out of system resources");
  TSurfacePtr surface = GetBitmapSurface(fresh.get());
  if (pixel_format_ != pf32bit) surface->Fill(0xFF000000u);
  // Only pixels of the same scale can be carried over row by row. Going from 10 by 10 to 20 by 5
  // at scale 1 keeps the top-left 10 by 5.
  if (keep_pixels && surface_ && surface_->Scale() == scale_) {
    const int w = std::min(surface->Width(), surface_->Width());
    const int h = std::min(surface->Height(), surface_->Height());
    if (w > 0) {
      for (int y = 0; y < h; ++y) std::memcpy(surface->Row(y), surface_->Row(y), static_cast<std::size_t>(w) * 4);
    }
  }
  handle_ = std::move(fresh);
  surface_ = std::move(surface);
  width_ = width;
  height_ = height;
}

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  NewImage(width, height, true);
  Changed(this);
}

void TBitmap::SetScale(int scale) {
  if (scale < 1 || scale > TSurface::kMaxScale) scale = 1;
  if (scale == scale_) return;
  // Must come before NewImage, which uses scale_ for the size limit and for the new bitmap.
  scale_ = scale;
  NewImage(width_, height_, false);
  Changed(this);
}

void TBitmap::MakeOpaque() {
  if (!surface_) return;
  for (int y = 0; y < surface_->Height(); ++y) {
    std::uint32_t* row = surface_->Row(y);
    for (int x = 0; x < surface_->Width(); ++x) row[x] |= 0xFF000000u;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixel_format_) return;
  pixel_format_ = format;
  if (format != pf32bit) {
    MakeOpaque();
    alpha_format_ = afIgnored;
  }
  Changed(this);
}

// afIgnored and afDefined both hold plain colours, so the pixels are rewritten only when
// afPremultiplied is entered or left. For formats other than pf32bit just the setting changes.
void TBitmap::SetAlphaFormat(TAlphaFormat format) {
  if (format == alpha_format_) return;
  if (pixel_format_ == pf32bit && surface_) {
    const bool to_pre = format == afPremultiplied;
    const bool from_pre = alpha_format_ == afPremultiplied;
    if (to_pre != from_pre) {
      for (int y = 0; y < surface_->Height(); ++y) {
        std::uint32_t* row = surface_->Row(y);
        for (int x = 0; x < surface_->Width(); ++x) {
          const std::uint32_t p = row[x];
          const std::uint32_t a = p >> 24;
          auto channel = [&](int shift) {
            const std::uint32_t c = (p >> shift) & 0xFF;
            // Both directions round, and a round trip may lose a little: 200 at alpha 128 becomes
            // 100, and 100 comes back as 199. A colour above its alpha is capped at 255, and alpha
            // 0 gives black.
            if (to_pre) return (c * a + 127) / 255;
            return a == 0 ? 0u : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
          };
          row[x] = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
      }
    }
  }
  alpha_format_ = format;
  Changed(this);
}

TColor TBitmap::TransparentColor() {
  if (transparent_mode_ == tmFixed && transparent_color_ != clDefault) return transparent_color_;
  if (GetEmpty()) return clDefault;
  return static_cast<TColor>(PixelColor(surface_->At(0, surface_->Height() - 1)));
}

void TBitmap::SetTransparentColor(TColor color) {
  if (color == transparent_color_) return;
  transparent_color_ = color;
  // Setting clDefault is the way back to the automatic colour; any other colour fixes it.
  transparent_mode_ = color == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == transparent_mode_) return;
  transparent_mode_ = mode;
  // The fixed colour is forgotten here. Going to tmFixed without setting a colour leaves
  // clDefault, so TransparentColor still reads the corner pixel.
  if (mode == tmAuto) transparent_color_ = clDefault;
  Changed(this);
}

void TBitmap::Changed(TObject* sender) { TGraphic::Changed(sender); }

void TBitmap::FreeImage() {
  NewImage(0, 0, false);
  Changed(this);
}

void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (source == nullptr) {
    FreeImage();
    return;
  }
  if (auto* other = dynamic_cast<TBitmap*>(source)) {
    // Format and scale are copied before NewImage, which depends on them. The two surfaces then
    // match in size, and the rows can be copied unchanged.
    pixel_format_ = other->pixel_format_;
    alpha_format_ = other->alpha_format_;
    transparent_color_ = other->transparent_color_;
    transparent_mode_ = other->transparent_mode_;
    scale_ = other->scale_;
    NewImage(other->width_, other->height_, false);
    for (int y = 0; y < surface_->Height(); ++y) {
      std::memcpy(surface_->Row(y), other->surface_->Row(y), static_cast<std::size_t>(surface_->Width()) * 4);
    }
    TGraphic::SetTransparent(other->GetTransparent());
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    // Another kind of picture: drawn onto a bitmap of its size, with its alpha kept when it has some.
    pixel_format_ = graphic->GetSupportsPartialTransparency() ? pf32bit : pfDevice;
    alpha_format_ = pixel_format_ == pf32bit ? afDefined : afIgnored;
    // A picture of a scaled screen keeps all of its pixels.
    const int scale = graphic->PictureScale();
    scale_ = scale >= 1 && scale <= TSurface::kMaxScale ? scale : 1;
    NewImage(graphic->Width(), graphic->Height(), false);
    if (!GetEmpty()) Canvas()->Draw(0, 0, graphic);
    TGraphic::SetTransparent(graphic->GetTransparent());
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) { DrawBlended(canvas, rect, 255); }

void TBitmap::DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) { DrawBlended(canvas, rect, opacity); }

// Draw comes here with opacity 255. Per-pixel alpha is tested first, so a bitmap that has it does
// not use its TransparentColor.
void TBitmap::DrawBlended(TCanvas* canvas, const TRect& rect, BYTE opacity) {
  if (GetEmpty() || canvas == nullptr || opacity == 0) return;
  const HDC target = canvas->Handle();
  TDCHandle source(CreateCompatibleDC(nullptr));
  SelectObject(source.get(), handle_.get());
  const bool alpha = pixel_format_ == pf32bit && alpha_format_ != afIgnored;
  if (alpha || opacity < 255) {
    BLENDFUNCTION blend;
    // 255 leaves the blending to the per-pixel alpha alone; lower values fade the whole picture.
    blend.SourceConstantAlpha = opacity;
    blend.AlphaFormat = alpha ? AC_SRC_ALPHA : 0;
    AlphaBlend(target, rect.Left, rect.Top, rect.Width(), rect.Height(), source.get(), 0, 0, width_, height_, blend);
  } else if (GetTransparent()) {
    TransparentBlt(target, rect.Left, rect.Top, rect.Width(), rect.Height(), source.get(), 0, 0, width_, height_,
                   ColorToRGB(TransparentColor()) & 0xFFFFFF);
  } else {
    StretchBlt(target, rect.Left, rect.Top, rect.Width(), rect.Height(), source.get(), 0, 0, width_, height_,
               canvas->CopyMode());
  }
}

void TBitmap::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> bytes = stream.ReadRemaining(static_cast<std::size_t>(kMaxPicturePixels) * 4 + (1 << 20));
  ReadBmpImage(bytes, *this);
}

void TBitmap::SaveToStream(TStream& stream) {
  // A scaled bitmap is written with all of its pixels.
  const bool alpha = pixel_format_ == pf32bit;
  const int bytes_per_pixel = alpha ? 4 : 3;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 3 bytes take 9, rounded up to 12.
  const std::uint32_t row_size = (static_cast<std::uint32_t>(PixelWidth()) * bytes_per_pixel + 3) & ~3u;
  const std::uint32_t image_size = row_size * static_cast<std::uint32_t>(PixelHeight());
  // 54 is the 14-byte file header plus the 40-byte info header. Everything starts as zero, so the
  // row padding and the fields not set below, such as the compression, stay 0.
  std::vector<std::uint8_t> out(54 + image_size, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(PixelWidth()));
  put32(22, static_cast<std::uint32_t>(PixelHeight()));  // bottom-up
  put16(26, 1);
  put16(28, static_cast<std::uint32_t>(bytes_per_pixel * 8));
  put32(34, image_size);
  put32(38, 3780);  // 96 pixels per inch
  put32(42, 3780);
  for (int y = 0; y < PixelHeight(); ++y) {
    // The file starts with the bottom row, so the surface is read from its last row upwards.
    const std::uint32_t* row = surface_->Row(PixelHeight() - 1 - y);
    std::uint8_t* o = out.data() + 54 + static_cast<std::size_t>(y) * row_size;
    for (int x = 0; x < PixelWidth(); ++x) {
      const std::uint32_t p = row[x];
      *o++ = static_cast<std::uint8_t>(p);
      *o++ = static_cast<std::uint8_t>(p >> 8);
      *o++ = static_cast<std::uint8_t>(p >> 16);
      if (alpha) *o++ = static_cast<std::uint8_t>(p >> 24);
    }
  }
  stream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}
