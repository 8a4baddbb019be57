/*
 * Keeps track of which parts of each window must be drawn again, hands out drawing contexts onto
 * the top-level window's back buffer, and passes finished areas to the backend. Invalidating adds
 * to a window's update region, in its own client coordinates; the message loop finds a waiting
 * window with FirstWaitingForPaint and has it painted through DispatchPaint. BeginPaint takes the
 * update region over as the clip of its context, and releasing a context adds its area to the
 * top-level window's present_pending. FlushPresents sends that on only when nothing in the
 * top-level window still waits for painting, so a frame reaches the screen whole.
 */
#include "platform/win/paint.h"

#include "platform/base/main_slices.h"

#include "platform/gfx/png_output.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

TRect ClientBox(const TWindowPtr& w) { return {0, 0, w->client.Width(), w->client.Height()}; }

// The client origin of the window in its back buffer.
TPoint ClientOrigin(const TWindowPtr& w) {
  const TRect r = TopRect(w);
  return {r.Left + w->client.Left, r.Top + w->client.Top};
}

// Looks from the window up to its top-level window: one window with redraw switched off silences
// everything below it. A child whose parent can no longer be found counts as not drawing.
bool RedrawOn(const TWindowPtr& w) {
  TWindowPtr current = w;
  while (current) {
    if (!current->redraw) return false;
    if (!current->IsChild()) return true;
    current = Sys().Find(current->parent);
  }
  return false;
}

// The area is in the top-level window's coordinates, and each window converts its own part. With
// the window at (100,50) and its client area at (8,30) inside it, the client box starts at
// (108,80), so a point (110,85) is kept in the update region as (2,5).
void InvalidateTree(const TWindowPtr& w, const TRegion& area) {
  if (!w->Visible()) return;
  const TRect r = TopRect(w);
  if (area.Intersects(r)) {
    // Only where the window shows: not under its children or the siblings above it.
    TRegion shown = area;
    shown.Intersect(VisibleRegion(w, true));
    TRect client = w->client;
    OffsetRect(client, r.Left, r.Top);
    TRegion part = shown;
    part.Intersect(client);
    if (!part.IsEmpty()) {
      part.Offset(-client.Left, -client.Top);
      w->update.Union(part);
      w->erase_pending = true;
    }
    // The frame has only a flag, not a region: BeginPaint has it drawn as a whole.
    TRegion frame = shown;
    frame.Subtract(client);
    if (!frame.IsEmpty()) w->frame_pending = true;
  }
  // The children are visited even when the area misses this window, since each one tests its own
  // rectangle.
  const std::vector<HWND> children = w->children;
  for (HWND h : children) {
    const TWindowPtr c = Sys().Find(h);
    if (c) InvalidateTree(c, area);
  }
}

// The area is in the client coordinates of w; null stands for everything. A pending erase is
// dropped only when no part of the update region is left. The step of paint_serial tells a
// DispatchPaint in progress that the handler has dealt with the region itself.
void Validate(const TWindowPtr& w, const TRegion* area, bool children) {
  if (area == nullptr) {
    w->update.Clear();
    w->erase_pending = false;
  } else {
    w->update.Subtract(*area);
    if (w->update.IsEmpty()) w->erase_pending = false;
  }
  ++w->paint_serial;
  if (!children) return;
  for (HWND h : w->children) {
    const TWindowPtr c = Sys().Find(h);
    if (!c) continue;
    if (area == nullptr) {
      Validate(c, nullptr, true);
    } else {
      TRegion part = *area;
      // From the parent's client coordinates to the child's: a child at (20,10) with a client
      // offset of (2,2) sees the parent's point (30,25) as (8,13).
      part.Offset(-(c->rect.Left + c->client.Left), -(c->rect.Top + c->client.Top));
      Validate(c, &part, true);
    }
  }
}

// Paints at once instead of waiting for the loop. The window goes before its children, and since
// the child list starts with the topmost, walking it backwards paints lower siblings before those
// that cover them.
void UpdateNow(const TWindowPtr& w, bool children) {
  if (NeedsPaint(w)) DispatchPaint(w);
  // The paint handler may have destroyed the window or changed its children, hence this test, the
  // copy of the list and the fresh lookup of each handle.
  if (!children || w->destroyed) return;
  const std::vector<HWND> list = w->children;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const TWindowPtr c = Sys().Find(*it);
    if (c) UpdateNow(c, true);
  }
}

// The visible region comes in top-level coordinates and is shifted by the origin for the context's
// clip. The unshifted region is remembered with the root's handle, so that ReleaseDC knows what to
// present and where. Null when the root has no back buffer yet.
HDC OpenDC(const TWindowPtr& w, TPoint origin, TRegion visible_top) {
  const TWindowPtr root = RootWindow(w);
  if (!root || !root->back_buffer) return nullptr;
  TRegion device = visible_top;
  device.Offset(-origin.X, -origin.Y);
  const HDC dc = CreateSurfaceDC(root->back_buffer, origin, device);
  if (dc != nullptr) Sys().open_dcs[dc] = TWindowSystem::TOpenDC{root->handle, std::move(visible_top)};
  return dc;
}

}  // namespace

// internal_paint asks for a WM_PAINT even with an empty update region. A window under a per-pixel
// alpha root is never painted this way: its picture comes from UpdateLayeredWindow.
bool NeedsPaint(const TWindowPtr& w) {
  if (w->destroyed || (w->update.IsEmpty() && !w->internal_paint)) return false;
  if (!ReallyVisible(w) || !RedrawOn(w)) return false;
  const TWindowPtr root = RootWindow(w);
  return !(root && root->per_pixel_alpha);
}

namespace {

// Below a window that shows and draws (its parents all visible and drawing): the walk takes each
// window once, from the top down, instead of looking up the tree again for each.
HWND FirstWaitingBelow(const TWindow& w) {
  if (w.destroyed || !w.redraw) return nullptr;
  if (!w.update.IsEmpty() || w.internal_paint) return w.handle;
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    const TWindowPtr child = Sys().Find(*it);
    if (!child || !child->Visible()) continue;
    if (const HWND found = FirstWaitingBelow(*child)) return found;
  }
  return nullptr;
}

}  // namespace

// Tests here, once, what holds for the whole tree, so that the walk below needs to look only at
// each window's own flags. Null for a child window.
HWND FirstWaitingForPaint(const TWindowPtr& top) {
  if (!top || top->IsChild() || !ReallyVisible(top) || top->per_pixel_alpha) return nullptr;
  return FirstWaitingBelow(*top);
}

// If paint_serial has not moved, the handler neither called BeginPaint nor validated anything; the
// region is then cleared here, or the loop would find the same window again without end. If it has
// moved, say from 7 to 8 in BeginPaint, the state is left alone, because whatever is in the region
// now was added during painting and needs another WM_PAINT.
LRESULT DispatchPaint(const TWindowPtr& w) {
  const TMainSliceUnit unit(w->cls ? w->cls->name.c_str() : "paint");
  const unsigned serial = w->paint_serial;
  const LRESULT result = CallProc(w, WM_PAINT, 0, 0);
  if (!w->destroyed && w->paint_serial == serial) {
    w->update.Clear();
    w->internal_paint = false;
    w->erase_pending = false;
    ++w->paint_serial;
  }
  return result;
}

void InvalidateTopArea(const TWindowPtr& top, const TRegion& area) {
  if (!top || area.IsEmpty() || !ReallyVisible(top)) return;
  InvalidateTree(top, area);
}

// The area is in client coordinates and is cut to the client box; an invisible window gathers
// nothing. Transparent children are included even when children is false, because their pixels
// were mixed with the ones about to be redrawn.
void InvalidateClient(const TWindowPtr& w, const TRegion& client_area, bool erase, bool children) {
  if (!ReallyVisible(w)) return;
  TRegion area = client_area;
  area.Intersect(ClientBox(w));
  if (area.IsEmpty()) return;
  w->update.Union(area);
  if (erase) w->erase_pending = true;
  // Children (all of them, or those painted over what lies below) that show in the area.
  for (HWND h : std::vector<HWND>(w->children)) {
    const TWindowPtr c = Sys().Find(h);
    if (!c || !c->Visible()) continue;
    const bool transparent = (c->ex_style & WS_EX_TRANSPARENT) != 0;
    if (!children && !transparent) continue;
    TRegion part = area;
    part.Offset(-(c->rect.Left + c->client.Left), -(c->rect.Top + c->client.Top));
    InvalidateClient(c, part, erase, children);
  }
  // Siblings above with WS_EX_TRANSPARENT are drawn over this area again.
  if (w->IsChild()) {
    const TWindowPtr parent = Sys().Find(w->parent);
    if (!parent) return;
    TRegion in_parent = area;
    in_parent.Offset(w->rect.Left + w->client.Left, w->rect.Top + w->client.Top);
    for (HWND h : std::vector<HWND>(parent->children)) {
      // Siblings ahead of this one in the list lie above it, so the loop stops at the window
      // itself. Each call for a sibling looks in turn only at those still higher, which is why the
      // recursion ends.
      if (h == w->handle) break;
      const TWindowPtr s = Sys().Find(h);
      if (!s || !s->Visible() || (s->ex_style & WS_EX_TRANSPARENT) == 0) continue;
      TRegion part = in_parent;
      part.Offset(-(s->rect.Left + s->client.Left), -(s->rect.Top + s->client.Top));
      InvalidateClient(s, part, erase, false);
    }
  }
}

// Only gathers the area, in top-level coordinates; nothing reaches the screen before
// FlushPresents. A window that is gone or has no back buffer is passed over.
void PresentArea(const TWindowPtr& w, const TRegion& top_area) {
  if (!w || !w->back_buffer || top_area.IsEmpty()) return;
  w->present_pending.Union(top_area);
}

namespace {

// The order matters: the native window gets its size first, then the pixels, and is shown last, so
// that it does not appear with an old size or without its picture. Each pending mark is cleared
// before its backend call, so a request made during that call is not lost.
void Present(const TWindowPtr& top) {
  TWindowSystem& sys = Sys();
  if (top->native_size_pending) {
    top->native_size_pending = false;
    sys.Backend().MoveNative(top->handle, top->rect);
  }
  if (!top->present_pending.IsEmpty() && top->back_buffer) {
    TRegion area = std::move(top->present_pending);
    top->present_pending = TRegion();
    // Areas gathered before a resize may reach beyond the present buffer.
    area.Intersect(top->back_buffer->LogicalBounds());
    if (!area.IsEmpty()) sys.Backend().Present(top->handle, top->back_buffer, area);
  }
  if (top->native_show_pending) {
    top->native_show_pending = false;
    sys.Backend().ShowNative(top->handle, true, top->native_show_activates);
  }
}

}  // namespace

void FlushPresents() {
  for (HWND h : std::vector<HWND>(Sys().top_levels)) {
    const TWindowPtr top = Sys().Find(h);
    // A window waiting only to be sized or shown is handled too, so a first show also waits until
    // its painting is done.
    if (!top || (top->present_pending.IsEmpty() && !top->native_size_pending && !top->native_show_pending)) continue;
    if (FirstWaitingForPaint(top) != nullptr) continue;
    Present(top);
  }
}

bool InvalidateRect(HWND hwnd, const TRect* rect, bool erase) {
  return OnMainThread([&] {
    // Without a window, every top-level window is invalidated in full and the rectangle is
    // ignored.
    if (hwnd == nullptr) {
      for (HWND top : Sys().top_levels) InvalidateRect(top, nullptr, erase);
      return true;
    }
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    InvalidateClient(w, TRegion(rect != nullptr ? *rect : ClientBox(w)), erase, false);
    return true;
  });
}

bool InvalidateRgn(HWND hwnd, HRGN region, bool erase) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    InvalidateClient(w, region != nullptr ? GetRegionData(region) : TRegion(ClientBox(w)), erase, false);
    return true;
  });
}

bool ValidateRect(HWND hwnd, const TRect* rect) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    // Validating everything also withdraws a request for an internal paint; validating a rectangle
    // leaves it standing, so a WM_PAINT may still come with an empty region.
    if (rect == nullptr) {
      Validate(w, nullptr, false);
      w->internal_paint = false;
    } else {
      const TRegion area(*rect);
      Validate(w, &area, false);
    }
    return true;
  });
}

bool ValidateRgn(HWND hwnd, HRGN region) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    if (region == nullptr) {
      Validate(w, nullptr, false);
    } else {
      const TRegion area = GetRegionData(region);
      Validate(w, &area, false);
    }
    return true;
  });
}

// Answers the bounds without taking anything from the update region. With erase it only marks the
// background; WM_ERASEBKGND is sent later, by BeginPaint.
bool GetUpdateRect(HWND hwnd, TRect* rect, bool erase) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    if (rect != nullptr) *rect = w->update.Bounds();
    if (erase && !w->update.IsEmpty()) w->erase_pending = true;
    return !w->update.IsEmpty();
  });
}

int GetUpdateRgn(HWND hwnd, HRGN region, bool erase) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || region == nullptr) return RGN_ERROR;
    TGdiHandle<HRGN> copy(CreateRegionFrom(w->update));
    if (erase && !w->update.IsEmpty()) w->erase_pending = true;
    return CombineRgn(region, copy.get(), nullptr, RGN_COPY);
  });
}

bool RedrawWindow(HWND hwnd, const TRect* rect, HRGN region, UINT flags) {
  return OnMainThread([&] {
    if (hwnd == nullptr) {
      for (HWND top : std::vector<HWND>(Sys().top_levels)) RedrawWindow(top, rect, region, flags);
      return true;
    }
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    const bool children = (flags & RDW_ALLCHILDREN) != 0;
    // A region takes precedence over a rectangle; with neither, the whole client area is meant.
    TRegion area = region != nullptr ? GetRegionData(region) : TRegion(rect != nullptr ? *rect : ClientBox(w));
    if ((flags & RDW_INVALIDATE) != 0) {
      InvalidateClient(w, area, (flags & RDW_ERASE) != 0, children);
      if ((flags & RDW_FRAME) != 0 && ReallyVisible(w)) w->frame_pending = true;
    }
    if ((flags & RDW_INTERNALPAINT) != 0 && ReallyVisible(w)) w->internal_paint = true;
    // Validation comes after invalidation, so with both flags the area ends up valid. RDW_NOFRAME
    // and RDW_NOINTERNALPAINT count only together with RDW_VALIDATE, while RDW_NOERASE works
    // alone.
    if ((flags & RDW_VALIDATE) != 0) {
      if (region == nullptr && rect == nullptr) {
        Validate(w, nullptr, children);
      } else {
        Validate(w, &area, children);
      }
      if ((flags & RDW_NOFRAME) != 0) w->frame_pending = false;
      if ((flags & RDW_NOINTERNALPAINT) != 0) w->internal_paint = false;
    }
    if ((flags & RDW_NOERASE) != 0) w->erase_pending = false;
    // Last, so that it paints the state all the other flags left behind. RDW_ERASENOW does a full
    // paint here, not just an erase.
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0) UpdateNow(w, children);
    return true;
  });
}

bool UpdateWindow(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    UpdateNow(w, false);
    return true;
  });
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  return OnMainThread([&]() -> HDC {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || paint == nullptr) return nullptr;
    ++w->paint_serial;
    // A client area that fills the whole window leaves no frame to draw, so WM_NCPAINT is skipped.
    // Its wParam 1 stands for the entire frame.
    const bool has_frame = w->client != TRect{0, 0, w->rect.Width(), w->rect.Height()};
    if (w->frame_pending) {
      w->frame_pending = false;
      if (has_frame) CallProc(w, WM_NCPAINT, 1, 0);
    }
    // The region is taken out before the background is erased and the caller draws, so anything
    // invalidated from here on gathers for the next WM_PAINT.
    const TRegion update = std::move(w->update);
    w->update = TRegion();
    w->internal_paint = false;
    const bool erase = w->erase_pending;
    w->erase_pending = false;
    const TPoint origin = ClientOrigin(w);
    TRegion clip = update;
    clip.Offset(origin.X, origin.Y);
    clip.Intersect(VisibleRegion(w, false));
    const HDC dc = OpenDC(w, origin, std::move(clip));
    paint->hdc = dc;
    TRect bounds;
    // rcPaint is cut to the client area only, not to what siblings leave visible; the context's
    // clip does that. In a 100 x 50 client area, update bounds of (90,40)-(120,60) give
    // (90,40)-(100,50).
    IntersectRect(bounds, update.Bounds(), ClientBox(w));
    paint->rcPaint = bounds;
    paint->fErase = erase;
    // An answer of 0 leaves fErase true, which tells the caller to draw the background itself.
    if (erase && dc != nullptr && CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0) {
      paint->fErase = false;
    }
    return dc;
  });
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return false;
  return ReleaseDC(hwnd, paint->hdc) != 0;
}

HDC GetDC(HWND hwnd) {
  return OnMainThread([&]() -> HDC {
    if (hwnd == nullptr) {
      const HDC dc = CreateInfoDC(Sys().Backend().DeviceScale());
      // Registered without a window and with an empty area, so that ReleaseDC accepts it and
      // presents nothing.
      Sys().open_dcs[dc] = TWindowSystem::TOpenDC{nullptr, TRegion()};
      return dc;
    }
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    return OpenDC(w, ClientOrigin(w), VisibleRegion(w, false));
  });
}

HDC GetWindowDC(HWND hwnd) {
  return OnMainThread([&]() -> HDC {
    if (hwnd == nullptr) return GetDC(nullptr);
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    // The origin is the window's corner, not the client area's, and the region takes in the frame.
    return OpenDC(w, TopRect(w).TopLeft(), VisibleRegion(w, true));
  });
}

// The window handle is not consulted; the context alone finds its entry, and releasing it a second
// time answers 0. The whole visible area noted at opening is presented, whatever was drawn. The
// root is looked up by handle, as it may have been destroyed in the meantime.
int ReleaseDC(HWND hwnd, HDC dc) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    const auto it = sys.open_dcs.find(dc);
    if (it == sys.open_dcs.end()) return 0;
    const TWindowSystem::TOpenDC open = std::move(it->second);
    sys.open_dcs.erase(it);
    DeleteDC(dc);
    PresentArea(sys.Find(open.top), open.area);
    return 1;
  });
}

int SetWindowRgn(HWND hwnd, HRGN region, bool redraw) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return 0;
    const TWindowPtr root = RootWindow(w);
    const bool visible = ReallyVisible(w);
    const TRect before = TopRect(w);
    // The region handle is used up here: its data is copied and the handle deleted, so the caller
    // must not use it again. When the window is not found, the handle stays with the caller.
    if (region != nullptr) {
      w->shape = GetRegionData(region);
      DeleteObject(region);
    } else {
      w->shape.reset();
    }
    if (!w->IsChild()) Sys().Backend().SetShape(hwnd, w->shape ? &*w->shape : nullptr);
    // The window's full rectangle is invalidated from the root down, so that windows the new shape
    // uncovers are drawn as well.
    if (redraw && visible && root) InvalidateTopArea(root, TRegion(before));
    return 1;
  });
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || !w->shape || region == nullptr) return RGN_ERROR;
    TGdiHandle<HRGN> copy(CreateRegionFrom(*w->shape));
    return CombineRgn(region, copy.get(), nullptr, RGN_COPY);
  });
}

bool SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || w->IsChild() || (w->ex_style & WS_EX_LAYERED) == 0) return false;
    if ((flags & LWA_ALPHA) != 0) {
      w->alpha = alpha;
      Sys().Backend().SetOpacity(hwnd, alpha);
    }
    // The two attributes differ: without LWA_ALPHA the old opacity stays, but without LWA_COLORKEY
    // the old key is removed.
    w->color_key = (flags & LWA_COLORKEY) != 0 ? key : CLR_INVALID;
    // Leaving per-pixel mode makes WM_PAINT possible again, and the whole window must be drawn to
    // replace the picture UpdateLayeredWindow put there.
    if (w->per_pixel_alpha) {
      w->per_pixel_alpha = false;
      Sys().Backend().SetPerPixelAlpha(hwnd, false);
      InvalidateTopArea(w, TRegion(TRect{0, 0, w->rect.Width(), w->rect.Height()}));
    }
    return true;
  });
}

bool GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || (w->ex_style & WS_EX_LAYERED) == 0 || w->per_pixel_alpha) return false;
    if (key != nullptr) *key = w->color_key;
    if (alpha != nullptr) *alpha = w->alpha;
    if (flags != nullptr) *flags = LWA_ALPHA | (w->color_key != CLR_INVALID ? LWA_COLORKEY : 0);
    return true;
  });
}

bool UpdateLayeredWindow(HWND hwnd, HDC, const TPoint* position, const TSize* size, HDC source,
                         const TPoint* source_point, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    const TWindowPtr w = sys.Find(hwnd);
    if (!w || w->IsChild() || (w->ex_style & WS_EX_LAYERED) == 0) return false;
    // ULW_OPAQUE wins when both flags are given.
    w->per_pixel_alpha = (flags & ULW_ALPHA) != 0 && (flags & ULW_OPAQUE) == 0;
    sys.Backend().SetPerPixelAlpha(hwnd, w->per_pixel_alpha);
    // Moving and sizing come before the copy, which must fill the buffer at its new size. The
    // window can be gone afterwards, so it is checked again.
    if (position != nullptr || size != nullptr) {
      const TPoint at = position != nullptr ? *position : w->rect.TopLeft();
      const TSize extent = size != nullptr ? *size : TSize{w->rect.Width(), w->rect.Height()};
      DoSetWindowPos(hwnd, nullptr, at.X, at.Y, extent.cx, extent.cy, SWP_NOZORDER | SWP_NOACTIVATE, false);
    }
    if (!sys.Exists(hwnd) || !w->back_buffer) return false;
    // The copy covers the whole buffer: with a 200 x 100 buffer and a source point of (10,0), the
    // source's (10,0)-(210,100) lands at (0,0). Without a source the old picture stays, and only
    // position, size or opacity change.
    if (source != nullptr) {
      const TPoint from = source_point != nullptr ? *source_point : TPoint{0, 0};
      const TRect whole = w->back_buffer->LogicalBounds();
      TDCHandle target(CreateSurfaceDC(w->back_buffer, TPoint{0, 0}, TRegion(whole)));
      if (!BitBlt(target.get(), 0, 0, whole.Width(), whole.Height(), source, from.X, from.Y, SRCCOPY)) {
        return false;
      }
    }
    if (blend != nullptr) {
      w->alpha = blend->SourceConstantAlpha;
      sys.Backend().SetOpacity(hwnd, w->alpha);
    }
    // The picture is already complete, so areas still waiting for WM_PAINT are dropped.
    w->update.Clear();
    PresentArea(w, TRegion(w->back_buffer->LogicalBounds()));
    return true;
  });
}

TSurfacePtr GetWindowBackBuffer(HWND top) {
  return OnMainThread([&]() -> TSurfacePtr {
    const TWindowPtr w = Sys().Find(top);
    return w && !w->IsChild() ? w->back_buffer : nullptr;
  });
}

bool SaveWindowToPng(HWND hwnd, const std::string& path) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    const TWindowPtr root = RootWindow(w);
    if (!root || !root->back_buffer) return false;
    // Cuts the window's rectangle out of the root's buffer as it stands: nothing is painted first,
    // and siblings drawn over the window appear too.
    return WriteSurfaceToPng(*root->back_buffer, TopRect(w), path, root->per_pixel_alpha);
  });
}
