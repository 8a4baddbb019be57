// The tool tip control: it shows its tool's text after the initial delay, where the tool puts it
// (or below the pointer), wraps at its maximum width, hides after its time or when told, and
// converts between its text and window rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/screen.h"
#include "tests/platform/vcl/common_controls_host.h"

class ToolTipWindowTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    host_ = std::make_unique<TControlsHost>(400, 300);
    tip_ = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0,
                          host_->Window());
    TOOLINFO tool;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = host_->Window();
    tool.uId = reinterpret_cast<UINT_PTR>(host_->Window());
    tool.lpszText = LPSTR_TEXTCALLBACK;
    SendMessage(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessage(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(host_->font), 0);
    host_->other = [this](NMHDR& n) -> LRESULT {
      if (n.code == TTN_GETDISPINFOW) reinterpret_cast<NMTTDISPINFO&>(n).lpszText = text_.empty() ? nullptr : text_.data();
      if (n.code == TTN_SHOW && place_) {
        SetWindowPos(tip_, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 1;
      }
      return 0;
    };
  }
  void TearDown() override {
    host_.reset();
    VclTest::TearDown();
  }
  // The pointer moves over the tool; its owner hands the move to the tip.
  void Hover(TPoint p) {
    InjectMouseMove(p);
    Pump();
    MSG msg;
    msg.hwnd = host_->Window();
    msg.message = WM_MOUSEMOVE;
    msg.lParam = LParamFromPoint(p);
    msg.pt = p;
    SendMessage(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  TRect TipRect() {
    TRect r;
    GetWindowRect(tip_, &r);
    return r;
  }
  std::unique_ptr<TControlsHost> host_;
  HWND tip_ = nullptr;
  std::string text_ = "Hello tip";
  bool place_ = false;
};

TEST_F(ToolTipWindowTest, ShowsAfterTheDelayBelowThePointerAndPops) {
  Hover({10, 10});
  Advance(499);
  EXPECT_FALSE(IsWindowVisible(tip_));
  Advance(1);
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(GetWindowText(tip_), "Hello tip");
  EXPECT_EQ(host_->log, (std::vector<std::string>{"tipdispinfo", "tipshow"}));
  // Nine characters of 5 pixels and a 10-pixel line, with the margins.
  const TRect r = TipRect();
  EXPECT_EQ(r, Bounds(10, 10 + GetSystemMetrics(SM_CYCURSOR) * 3 / 4, 45 + 8, 10 + 4));

  host_->log.clear();
  SendMessage(tip_, TTM_POP, 0, 0);
  EXPECT_FALSE(IsWindowVisible(tip_));
  EXPECT_EQ(host_->log, std::vector<std::string>{"tippop"});

  // It hides after its time too; and shows nothing for an empty text.
  Hover({12, 10});
  Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  Advance(5000);
  EXPECT_FALSE(IsWindowVisible(tip_));
  text_.clear();
  Hover({14, 10});
  Advance(500);
  EXPECT_FALSE(IsWindowVisible(tip_));
}

TEST_F(ToolTipWindowTest, TheToolPlacesItAndTheMaximumWidthWrapsIt) {
  place_ = true;
  Hover({10, 10});
  Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(TipRect().TopLeft(), (TPoint{200, 150}));
  SendMessage(tip_, TTM_POP, 0, 0);

  EXPECT_EQ(SendMessage(tip_, TTM_SETMAXTIPWIDTH, 0, 30), -1);
  EXPECT_EQ(SendMessage(tip_, TTM_GETMAXTIPWIDTH, 0, 0), 30);
  text_ = "one two three";
  Hover({11, 10});
  Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(TipRect().Height(), 3 * 10 + 4) << "three lines within 30 pixels";

  // Text rectangle to window rectangle and back.
  TRect r{10, 10, 50, 30};
  SendMessage(tip_, TTM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r, (TRect{6, 8, 54, 32}));
  SendMessage(tip_, TTM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r, (TRect{10, 10, 50, 30}));

  // A press over the tool ends the tip.
  MSG press;
  press.hwnd = host_->Window();
  press.message = WM_LBUTTONDOWN;
  SendMessage(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&press));
  EXPECT_FALSE(IsWindowVisible(tip_));
}
