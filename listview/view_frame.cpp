// TSkListView: the one-pixel frame in FrameColor that a view with a border draws round its
// client area instead of the system's border.
#include "listview/sk_list_view.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/shapes.h"
#include "platform/win/paint.h"

void TSkListView::WMNCPaint(TMessage& m) {
  const bool framed = (BorderStyle() != bsNone || BorderWidth() > 0) && frame_color_ != clNone;
  const HWND hwnd = HandleAllocated() ? WindowHandle() : nullptr;
  const HDC dc = framed && hwnd != nullptr ? GetWindowDC(hwnd) : nullptr;
  if (dc == nullptr) {
    TListView::Dispatch(m);
    return;
  }
  TRect window;
  GetWindowRect(hwnd, &window);
  TPoint origin{0, 0};
  ::ClientToScreen(hwnd, &origin);
  const int dx = origin.X - window.Left;
  const int dy = origin.Y - window.Top;
  OffsetRect(window, -window.Left, -window.Top);
  // Everything but the border ring stays as the client and its bars painted it.
  ExcludeClipRect(dc, dx, dy, window.Right - dx, window.Bottom - dy);
  TGdiHandle<HBRUSH> fill(CreateSolidBrush(ColorToRGB(Color())));
  TGdiHandle<HBRUSH> frame(CreateSolidBrush(ColorToRGB(frame_color_)));
  FillRect(dc, window, fill.get());
  FrameRect(dc, window, frame.get());
  ReleaseDC(hwnd, dc);
  // The class library's turn: the view's default handler keeps it from painting over the frame
  // unless the native bars of both directions are allowed.
  m.Result = 1;
  TListView::Dispatch(m);
}
