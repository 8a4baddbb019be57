// The start page as a user meets it, at scale 1 and 2, restored and maximised (bare and under a
// window manager): the tabs' captions each stand on one line; maximised, the strip of tabs spreads
// over the wider window, the page's content stands in the middle of the room under the tabs, its
// texts grown, and the device's name stays right below the text that introduces it;
// each tab's icon and caption stand clear of the tabs' edges (their own and those of the neighbours
// lying over them); the focus mark of each tab, reached by Tab, keeps clear of the other tabs'
// icons and captions and inside the tab's own outline. Each step leaves a screenshot.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/walk_support.h"

namespace {

// The strip of tabs (window rows, logical pixels): the tabs' icons and captions, below the light
// line along the selected tab's top (row 46).
constexpr int kStripTop = 48, kStripHeight = 42;
// The tabs' caption and icon tones (0xRRGGBB): a tab's and the selected tab's.
constexpr unsigned kTabInk = 0xBFBFC0, kSelectedInk = 0x34AFFF;
// The tabs' edges: a tab's and the selected tab's.
constexpr unsigned kTabEdge = 0x272D33, kSelectedTabEdge = 0x343C45;
// The text above a device's name, and the name's tone.
constexpr unsigned kPageText = 0xDCDCDC, kNameInk = 0x34AFFF;
// Where the page's texts stand (window rows): below the page's picture, above SCAN's middle.
constexpr int kTextsTop = 200;
// The room under the tabs begins at this window row.
constexpr int kRoomTop = 96;
// A one-line caption is at most this high (logical pixels); an icon at most this wide; no icon or
// caption is higher than kTallestMark; the gap between an icon and its caption, or between two
// tabs, is at least kGroupGap (wider than a space between words).
constexpr int kOneLineHeight = 22, kIconWidth = 34, kTallestMark = 36, kGroupGap = 14;

bool Near(unsigned p, unsigned colour) {
  if (p == 0xFFFFFFFFu) return false;
  for (int k = 0; k < 3; ++k) {
    const int a = static_cast<int>((p >> (8 * k)) & 0xFF), b = static_cast<int>((colour >> (8 * k)) & 0xFF);
    if (std::abs(a - b) > 40) return false;
  }
  return true;
}

// A group of columns of the strip with ink, apart from the next by a gap: a caption or an icon.
struct TInk {
  int left = 0, right = 0, top = 0, bottom = 0;  // the server's pixels, right and bottom past the end
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class StartPageWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2.
  StartPageWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  // The window's place on the server's screen (logical pixels) as it lies now.
  int dx_ = 0, dy_ = 0;
  int LogicalWidth() const { return screen_width_ / scale_; }
  std::vector<unsigned> Window(int x, int y, int width, int height) {
    return PixelsIn(x - dx_, y - dy_, width, height);
  }

  // The groups of ink in the strip of tabs, `width` logical pixels wide, left to right.
  std::vector<TInk> StripInk(int width) {
    const std::vector<unsigned> strip = Window(0, kStripTop, width, kStripHeight);
    const int w = width * scale_, h = kStripHeight * scale_;
    const auto ink = [&](int x, int y) {
      const unsigned p = strip[static_cast<std::size_t>(y) * w + x];
      return Near(p, kTabInk) || Near(p, kSelectedInk);
    };
    std::vector<TInk> found;
    int gap = 0;
    for (int x = 0; x < w; ++x) {
      int top = -1, bottom = -1;
      for (int y = 0; y < h; ++y) {
        if (!ink(x, y)) continue;
        if (top < 0) top = y;
        bottom = y + 1;
      }
      // A column inked from the strip's top to its foot is a side of the focus mark, not a mark
      // of a tab.
      if (top < 0 || bottom - top > kTallestMark * scale_) {
        ++gap;
        continue;
      }
      if (found.empty() || gap >= kGroupGap * scale_) {
        found.push_back({x, x + 1, top, bottom});
      } else {
        TInk& last = found.back();
        last.right = x + 1;
        last.top = std::min(last.top, top);
        last.bottom = std::max(last.bottom, bottom);
      }
      gap = 0;
    }
    return found;
  }
  std::vector<TInk> Captions(const std::vector<TInk>& ink) const {
    std::vector<TInk> captions;
    for (const TInk& group : ink)
      if (group.Width() > kIconWidth * scale_) captions.push_back(group);
    return captions;
  }

  // The captions each on one line; the last one begins right of the middle of the window (the
  // strip spreads over it).
  void ExpectOneLineCaptions(int width, const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<TInk> captions = Captions(StripInk(width));
    std::string seen;
    for (const TInk& c : captions)
      seen += " [" + std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.Width()) + "x" +
              std::to_string(c.Height()) + "]";
    ASSERT_EQ(captions.size(), 3u) << seen;
    for (const TInk& caption : captions) EXPECT_LE(caption.Height(), kOneLineHeight * scale_) << "a caption wraps";
    EXPECT_GE(captions.back().left, width / 2 * scale_) << "the strip of tabs does not follow the window";
  }

  // Each tab's icon and caption stand clear of the tabs' edges (their own slanted sides and those
  // of the neighbours lying over them): no edge pixel lies within kEdgeRoom logical pixels of an
  // icon's or a caption's pixel in its row. An edge is a line of the edge's tone running down many
  // rows (a letter's smoothed rim may take that tone here and there, never down so many rows).
  void ExpectMarksClearOfTheEdges(int width, const std::string& what) {
    SCOPED_TRACE(what);
    constexpr int kEdgeRoom = 3, kLeastEdgeRows = 16;
    const std::vector<unsigned> strip = Window(0, kStripTop, width, kStripHeight);
    const int w = width * scale_, h = kStripHeight * scale_, s = scale_;
    const auto at = [&](int x, int y) { return strip[static_cast<std::size_t>(y) * w + x]; };
    // How many rows the edge runs through at each pixel: down to it, and up from it.
    std::vector<int> down(strip.size(), 0), up(strip.size(), 0);
    const auto index = [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    const auto edge = [&](int x, int y) { return Close(at(x, y), kTabEdge) || Close(at(x, y), kSelectedTabEdge); };
    const auto run = [&](std::vector<int>& runs, int y, int from) {
      for (int x = 0; x < w; ++x) {
        if (!edge(x, y)) continue;
        int longest = 0;
        if (from >= 0 && from < h)
          for (int dx = -s; dx <= s; ++dx)
            if (x + dx >= 0 && x + dx < w) longest = std::max(longest, runs[index(x + dx, from)]);
        runs[index(x, y)] = longest + 1;
      }
    };
    for (int y = 0; y < h; ++y) run(down, y, y - 1);
    for (int y = h - 1; y >= 0; --y) run(up, y, y + 1);
    const auto line = [&](int x, int y) { return down[index(x, y)] + up[index(x, y)] - 1 >= kLeastEdgeRows * s; };
    int near = 0, first_x = -1, first_y = -1;
    for (const TInk& group : StripInk(width)) {
      for (int y = group.top; y < group.bottom; ++y) {
        int left = -1, right = -1;  // the group's ink in this row
        for (int x = group.left; x < group.right; ++x) {
          if (!Near(at(x, y), kTabInk) && !Near(at(x, y), kSelectedInk)) continue;
          if (left < 0) left = x;
          right = x;
        }
        if (left < 0) continue;
        for (int x = std::max(0, left - kEdgeRoom * s); x <= std::min(w - 1, right + kEdgeRoom * s); ++x) {
          if (!line(x, y)) continue;
          if (near++ == 0) first_x = x, first_y = y;
        }
      }
    }
    EXPECT_EQ(near, 0) << "an icon or a caption on a tab's edge, first at (" << first_x << ", " << first_y
                       << ") of the strip";
  }

  // The room between the text above the device's name and the name (logical pixels), on a page
  // `width` wide and `window_height` high.
  int NameGap(int width, int window_height) {
    const int height = window_height - kTextsTop;
    const std::vector<unsigned> texts = Window(0, kTextsTop, width, height);
    const int w = width * scale_;
    const auto count = [&](int y, unsigned colour) {
      int n = 0;
      for (int x = 0; x < w; ++x) n += Near(texts[static_cast<std::size_t>(y) * w + x], colour) ? 1 : 0;
      return n;
    };
    int title_top = -1, title_bottom = -1, name_top = -1;
    bool in_title = false;
    for (int y = 0; y < height * scale_; ++y) {
      const bool title_row = count(y, kPageText) >= 3 * scale_;
      if (title_row) {
        if (!in_title) title_top = y;
        in_title = true;
        title_bottom = y;
        title_height_ = title_bottom - title_top + 1;
      } else if (in_title && name_top < 0 && count(y, kNameInk) >= 3 * scale_) {
        name_top = y;
        break;
      }
    }
    if (title_bottom < 0 || name_top < 0) return -1;
    return (name_top - title_bottom) / scale_;
  }

  // The page's content (its picture, texts and SCAN: whatever differs from the page's own colour
  // in the room under the tabs) has its middle within the middle third of that room, both ways.
  void ExpectContentInTheMiddle(const std::string& what) {
    SCOPED_TRACE(what);
    const int width = LogicalWidth(), height = screen_height_ / scale_ - kRoomTop;
    const std::vector<unsigned> room = Window(0, kRoomTop, width, height);
    const int w = width * scale_, h = height * scale_;
    ASSERT_EQ(room.size(), static_cast<std::size_t>(w) * h);
    // The page's own colour: the commonest in the room.
    std::map<unsigned, int> counts;
    for (unsigned p : room) ++counts[p];
    unsigned page = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
      if (count > most) most = count, page = colour;
    int left = w, right = 0, top = h, bottom = 0;
    // Clear of the window's edges (its frame lines).
    const int edge = 4 * scale_;
    for (int y = 0; y < h - edge; ++y)
      for (int x = edge; x < w - edge; ++x) {
        const unsigned p = room[static_cast<std::size_t>(y) * w + x];
        if (p == page || Close(p, page)) continue;
        left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
    ASSERT_LT(left, right) << "no content";
    const int middle_x = (left + right) / 2, middle_y = (top + bottom) / 2;
    EXPECT_GE(middle_x, w / 3) << "content " << left << ".." << right << " of " << w;
    EXPECT_LE(middle_x, 2 * w / 3) << "content " << left << ".." << right << " of " << w;
    EXPECT_GE(middle_y, h / 3) << "content rows " << top << ".." << bottom << " of " << h;
    EXPECT_LE(middle_y, 2 * h / 3) << "content rows " << top << ".." << bottom << " of " << h;
  }

  // The height of the text above the device's name (the server's pixels), as NameGap last saw it.
  int title_height_ = 0;

  // Maximises the window (its title bar's button) and waits until the page has spread over it.
  void Maximise(TServerInput& input) {
    input.Click(861, 18);
    dx_ = WindowLeft() / scale_;
    dy_ = WindowTop() / scale_;
    const int width = LogicalWidth();
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::vector<TInk> captions = Captions(StripInk(width));
          return NameGap(width, screen_height_ / scale_) >= 0 && !captions.empty() && captions.back().left > 900 * scale_;
        },
        "the maximised start page"));
    input.Move(400 - dx_, 10 - dy_);
    SteadyPixels(-dx_, -dy_, width, screen_height_ / scale_);
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    dx_ = dy_ = 0;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    WaitForStartPage();
    if (HasFatalFailure()) return;
    // The sample device is plugged: its page shows its name below "Click SCAN ...".
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return NameGap(900, 615) >= 0; }, "the device's name below its text"));
    SteadyShot("start_page_restored_scale" + std::to_string(scale));
    ExpectOneLineCaptions(900, "restored");
    ExpectMarksClearOfTheEdges(900, "restored");
    const int gap = NameGap(900, 615);
    const int title_height = title_height_;

    // Maximised: the window lies at the screen's top left corner, as wide as the screen.
    Maximise(input);
    if (HasFatalFailure()) return;
    const int width = LogicalWidth();
    Shot("start_page_maximised_scale" + std::to_string(scale));
    ExpectOneLineCaptions(width, "maximised");
    ExpectMarksClearOfTheEdges(width, "maximised");
    ExpectContentInTheMiddle("maximised");
    // The texts grow with the larger window: the room between them grows as they do, no more.
    const int grown = NameGap(width, screen_height_ / scale_);
    const int kept = title_height > 0 ? gap * title_height_ / title_height : gap;
    EXPECT_GE(grown, gap - 2) << "the device's name runs into its text";
    EXPECT_LE(grown, kept + 2) << "the device's name drifts away from its text (restored " << gap << ", the text "
                               << title_height << " then " << title_height_ << " pixels high)";

    // Restored, the window shows its page as before.
    input.Click(LogicalWidth() - 39 - dx_, 18 - dy_);
    dx_ = dy_ = 0;
    ASSERT_TRUE(WaitFor([&] { return NameGap(900, 615) == gap; }, "the restored start page"));
    SteadyShot("start_page_restored_again_scale" + std::to_string(scale));
    ExpectOneLineCaptions(900, "restored again");

    // Maximised again, Tab marks the selected tab: the mark keeps clear of the other tabs' icons
    // and captions.
    Maximise(input);
    if (HasFatalFailure()) return;
    const std::vector<TInk> ink = StripInk(width);
    const std::vector<unsigned> plain = Window(0, kStripTop, width, kStripHeight);
    input.Press("Tab");
    std::vector<unsigned> marked;
    ASSERT_TRUE(WaitFor(
        [&] {
          marked = Window(0, kStripTop, width, kStripHeight);
          return marked != plain;
        },
        "the focus mark on the selected tab"));
    marked = SteadyPixels(-dx_, kStripTop - dy_, width, kStripHeight);
    Shot("start_page_maximised_tab_focus_scale" + std::to_string(scale));
    const int w = width * scale_;
    TInk mark{w, 0, kStripHeight * scale_, 0};
    for (int y = 0; y < kStripHeight * scale_; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        if (marked[i] == plain[i]) continue;
        mark = {std::min(mark.left, x), std::max(mark.right, x + 1), std::min(mark.top, y), std::max(mark.bottom, y + 1)};
      }
    }
    ASSERT_GT(mark.Width(), 0);
    int crossed = 0;
    for (const TInk& group : ink) {
      // The focused tab's own icon and caption lie inside its mark.
      if (group.left >= mark.left && group.right <= mark.right) continue;
      for (int y = group.top; y < group.bottom; ++y)
        for (int x = group.left; x < group.right; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          crossed += marked[i] != plain[i] ? 1 : 0;
        }
    }
    EXPECT_EQ(crossed, 0) << "the focus mark crosses another tab's icon or caption";
    ExpectMarkInsideTheOutline(plain, marked, width, "the selected tab");

    // Tab on to the other tabs (each lying under a neighbour): each one's mark follows what shows
    // of it, inside its slanted sides and its neighbours'.
    std::vector<unsigned> before = marked;
    for (const char* tab : {"the second tab", "the third tab"}) {
      input.Press("Tab");
      ASSERT_TRUE(WaitFor(
          [&] {
            marked = Window(0, kStripTop, width, kStripHeight);
            return marked != before;
          },
          "the focus mark on " + std::string(tab)));
      marked = SteadyPixels(-dx_, kStripTop - dy_, width, kStripHeight);
      Shot("start_page_maximised_tab_focus_" + std::string(tab == std::string("the second tab") ? "2" : "3") +
           "_scale" + std::to_string(scale));
      ExpectMarkInsideTheOutline(plain, marked, width, tab);
      before = marked;
    }
  }

  // The pixels a tab's focus mark changed in the strip lie inside that tab's outline: none was a
  // pixel of a tab's edge (its slanted sides and top, or the selected tab's), none lies above the
  // tabs' top edge.
  void ExpectMarkInsideTheOutline(const std::vector<unsigned>& plain, const std::vector<unsigned>& marked, int width,
                                  const std::string& what) {
    SCOPED_TRACE(what);
    const int w = width * scale_, h = kStripHeight * scale_;
    const auto edge = [](unsigned p) { return Close(p, kTabEdge) || Close(p, kSelectedTabEdge); };
    int changed = 0, on_edges = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        if (marked[i] == plain[i]) continue;
        ++changed;
        if (!edge(plain[i])) continue;
        if (on_edges++ == 0) first_x = x, first_y = y;
      }
    EXPECT_GT(changed, 0) << "no focus mark";
    EXPECT_EQ(on_edges, 0) << "the focus mark runs over a tab's edge, first at (" << first_x << ", " << first_y
                           << ") of the strip";
  }
  static bool Close(unsigned p, unsigned colour) {
    if (p == 0xFFFFFFFFu) return false;
    for (int k = 0; k < 3; ++k) {
      const int a = static_cast<int>((p >> (8 * k)) & 0xFF), b = static_cast<int>((colour >> (8 * k)) & 0xFF);
      if (std::abs(a - b) > 3) return false;
    }
    return true;
  }
};

// A screen (the server's pixels) and the scale the program draws at.
struct TScreen {
  int width, height, scale;
};

// The start page maximised on a screen of 1600 x 900 (logical pixels, at scale 1 and 2): its
// content stands in the middle of the room under the tabs, as on the larger screen of the walk
// above.
class StartPageOnAScreen : public StartPageWalk, public ::testing::WithParamInterface<TScreen> {
 protected:
  StartPageOnAScreen() {
    screen_width_ = GetParam().width;
    screen_height_ = GetParam().height;
  }
};

TEST_P(StartPageOnAScreen, TheContentStandsInTheMiddleOfTheRoomUnderTheTabs) {
  scale_ = GetParam().scale;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  WaitForStartPage();
  if (HasFatalFailure()) return;
  input.Move(400, 10);
  ASSERT_TRUE(WaitFor([&] { return NameGap(900, 615) >= 0; }, "the device's name below its text"));
  Maximise(input);
  if (HasFatalFailure()) return;
  const std::string screen = std::to_string(screen_width_) + "x" + std::to_string(screen_height_);
  Shot("start_page_maximised_" + screen + "_scale" + std::to_string(scale_));
  ExpectContentInTheMiddle("maximised on " + screen);
  ExpectMarksClearOfTheEdges(LogicalWidth(), "maximised on " + screen);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartPageOnAScreen,
                         ::testing::Values(TScreen{1600, 900, 1}, TScreen{3200, 1800, 2}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  "AtScale" + std::to_string(info.param.scale);
                         });

TEST_F(StartPageWalk, TabsAndDeviceNameFollowTheWindowAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
