// The text of a chat bubble stands in its middle: as many pixels of the bubble above the first
// line's ink as below the last line's, in the Messages and the WhatsApp panes, for received and
// own messages of one line and of several, measured on the pixels a screen of scale 1 and of
// scale 2 shows (a process of its own each).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/win/paint.h"
#include "recovery/parser_whatsapp.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/ui/scaled_screen.h"
#include "ui/chat_bubble.h"
#include "ui/messages_page.h"
#include "ui/whatsapp_page.h"

namespace {

// Capitals only: their ink runs from the cap height down to the baseline, no letter reaches
// below it.
constexpr char kOneLine[] = "SEE YOU AT SEVEN";
constexpr char kLines[] = "THE TRAIN LEAVES AT SEVEN SHARP SO BE THERE EARLY AND BRING THE TICKETS WE BOUGHT LAST WEEK";

// Where a bubble and the ink of its text lie on the screen, in device pixels.
struct TMeasured {
  int bubble_top = -1, bubble_bottom = -1;  // first and last row of the bubble's colour
  int ink_top = -1, ink_bottom = -1;        // first and last row with ink over the text's columns
  int Above() const { return ink_top - bubble_top; }
  int Below() const { return bubble_bottom - ink_bottom; }
};

class BubblePaddingTest : public VclTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    const bool scaled = UseScaledHeadlessScreen(GetParam());
    VclTest::SetUp();
    if (!scaled) GTEST_SKIP() << "this process drew on a screen of another scale already";
    setenv("TZ", "UTC", 1);
    tzset();
    ScanAbortFlag = 0;
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 676, 455);
    form_->Show();
  }
  void Settle() {
    for (int i = 0; i < 10; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
  }

  // The bubble and the ink of the label on it, read from the window's back buffer along the
  // bubble's body: the bubble's rows down a column between the body's rounded corner and the
  // text, the ink across the label's columns.
  TMeasured Measure(TSkImageButton* bubble, TSkLabel* label, bool from_me) {
    TMeasured m;
    const HWND top = GetAncestor(form_->Handle(), GA_ROOT);
    TRect top_rect;
    GetWindowRect(top, &top_rect);
    const TSurfacePtr buffer = GetWindowBackBuffer(top);
    if (buffer == nullptr) return m;
    const int s = buffer->Scale();
    const auto at = [&](TControl* c, int x, int y) {
      const TPoint p = c->Parent()->ClientToScreen({c->Left(), c->Top()});
      return TPoint{(p.X - top_rect.Left + x) * s, (p.Y - top_rect.Top + y) * s};
    };
    const auto pixel = [&](TPoint p) { return buffer->Row(p.Y)[p.X] & 0xFFFFFFu; };
    const int body_left = from_me ? 0 : kBubbleTail;
    const TPoint middle = at(bubble, body_left + kBubblePadding - 1, bubble->Height() / 2);
    const std::uint32_t colour = pixel(middle);
    m.bubble_top = m.bubble_bottom = middle.Y;
    while (m.bubble_top > 0 && pixel({middle.X, m.bubble_top - 1}) == colour) --m.bubble_top;
    while (m.bubble_bottom + 1 < buffer->Height() && pixel({middle.X, m.bubble_bottom + 1}) == colour)
      ++m.bubble_bottom;
    const int left = at(label, 0, 0).X, right = at(label, label->Width(), 0).X;
    for (int y = m.bubble_top; y <= m.bubble_bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (pixel({x, y}) == colour) continue;
        if (m.ink_top < 0) m.ink_top = y;
        m.ink_bottom = y;
        break;
      }
    }
    return m;
  }
  void ExpectCentred(const TMeasured& m) {
    ASSERT_GE(m.ink_top, 0) << "no ink on the bubble";
    const int s = GetParam();
    EXPECT_GT(m.Above(), 4 * s) << "room above the text";
    EXPECT_LE(std::abs(m.Above() - m.Below()), s)
        << "room above the ink " << m.Above() << ", below it " << m.Below() << " (device pixels)";
  }

  TForm* form_ = nullptr;
};

TEST_P(BubblePaddingTest, MessagesPaneBubbles) {
  auto* page = MakeComponent<TFrameSMS>(form_);
  page->SetParent(form_);
  page->SetLanguage("");
  for (const bool from_me : {false, true}) {
    for (const char* text : {kOneLine, kLines}) {
      SCOPED_TRACE(std::string(from_me ? "sent: " : "received: ") + text);
      TDisplaySMSRecord r;
      r.Address = "+4930100";
      r.Date = 500000000;
      r.IsText = true;
      r.IsFromMe = from_me ? 1 : 0;
      r.Text = text;
      page->ShowRecord(&r);
      page->ShowDetailLabels(true);
      Settle();
      const TMeasured m = Measure(from_me ? page->skbtn_bg2 : page->Image_bg, page->Label_content, from_me);
      ExpectCentred(m);
    }
  }
  page->Free();
}

TEST_P(BubblePaddingTest, WhatsAppPaneBubbles) {
  auto* page = MakeComponent<TFrameWhatsApp>(form_);
  page->SetParent(form_);
  page->SetAlign(alClient);
  page->SetLanguage("");
  for (const bool from_me : {false, true}) {
    for (const char* text : {kOneLine, kLines}) {
      SCOPED_TRACE(std::string(from_me ? "own: " : "received: ") + text);
      TItemInfo message;
      message.MessageDate = 500000000;
      message.SentDate = 500003600;
      message.IsFromMe = from_me ? 1 : 0;
      message.Text = text;
      page->ShowBubble(&message);
      Settle();
      const TMeasured m = Measure(from_me ? page->skbtn_bg2 : page->skbtn_msg, page->sklbl_msg, from_me);
      ExpectCentred(m);
    }
  }
  page->ShowBubble(nullptr);
  page->Free();
}

INSTANTIATE_TEST_SUITE_P(Scales, BubblePaddingTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Scale" + std::to_string(info.param);
                         });

}  // namespace
