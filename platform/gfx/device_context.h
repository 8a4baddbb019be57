#pragma once
// The object behind a device context handle (drawing layer only).
#include <optional>
#include <vector>

#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_internal.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class TDeviceContext : public TGdiObject {
 public:
  enum class TTarget { Memory, Surface, Info };

  struct TState {
    TPoint viewport_origin{0, 0};
    TPoint window_origin{0, 0};
    std::optional<TRegion> clip;  // device coordinates; none: everything visible
    HGDIOBJ pen_handle = nullptr;
    HGDIOBJ brush_handle = nullptr;
    HGDIOBJ font_handle = nullptr;
    HGDIOBJ bitmap_handle = nullptr;
    std::shared_ptr<TPenObject> pen;
    std::shared_ptr<TBrushObject> brush;
    std::shared_ptr<TFontObject> font;
    std::shared_ptr<TBitmapObject> bitmap;  // memory contexts
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    UINT text_align = TA_LEFT | TA_TOP;
    int stretch_mode = BLACKONWHITE;
    TPoint position{0, 0};  // current position (MoveToEx, LineTo), logical
  };

  // Where drawing lands: the surface, the drawable area in the surface's logical pixels and the
  // offset that turns device coordinates into them. Each logical pixel is `scale` x `scale`
  // pixels of the surface (Pixels() turns logical rectangles into them).
  struct TPaint {
    TSurface* surface = nullptr;
    TRegion clip;
    int dx = 0;
    int dy = 0;
    int scale = 1;
    TRect Pixels(const TRect& r) const { return ScaledRect(r, scale); }
    TRegion PixelClip() const {
      TRegion pixels = clip;
      pixels.Scale(scale);
      return pixels;
    }
  };

  TDeviceContext(TTarget target, TSurfacePtr surface, TPoint origin, TRegion visible);
  ~TDeviceContext() override;

  TTarget Target() const { return target_; }
  TState& State() { return state_; }
  const TState& State() const { return state_; }
  std::vector<TState>& Saved() { return saved_; }

  TSurfacePtr Surface() const;
  // The surface's scale, or the one the context was made for while it has no surface.
  int Scale() const;
  void SetScale(int scale) { scale_ = scale; }
  // Surface (logical) pixel of device (0, 0).
  TPoint Origin() const { return origin_; }
  TPoint ToDevice(int x, int y) const {
    return {x - state_.window_origin.X + state_.viewport_origin.X,
            y - state_.window_origin.Y + state_.viewport_origin.Y};
  }
  TRect ToDevice(const TRect& r) const {
    const TPoint a = ToDevice(r.Left, r.Top);
    return {a.X, a.Y, a.X + r.Width(), a.Y + r.Height()};
  }
  TPoint ToLogical(int x, int y) const {
    return {x + state_.window_origin.X - state_.viewport_origin.X,
            y + state_.window_origin.Y - state_.viewport_origin.Y};
  }
  // What can be drawn, in device coordinates (the visible area, cut by the clip region).
  TRegion DeviceClip() const;
  // Null for an information context or an empty drawable area.
  std::optional<TPaint> Paint() const;
  // One cairo context over the pixels the context draws into, made on first use and kept while
  // they stay the same (null when there are none). Its coordinates are surface pixels and it has
  // no clip; whoever draws with it saves and restores its state around the drawing.
  cairo_t* Cairo() const;

 private:
  struct TCairoState {
    const void* bits = nullptr;
    int width = 0;
    int height = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    void Reset();
  };

  TTarget target_;
  TSurfacePtr fixed_surface_;
  TPoint origin_;
  TRegion visible_;
  int scale_ = 1;
  TState state_;
  std::vector<TState> saved_;
  mutable TCairoState cairo_;
};

std::shared_ptr<TDeviceContext> LookupDC(HDC dc);
