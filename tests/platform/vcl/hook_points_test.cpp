// Hook points: replacing a class-library function by name and restoring it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/hook_points.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Filled by Recording and read back once the form has been shown.
std::vector<std::pair<int, int>> g_ranges;  // (bar, max) seen by the replacement
// Must hold the replaced function before anything scrolls, because Recording calls straight
// through it.
TFlatSBSetScrollInfo g_previous = nullptr;

// Notes the bar and the range, then passes the call on, so the scroll box still gets its real
// scroll bars while being watched.
int Recording(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw) {
  g_ranges.push_back({bar, info->nMax});
  return g_previous(hwnd, bar, info, redraw);
}

// Has the right signature, so only the unknown name can make its replacement fail.
int Other(HWND, int, const SCROLLINFO*, bool) { return 0; }
using TWrongShape = int (*)(HWND);
// Offered under a name that does exist, so here only the signature is at odds.
int Wrong(HWND) { return 0; }

}  // namespace

class HookPointsTest : public VclTest {};

TEST_F(HookPointsTest, ReplaceAndRestore) {
  const TFlatSBSetScrollInfo original = HookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo");
  ASSERT_NE(original, nullptr);
  g_previous = ReplaceHookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo", &Recording);
  EXPECT_EQ(g_previous, original);

  TForm* form = Application().CreateForm<TForm>();
  form->SetBounds(0, 0, 200, 200);
  TScrollBox* box = MakeComponent<TScrollBox>(form);
  box->SetBounds(0, 0, 100, 100);
  box->SetParent(form);
  TPanel* big = MakeComponent<TPanel>(form);
  big->SetBounds(0, 0, 300, 50);
  big->SetParent(box);
  form->Show();
  Pump();
  bool saw_range = false;
  // The panel is 300 wide in a box of 100, and scroll ranges count their last position, so 0 to
  // 299 is the least that reaches its end.
  for (auto [bar, max] : g_ranges) saw_range = saw_range || (bar == SB_HORZ && max >= 299);
  EXPECT_TRUE(saw_range) << "the scroll box's ranges go through the hook point";

  // Restoring answers the redirecting function.
  EXPECT_EQ(ReplaceHookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo", g_previous), &Recording);
  EXPECT_EQ(HookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo"), original);

  // Unknown names, other shapes and null change nothing.
  EXPECT_EQ(ReplaceHookFunction<TFlatSBSetScrollInfo>("NoSuchFunction", &Other), nullptr);
  EXPECT_EQ(ReplaceHookFunction<TWrongShape>("FlatSB_SetScrollInfo", &Wrong), nullptr);
  EXPECT_EQ(ReplaceHookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo", nullptr), nullptr);
  EXPECT_EQ(HookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo"), original);
}
