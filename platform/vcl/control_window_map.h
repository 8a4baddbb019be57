#pragma once
// The state objects of the common controls' windows, one per window, made at its first message
// and freed after WM_NCDESTROY. A control calls out (notifications, modal loops) while it
// handles a message, and what it calls may destroy its window: the object then stays until the
// outermost message it is handling returns, so it never runs on freed memory.
#include <memory>
#include <unordered_map>

#include "platform/win/window.h"

class TControlWindowLife {
 public:
  virtual ~TControlWindowLife() = default;
  // The window is gone (WM_NCDESTROY): calls to it do nothing from now on.
  bool WindowGone() const { return gone_; }

 private:
  template <class T>
  friend LRESULT DispatchToControlWindow(HWND hwnd, UINT msg, WPARAM w_param, LPARAM l_param);
  int busy_ = 0;
  bool gone_ = false;
};

// The window procedure of a control class T (constructed from its window, with
// LRESULT Proc(UINT, WPARAM, LPARAM)).
template <class T>
LRESULT DispatchToControlWindow(HWND hwnd, UINT msg, WPARAM w_param, LPARAM l_param) {
  static std::unordered_map<HWND, std::unique_ptr<T>> windows;
  auto it = windows.find(hwnd);
  if (it == windows.end()) {
    if (msg == WM_NCDESTROY) return DefWindowProc(hwnd, msg, w_param, l_param);
    it = windows.emplace(hwnd, std::make_unique<T>(hwnd)).first;
  }
  T* control = it->second.get();
  TControlWindowLife* life = control;
  ++life->busy_;
  LRESULT result = 0;
  try {
    if (msg == WM_NCDESTROY) {
      life->gone_ = true;
      result = DefWindowProc(hwnd, msg, w_param, l_param);
    } else {
      result = control->Proc(msg, w_param, l_param);
    }
  } catch (...) {
    if (--life->busy_ == 0 && life->gone_) windows.erase(hwnd);
    throw;
  }
  if (--life->busy_ == 0 && life->gone_) windows.erase(hwnd);
  return result;
}
