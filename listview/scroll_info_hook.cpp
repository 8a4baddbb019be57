/*
 * Gives a skinned view's full thumb position to whoever asks for scroll information during a drag.
 * The installer puts the hook in and keeps the former function, which the hook calls first.
 */
#include "listview/scroll_info_hook.h"

#include "listview/sk_list_view.h"
#include "platform/vcl/hook_points.h"

namespace {

// What the hook point called before the view's answer was put in place.
TListViewGetScrollInfo saved_get_scroll_info = nullptr;

bool ScrollInfoHook(HWND hwnd, int bar, SCROLLINFO* info) {
  const bool answer = saved_get_scroll_info != nullptr && saved_get_scroll_info(hwnd, bar, info);
  if (info == nullptr || (info->fMask & SIF_TRACKPOS) == 0 || (bar != SB_HORZ && bar != SB_VERT)) return answer;
  const auto* view = dynamic_cast<TSkListView*>(FindControl(hwnd));
  if (view == nullptr || !view->FOwnBarTracking) return answer;
  info->nTrackPos = bar == SB_HORZ ? view->FHorzTrackPos : view->FVertTrackPos;
  return true;
}

}  // namespace

void InstallScrollInfoHook() {
  // A second replacement would save ScrollInfoHook as its own predecessor, and it would then call
  // itself without end.
  if (saved_get_scroll_info != nullptr) return;
  saved_get_scroll_info = ReplaceHookFunction<TListViewGetScrollInfo>("ListView_GetScrollInfo", &ScrollInfoHook);
}
