#include "platform/vcl/common_controls.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

// Each control registers its own class (header_window.cpp, tool_tip_window.cpp,
// list_view_window.cpp).
void RegisterHeaderClass();
void RegisterToolTipClass();
void RegisterListViewClass();

void EnsureCommonControlClasses() {
  WNDCLASS existing;
  if (!GetClassInfo(WC_HEADER, &existing)) RegisterHeaderClass();
  if (!GetClassInfo(TOOLTIPS_CLASS, &existing)) RegisterToolTipClass();
  if (!GetClassInfo(WC_LISTVIEW, &existing)) RegisterListViewClass();
}

LRESULT SendNotifyTo(HWND target, HWND from, NMHDR& header, int code) {
  if (target == nullptr) return 0;
  header.hwndFrom = from;
  header.idFrom = static_cast<UINT_PTR>(GetWindowLongPtr(from, GWLP_ID));
  header.code = code;
  return SendMessage(target, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

LRESULT SendNotify(HWND control, NMHDR& header, int code) {
  const HWND parent = (GetWindowLongPtr(control, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(control) : nullptr;
  return SendNotifyTo(parent, control, header, code);
}

void CopyTextToBuffer(std::string_view text, char* buffer, int size) {
  if (buffer == nullptr || buffer == LPSTR_TEXTCALLBACK || size < 1) return;
  // A zero byte inside the text would end it early for whoever reads the buffer: it goes over as
  // U+FFFD, as the text layer shows it. Only what can fit is looked at (one byte more, to see
  // whether a character is cut).
  std::string mended;
  const std::string_view head = text.substr(0, std::min(text.size(), static_cast<std::size_t>(size)));
  if (head.find('\0') != std::string_view::npos) {
    mended.reserve(head.size() + 16);
    for (const char c : head) {
      if (c == '\0') {
        mended += "\xEF\xBF\xBD";
      } else {
        mended += c;
      }
    }
    text = mended;
  }
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  // Never cut a character in two: step back over continuation bytes.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n > 0) std::memcpy(buffer, text.data(), n);  // an empty view may have no data at all
  buffer[n] = '\0';
}

std::string TextFromPointer(const char* text, std::size_t limit) {
  if (text == nullptr || text == LPSTR_TEXTCALLBACK) return {};
  return std::string(text, strnlen(text, limit));
}

void PaintControlWindow(HWND hwnd, WPARAM w_param, const std::function<void(HDC)>& paint) {
  if (w_param != 0) {
    paint(reinterpret_cast<HDC>(w_param));
    return;
  }
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  if (dc != nullptr) paint(dc);
  EndPaint(hwnd, &ps);
}

HFONT ControlFontOrDefault(HFONT font) {
  return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

TEXTMETRIC ControlFontMetrics(HFONT font) {
  TEXTMETRIC metrics;
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), ControlFontOrDefault(font));
  GetTextMetrics(dc.get(), &metrics);
  return metrics;
}

int ControlTextWidth(HFONT font, std::string_view text) {
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), ControlFontOrDefault(font));
  TSize size;
  GetTextExtentPoint32(dc.get(), text, &size);
  return size.cx;
}

void DrawCheckBoxGlyph(HDC dc, const TRect& r, bool checked, bool enabled) {
  constexpr int kSize = 13;
  const TRect box = Bounds(r.Left + (r.Width() - kSize) / 2, r.Top + (r.Height() - kSize) / 2, kSize, kSize);
  TGdiHandle<HBRUSH> frame(CreateSolidBrush(GetSysColor(enabled ? COLOR_BTNSHADOW : COLOR_GRAYTEXT)));
  TGdiHandle<HBRUSH> face(CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE)));
  FillRect(dc, box, face.get());
  FrameRect(dc, box, frame.get());
  if (!checked) return;
  // The tick: two strokes, three pixels thick, from the left middle down and up to the right.
  TGdiHandle<HBRUSH> mark(CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
  const int x0 = box.Left + 3;
  const int y0 = box.Top + 5;
  for (int i = 0; i < 7; ++i) {
    const int x = x0 + i;
    const int y = i < 3 ? y0 + i : y0 + 4 - i;
    FillRect(dc, Bounds(x, y, 1, 3), mark.get());
  }
}
