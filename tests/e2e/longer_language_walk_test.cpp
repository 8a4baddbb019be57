// The program in a language half as long again as English (every word longer, made from the
// English file by the test-language generator), as a user meets it at scale 1 and 2, restored
// and maximised (bare and under a window manager): RECOVER shows its whole word (the button grows
// for it), and a search box's hint that does not fit ends in an ellipsis instead of stopping in
// the middle of a word.
// Each step leaves a screenshot.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tools/langgen/longer_language.h"

namespace {

// RECOVER on the result view (window, logical pixels): the region around it, its old text box
// (88 pixels wide), and a point of its face.
constexpr int kRecoverLeft = 560, kRecoverTop = 572, kRecoverRight = 890, kRecoverBottom = 612;
constexpr int kOldRecoverText = 88;
// The messages page's search box: the strip its hint stands in.
constexpr int kSearchLeft = 740, kSearchTop = 97, kSearchRight = 890, kSearchBottom = 113;
// The hint's tone (0xRRGGBB).
constexpr unsigned kHintInk = 0x7F7F81;

bool Near(unsigned p, unsigned colour, int within) {
  if (p == 0xFFFFFFFFu) return false;
  for (int k = 0; k < 3; ++k) {
    const int a = static_cast<int>((p >> (8 * k)) & 0xFF), b = static_cast<int>((colour >> (8 * k)) & 0xFF);
    if (std::abs(a - b) > within) return false;
  }
  return true;
}
bool BlueFace(unsigned p) { return p != 0xFFFFFFFFu && (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x60; }

// The box around the pixels of a region `width` pixels wide that pass the test (given the pixel
// and its column); empty when none.
struct TBox {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  bool Empty() const { return right < 0; }
  int Width() const { return right - left + 1; }
};
template <class Test>
TBox BoxOf(const std::vector<unsigned>& pixels, int width, Test test) {
  TBox box;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int x = static_cast<int>(i % static_cast<std::size_t>(width)), y = static_cast<int>(i / static_cast<std::size_t>(width));
    if (!test(pixels[i], x)) continue;
    box = {std::min(box.left, x), std::max(box.right, x), std::min(box.top, y), std::max(box.bottom, y)};
  }
  return box;
}

class LongerLanguageWalk : public ProgramWalk {
 protected:
  LongerLanguageWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  int dx_ = 0, dy_ = 0;
  std::vector<unsigned> Window(int x, int y, int width, int height) { return PixelsIn(x - dx_, y - dy_, width, height); }

  // RECOVER (its region `shift` pixels further right and `drop` lower, as maximised): its text
  // stands whole on its face, clear of its icon and of the face's end, wider than the text box it
  // had. (The white icon lies in the face's first 36 pixels, the text right of them.)
  void ExpectRecoverWhole(int shift, int drop, const std::string& what) {
    SCOPED_TRACE(what);
    constexpr int kIconRoom = 36;
    const int width = (kRecoverRight - kRecoverLeft) * scale_;
    const std::vector<unsigned> region =
        Window(kRecoverLeft + shift, kRecoverTop + drop, kRecoverRight - kRecoverLeft, kRecoverBottom - kRecoverTop);
    const TBox face = BoxOf(region, width, [](unsigned p, int) { return BlueFace(p); });
    ASSERT_FALSE(face.Empty());
    const int split = face.left + kIconRoom * scale_;
    const auto white = [](unsigned p) { return Near(p, 0xFFFFFF, 24); };
    const TBox icon = BoxOf(region, width, [&](unsigned p, int x) { return x < split && white(p); });
    const TBox text = BoxOf(region, width, [&](unsigned p, int x) { return x >= split && white(p); });
    ASSERT_FALSE(icon.Empty());
    ASSERT_FALSE(text.Empty());
    EXPECT_GT(text.Width(), (kOldRecoverText + 8) * scale_) << "RECOVER's word is cut to its old box";
    EXPECT_GE(text.left - icon.right, 4 * scale_) << "the text runs into the button's icon";
    EXPECT_GE(face.right - text.right, 4 * scale_) << "the text reaches the button's end";
  }

  // The search box's hint ends in "…": its last three marks are dots (low, at the line's foot),
  // not a letter cut in two.
  void ExpectHintEndsInAnEllipsis(int shift, const std::string& what) {
    SCOPED_TRACE(what);
    const int width = (kSearchRight - kSearchLeft) * scale_, height = (kSearchBottom - kSearchTop) * scale_;
    const std::vector<unsigned> strip = Window(kSearchLeft + shift, kSearchTop, kSearchRight - kSearchLeft, kSearchBottom - kSearchTop);
    // The marks from the right: columns with the hint's tone, apart by a clear column.
    struct TMark {
      int left, right, top, bottom;
    };
    std::vector<TMark> marks;
    bool in_mark = false;
    for (int x = width - 1; x >= 0; --x) {
      int top = -1, bottom = -1;
      for (int y = 0; y < height; ++y) {
        if (!Near(strip[static_cast<std::size_t>(y) * width + x], kHintInk, 28)) continue;
        if (top < 0) top = y;
        bottom = y;
      }
      if (top < 0) {
        in_mark = false;
        continue;
      }
      if (!in_mark) marks.push_back({x, x, top, bottom});
      TMark& mark = marks.back();
      mark.left = x;
      mark.top = std::min(mark.top, top);
      mark.bottom = std::max(mark.bottom, bottom);
      in_mark = true;
    }
    ASSERT_GE(marks.size(), 4u) << "no hint in the search box";
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(marks[static_cast<std::size_t>(i)].bottom - marks[static_cast<std::size_t>(i)].top + 1, 3 * scale_)
          << "mark " << i << " from the right is no dot: the hint stops in a word";
    }
    // The dots sit at the foot of the letters before them.
    EXPECT_GE(marks[0].bottom, marks[3].bottom - scale_);
  }

  // The language beside the program, made from its English file, and picked in its settings.
  void WriteLongerLanguage() {
    const std::string english = ReadFileToString(ProgramFolder() + "Language/English.lng");
    ASSERT_NE(english.find("DisplayName=English"), std::string::npos);
    WriteStringToFile(ProgramFolder() + "Language/Tovalish.lng", LongerLanguageFile(english, "Tovalish", 50));
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Main]\r\nLanguage=Tovalish\r\n");
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    dx_ = dy_ = 0;
    WriteLongerLanguage();
    if (HasFatalFailure()) return;
    CopySampleBackup();
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    WaitForStartPage();
    if (HasFatalFailure()) return;
    SteadyShot("longer_language_start_page_scale" + std::to_string(scale));
    ScanTheBackupToItsResults(input);
    if (HasFatalFailure()) return;
    // The messages page (the first shown) with its search box's hint.
    input.Move(400, 10);
    SteadyShot("longer_language_results_scale" + std::to_string(scale));
    ExpectRecoverWhole(0, 0, "restored");
    ExpectHintEndsInAnEllipsis(0, "restored");

    // Maximised: RECOVER and the search box keep to the window's right edge.
    input.Click(861, 18);
    dx_ = WindowLeft() / scale_;
    dy_ = WindowTop() / scale_;
    const int shift = screen_width_ / scale_ - 900;
    const int drop = screen_height_ / scale_ - 615;
    ASSERT_TRUE(WaitFor([&] { return BlueFace(PixelAt(870 + shift - dx_, 570 + drop - dy_)); }, "the maximised results"));
    input.Move(400 - dx_, 10 - dy_);
    SteadyPixels(-dx_, -dy_, screen_width_ / scale_, screen_height_ / scale_);
    Shot("longer_language_results_maximised_scale" + std::to_string(scale));
    ExpectRecoverWhole(shift, drop, "maximised");
    ExpectHintEndsInAnEllipsis(shift, "maximised");
    input.Click(screen_width_ / scale_ - 39 - dx_, 18 - dy_);
    dx_ = dy_ = 0;
    ASSERT_TRUE(WaitFor([&] { return BlueFace(PixelAt(870, 570)); }, "the restored results"));
  }
};

TEST_F(LongerLanguageWalk, ButtonsAndHintsCutNoWordSilentlyAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
