// The keyboard follows the user on the results page, at scale 1 and at scale 2: a click on a
// category gives it the keyboard and its accent frame (Down then goes on from it), wherever the
// keyboard was before, also on a category reached by Shift+Tab; a wheel step scrolls the list
// under the pointer and leaves the keyboard and its frame where they were; a click into the list
// gives the list its frame, whole around its rows, and a wheel step there leaves it whole. Every
// frame is checked by its pixels: its four sides in the accent, and a gap between it and the
// category's name; the category column is one stop for Shift+Tab, entered at the category
// shown; the check boxes of the settings and the recover dialogs stand apart from their
// captions. A search box reached by Tab shows that frame around it and is empty but for the
// caret (its grey hint is no text). The title bar's hints show in the program's own look, whole
// and inside the screen, also the maximised window's Close; the Options hint goes when its menu
// opens. A completed scan is headed by the green tick. Each step leaves a screenshot.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/walk_support.h"

namespace {

// The accent of the focus frame (0xRRGGBB).
constexpr unsigned kAccent = 0x34B0FF;
// The categories' names in the left column of the main window (logical pixels): 138 wide from
// x 38, 20 high.
constexpr int kLabelLeft = 38, kLabelWidth = 138, kLabelHeight = 20;
constexpr int kPhotosTop = 130, kVideosTop = 150, kMessagesTop = 239, kContactsTop = 279, kCallLogsTop = 299,
              kWhatsappTop = 339;
// The shown page's list: the rows start below its header, its own scroll bar stands at its right.
constexpr int kListLeft = 222, kListTop = 124, kListWidth = 404, kListHeight = 430;
constexpr int kFirstRowY = 216;

// A rectangle of logical pixels, edges included.
struct TBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  bool operator==(const TBox&) const = default;
};

// Where the frame of a category's name may stand: from three pixels left of the name's row to
// three past its end, a pixel wide, above and below the row.
TBox LabelFrameRoom(int label_top) {
  return {kLabelLeft - 3, label_top - 2, kLabelLeft + kLabelWidth + 2, label_top + kLabelHeight + 1};
}

bool IsInk(unsigned p) {
  // The names are light grey or white on the dark column; their letters' cores are far brighter
  // than anything around them.
  return ((p >> 16) & 0xFF) > 0x70 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) > 0x70;
}

class FocusWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2; at scale 1 the window sits in its middle.
  FocusWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  // Whether every pixel on the box's four sides shows the accent.
  bool Framed(const TBox& b) {
    const auto all = [&](const std::vector<unsigned>& line) {
      return !line.empty() && std::all_of(line.begin(), line.end(), [](unsigned p) { return p == kAccent; });
    };
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    return all(PixelsIn(b.left, b.top, w, 1)) && all(PixelsIn(b.left, b.bottom, w, 1)) &&
           all(PixelsIn(b.left, b.top, 1, h)) && all(PixelsIn(b.right, b.top, 1, h));
  }
  // The frame of a category's name: from the left of its room as far right as its top side runs
  // (empty while there is none).
  TBox LabelFrame(int label_top) {
    TBox frame = LabelFrameRoom(label_top);
    const std::vector<unsigned> top = PixelsIn(frame.left, frame.top, frame.right - frame.left + 1, 1);
    int run = 0;  // logical pixels of the accent from the left
    while ((run + 1) * scale_ <= static_cast<int>(top.size()) &&
           std::all_of(top.begin() + run * scale_, top.begin() + (run + 1) * scale_,
                       [](unsigned p) { return p == kAccent; }))
      ++run;
    frame.right = frame.left + run - 1;
    return frame;
  }
  bool LabelFramed(int label_top) {
    const TBox frame = LabelFrame(label_top);
    return frame.right > frame.left + 10 && Framed(frame);
  }
  // No piece of a frame on the top of the name's room or down its left (the sides of the rows
  // next to it may cross its bottom).
  bool LabelUnframed(int label_top) {
    const TBox room = LabelFrameRoom(label_top);
    const auto none = [](const std::vector<unsigned>& line) {
      return !line.empty() && std::none_of(line.begin(), line.end(), [](unsigned p) { return p == kAccent; });
    };
    return none(PixelsIn(room.left, room.top, room.right - room.left + 1, 1)) &&
           none(PixelsIn(room.left, room.top, 1, kLabelHeight));
  }

  // The room between a frame and the ink within it, in the server's pixels: left, top, right,
  // bottom.
  std::vector<int> InkGaps(const TBox& frame) {
    const int s = scale_;
    const int w = frame.right - frame.left + 1, h = frame.bottom - frame.top + 1;
    const std::vector<unsigned> pixels = PixelsIn(frame.left, frame.top, w, h);
    const int dw = w * s, dh = h * s;
    int left = dw, right = -1, top = dh, bottom = -1;
    // Inside the frame's line (a logical pixel wide).
    for (int y = s; y < dh - s; ++y) {
      for (int x = s; x < dw - s; ++x) {
        if (!IsInk(pixels[static_cast<std::size_t>(y) * dw + x])) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right < 0) return {};
    return {left - s, top - s, dw - s - 1 - right, dh - s - 1 - bottom};
  }
  // The category's name framed whole, with two clear logical pixels beside it and one above and
  // below; `what` names the step.
  void ExpectFramedClear(int label_top, const std::string& what) {
    EXPECT_TRUE(WaitFor([&] { return LabelFramed(label_top); }, "the frame on all four sides " + what));
    const TBox frame = LabelFrame(label_top);
    const std::vector<int> gaps = InkGaps(frame);
    ASSERT_EQ(gaps.size(), 4u) << "the name shows within its frame " << what;
    EXPECT_GE(gaps[0], 2 * scale_) << "room left of the name " << what;
    EXPECT_GE(gaps[1], scale_) << "room above the name " << what;
    EXPECT_GE(gaps[2], 2 * scale_) << "room right of the name " << what;
    EXPECT_GE(gaps[3], scale_) << "room below the name " << what;
  }

  // The box of the accent's pixels in the list's area (empty: none).
  TBox ListAccent() {
    const int s = scale_;
    const std::vector<unsigned> pixels = PixelsIn(kListLeft, kListTop, kListWidth, kListHeight);
    TBox box{kListLeft + kListWidth, kListTop + kListHeight, kListLeft - 1, kListTop - 1};
    for (int y = 0; y < kListHeight * s; ++y) {
      for (int x = 0; x < kListWidth * s; ++x) {
        if (pixels[static_cast<std::size_t>(y) * kListWidth * s + x] != kAccent) continue;
        box.left = std::min(box.left, kListLeft + x / s);
        box.right = std::max(box.right, kListLeft + x / s);
        box.top = std::min(box.top, kListTop + y / s);
        box.bottom = std::max(box.bottom, kListTop + y / s);
      }
    }
    return box;
  }
  // The list's frame: whole around its rows (below the header, left of its own bar) and nothing
  // of it left among them (a row of the accent across them).
  void ExpectListFramed(const std::string& what) {
    TBox box;
    EXPECT_TRUE(WaitFor(
        [&] {
          box = ListAccent();
          return !box.Empty() && Framed(box);
        },
        "the list's frame whole " + what));
    EXPECT_GT(box.top, kListTop + 15) << "below the list's header " << what;
    EXPECT_LT(box.right, kListLeft + kListWidth - 10) << "left of the list's own bar " << what;
    EXPECT_GT(box.bottom - box.top, 200) << what;
    const int width = box.right - box.left - 3;
    for (int y = box.top + 2; y <= box.bottom - 2; ++y) {
      const std::vector<unsigned> row = PixelsIn(box.left + 2, y, width, 1);
      const auto accent = std::count(row.begin(), row.end(), kAccent);
      EXPECT_LT(accent, static_cast<long>(row.size() / 2))
          << "a piece of the frame among the rows, y " << y << " " << what;
      if (accent >= static_cast<long>(row.size() / 2)) break;
    }
  }
  bool ListUnframed() { return ListAccent().Empty(); }

  // Clicks a category's name (one not shown yet) and waits for its page: the selection bar comes
  // to its row.
  void ClickCategory(TServerInput& input, int label_top) {
    const int y = label_top + kLabelHeight / 2;
    const unsigned unmarked = PixelAt(150, y);
    input.Click(61, y);
    // The pointer goes to the title bar, where it lights nothing up: the name's hint stays away
    // from the frames measured.
    input.Move(400, 10);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(150, y) != unmarked; }, "the category's page"));
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanToResultsPage(input, false);
    if (HasFatalFailure()) return;
    // A scan completed is headed by the green tick, in its tone only.
    EXPECT_GT(PixelsNear(kBadgeLeft, kBadgeTop, kBadgeSize, kBadgeSize, kCompletedTone), 40 * scale_ * scale_);
    EXPECT_EQ(PixelsNear(kBadgeLeft, kBadgeTop, kBadgeSize, kBadgeSize, kStoppedTone), 0);

    // A click on "Photos" gives it the keyboard and its frame; Down goes on to "Videos".
    ClickCategory(input, kPhotosTop);
    ExpectFramedClear(kPhotosTop, "after a click on Photos");
    Shot("focus_click_photos");
    input.Press("Down");
    ExpectFramedClear(kVideosTop, "after Down from Photos");
    EXPECT_TRUE(WaitFor([&] { return LabelUnframed(kPhotosTop); }, "Photos without its frame"));
    Shot("focus_down_videos");

    // A click on "Messages", then a wheel step over its list: the list scrolls, the keyboard and
    // the frame stay on the category (Down reaches "Contacts").
    ClickCategory(input, kMessagesTop);
    ExpectFramedClear(kMessagesTop, "after a click on Messages");
    EXPECT_TRUE(LabelUnframed(kVideosTop));
    const std::vector<unsigned> rows = SteadyPixels(kListLeft, kListTop, kListWidth - 20, kListHeight);
    input.Move(kListLeft + 150, kFirstRowY + 96);
    input.Wheel(-1);
    EXPECT_TRUE(WaitFor([&] { return PixelsIn(kListLeft, kListTop, kListWidth - 20, kListHeight) != rows; },
                        "the list to scroll under the pointer"));
    SteadyWindow();
    ExpectFramedClear(kMessagesTop, "after a wheel step over the list");
    EXPECT_TRUE(ListUnframed()) << "the list did not take the keyboard";
    Shot("focus_wheel_keeps_category");
    input.Press("Down");
    ExpectFramedClear(kContactsTop, "after Down once the wheel turned");

    // A click into the list gives it the keyboard and its frame, whole around the rows; a wheel
    // step there leaves it whole.
    input.Click(kListLeft + 150, kFirstRowY);
    ExpectListFramed("after a click on a row");
    EXPECT_TRUE(WaitFor([&] { return LabelUnframed(kContactsTop); }, "Contacts without its frame"));
    Shot("focus_list_frame");
    const std::vector<unsigned> before = SteadyPixels(kListLeft, kListTop, kListWidth - 20, kListHeight);
    input.Wheel(-1);
    EXPECT_TRUE(WaitFor([&] { return PixelsIn(kListLeft, kListTop, kListWidth - 20, kListHeight) != before; },
                        "the list to scroll"));
    SteadyWindow();
    ExpectListFramed("after a wheel step over the list");
    Shot("focus_list_frame_after_wheel");

    // Back to the category column by Shift+Tab: one stop, entered at the category shown
    // ("Contacts"); Down goes on to "Call Logs". A click on "WhatsApp History" takes the frame
    // from it.
    for (int i = 0; i < 12 && !LabelFramed(kContactsTop); ++i) {
      input.Press("ISO_Left_Tab");
      SteadyWindow();
    }
    ExpectFramedClear(kContactsTop, "after Shift+Tab");
    input.Press("Down");
    ExpectFramedClear(kCallLogsTop, "after Down from Contacts");
    ClickCategory(input, kWhatsappTop);
    ExpectFramedClear(kWhatsappTop, "after a click on WhatsApp History");
    EXPECT_TRUE(WaitFor([&] { return LabelUnframed(kCallLogsTop); }, "Call Logs without its frame"));
    Shot("focus_click_after_shift_tab");
    input.Press("Up");
    ExpectFramedClear(kCallLogsTop, "after Up from WhatsApp History");

    // The settings dialog: the back question's check box, then columns of the dialog's own
    // background alone, then the first letter of its caption.
    OpenOptionsMenu(input);
    if (HasFatalFailure()) return;
    input.Click(877, 32);
    ASSERT_TRUE(WaitForButton(520, 408)) << Log().substr(log_start_);
    SteadyWindow();
    // "Notify when clicking Back button ...", 350 x 36 at 293, 334 (the dialog centred on the
    // window).
    ExpectBoxApartFromCaption(293, 334, 350, 36, "the settings dialog");
    Shot("focus_settings_dialog");
    input.Click(620, 417);
    EXPECT_TRUE(WaitForButton(870, 570));

    // The recover dialog: "Recover to PC" beside its round box (at 192, 263 of the window), once
    // Tab has taken the keyboard and its frame (which holds both as the dialog opens) on to the
    // path.
    input.Click(804, 586);
    ASSERT_TRUE(WaitForButton(630, 392)) << Log().substr(log_start_);
    SteadyWindow();
    input.Press("Tab");
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::vector<unsigned> around = PixelsIn(186, 259, 120, 24);
          return std::none_of(around.begin(), around.end(), [](unsigned p) { return p == kAccent; });
        },
        "the frame gone from the radio with the keyboard"));
    SteadyWindow();
    ExpectBoxApartFromCaption(192, 261, 110, 20, "the recover dialog");
    Shot("focus_recover_dialog");
    input.Press("Escape");
    EXPECT_TRUE(WaitForButton(870, 570));

    SearchBoxAfterTab(input);
    if (HasFatalFailure()) return;
    TitleBarHints(input);
  }

  // The search box of a page (its background 152 x 18 near the page's top right corner): before
  // it has the keyboard it shows its grey hint; Tab into it gives it the frame around its
  // background, and the box is empty but for the caret.
  void SearchBoxAfterTab(TServerInput& input) {
    ClickCategory(input, kMessagesTop);
    if (HasFatalFailure()) return;
    // The box's background lies about 740, 95 (it keeps to the page's right edge).
    constexpr int kRoomLeft = 725, kRoomTop = 88, kRoomWidth = 173, kRoomHeight = 32;
    const auto accent = [&] {
      const int s = scale_;
      const std::vector<unsigned> pixels = PixelsIn(kRoomLeft, kRoomTop, kRoomWidth, kRoomHeight);
      TBox box{kRoomLeft + kRoomWidth, kRoomTop + kRoomHeight, kRoomLeft - 1, kRoomTop - 1};
      for (int y = 0; y < kRoomHeight * s; ++y) {
        for (int x = 0; x < kRoomWidth * s; ++x) {
          if (pixels[static_cast<std::size_t>(y) * kRoomWidth * s + x] != kAccent) continue;
          box = {std::min(box.left, kRoomLeft + x / s), std::min(box.top, kRoomTop + y / s),
                 std::max(box.right, kRoomLeft + x / s), std::max(box.bottom, kRoomTop + y / s)};
        }
      }
      return box;
    };
    // The columns of the box's text area (the edit: 23 pixels into the background, 105 x 15)
    // that show anything but the box's own colour.
    const auto ink_columns = [&](const TBox& background) {
      const int s = scale_;
      const int w = 105, h = 15;
      const std::vector<unsigned> pixels = PixelsIn(background.left + 23, background.top + 1, w, h);
      std::map<unsigned, int> colours;
      for (const unsigned p : pixels) ++colours[p];
      const unsigned face = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                            })->first;
      int columns = 0;
      for (int x = 0; x < w * s; ++x) {
        bool any = false;
        for (int y = 0; y < h * s && !any; ++y) any = pixels[static_cast<std::size_t>(y) * w * s + x] != face;
        columns += any ? 1 : 0;
      }
      return columns;
    };
    SteadyWindow();
    EXPECT_TRUE(accent().Empty()) << "a frame at the search box before it has the keyboard";
    for (int i = 0; i < 16 && accent().Empty(); ++i) {
      input.Press("Tab");
      SteadyWindow();
    }
    TBox frame;
    ASSERT_TRUE(WaitFor(
        [&] {
          frame = accent();
          return !frame.Empty() && Framed(frame);
        },
        "the search box's frame after Tab"));
    Shot("search_box_after_tab");
    EXPECT_GE(frame.right - frame.left + 1, 152 + 4) << "the frame stands around the box's background";
    EXPECT_GE(frame.bottom - frame.top + 1, 18 + 4) << "the frame stands around the box's background";
    const TBox background{frame.left + 3, frame.top + 3, frame.right - 3, frame.bottom - 3};
    // The caret blinks: at most its column, never the hint's letters.
    EXPECT_LE(ink_columns(background), 2 * scale_) << "the box shows its grey hint as text after Tab";
    // Tab on leaves the box empty: its hint comes back.
    input.Press("Tab");
    EXPECT_TRUE(WaitFor([&] { return accent().Empty(); }, "the frame gone with the keyboard"));
    EXPECT_TRUE(WaitFor([&] { return ink_columns(background) > 10 * scale_; }, "the grey hint back in the box"));
  }

  // The title bar's hints in the program's own look, whole and inside the screen, also for the
  // maximised window's Close at the screen's edge; the Options hint goes when its menu opens.
  void TitleBarHints(TServerInput& input) {
    input.Move(400, 10);
    const TShownTip options = WaitForHint(input, 813, 18, "Options");
    ExpectHintInOwnLook(options, "the Options hint");
    Shot("hint_options");
    OpenOptionsMenu(input);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitFor([&] { return !ShownTip().shown; }, "the Options hint gone with its menu open"));
    // The pointer stays on the button while the menu shows: the hint does not come back.
    SteadyPixels(813, 20, 110, 200);
    EXPECT_FALSE(ShownTip().shown) << "a hint beside the open menu: " << ShownTip().text;
    Shot("hint_options_menu_open");
    input.Press("Escape");
    const auto menu_shows = [&] {
      const unsigned p = PixelAt(910, 208);
      return p != 0u && p != 0xFFFFFFFFu;
    };
    EXPECT_TRUE(WaitFor([&] { return !menu_shows(); }, "the menu closed"));
    input.Move(400, 10);
    ExpectHintInOwnLook(WaitForHint(input, 882, 18, "Close"), "the Close hint");

    // Maximised: the Close button at the screen's top right corner.
    const int s = scale_;
    const int screen_w = screen_width_ / s, screen_h = screen_height_ / s;
    const int window_x = WindowLeft() / s, window_y = WindowTop() / s;
    input.Click(861, 18);  // Maximize
    // RECOVER at the screen's bottom right corner.
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::vector<unsigned> p = ScreenPixels((screen_w - 30) * s, (screen_h - 45) * s, 1, 1);
          return !p.empty() && (p[0] & 0xFF) > 0xA0 && ((p[0] >> 16) & 0xFF) < 0x60;
        },
        "the maximised layout"));
    input.Move(400 - window_x, 10 - window_y);
    const TShownTip close = WaitForHint(input, screen_w - 18 - window_x, 18 - window_y, "Close");
    ExpectHintInOwnLook(close, "the maximised window's Close hint");
    input.Move(400 - window_x, 10 - window_y);
    EXPECT_TRUE(WaitFor([&] { return !ShownTip().shown; }, "the hint gone with the pointer"));
    // Once more for the screenshot, taken as soon as it shows (it hides in its own time).
    WaitForHint(input, screen_w - 18 - window_x, 18 - window_y, "Close");
    Shot("hint_close_maximised");
    input.Move(400 - window_x, 10 - window_y);
    input.Click(screen_w - 39 - window_x, 18 - window_y);  // Restore
    EXPECT_TRUE(WaitForButton(870, 570));
  }

  // A check box and its caption in the rectangle (logical pixels): its box, then columns of the
  // dialog's own background alone, then the first letter of the caption. A column shows something
  // where a pixel of it differs from the background four pixels left of the rectangle, in the
  // same row.
  void ExpectBoxApartFromCaption(int left, int top, int width, int height, const std::string& what) {
    SCOPED_TRACE(what);
    const int s = scale_;
    const int w = width + 4;
    const std::vector<unsigned> pixels = PixelsIn(left - 4, top, w, height);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w * height * s * s));
    std::vector<bool> drawn;
    for (int x = 4 * s; x < w * s; ++x) {
      bool any = false;
      for (int y = 0; y < height * s && !any; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w * s;
        any = pixels[row + x] != pixels[row];
      }
      drawn.push_back(any);
    }
    const auto next = [&](std::size_t from, bool value) {
      while (from < drawn.size() && drawn[from] != value) ++from;
      return from;
    };
    const std::size_t box_left = next(0, true), box_right = next(box_left, false);
    const std::size_t caption_left = next(box_right, true);
    ASSERT_LT(caption_left, drawn.size()) << "the box and its caption show";
    EXPECT_LE(box_right - box_left, static_cast<std::size_t>(16 * s)) << "the box alone first";
    EXPECT_GE(caption_left - box_right, static_cast<std::size_t>(5 * s)) << "room between the box and the caption";
  }
};

TEST_F(FocusWalk, TheKeyboardFollowsClicksNotTheWheelAndEveryFrameIsWholeAndClear) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
