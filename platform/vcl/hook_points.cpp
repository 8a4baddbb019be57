/*
 * Holds a table of replaceable functions, each filled at first use with a default that forwards to
 * the window's scroll bar calls. Exchange and Current find an entry by name and type together,
 * under one mutex that covers the lookup and swap but not later calls of the function.
 */
#include "platform/vcl/hook_points.h"

#include <utility>
#include <vector>

namespace {

struct THookPoint {
  std::string name;
  std::type_index type;
  hook_detail::TAnyFunction function;
};

int DefaultFlatSBSetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw) {
  return SetScrollInfo(hwnd, bar, info, redraw);
}

bool DefaultListViewGetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) { return GetScrollInfo(hwnd, bar, info); }

template <class Fn>
THookPoint Point(const char* name, Fn fn) {
  // Functions are stored under one common pointer type; the type kept beside each ensures it is
  // cast back only to the type it had.
  return {name, typeid(Fn), reinterpret_cast<hook_detail::TAnyFunction>(fn)};
}

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<THookPoint>& Points() {
  static std::vector<THookPoint> points = {
      Point<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo", &DefaultFlatSBSetScrollInfo),
      Point<TListViewGetScrollInfo>("ListView_GetScrollInfo", &DefaultListViewGetScrollInfo),
  };
  return points;
}

}  // namespace

namespace hook_detail {

TAnyFunction Exchange(std::string_view name, std::type_index type, TAnyFunction replacement) {
  std::lock_guard<std::mutex> guard(Lock());
  for (THookPoint& point : Points()) {
    if (point.name == name && point.type == type) return std::exchange(point.function, replacement);
  }
  return nullptr;
}

TAnyFunction Current(std::string_view name, std::type_index type) {
  std::lock_guard<std::mutex> guard(Lock());
  for (const THookPoint& point : Points()) {
    if (point.name == name && point.type == type) return point.function;
  }
  return nullptr;
}

}  // namespace hook_detail
