/*
 * Enlarges the client rectangle carried by a WM_NCCALCSIZE message, according to the window's
 * current style bits.
 */
#include "controls/hidden_scroll_bars.h"

#include "platform/win/screen.h"

void WidenClientOverOwnScrollBars(HWND window, TMessage& m) {
  // With WParam set, LParam points to NCCALCSIZE_PARAMS, whose first rectangle is the client area;
  // otherwise to a plain rectangle.
  TRect* r = m.WParam != 0 ? (m.LParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0] : nullptr)
                           : reinterpret_cast<TRect*>(m.LParam);
  if (r == nullptr || window == nullptr) return;
  const auto style = static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
  if ((style & WS_VSCROLL) != 0) r->Right += GetSystemMetrics(SM_CXVSCROLL);
  if ((style & WS_HSCROLL) != 0) r->Bottom += GetSystemMetrics(SM_CYHSCROLL);
}
