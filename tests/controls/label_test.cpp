// The skinned label: measuring (accelerator marks, inner margins, the edge that stays), the word
// by word ellipsis, layouts, disabled text and the background; and the transparent label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/sk_label.h"
#include "controls/transparent_label.h"
#include "tests/controls/painted_control.h"
#include "platform/gfx/draw_text.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Every character of the fixed face is kFont / 2 wide and a line kFont high.
constexpr int kFont = 10;
// Colours are 0x00BBGGRR, so this is a dark red. The tests find the text by this exact value, so
// no background used with it may have the same colour.
constexpr TColor kText = static_cast<TColor>(0x0000C0);
constexpr TColor kPaper = static_cast<TColor>(0xFFFFFF);

// What a text measures with the label's font and flags, through DrawText itself.
TSize Measure(TFont* font, const std::string& text, UINT flags) {
  // An information DC is enough, because DT_CALCRECT measures and draws nothing.
  TDCHandle dc(CreateInfoDC());
  TCanvas canvas;
  canvas.SetHandle(dc.get());
  canvas.SetFont(font);
  TRect rect{0, 0, 0, 0};
  DrawText(canvas.Handle(), text, &rect, flags | DT_CALCRECT);
  // The canvas only borrowed the DC, so it lets go of it before either object goes out of scope.
  canvas.SetHandle(nullptr);
  return {rect.Width(), rect.Height()};
}

// Gives each test a fresh form and makes labels for it with the fixed face. Labels from
// RecordingLabel report to drawn_ and drawn_flags_, which a test that paints several of them must
// keep apart itself.
class SkLabelTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
  }
  TSkLabel* NewLabel(const std::string& caption) {
    auto* label = MakeComponent<TSkLabel>(form_);
    UseFixedFont(label, kFont);
    label->Font()->SetColor(kText);
    // Set after the font, so that the caption is measured in the fixed face from the start.
    label->SetCaption(caption);
    return label;
  }
  // A label that records the texts it draws (not the ones it measures).
  TSkLabel* RecordingLabel(const std::string& caption) {
    TSkLabel* label = NewLabel(caption);
    // The routine captures the fixture, so the label must not draw once the fixture is gone.
    label->SetDrawTextRoutine([this](HDC dc, std::string_view text, TRect& rect, UINT flags) {
      if ((flags & DT_CALCRECT) == 0) {
        // Stored as a string of its own, because the view need not outlive the call.
        drawn_.emplace_back(text);
        drawn_flags_ = flags;
      }
      // The real DrawText still runs in both cases: measuring calls need the rectangle it fills
      // in, and drawing calls need the pixels that the tests look for.
      return DrawText(dc, text, &rect, flags);
    });
    return label;
  }
  TForm* form_ = nullptr;
  std::vector<std::string> drawn_;
  UINT drawn_flags_ = 0;
};

}  // namespace

TEST_F(SkLabelTest, AutoSizeMeasuresOneLineForEmptyTextsAndLoneAccelerators) {
  struct Case {
    std::string caption;
    bool show_accel;
    // The text whose width the label must take. An empty caption measures as a space, and a lone &
    // gets a space added because it would otherwise be nothing but an accelerator mark. Without
    // accelerators it is an ordinary character.
    std::string measured_as;
  };
  const Case cases[] = {
      {"", true, " "}, {"&", true, "& "}, {"&", false, "&"}, {"&&", true, "&&"}, {"&File", true, "&File"}};
  for (const Case& c : cases) {
    // Starts from another caption so that setting the empty one is a real change.
    TSkLabel* label = NewLabel("x");
    label->SetShowAccelChar(c.show_accel);
    label->SetCaption(c.caption);
    // DT_NOPREFIX has to follow the label's setting, or an & would be measured as a mark in one
    // place and as a character in the other.
    const TSize expected =
        Measure(label->Font(), c.measured_as, DT_EXPANDTABS | DT_EDITCONTROL | (c.show_accel ? 0 : DT_NOPREFIX));
    EXPECT_EQ(label->Width(), expected.cx) << "\"" << c.caption << "\"";
    EXPECT_EQ(label->Height(), kFont) << "\"" << c.caption << "\" is one line high";
  }
}

TEST_F(SkLabelTest, TextBorderWidensAndHeightensTheAutoSizedLabelAndMovesTheText) {
  TSkLabel* label = NewLabel("Hello");
  const int text_width = label->Width();
  const int text_height = label->Height();
  ASSERT_GT(text_width, 0);
  label->TextBorder()->SetLeft(5);
  label->TextBorder()->SetTop(3);
  label->TextBorder()->SetRight(5);
  label->TextBorder()->SetBottom(3);
  EXPECT_EQ(label->Width(), text_width + 10);
  EXPECT_EQ(label->Height(), text_height + 6);
  TPainted painted(label);
  const TRect text = painted.Extent(kText);
  EXPECT_EQ(text.Left, 5) << "the text starts inside the left margin";
  EXPECT_EQ(text.Top, 3) << "and below the top margin";
  // An upper bound only, as the ink of the last character may end before its cell does.
  EXPECT_LE(text.Right, label->Width() - 5);
}

TEST_F(SkLabelTest, AutoSizeKeepsTheRightEdgeOfRightAlignedText) {
  struct Case {
    const char* name;
    // In pixels, 0 for no limit. At 5 px a character, a minimum of 40 gives 8 characters, a
    // maximum of 20 gives 4, and 30 for both gives 6.
    int min_width, max_width;
    const char* grown;
    int expected_width;  // in characters of the fixed face
  };
  const Case cases[] = {
      {"free", 0, 0, "abcdef", 6},
      {"narrower than the minimum", 40, 0, "a", 8},
      {"wider than the maximum", 0, 20, "abcdefgh", 4},
      {"fixed width", 30, 30, "abcdefgh", 6},
  };
  for (const Case& c : cases) {
    TSkLabel* label = NewLabel("ab");
    label->SetAlignment(taRightJustify);
    label->Constraints()->SetMinWidth(c.min_width);
    label->Constraints()->SetMaxWidth(c.max_width);
    // Placed away from 0 so that the label has room to grow to the left.
    label->SetBounds(100, 20, label->Width(), label->Height());
    label->SetCaption("abc");
    // Taken after a first change of caption, when the constraints have been applied. With the edge
    // at 110, for example, "abcdef" is 30 px wide and Left must become 80.
    const int right = label->Left() + label->Width();
    label->SetCaption(c.grown);
    EXPECT_EQ(label->Width(), c.expected_width * kFont / 2) << c.name;
    EXPECT_EQ(label->Left() + label->Width(), right) << c.name << ": the right edge moved";
  }

  // Bottom layout keeps the bottom edge when the text takes more lines.
  TSkLabel* label = NewLabel("one");
  label->SetLayout(tlBottom);
  label->SetWordWrap(true);
  label->SetBounds(10, 50, label->Width(), label->Height());
  const int bottom = label->Top() + label->Height();
  // Three lines make the height 30 instead of 10, so Top has to move from 50 to 30 for the bottom
  // to stay at 60.
  label->SetCaption("one\ntwo\nsix");
  EXPECT_EQ(label->Height(), 3 * kFont);
  EXPECT_EQ(label->Top() + label->Height(), bottom);
}

TEST_F(SkLabelTest, WrappedTextWithAnEllipsisIsCutWordByWord) {
  // 60 px wide (12 characters), two lines high; measured without the room of "..." (3
  // characters), so a line holds 9 characters while the text is cut.
  struct Case {
    const char* caption;
    TEllipsisPosition position;
    // The dots count when a cut text is measured: "one two" and "three..." fill two lines of at
    // most 9, and adding "four" would need a third. The alphabet has no blank to cut at, so it is
    // cut between letters: 15 of them and 3 dots make two lines of 9.
    const char* drawn;  // empty: nothing drawn
    int height;
  };
  const Case cases[] = {
      {"one two three four five six", epEndEllipsis, "one two three...", 2 * kFont},
      {"one two three four five six", epWordEllipsis, "one two three...", 2 * kFont},
      {"short text", epEndEllipsis, "short text", 2 * kFont},
      {"abcdefghijklmnopqrstuvwxyz", epEndEllipsis, "abcdefghijklmno...", 2 * kFont},
      {"one two three four", epEndEllipsis, "", kFont / 2},  // not even one line fits
  };
  for (const Case& c : cases) {
    // The recorded texts belong to the fixture and would otherwise pile up from case to case.
    drawn_.clear();
    TSkLabel* label = RecordingLabel(c.caption);
    label->SetWordWrap(true);
    label->SetEllipsisPosition(c.position);
    EXPECT_FALSE(label->AutoSize()) << "an ellipsis switches auto-size off";
    label->SetBounds(0, 0, 60, c.height);
    TPainted painted(label);
    if (*c.drawn == '\0') {
      EXPECT_TRUE(drawn_.empty()) << c.caption;
      // The checks below do not apply: with nothing drawn, drawn_flags_ would still hold the flags
      // of the case before.
      continue;
    }
    ASSERT_EQ(drawn_.size(), 1u) << c.caption;
    EXPECT_EQ(drawn_[0], c.drawn) << c.caption;
    EXPECT_EQ(drawn_flags_ & DT_EXPANDTABS, 0u);
    EXPECT_NE(drawn_flags_ & (c.position == epEndEllipsis ? DT_END_ELLIPSIS : DT_WORD_ELLIPSIS), 0u);
    EXPECT_LE(painted.Extent(kText).Bottom, c.height) << c.caption << ": a line was drawn below the label";
  }

  // Switching auto-size on clears the ellipsis; the text is then drawn whole.
  TSkLabel* label = RecordingLabel("one two three four five six");
  label->SetWordWrap(true);
  label->SetEllipsisPosition(epEndEllipsis);
  // Auto-size and the ellipsis exclude each other, and the later call wins: above, setting the
  // ellipsis switched auto-size off.
  label->SetAutoSize(true);
  EXPECT_EQ(label->EllipsisPosition(), epNone);
}

TEST_F(SkLabelTest, LayoutPlacesTheTextWithinTheInnerMargins) {
  struct Case {
    TTextLayout layout;
    int top;
  };
  // 40 px high, margins 3 above and 3 below, one 10 px line.
  const Case cases[] = {{tlTop, 3}, {tlCenter, (40 - kFont) / 2}, {tlBottom, 40 - kFont - 3}};
  for (const Case& c : cases) {
    TSkLabel* label = NewLabel("Text");
    // Must be off before the bounds are set, or the label would shrink to its one line and leave
    // no room for the layouts to differ.
    label->SetAutoSize(false);
    label->TextBorder()->SetTop(3);
    label->TextBorder()->SetBottom(3);
    label->SetLayout(c.layout);
    label->SetBounds(0, 0, 80, 40);
    TPainted painted(label);
    EXPECT_EQ(painted.Extent(kText).Top, c.top) << "layout " << c.layout;
  }
}

TEST_F(SkLabelTest, DisabledTextIsDrawnOnceInItsOwnColour) {
  constexpr TColor kDisabled = static_cast<TColor>(0x808000);
  TSkLabel* label = RecordingLabel("Disabled");
  // The font itself keeps kText, so finding none of that colour below shows that the disabled
  // colour replaced it and was not drawn on top.
  label->SetFontColorDisabled(kDisabled);
  label->SetEnabled(false);
  TPainted painted(label);
  EXPECT_EQ(drawn_.size(), 1u) << "no embossed second copy";
  EXPECT_FALSE(painted.Extent(kDisabled).IsEmpty());
  EXPECT_TRUE(painted.Extent(kText).IsEmpty());
}

TEST_F(SkLabelTest, BackgroundIsDrawnOverTheWholeAreaAndOpaqueLabelsFillFirst) {
  constexpr TColor kBack = static_cast<TColor>(0x00A000);
  // With no caption, any colour found comes from the background alone.
  TSkLabel* label = NewLabel("");
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 40, 20);
  ASSERT_TRUE(label->Transparent());
  {
    TPainted painted(label);
    EXPECT_EQ(painted.At(20, 10), static_cast<COLORREF>(kPaper)) << "a transparent label leaves what is behind it";
  }
  label->SetTransparent(false);
  label->SetColor(kBack);
  {
    TPainted painted(label);
    EXPECT_EQ(painted.At(20, 10), static_cast<COLORREF>(kBack));
  }

  // A picture of 30 x 30 asks for margins of a third of its size.
  TBitmap picture(30, 30);
  picture.Canvas()->Brush()->SetColor(clBlue);
  picture.Canvas()->FillRect({0, 0, 30, 30});
  label->Background()->Assign(&picture);
  label->BackgroundOption()->SetEmpty(false);
  EXPECT_EQ(label->BackgroundOption()->Left(), 10);
  EXPECT_EQ(label->BackgroundOption()->Bottom(), 10);
  TPainted painted(label);
  // The margins of 10 above and below fill the height of 20, and the 20 px left between the side
  // margins are covered from the picture's middle third, so the blue must reach all four sides.
  EXPECT_EQ(painted.Extent(clBlue), (TRect{0, 0, 40, 20}));
}

TEST_F(SkLabelTest, AcceleratorFocusesTheFocusControl) {
  form_->SetBounds(0, 0, 200, 100);
  auto* edit = MakeComponent<TEdit>(form_);
  edit->SetParent(form_);
  // Shown before the key is sent, since a control can take the focus only in a visible window.
  form_->Show();
  TSkLabel* label = NewLabel("&Name");
  label->SetParent(form_);
  label->SetFocusControl(edit);
  // 0 means the key was not this label's and may be offered to others; 1 means it was handled. The
  // small n matches the N of the caption, so case does not count.
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'x', 0), 0);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n', 0), 1);
  EXPECT_TRUE(edit->Focused());
  edit->Free();
  EXPECT_EQ(label->FocusControl(), nullptr) << "a freed focus control is forgotten";
}

TEST_F(SkLabelTest, TransparentLabelLeavesWhatIsBehindIt) {
  auto* label = MakeComponent<TLabel_Transparent::TLabel>(form_);
  UseFixedFont(label, kFont);
  // A marker colour: if the label filled its background in spite of being transparent, black
  // pixels would turn up.
  label->SetColor(clBlack);
  label->Font()->SetColor(kText);
  label->SetCaption("Over a picture");
  ASSERT_TRUE(label->Transparent());
  TPainted painted(label);
  EXPECT_TRUE(painted.Extent(clBlack).IsEmpty());
  // Without this check a label that painted nothing at all would pass as well.
  EXPECT_FALSE(painted.Extent(kText).IsEmpty()) << "the text is drawn";
}

TEST_F(SkLabelTest, TransparentLabelWithAnEllipsisDrawsItsCentredTextOnce) {
  auto* label = MakeComponent<TLabel_Transparent::TLabel>(form_);
  UseFixedFont(label, kFont);
  label->Font()->SetColor(kText);
  label->SetCaption("A caption longer than the label");
  label->SetEllipsisPosition(epEndEllipsis);
  label->SetAutoSize(false);
  label->SetLayout(tlCenter);
  label->SetBounds(0, 0, 80, 40);
  TPainted painted(label);
  // The one line belongs at 15. A measuring call that also drew would leave text higher up, and
  // the topmost pixel of the text colour would then lie above 15.
  EXPECT_EQ(painted.Extent(kText).Top, (40 - kFont) / 2) << "the text was also drawn while it was measured";
}
