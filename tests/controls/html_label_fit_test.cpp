// A label's markup fitted into its room: one line at its size when the text fits on it, further
// lines before a smaller size, a smaller size (down to the least of captions) before a cut, and
// the label's one cut line when no size shows it all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "controls/caption_fit.h"
#include "controls/html_label_fit.h"
#include "controls/sk_htm_label.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Every character of the fixed font is half its size wide: at 20 pixels, 20 characters (four
// words of four letters) to a line of the 200 pixels.
constexpr int kSize = 20;
constexpr int kWidth = 200;

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + std::string("abcd");
  return text;
}

class HtmlLabelFitTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
  }
  TSkHtmLabel* Label(const std::string& text) {
    auto* label = MakeComponent<TSkHtmLabel>(form_);
    UseFixedFont(label, kSize);
    label->SetWordWrap(false);
    label->SetEllipsisPosition(epEndEllipsis);
    label->SetBounds(0, 0, kWidth, kSize);
    label->SetCaption(text);
    return label;
  }
  int Size(TSkHtmLabel* label) { return std::abs(label->Font()->Height()); }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(HtmlLabelFitTest, ALineThenFurtherLinesThenASmallerSizeThenTheCutLine) {
  const int line = HtmlTextHeight(*Label("abcd"), kSize);
  ASSERT_GT(line, 0);
  const int room = 2 * line;
  struct TCase {
    int words;
    bool whole;
    int least_size, most_size;
    int lines;  // at kSize; 0: not at that size
  } cases[] = {
      {3, true, kSize, kSize, 1},   // one line
      {7, true, kSize, kSize, 2},   // a further line at the same size
      {10, true, (kSize * kLeastCaptionPercent + 99) / 100, kSize - 1, 0},  // three lines at 20: smaller
      {40, false, kSize, kSize, 0},  // no size shows it all: the one cut line
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.words) + " words");
    TSkHtmLabel* label = Label(Words(c.words));
    EXPECT_EQ(FitHtmlLabel(*label, kSize, room), c.whole);
    EXPECT_GE(Size(label), c.least_size);
    EXPECT_LE(Size(label), c.most_size);
    EXPECT_EQ(label->WordWrap(), c.whole);
    EXPECT_LE(label->Height(), room);
    if (c.lines > 0) {
      EXPECT_EQ(label->Height(), c.lines * line);
    }
    if (c.whole) {
      EXPECT_EQ(label->Height(), HtmlTextHeight(*label, Size(label)));
    }
  }
}
