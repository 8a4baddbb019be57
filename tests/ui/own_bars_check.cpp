/*
 * Drives a live list through window messages and compares its own bars with the system's scroll
 * positions and native style bits. Settings and skins are checked first, then vertical scrolling,
 * then the list at half its width. The message queue is pumped before each round of checks, so
 * that posted updates are handled.
 */
#include "tests/ui/own_bars_check.h"

#include <gtest/gtest.h>

#include "controls/scroll_bar_types.h"
#include "controls/sk_scroll_bar_images.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/forms.h"

namespace {

// Several passes, since handling one message can post another; the fixed count keeps the wait
// bounded.
void Settle() {
  for (int i = 0; i < 5; ++i) Application().ProcessMessages();
}

bool NativeStyle(TSkListView* list, DWORD bit) { return (GetWindowLongPtr(list->Handle(), GWL_STYLE) & bit) != 0; }

}  // namespace

void ExpectOwnBarsFollowTheList(TSkListView* list, bool horizontal, bool arrows) {
  Settle();
  EXPECT_TRUE(list->ShowCustomVertScroll());
  EXPECT_EQ(list->ShowCustomHorzScroll(), horizontal);
  EXPECT_FALSE(list->ShowVertScroll());
  EXPECT_FALSE(list->ShowHorzScroll());
  for (TSkScrollBarImages* skin : {list->AllSkinVertScroll(), list->AllSkinHorzScroll()}) {
    const TGraphic* track = skin->ScrollBg()->Graphic();
    EXPECT_TRUE(track != nullptr && !track->Empty()) << "the skin's track picture";
    EXPECT_EQ(skin->GetOption(kOptionAllowArrow), arrows);
  }
  // A fatal failure returns from this function only; the calling test goes on.
  ASSERT_TRUE(list->OwnBarShowing(sbVertical)) << "more rows than fit";
  EXPECT_FALSE(NativeStyle(list, WS_VSCROLL));

  struct Step {
    const char* what;
    WPARAM code;
  };
  // From 0, the page down must leave the top and the end must lie further still, so a list whose
  // first page down already reaches its end fails.
  int last = 0;
  for (const Step& step : {Step{"a page down", SB_PAGEDOWN}, {"to the end", SB_BOTTOM}, {"back to the top", SB_TOP}}) {
    SCOPED_TRACE(step.what);
    SendMessage(list->Handle(), WM_VSCROLL, step.code, 0);
    Settle();
    const int position = list->OwnBarPosition(sbVertical);
    EXPECT_EQ(position, GetScrollPos(list->Handle(), SB_VERT)) << "the own bar follows the view";
    if (step.code == SB_TOP) {
      EXPECT_EQ(position, 0);
    } else {
      EXPECT_GT(position, last);
    }
    last = position;
    EXPECT_FALSE(NativeStyle(list, WS_VSCROLL));
  }

  // Columns wider than the list.
  const int width = list->Width();
  list->SetWidth(width / 2);
  Settle();
  EXPECT_EQ(list->OwnBarShowing(sbHorizontal), horizontal);
  EXPECT_FALSE(NativeStyle(list, WS_HSCROLL));
  if (horizontal) {
    // In report view the 80 is pixels to the right.
    SendMessage(list->Handle(), LVM_SCROLL, 80, 0);
    Settle();
    EXPECT_GT(list->OwnBarPosition(sbHorizontal), 0);
    EXPECT_EQ(list->OwnBarPosition(sbHorizontal), GetScrollPos(list->Handle(), SB_HORZ));
  }
  list->SetWidth(width);
  Settle();
}
