/*
 * Draws a picture in a control, placed and scaled by DestRect, and offers a paint box that leaves
 * drawing to its OnPaint handler. Changes to the picture and to the layout options run through
 * PictureChanged, which drops the cached stretched copy, resizes the control if asked and works
 * out whether it is opaque. Paint uses that copy where PaintStretchedCopy allows it and otherwise
 * stretches the graphic directly.
 */
#include <algorithm>

#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/ext_ctrls.h"

namespace {

// Copies larger than this (logical pixels) are not kept: such a picture is drawn each time.
constexpr long long kMostCopiedPixels = 4096LL * 4096;

}  // namespace

struct TImage::TStretchedCopy {
  TGdiHandle<HBITMAP> bitmap;
  TDCHandle dc;
  HGDIOBJ old = nullptr;
  int width = 0, height = 0, scale = 0;
  // A bitmap cannot be deleted while selected into a device context, so the old one is selected
  // back first. The members then go in reverse order, the context before the bitmap.
  ~TStretchedCopy() {
    if (dc && old) SelectObject(dc.get(), old);
  }
};

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  control_style_ += TControlStyle{csReplicatable};
  SetBounds(Left(), Top(), 105, 105);
  picture_.OnChange = [this](TObject*) { PictureChanged(); };
}

// The handler captures this, so it is removed before picture_ is destroyed.
TImage::~TImage() { picture_.OnChange = nullptr; }

bool TImage::PaintStretchedCopy(TCanvas* canvas, const TRect& dest, TGraphic* graphic) {
  const int w = dest.Width(), h = dest.Height();
  // Only a picture drawn whole over its box, opaque, and one no canvas may change behind the
  // image's back (a bitmap's may).
  if (w <= 0 || h <= 0 || (w == graphic->Width() && h == graphic->Height()) || graphic->GetTransparent() ||
      graphic->GetSupportsPartialTransparency() || dynamic_cast<TBitmap*>(graphic) != nullptr ||
      static_cast<long long>(w) * h > kMostCopiedPixels) {
    return false;
  }
  const int scale = GetDCScale(canvas->Handle());
  // The copy is good for one size and one screen scale; a changed picture is no concern here, as
  // PictureChanged has already dropped the copy.
  if (!stretched_ || stretched_->width != w || stretched_->height != h || stretched_->scale != scale) {
    stretched_.reset();
    auto copy = std::make_unique<TStretchedCopy>();
    copy->bitmap.reset(CreateScaledBitmap32(w, h, scale));
    // On failure stretched_ stays empty and the answer false makes Paint draw the graphic
    // directly.
    if (!copy->bitmap) return false;
    copy->dc.reset(CreateCompatibleDC(nullptr));
    if (!copy->dc) return false;
    copy->old = SelectObject(copy->dc.get(), copy->bitmap.get());
    copy->width = w;
    copy->height = h;
    copy->scale = scale;
    TCanvas copy_canvas;
    copy_canvas.SetHandle(copy->dc.get());
    copy_canvas.StretchDraw(Rect(0, 0, w, h), graphic);
    // The context belongs to the copy, so the temporary canvas lets go of it before it is
    // destroyed.
    copy_canvas.SetHandle(nullptr);
    stretched_ = std::move(copy);
  }
  BitBlt(canvas->Handle(), dest.Left, dest.Top, w, h, stretched_->dc.get(), 0, 0, SRCCOPY);
  return true;
}

void TImage::SetStretch(bool on) {
  if (on == stretch_) return;
  stretch_ = on;
  PictureChanged();
}

void TImage::SetCenter(bool on) {
  if (on == center_) return;
  center_ = on;
  PictureChanged();
}

void TImage::SetProportional(bool on) {
  if (on == proportional_) return;
  proportional_ = on;
  PictureChanged();
}

void TImage::SetTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  PictureChanged();
}

// Proportional alone only shrinks a picture too large for the box; together with stretch it also
// enlarges. A 200 by 100 picture in a 105 by 105 box becomes 105 by 52, and centring moves it down
// by 26.
TRect TImage::DestRect() {
  int w = picture_.Width();
  int h = picture_.Height();
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      const double aspect = static_cast<double>(w) / h;
      if (w > h) {
        w = cw;
        h = static_cast<int>(cw / aspect);
        // Fitting the longer side may still overflow the other. For 200 by 100 in a box of 105 by
        // 40, the height comes to 52, so it is set to 40 and the width to 80.
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * aspect);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * aspect);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / aspect);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r{0, 0, w, h};
  // The offset is negative for a picture larger than the box, which then shows its middle: 205
  // wide in 105 starts at -50.
  if (center_) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

bool TImage::CanAutoSize(int& new_width, int& new_height) {
  if (picture_.Width() <= 0 || picture_.Height() <= 0) return false;
  // Only a dimension the alignment leaves free follows the picture: alLeft fixes the height, so
  // just the width is taken.
  if (Align() == alNone || Align() == alLeft || Align() == alRight) new_width = picture_.Width();
  if (Align() == alNone || Align() == alTop || Align() == alBottom) new_height = picture_.Height();
  return true;
}

void TImage::PictureChanged() {
  stretched_.reset();
  // Resizing comes before DestRect below, which depends on the control's size.
  if (AutoSize() && picture_.Width() > 0 && picture_.Height() > 0) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
  TGraphic* graphic = picture_.Graphic();
  bool opaque = false;
  if (graphic != nullptr) {
    if (!transparent_ == graphic->GetTransparent()) {
      const TNotifyEvent keep = graphic->OnChange;
      // The graphic's handler is taken off while its transparency is set, so that this change does
      // not report back and start PictureChanged again.
      graphic->OnChange = nullptr;
      graphic->SetTransparent(transparent_);
      graphic->OnChange = keep;
    }
    const TRect d = DestRect();
    // Opaque only if the graphic has no see-through pixels and covers the whole control; otherwise
    // what lies behind must be painted too.
    opaque = !graphic->GetTransparent() && !graphic->GetSupportsPartialTransparency() && d.Left <= 0 && d.Top <= 0 &&
             d.Right >= Width() && d.Bottom >= Height();
  }
  control_style_.Set(csOpaque, opaque);
  // A change reported during Paint must not ask for another paint, which could repeat without end.
  if (!drawing_) Invalidate();
}

// With no picture, a bitmap of the control's size is created to draw on; a graphic of another kind
// throws.
TCanvas* TImage::Canvas() {
  if (picture_.Graphic() == nullptr) {
    auto bitmap = std::make_unique<TBitmap>(Width(), Height());
    picture_.SetGraphic(std::move(bitmap));
  }
  auto* bitmap = dynamic_cast<TBitmap*>(picture_.Graphic());
  if (bitmap == nullptr) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  return bitmap->Canvas();
}

void TImage::Paint() {
  // Named with its class because TImage::Canvas is the bitmap's canvas, not the control's.
  TCanvas* canvas = TGraphicControl::Canvas();
  if (ComponentState().Contains(csDesigning)) {
    canvas->Pen()->SetStyle(psDash);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, Width(), Height());
  }
  TGraphic* graphic = picture_.Graphic();
  if (graphic == nullptr || graphic->Empty()) return;
  drawing_ = true;
  try {
    const TRect dest = DestRect();
    if (!PaintStretchedCopy(canvas, dest, graphic)) canvas->StretchDraw(dest, graphic);
  } catch (...) {
    drawing_ = false;
    throw;
  }
  drawing_ = false;
}

// TPaintBox

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  control_style_ += TControlStyle{csReplicatable};
  SetBounds(Left(), Top(), 105, 105);
}

void TPaintBox::Paint() {
  TCanvas* canvas = Canvas();
  // The handler finds the canvas already set to the control's font and colour.
  canvas->SetFont(Font());
  canvas->Brush()->SetColor(Color());
  if (ComponentState().Contains(csDesigning)) {
    canvas->Pen()->SetStyle(psDash);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, Width(), Height());
  }
  if (OnPaint) OnPaint(this);
}
