// Every data page on a screen of scale 1 and then of scale 2 (GDK_SCALE=2, the server's screen
// twice as large): the window lays each page out alike in logical pixels, and at scale 2 the
// list's rows, their icons and their text, and the photo and video grids' thumbnails, are drawn
// at the screen's resolution instead of as blocks of 2 x 2 equal pixels, as are the options
// menu's icons; maximised and restored at scale 2 each page comes back as it was. Each page
// leaves a screenshot at both scales, the menu one at scale 2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/walk_support.h"

namespace {

constexpr int kWidth = 900, kHeight = 615;

// A data page: its row in the results page's left column, and whether its records are list
// rows (else the photo and video grids of thumbnails).
struct TPageRow {
  const char* name;
  int y;
  bool rows;
};
constexpr TPageRow kPages[] = {{"photos", 140, false},   {"videos", 160, false},   {"messages", 249, true},
                               {"contacts", 289, true},  {"call_logs", 309, true}, {"whatsapp", 349, true},
                               {"notes", 418, true},     {"calendar", 458, true},  {"reminders", 478, true},
                               {"bookmarks", 498, true}};

// The part of the window that shows a page's records (right of the left column, below the
// search bar, above the RECOVER button).
constexpr int kListLeft = 232, kListTop = 160, kListRight = 880, kListBottom = 540;

int Channel(unsigned p, int k) { return static_cast<int>((p >> (8 * k)) & 0xFF); }

// The scale-2 picture brought down to logical pixels (each the mean of its 2 x 2 block).
std::vector<unsigned> Halved(const std::vector<unsigned>& doubled) {
  std::vector<unsigned> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned pixel = 0;
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            sum += Channel(doubled[static_cast<std::size_t>(2 * y + dy) * 2 * kWidth + 2 * x + dx], k);
        pixel |= static_cast<unsigned>((sum + 2) / 4) << (8 * k);
      }
      out[static_cast<std::size_t>(y) * kWidth + x] = pixel;
    }
  }
  return out;
}

// How many 8 x 8 blocks of the window differ between the two pictures (logical pixels) in their
// mean colour by more than a text's anti-aliasing moves it: a control in another place or of
// another size changes whole blocks.
int BlocksApart(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  int apart = 0;
  for (int by = 0; by + 8 <= kHeight; by += 8) {
    for (int bx = 0; bx + 8 <= kWidth; bx += 8) {
      for (int k = 0; k < 3; ++k) {
        int sa = 0, sb = 0;
        for (int y = by; y < by + 8; ++y) {
          for (int x = bx; x < bx + 8; ++x) {
            sa += Channel(a[static_cast<std::size_t>(y) * kWidth + x], k);
            sb += Channel(b[static_cast<std::size_t>(y) * kWidth + x], k);
          }
        }
        if (std::abs(sa - sb) > 24 * 64) {
          ++apart;
          break;
        }
      }
    }
  }
  return apart;
}

// Edges in a part of a scale-2 picture: the 2 x 2 blocks that differ from the block on their
// right (text, an icon, a line, a picture's detail), and of those the ones whose own four
// pixels differ. What is drawn at scale 1 and doubled has no sharp edge.
struct TEdges {
  int edges = 0;
  int sharp = 0;
  TEdges& operator+=(const TEdges& more) {
    edges += more.edges;
    sharp += more.sharp;
    return *this;
  }
  double Share() const { return edges == 0 ? 0.0 : static_cast<double>(sharp) / edges; }
};

// The edges in a rectangle of logical pixels of a picture `width` logical pixels wide.
TEdges EdgesIn(const std::vector<unsigned>& doubled, int width, int left, int top, int right, int bottom) {
  const auto at = [&](int x, int y) { return doubled[static_cast<std::size_t>(y) * 2 * width + x]; };
  TEdges found;
  for (int y = 2 * top; y < 2 * bottom; y += 2) {
    for (int x = 2 * left; x < 2 * right; x += 2) {
      if (at(x, y) == at(x + 2, y)) continue;
      ++found.edges;
      if (at(x, y) != at(x + 1, y) || at(x, y) != at(x, y + 1) || at(x, y) != at(x + 1, y + 1)) ++found.sharp;
    }
  }
  return found;
}

// The share of sharp edges in the records' area.
double SharpEdgeShare(const std::vector<unsigned>& doubled) {
  return EdgesIn(doubled, kWidth, kListLeft, kListTop, kListRight, kListBottom).Share();
}

// The grids' cells: thumbnails of 100 x 100, five to a row, 120 apart across and 136 down, the
// first at (232, 126).
constexpr int kGridLeft = 232, kGridTop = 126, kGridColumns = 5, kGridRows = 2;
constexpr int kCellAcross = 120, kCellDown = 136, kThumbnail = 100;
// The mark of a deleted record covers a thumbnail's top right corner (36 x 36, drawn from its
// @2x picture): only the part of each picture below it is looked at.
constexpr int kBelowMark = 40;

// The edges of the first two rows of thumbnails of a grid page.
TEdges ThumbnailEdges(const std::vector<unsigned>& doubled) {
  TEdges all;
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      const int left = kGridLeft + column * kCellAcross, top = kGridTop + row * kCellDown;
      all += EdgesIn(doubled, kWidth, left, top + kBelowMark, left + kThumbnail, top + kThumbnail);
    }
  }
  return all;
}

// The options menu's top left corner (logical pixels of the window): it opens at the pointer,
// which clicks the options button.
constexpr int kMenuLeft = 813, kMenuTop = 17;

class ScaleWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2; at scale 1 the window sits in its middle.
  ScaleWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  // Starts the program at the scale, scans the device (with screenshots of the start page, the
  // backup and the scan when asked) and shows each page in turn, running `at_page` with the
  // page's window pixels once it has stopped changing; stops at a page that never shows or when
  // `at_page` answers false.
  void VisitPages(int scale, const std::function<bool(TServerInput&, const TPageRow&, std::vector<unsigned>)>& at_page,
                  bool scan_shots = false) {
    scale_ = scale;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    EXPECT_TRUE(input.Open());
    ScanToResultsPage(input, scan_shots);
    if (HasFatalFailure()) return;
    for (const TPageRow& row : kPages) {
      // The page shows once its row in the left column is marked as the current one.
      const unsigned unmarked = PixelAt(150, row.y);
      input.Click(61, row.y);
      if (!WaitFor([&] { return PixelAt(150, row.y) != unmarked; }, std::string("the row of ") + row.name)) return;
      // The pointer rests on the title bar, where it lights nothing up.
      input.Move(400, 10);
      if (!at_page(input, row, SteadyWindow())) return;
    }
  }

  // Each page's window pixels at the scale, with a screenshot.
  std::vector<std::vector<unsigned>> ShootPages(int scale) {
    std::vector<std::vector<unsigned>> shots;
    VisitPages(scale, [&](TServerInput&, const TPageRow& row, std::vector<unsigned> pixels) {
      shots.push_back(std::move(pixels));
      Shot(row.name);
      return true;
    });
    return shots;
  }

  // A point of the screen (logical pixels of the whole screen) in the restored window's terms.
  int FromScreenX(int x) const { return x - WindowLeft() / scale_; }
  int FromScreenY(int y) const { return y - WindowTop() / scale_; }
  static bool Blue(unsigned p) { return p != 0xFFFFFFFFu && (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x60; }
};

TEST_F(ScaleWalk, EveryPageIsLaidOutAlikeAndSharpAtScale2) {
  const std::vector<std::vector<unsigned>> plain = ShootPages(1);
  ASSERT_EQ(plain.size(), std::size(kPages));
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  const std::vector<std::vector<unsigned>> doubled = ShootPages(2);
  ASSERT_EQ(doubled.size(), std::size(kPages));
  for (std::size_t i = 0; i < std::size(kPages); ++i) {
    SCOPED_TRACE(kPages[i].name);
    ASSERT_EQ(plain[i].size(), static_cast<std::size_t>(kWidth) * kHeight);
    ASSERT_EQ(doubled[i].size(), static_cast<std::size_t>(4) * kWidth * kHeight);
    const int apart = BlocksApart(plain[i], Halved(doubled[i]));
    const double sharp = SharpEdgeShare(doubled[i]);
    std::printf("%s: %d of %d blocks apart, %.2f of the records' edges sharp\n", kPages[i].name, apart,
                (kWidth / 8) * (kHeight / 8), sharp);
    EXPECT_LE(apart, 80) << "the page is laid out otherwise at scale 2";
    if (kPages[i].rows) {
      EXPECT_GE(sharp, 0.25) << "the records are drawn at scale 1 and doubled";
    } else {
      // The thumbnails are decoded at the screen's resolution, not at 100 x 100 and doubled:
      // about half the edges of a picture's detail fall inside a 2 x 2 block.
      const TEdges thumbnails = ThumbnailEdges(doubled[i]);
      std::printf("%s: %d thumbnail edges, %.2f of them sharp\n", kPages[i].name, thumbnails.edges,
                  thumbnails.Share());
      EXPECT_GT(thumbnails.edges, 100) << "no thumbnail with detail is shown";
      EXPECT_GE(thumbnails.Share(), 0.25) << "the thumbnails are decoded at 100 x 100 and doubled";
    }
  }
}

// The options menu at scale 2 opens at the pointer, over the title bar's options button: its
// icons, in the icon bar down its left side, are drawn from their @2x pictures, with edges finer
// than a logical pixel (the icon bar is of one colour, the captions lie right of it).
TEST_F(ScaleWalk, TheOptionsMenuIconsAreSharpAtScale2) {
  scale_ = 2;
  StartProgram();
  WaitForStartPage();
  if (HasFatalFailure()) return;
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  OpenOptionsMenu(input);
  if (HasFatalFailure()) return;
  Shot("options_menu");
  constexpr int kIconsLeft = kMenuLeft + 2, kIconsTop = kMenuTop + 2, kIconsWidth = 24, kIconsHeight = 180;
  const std::vector<unsigned> icons = PixelsIn(kIconsLeft, kIconsTop, kIconsWidth, kIconsHeight);
  ASSERT_EQ(icons.size(), static_cast<std::size_t>(4) * kIconsWidth * kIconsHeight);
  const TEdges found = EdgesIn(icons, kIconsWidth, 0, 0, kIconsWidth - 1, kIconsHeight);
  std::printf("options menu: %d icon edges, %.2f of them sharp\n", found.edges, found.Share());
  EXPECT_GT(found.edges, 40) << "no icon shown";
  EXPECT_GE(found.Share(), 0.25) << "the icons are drawn at scale 1 and doubled";
}

// At scale 2 each page maximised fills the screen (RECOVER at its bottom right corner) and,
// restored, shows exactly what it showed before, as at scale 1. Each step leaves a screenshot.
TEST_F(ScaleWalk, EveryPageMaximisedAndRestoredAtScale2ComesBackAsItWas) {
  // The screen in logical pixels is the plain walks' screen.
  const int screen_width = screen_width_ / 2, screen_height = screen_height_ / 2;
  int pages = 0;
  VisitPages(2, [&](TServerInput& input, const TPageRow& row, const std::vector<unsigned>& before) {
    SCOPED_TRACE(row.name);
    input.Click(861, 18);  // Maximize
    if (!WaitFor([&] { return Blue(PixelAt(FromScreenX(screen_width - 30), FromScreenY(screen_height - 45))); },
                 "the maximised layout")) {
      return false;
    }
    input.Move(400, 10);
    SteadyPixels(FromScreenX(0), FromScreenY(0), screen_width, screen_height);
    Shot(std::string("maximised_") + row.name);
    // The restore button sits where the maximise button was, at the screen's right edge.
    input.Click(FromScreenX(screen_width - 39), FromScreenY(18));
    input.Move(400, 10);
    std::size_t differences = 0;
    if (!WaitFor(
            [&] {
              const std::vector<unsigned> now = SteadyWindow();
              differences = 0;
              for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) differences += now[i] != before[i] ? 1 : 0;
              return now.size() == before.size() && differences == 0;
            },
            "the restored window to show what it showed before maximising")) {
      ADD_FAILURE() << differences << " pixels differ";
      return false;
    }
    Shot(std::string("restored_") + row.name);
    ++pages;
    return true;
  }, true);
  EXPECT_EQ(pages, static_cast<int>(std::size(kPages)));
}

}  // namespace
