/*
 * Moves pixels that a window already shows inside its root's back buffer and works out what is
 * left to paint. ScrollWindowEx first records the visible source, then shifts pending updates and,
 * on request, the children. It measures visibility again before copying, because moved children
 * change what shows. Regions stay in client coordinates and are shifted to back-buffer coordinates
 * just for the copy.
 */
#include "platform/win/scroll_window.h"

#include "platform/gfx/scroll_dc.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

// The client area of the window in back-buffer coordinates.
TPoint ClientOriginInTop(const TWindowPtr& w) {
  const TRect r = TopRect(w);
  return {r.Left + w->client.Left, r.Top + w->client.Top};
}

int KindOf(const TRegion& region) {
  if (region.IsEmpty()) return NULLREGION;
  return region.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void MoveChildren(const TWindowPtr& w, const TRect* scroll, int dx, int dy) {
  // Works on a copy of the list, as moving a child sends messages whose handlers may create or
  // destroy siblings.
  for (HWND h : std::vector<HWND>(w->children)) {
    const TWindowPtr c = Sys().Find(h);
    TRect meet;
    if (!c || (scroll != nullptr && !IntersectRect(meet, c->rect, *scroll))) continue;
    // SWP_NOREDRAW is used because the child's pixels are carried along by the later copy.
    DoSetWindowPos(h, nullptr, c->rect.Left + dx, c->rect.Top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW, false);
  }
}

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN update, TRect* update_rect,
                   UINT flags) {
  return OnMainThread([&]() -> int {
    TWindowSystem& sys = Sys();
    const TWindowPtr w = sys.Find(hwnd);
    if (!w) return RGN_ERROR;
    const bool children = (flags & SW_SCROLLCHILDREN) != 0;
    const TRect box{0, 0, w->client.Width(), w->client.Height()};
    TRect part = box;
    if (scroll != nullptr) IntersectRect(part, box, *scroll);
    TRect limit = part;
    if (clip != nullptr) IntersectRect(limit, part, *clip);

    // What shows now is what can move: with the children's own pixels when they move along.
    const TWindowPtr root = RootWindow(w);
    TPoint origin = ClientOriginInTop(w);
    // Must be taken before the children move; afterwards it would describe their new places, not
    // where the pixels still are.
    TRegion source = VisibleRegion(w, false, children);
    source.Offset(-origin.X, -origin.Y);
    source.Intersect(part);

    // The pending update region moves with the content.
    if (dx != 0 || dy != 0) {
      TRegion moving = w->update;
      moving.Intersect(part);
      w->update.Subtract(part);
      moving.Offset(dx, dy);
      // With dy = -10, a pending strip at rows 20..30 moves to 10..20; whatever leaves the
      // scrolled part is dropped.
      moving.Intersect(part);
      w->update.Union(moving);
      if (children) MoveChildren(w, scroll, dx, dy);
    }
    // Handlers run by the child moves may have destroyed this window.
    if (!sys.Exists(hwnd)) return RGN_ERROR;

    // Pixels land inside the scrolled part, where the window shows now (children moved).
    origin = ClientOriginInTop(w);
    TRegion shown = VisibleRegion(w, false, children);
    shown.Offset(-origin.X, -origin.Y);
    shown.Intersect(limit);
    TRegion landed;
    // Without a back buffer `landed` stays empty, so everything that shows counts as uncovered.
    if (root && root->back_buffer && !shown.IsEmpty()) {
      source.Offset(origin.X, origin.Y);
      TRegion target = shown;
      target.Offset(origin.X, origin.Y);
      landed = ScrollSurfacePixels(*root->back_buffer, source, dx, dy, target);
      PresentArea(root, landed);
      landed.Offset(-origin.X, -origin.Y);
    }
    // For a fully visible client 100 rows high and dy = -10, pixels land in rows 0..90 and rows
    // 90..100 remain.
    TRegion uncovered = shown;
    uncovered.Subtract(landed);

    if ((flags & SW_INVALIDATE) != 0 && !uncovered.IsEmpty()) {
      const bool erase = (flags & SW_ERASE) != 0;
      InvalidateClient(w, uncovered, erase, false);
      if (children) {
        for (HWND h : std::vector<HWND>(w->children)) {
          const TWindowPtr c = sys.Find(h);
          if (!c || !c->Visible()) continue;
          TRegion in_child = uncovered;
          // Converts to the child's client coordinates: with the child at (20, 30) and its client
          // offset (2, 2), point (50, 50) becomes (28, 18).
          in_child.Offset(-(c->rect.Left + c->client.Left), -(c->rect.Top + c->client.Top));
          InvalidateClient(c, in_child, erase, true);
        }
      }
    }
    if (update != nullptr) {
      TGdiHandle<HRGN> copy(CreateRegionFrom(uncovered));
      // Overwrites the caller's existing region; the temporary handle is released by its holder.
      CombineRgn(update, copy.get(), nullptr, RGN_COPY);
    }
    if (update_rect != nullptr) *update_rect = uncovered.Bounds();
    return KindOf(uncovered);
  });
}

bool ScrollWindow(HWND hwnd, int dx, int dy, const TRect* scroll, const TRect* clip) {
  const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll == nullptr ? SW_SCROLLCHILDREN : 0);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != RGN_ERROR;
}
