// The HTML label: its caption and lines, clicks on links (press and release on the same one),
// hover tracking with the cursors of the links, the vertical layouts, auto height, and the
// fonts of its link entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/html_markup.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_htm_label.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/form_builder.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Every character is 5 pixels wide; a line is 10 pixels high, and a point is on a line's text
// from 1 to 10 pixels below its top.
constexpr int kFont = 10;
constexpr TColor kText = static_cast<TColor>(0x804000);
constexpr TColor kPaper = clWhite;

class HtmlLabelTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 300, 200);
  }
  TSkHtmLabel* NewLabel(const std::string& caption, int width = 200, int height = 20) {
    auto* label = MakeComponent<TSkHtmLabel>(form_);
    UseFixedFont(label, kFont);
    label->Font()->SetColor(kText);
    label->SetBounds(10, 10, width, height);
    label->SetCaption(caption);
    return label;
  }
  // A shown label whose links count their clicks.
  TSkHtmLabel* ClickableLabel(const std::string& caption, int links) {
    TSkHtmLabel* label = NewLabel(caption);
    for (int i = 0; i < links; ++i) {
      TSkHtmLabelLink* link = label->LinkItems()->Add();
      link->OnClick = [this, link](TObject* sender) {
        clicked_.push_back(link->Index());
        EXPECT_EQ(sender, link);
      };
    }
    label->SetParent(form_);
    form_->Show();
    Pump();
    return label;
  }
  // The label painted onto white paper: which columns of a row show text.
  std::string Row(TSkHtmLabel* label, int y) {
    TSkBitmap bitmap(label->Width(), label->Height());
    bitmap.Canvas()->Brush()->SetColor(kPaper);
    bitmap.Canvas()->FillRect({0, 0, label->Width(), label->Height()});
    label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()), 0);
    std::string cells;
    for (int x = 1; x < label->Width(); x += kFont / 2) {
      cells += bitmap.Canvas()->Pixels(x, y) != static_cast<COLORREF>(kPaper) ? '#' : '.';
    }
    return cells.substr(0, cells.find_last_not_of('.') + 1);
  }
  int LinkAt(TSkHtmLabel* label, int x, int y) {
    std::string anchor;
    int index = -1;
    TRect rect;
    label->GetLinkAt(x, y, anchor, index, rect);
    return index;
  }

  TForm* form_ = nullptr;
  std::vector<int> clicked_;
};

}  // namespace

TEST_F(HtmlLabelTest, CaptionIsTheLinesJoinedWithLineBreaks) {
  TSkHtmLabel* label = NewLabel("");
  int changes = 0;
  label->SetWindowProc(MakeWndMethod([label, &changes](TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED) ++changes;
    label->WndProc(m);
  }));
  label->SetCaption("first\r\nsecond");
  EXPECT_EQ(label->Lines()->Count(), 2);
  EXPECT_EQ(label->Caption(), "first<BR>second");
  EXPECT_EQ(changes, 1);
  label->SetCaption(label->Caption());
  EXPECT_EQ(changes, 1) << "the same text again changes nothing";
  label->Lines()->Add("third");
  EXPECT_EQ(label->Caption(), "first<BR>second<BR>third");
  EXPECT_EQ(changes, 2);
  label->SetLines(nullptr);
  EXPECT_EQ(label->Caption(), "");
}

TEST_F(HtmlLabelTest, ClickNeedsPressAndReleaseOnTheSameLink) {
  // "one" is link 0 (x 0 to 15), "two" link 1 (x 20 to 35).
  TSkHtmLabel* label = ClickableLabel("<a>one</a> <a>two</a>", 2);
  Click(label, 2, 5);
  EXPECT_EQ(clicked_, (std::vector<int>{0}));
  Click(label, 27, 5);
  EXPECT_EQ(clicked_, (std::vector<int>{0, 1}));

  clicked_.clear();
  struct Case {
    int press_x;
    int release_x;
    TInputButton button;
  };
  const Case cases[] = {
      {2, 27, TInputButton::Left},   // from one link to the other
      {2, 100, TInputButton::Left},  // from a link to no link
      {100, 2, TInputButton::Left},  // from no link onto one
      {2, 2, TInputButton::Right},
  };
  for (const Case& c : cases) {
    Press(label, c.press_x, 5, c.button);
    MoveTo(label, c.release_x, 5);
    Release(label, c.release_x, 5, c.button);
  }
  EXPECT_TRUE(clicked_.empty());
}

TEST_F(HtmlLabelTest, LinksWithoutAnEntryOrMadeOfAPictureAreNeverClicked) {
  TCustomImageList images(form_);
  images.SetSize(10, 10);
  TBitmap picture(10, 10);
  images.Add(&picture, nullptr);
  TSkHtmLabel* label = ClickableLabel("<a><img src=\"idx:0\"></a> <a>x</a> <a>y</a>", 1);
  label->SetImages(&images);
  std::string anchor;
  int index = 0;
  TRect rect;
  EXPECT_TRUE(label->GetLinkAt(5, 5, anchor, index, rect));
  EXPECT_EQ(index, -1) << "a picture is found but is no link";
  Click(label, 5, 5);
  Click(label, 27, 5);  // "y": link 2, which has no entry
  EXPECT_TRUE(clicked_.empty());
  Click(label, 16, 5);  // "x": link 1, which has no entry either
  EXPECT_TRUE(clicked_.empty());
}

TEST_F(HtmlLabelTest, HoverFollowsTheMouseAndSetsTheLinksCursor) {
  TSkHtmLabel* label = ClickableLabel("<a title=\"Get it\">one</a> <a href=\"x\">two</a> rest", 2);
  label->SetCursor(crIBeam);
  label->LinkItems()->Items(0)->SetCursor(crHandPoint);
  EXPECT_EQ(label->HoverLink(), -2);
  MoveTo(label, 100, 5);
  EXPECT_EQ(label->HoverLink(), -1);
  MoveTo(label, 2, 5);
  EXPECT_EQ(label->HoverLink(), 0);
  EXPECT_EQ(label->HoveredLinkText(), "Get it");
  EXPECT_EQ(label->Cursor(), crHandPoint);
  MoveTo(label, 27, 5);  // a link whose entry keeps the label's cursor
  EXPECT_EQ(label->HoverLink(), 1);
  EXPECT_EQ(label->HoveredLinkText(), "x");
  EXPECT_EQ(label->Cursor(), crIBeam);
  MoveTo(label, 2, 5);
  EXPECT_EQ(label->Cursor(), crHandPoint);
  MoveTo(label, 250, 100);  // off the label
  EXPECT_EQ(label->HoverLink(), -2);
  EXPECT_EQ(label->Cursor(), crIBeam);
}

TEST_F(HtmlLabelTest, TheHoveredLinkIsDrawnWithItsHoverFont) {
  TSkHtmLabel* label = ClickableLabel("<a>one</a>", 1);
  TSkHtmLabelLink* link = label->LinkItems()->Items(0);
  link->Font()->SetColor(clRed);
  link->FontHover()->SetColor(clBlue);
  auto colour = [&] {
    TSkBitmap bitmap(label->Width(), label->Height());
    label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()), 0);
    return bitmap.Canvas()->Pixels(1, 4);
  };
  EXPECT_EQ(colour(), static_cast<COLORREF>(clRed));
  MoveTo(label, 2, 5);
  EXPECT_EQ(colour(), static_cast<COLORREF>(clBlue));
}

TEST_F(HtmlLabelTest, CentredTextTallerThanTheLabelIsPaintedAndHitTestedDifferently) {
  // One line 21 pixels high (the big "B"), in a label 15 high; the link "a" stands at the
  // line's bottom, and is found from 1 to 10 pixels below the line's top.
  TSkHtmLabel* label = NewLabel("<a>a</a><font size=\"5\">B", 100, 15);
  label->SetLayout(tlCenter);
  // Painting moves the text up by half the overflow (3 pixels): "a" covers the rows 8 to 15...
  EXPECT_EQ(Row(label, 9).front(), '#');
  // ...while hit testing keeps the text at the top.
  EXPECT_EQ(LinkAt(label, 2, 9), 0);
  EXPECT_EQ(LinkAt(label, 2, 0), -1);

  // Text that fits is placed alike for both.
  label->SetHeight(50);
  EXPECT_EQ(Row(label, 26).front(), '#');  // 14 pixels down
  EXPECT_EQ(LinkAt(label, 2, 20), 0);
  EXPECT_EQ(LinkAt(label, 2, 12), -1);
  label->SetLayout(tlBottom);
  EXPECT_EQ(Row(label, 41).front(), '#');  // 29 pixels down
  EXPECT_EQ(LinkAt(label, 2, 35), 0);
  EXPECT_EQ(LinkAt(label, 2, 25), -1);
}

TEST_F(HtmlLabelTest, AutoSizeMakesTheHeightFollowTheText) {
  TSkHtmLabel* label = NewLabel("one<br>two<br>three", 100, 15);
  EXPECT_EQ(label->Height(), 15) << "AutoSize is off by default";
  label->SetAutoSize(true);
  EXPECT_EQ(label->Height(), 30);
  label->SetCaption("one");
  EXPECT_EQ(label->Height(), 10);
  label->SetLineSpacing(2);
  label->SetCaption("one<br>two");
  EXPECT_EQ(label->Height(), 24);
  EXPECT_EQ(label->Width(), 100) << "the width stays";
  // A label aligned to the left side keeps the height its parent gives it.
  label->SetAlign(alLeft);
  label->SetParent(form_);
  const int aligned = label->Height();
  label->SetCaption("one<br>two<br>three<br>four");
  EXPECT_EQ(label->Height(), aligned);
}

TEST_F(HtmlLabelTest, DisabledTextTakesTheDisabledColourButLinksKeepTheirs) {
  TSkHtmLabel* label = NewLabel("t <a>l</a>");
  label->LinkItems()->Add()->Font()->SetColor(clRed);
  label->SetEnabled(false);
  TSkBitmap bitmap(label->Width(), label->Height());
  label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()), 0);
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 4), ColorToRGB(clGrayText));
  EXPECT_EQ(bitmap.Canvas()->Pixels(11, 4), static_cast<COLORREF>(clRed));
}

TEST_F(HtmlLabelTest, LinkFontsFollowTheLabelFontAndKeepTheirStyle) {
  TSkHtmLabel* label = NewLabel("<a>link</a>");
  TSkHtmLabelLink* link = label->LinkItems()->Add();
  EXPECT_EQ(link->Font()->Style(), TFontStyles{fsUnderline});
  EXPECT_EQ(link->Font()->Height(), -kFont);
  EXPECT_FALSE(link->Font()->StoresStyle()) << "underline alone is the default";
  EXPECT_EQ(link->FontHover()->Style(), TFontStyles{fsUnderline});
  EXPECT_EQ(link->ColorBg(), clNone);
  EXPECT_EQ(link->Cursor(), crDefault);

  label->Font()->SetHeight(-14);
  label->Font()->SetStyle(TFontStyles{fsItalic});
  EXPECT_EQ(link->Font()->Height(), -14);
  EXPECT_EQ(link->Font()->Style(), TFontStyles{fsUnderline}) << "the style stays";
  EXPECT_EQ(link->FontHover()->Height(), -14) << "the hover font follows the link font";

  link->Font()->SetStyle(TFontStyles{fsBold});
  EXPECT_TRUE(link->Font()->StoresStyle());
  link->Font()->SetColor(clRed);
  EXPECT_EQ(link->FontHover()->Color(), clRed);
  label->Font()->SetColor(clBlue);
  EXPECT_EQ(link->Font()->Color(), clRed) << "what was set on the link stays";
}

TEST_F(HtmlLabelTest, AFormBuiltLabelRelinksItsLinkFontsAfterReading) {
  TFormBuilder builder(form_);
  TSkHtmLabel* label = builder.Add<TSkHtmLabel>("lblLink", form_, [](TSkHtmLabel& l) {
    l.SetBounds(0, 0, 200, 20);
    TSkHtmLabelLink* link = l.LinkItems()->Add();
    UseFixedFont(&l, kFont);  // the form's font comes after the link entry
    link->Font()->SetColor(clRed);
    l.SetCaption("You can <a>download it</a> here");
    l.SetAutoSize(true);
  });
  builder.Done();
  TSkHtmLabelLink* link = label->LinkItems()->Items(0);
  EXPECT_EQ(link->Font()->Height(), -kFont);
  EXPECT_EQ(link->Font()->Name(), kFixedMetricsFaceName);
  EXPECT_EQ(link->Font()->Color(), clRed);
  EXPECT_EQ(link->FontHover()->Color(), clRed);
  EXPECT_EQ(label->Height(), kFont) << "measured once loaded";
}

TEST_F(HtmlLabelTest, EscapedDeviceNamesShowAsTheyAre) {
  const std::string name = "Tom & Jerry's <iPhone>";
  TSkHtmLabel* label = NewLabel("Scanning <a>" + HtmlEscape(name) + "</a> &&", 300);
  std::string shown;
  for (const char c : "Scanning " + name + " &") shown += c == ' ' ? '.' : '#';
  EXPECT_EQ(Row(label, 4), shown);
  EXPECT_EQ(LinkAt(label, 9 * 5 + 2, 5), 0);
}
