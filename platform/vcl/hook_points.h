#pragma once
// Hook points: functions of the class library that a control may replace at run time to learn
// what the class library does (the skinned scroll box follows every scroll range and position
// this way). A caller replaces a function by its name and gets the previous one back, which it
// owns and passes back to restore it. Unknown names, a function of another type and a null
// function change nothing (the answer is null).
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/win/scroll_info.h"

// "FlatSB_SetScrollInfo": how a scrolling control hands a scroll bar's state to its window.
using TFlatSBSetScrollInfo = int (*)(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw);
// "ListView_GetScrollInfo": how the list-view control reads a scroll bar's state; it asks for the
// thumb's track position (SIF_TRACKPOS, the full 32-bit position) when a thumb is dragged.
using TListViewGetScrollInfo = bool (*)(HWND hwnd, int bar, SCROLLINFO* info);

namespace hook_detail {
using TAnyFunction = void (*)();
// Exchanges the function of a hook point; null when the name is unknown or the type differs.
TAnyFunction Exchange(std::string_view name, std::type_index type, TAnyFunction replacement);
TAnyFunction Current(std::string_view name, std::type_index type);
}  // namespace hook_detail

template <class Fn>
Fn ReplaceHookFunction(std::string_view name, Fn replacement) {
  if (replacement == nullptr) return nullptr;
  return reinterpret_cast<Fn>(
      hook_detail::Exchange(name, typeid(Fn), reinterpret_cast<hook_detail::TAnyFunction>(replacement)));
}

// The function a hook point calls now (null for an unknown name or another type).
template <class Fn>
Fn HookFunction(std::string_view name) {
  return reinterpret_cast<Fn>(hook_detail::Current(name, typeid(Fn)));
}
