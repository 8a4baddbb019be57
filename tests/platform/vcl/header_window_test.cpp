// The column header control: section rectangles, hit tests, dragging a divider (which the parent
// may refuse step by step or clamp), clicks, and fixed-width sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "tests/platform/vcl/common_controls_host.h"

namespace {

HWND MakeHeader(TControlsHost& host) {
  const HWND header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_FULLDRAG, 0, 0, 300, 20,
                                     host.Window(), 3);
  const int widths[] = {100, 80, 60};
  for (int i = 0; i < 3; ++i) {
    HDITEM item;
    item.mask = HDI_WIDTH | HDI_FORMAT | HDI_TEXT;
    item.cxy = widths[i];
    item.fmt = HDF_STRING | (i == 2 ? HDF_FIXEDWIDTH : 0);
    std::string text = "Column " + std::to_string(i);
    item.pszText = text.data();
    SendMessage(header, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  return header;
}

int Width(HWND header, int index) {
  HDITEM item;
  item.mask = HDI_WIDTH;
  SendMessage(header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return item.cxy;
}

}  // namespace

class HeaderWindowTest : public VclTest {
 protected:
  void Down(int x) {
    InjectMouseMove({x, 5});
    InjectMouseButton(TInputButton::Left, true, {x, 5});
    Pump();
  }
  void Move(int x) {
    InjectMouseMove({x, 5});
    Pump();
  }
  void Up(int x) {
    InjectMouseButton(TInputButton::Left, false, {x, 5});
    Pump();
  }
};

TEST_F(HeaderWindowTest, RectanglesAndHitTests) {
  TControlsHost host(400, 100);
  const HWND header = MakeHeader(host);
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
  TRect r;
  ASSERT_NE(SendMessage(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(r, (TRect{100, 0, 180, 20}));
  EXPECT_EQ(SendMessage(header, HDM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)), 0);

  struct THit {
    int x;
    int item;
    UINT flags;
  };
  const THit hits[] = {
      {50, 0, HHT_ONHEADER},   {97, 0, HHT_ONDIVIDER},  {103, 0, HHT_ONDIVIDER}, {120, 1, HHT_ONHEADER},
      {178, 1, HHT_ONDIVIDER}, {239, 2, HHT_ONHEADER},  // a fixed-width section has no divider to drag
      {250, -1, HHT_NOWHERE},  {-3, -1, HHT_TOLEFT},    {305, -1, HHT_TORIGHT},
  };
  for (const THit& hit : hits) {
    HDHITTESTINFO info;
    info.pt = {hit.x, 5};
    EXPECT_EQ(SendMessage(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), hit.item) << hit.x;
    EXPECT_EQ(info.flags, hit.flags) << hit.x;
  }

  // HDM_LAYOUT takes the header's height off the top of the rectangle.
  TRect area{0, 0, 300, 200};
  WINDOWPOS place;
  HDLAYOUT layout{&area, &place};
  SendMessage(header, WM_SETFONT, reinterpret_cast<WPARAM>(host.font), 0);
  SendMessage(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  EXPECT_EQ(place.cy, 16);
  EXPECT_EQ(area.Top, 16);
}

TEST_F(HeaderWindowTest, DividerDragIsRefusedOrClampedByTheParent) {
  TControlsHost host(400, 100);
  const HWND header = MakeHeader(host);
  // The parent refuses drag steps below 50 pixels and clamps changes to at least 50.
  host.other = [](NMHDR& n) -> LRESULT {
    auto& nm = reinterpret_cast<NMHEADER&>(n);
    if (n.code == HDN_TRACKW && nm.pitem->cxy < 50) return 1;
    if (n.code == HDN_ITEMCHANGINGW && nm.pitem->cxy < 50) nm.pitem->cxy = 50;
    return 0;
  };
  Down(100);
  Move(80);
  Move(40);
  Up(40);
  EXPECT_EQ(host.log, (std::vector<std::string>{"begintrack 0 100", "track 0 80", "itemchanging 0 80", "itemchanged 0 80",
                                                "track 0 40", "endtrack 0 80"}));
  EXPECT_EQ(Width(header, 0), 80);
  EXPECT_EQ(GetCapture(), nullptr);

  // Clamped instead: the change to 30 arrives as 50.
  host.other = [](NMHDR& n) -> LRESULT {
    auto& nm = reinterpret_cast<NMHEADER&>(n);
    if (n.code == HDN_ITEMCHANGINGW && nm.pitem->cxy < 50) nm.pitem->cxy = 50;
    return 0;
  };
  host.log.clear();
  Advance(1000);
  Down(80);
  Move(30);
  Up(30);
  EXPECT_EQ(host.log, (std::vector<std::string>{"begintrack 0 80", "track 0 30", "itemchanging 0 30", "itemchanged 0 50",
                                                "endtrack 0 50"}));
  EXPECT_EQ(Width(header, 0), 50);

  // A refused start drags nothing; Escape puts the width back.
  host.other = [](NMHDR& n) -> LRESULT { return n.code == HDN_BEGINTRACKW ? 1 : 0; };
  host.log.clear();
  Advance(1000);
  Down(50);
  Move(90);
  Up(90);
  EXPECT_EQ(host.log, std::vector<std::string>{"begintrack 0 50"});
  EXPECT_EQ(Width(header, 0), 50);
  host.other = nullptr;
  host.log.clear();
  Advance(1000);
  Down(130);
  Move(150);
  InjectKey(VK_ESCAPE, true);
  SetFocus(header);
  Pump();
  EXPECT_EQ(Width(header, 1), 80);
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log.back(), "endtrack 1 80");
  Up(150);
}

TEST_F(HeaderWindowTest, SectionsClickLikeButtons) {
  TControlsHost host(400, 100);
  MakeHeader(host);
  Down(130);
  Up(131);
  EXPECT_EQ(host.log, std::vector<std::string>{"itemclick 1"});
  // Released elsewhere: no click. The fixed-width section's edge is no divider: it clicks too.
  host.log.clear();
  Advance(1000);
  Down(130);
  Move(60);
  Up(60);
  EXPECT_TRUE(host.log.empty());
  Advance(1000);
  Down(239);
  Up(239);
  EXPECT_EQ(host.log, std::vector<std::string>{"itemclick 2"});
  // A double click on a divider asks for the width that fits.
  host.log.clear();
  Advance(1000);
  Down(100);
  Up(100);
  Down(100);
  Up(100);
  EXPECT_EQ(host.log, (std::vector<std::string>{"begintrack 0 100", "endtrack 0 100", "dividerdblclick 0"}));
}
