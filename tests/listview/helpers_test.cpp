// The quick lists of items and the small routines of the list view: binary search, cell texts
// with their kind character, the pending cell, text placement and three-colour gradients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listview/list_view_helpers.h"
#include "listview/text_drawing.h"
#include "platform/vcl/bitmap.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Adds nothing to the fixture and only gives these tests their own suite name. They still need the
// view, because list items are made through it.
class HelpersTest : public SkListViewTest {};

}  // namespace

TEST_F(HelpersTest, QuickListsKeepTheirOrder) {
  AddColumns({100});
  std::vector<TkListItem*> items = AddItems(5);
  TkItemQuickList by_sequence(view_);
  // Added out of order and read back in order: the list sorts by sequence number as items go in.
  for (int i : {3, 0, 4, 1, 2}) by_sequence.Add(items[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(by_sequence.GetItem(i), items[static_cast<std::size_t>(i)]);

  bool already = false;
  // Adding an item twice changes nothing. The call answers the place it already has, 2, and sets
  // the flag.
  const int position = by_sequence.Add(items[2], &already);
  EXPECT_EQ(position, 2);
  EXPECT_TRUE(already);
  EXPECT_EQ(by_sequence.GetCount(), 5);

  TkItemQuickList other(view_);
  // -1 means the item was not in the list, and removing it is no error.
  EXPECT_EQ(other.Remove(items[0]), -1);
  EXPECT_EQ(by_sequence.Remove(items[4]), 4);
  EXPECT_EQ(by_sequence.Remove(items[4]), -1);
  // After the removal four items are left, so 4 is one past the last valid index.
  EXPECT_THROW(by_sequence.GetItem(4), EListError);

  // A stamping list keeps the order in which items were added.
  TkItemQuickList stamped(view_);
  // The order is chosen while the list is still empty. Changing it later would leave entries
  // sorted by another rule than the one the search uses.
  stamped.SetCompare(CompareStamp);
  stamped.SetStamping(true);
  for (int i : {4, 1, 3}) stamped.Add(items[static_cast<std::size_t>(i)]);
  EXPECT_EQ(stamped.GetItem(0), items[4]);
  EXPECT_EQ(stamped.GetItem(1), items[1]);
  EXPECT_EQ(stamped.GetItem(2), items[3]);
  // Items[1] was added second, so it is found at position 1 by its stamp, not by its sequence
  // number.
  EXPECT_EQ(stamped.Remove(items[1]), 1);

  // The view's AllItems: every item, in creation order.
  EXPECT_EQ(view_->AllItems.GetCount(), 5);
  EXPECT_EQ(view_->AllItems.GetItem(0), items[0]);
}

TEST_F(HelpersTest, QuickFindAnswersTheFirstOfEqualEntries) {
  AddColumns({100});
  std::vector<TkListItem*> items = AddItems(4);
  int index = -1;
  // On a miss the index is the place where the entry would go, which in an empty list is 0.
  EXPECT_FALSE(QuickFind({}, items[0], index, CompareSequence));
  EXPECT_EQ(index, 0);
  // Entries 1, 2, 2, 2, 4 by sequence number: the first 2 is found.
  const std::vector<TkListItem*> list = {items[0], items[1], items[1], items[1], items[3]};
  // A search that stopped at the first match it met could answer 2 or 3. It has to go on to the
  // left end of the equal run.
  EXPECT_TRUE(QuickFind(list, items[1], index, CompareSequence));
  EXPECT_EQ(index, 1);
  // Items[2] has sequence number 3, which is missing from the list. Index 4 is the place before
  // the entry numbered 4, where inserting keeps the order.
  EXPECT_FALSE(QuickFind(list, items[2], index, CompareSequence));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(ComparePointers(items[0], items[0]), 0);
}

TEST_F(HelpersTest, CellTextsLoseTheirKindCharacter) {
  AddColumns({100, 100});
  TkListItem* item = AddItems(1).front();
  struct Case {
    std::string text;
    bool has_text;
    int kind;
    std::string shown;
  };
  // A first byte from 1 to 12 is taken off and gives the kind one lower, so 3 gives 2 and 12 gives
  // 11. 13 is outside the range and stays part of the text, and a leading NUL means that the cell
  // has no text, whatever follows.
  const std::vector<Case> cases = {
      {std::string("\x03") + "word", true, 2, "word"},
      {std::string("\x01") + "x", true, 0, "x"},
      {std::string("\x0C") + "y", true, 11, "y"},
      {std::string("\x0D") + "z", true, -1, std::string("\x0D") + "z"},
      {"", true, -1, ""},
      {std::string(1, '\0') + "gone", false, -1, ""},
      {"plain", true, -1, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    item->SetCaption(c.text);
    // All three outputs start with values that no case expects, so one that is left unwritten
    // fails the test.
    bool has_text = !c.has_text;
    int kind = 99;
    std::string text = "stale";
    GetCellTextAndImage(item, 0, &has_text, &kind, text);
    EXPECT_EQ(has_text, c.has_text);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(text, c.shown);
  }
  bool has_text = true;
  std::string text = "stale";
  // The kind may be left out by passing null. The stale text has to be emptied even though the
  // column does not exist.
  GetCellTextAndImage(item, 5, &has_text, nullptr, text);
  EXPECT_FALSE(has_text) << "a column beyond the sub-items";
  EXPECT_EQ(text, "");
  // Column 0 is the caption, so column 1 reads sub-item 0, which AddItems filled with "Sub 0".
  GetCellTextAndImage(item, 1, &has_text, nullptr, text);
  EXPECT_EQ(text, "Sub 0");
}

// Text from outside data cannot pick its cell's kind or hide itself: a first byte the list
// reads as a kind, or as "no text", is shown as U+FFFD; any other text stays as it is.
TEST_F(HelpersTest, OutsideTextNeverCarriesACellKind) {
  AddColumns({100, 100});
  TkListItem* item = AddItems(1).front();
  // U+FFFD in UTF-8, three bytes.
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string shown;
  };
  std::vector<Case> cases;
  // The byte is put in by count and value, because a literal holding NUL would end there and lose
  // the case for 0.
  for (int byte = 0; byte <= 12; ++byte) cases.push_back({std::string(1, static_cast<char>(byte)) + "Anna", replacement + "Anna"});
  cases.push_back({std::string(1, static_cast<char>(4)), replacement});
  cases.push_back({std::string("\x0D") + "z", std::string("\x0D") + "z"});
  // Only the first byte can be read as a kind, so the same byte further on is kept.
  cases.push_back({"Anna \x03 Ben", "Anna \x03 Ben"});
  cases.push_back({"", ""});
  for (const Case& c : cases) {
    // Traces the first byte as a number, since most of these bytes cannot be printed. -1 stands
    // for the empty text.
    SCOPED_TRACE(static_cast<int>(c.text.empty() ? -1 : static_cast<unsigned char>(c.text.front())));
    const std::string cell = OutsideCellText(c.text);
    EXPECT_EQ(cell, c.shown);
    item->SetCaption(cell);
    // The sub-item gets the same text, so that column 1 is put to the same test as the caption.
    item->SubItems()->SetStrings(0, cell);
    for (const int column : {0, 1}) {
      bool has_text = false;
      int kind = 99;
      std::string text;
      GetCellTextAndImage(item, column, &has_text, &kind, text);
      EXPECT_TRUE(has_text) << column;
      EXPECT_EQ(kind, -1) << column;
      EXPECT_EQ(text, c.shown) << column;
      // The second way of reading a cell must agree with the first.
      GetCellShownText(item, column, &has_text, &kind, text);
      EXPECT_EQ(kind, -1) << column;
      EXPECT_EQ(text, c.shown) << column;
    }
  }
}

// A text of several lines shows them apart on its one-line cell, the same separator between any
// two however the lines were broken; blank lines and the blanks around a break count for one
// break, and breaks at either end show nothing. A text of one line stays as it is.
TEST_F(HelpersTest, ALineBreakInACellShowsAsOneSeparator) {
  AddColumns({100});
  TkListItem* item = AddItems(1).front();
  const std::string sep = kCellLineSeparator;
  // Some literals are split after an escape because b and c are hex digits and would be read as
  // part of it. The curly apostrophe shares its first two bytes with the line and paragraph
  // separators, so only the third byte tells a break. In the case with a kind's byte after a
  // break, the leading break goes first and the byte that then stands in front is replaced.
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"one line", "Body of note N000586", "Body of note N000586"},
      {"blanks kept inside a line", "  two  blanks  ", "  two  blanks  "},
      {"LF", "Body of note N000586\nideas groceries", "Body of note N000586" + sep + "ideas groceries"},
      {"CR LF", "a\r\nb", "a" + sep + "b"},
      {"CR", "a\rb", "a" + sep + "b"},
      {"two CRs (an icon caption's mark)", "a\r\rb", "a" + sep + "b"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a" + sep + "b" + sep + "c"},
      {"blank lines and blanks around breaks", "a \t\n \n\t\n  b", "a" + sep + "b"},
      {"breaks at both ends", "\n\r\n a \n", "a"},
      {"breaks alone", "\n\r\n", ""},
      {"a kind's byte after a break", "\n\x03z", "\xEF\xBF\xBDz"},
      {"UTF-8 kept whole", "caf\xC3\xA9\n\xE2\x82\xAC", "caf\xC3\xA9" + sep + "\xE2\x82\xAC"},
      {"a kind's byte at the start of one line", "\x03z", "\xEF\xBF\xBDz"},
      {"a curly apostrophe is no break", "don\xE2\x80\x99t", "don\xE2\x80\x99t"},
      {"a curly apostrophe beside a break", "don\xE2\x80\x99t\nok", "don\xE2\x80\x99t" + sep + "ok"},
      {"a wide break's first byte cut off at the end", "a\nb\xE2\x80", "a" + sep + "b\xE2\x80"},
      {"a NUL inside one line", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cell = OneLineCellText(c.text);
    EXPECT_EQ(cell, c.shown);
    item->SetCaption(cell);
    bool has_text = false;
    int kind = 99;
    std::string text;
    // Read back through the cell, to show that the joined text is not mistaken for one with a
    // kind.
    GetCellShownText(item, 0, &has_text, &kind, text);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(text, c.shown);
  }
}

TEST_F(HelpersTest, ACellsShownTextKeepsEachLineToWhatACellShows) {
  AddColumns({100, 100});
  TkListItem* item = AddItems(1)[0];
  // 10 MiB without a line break, far beyond the 20000 bytes allowed for the shown text.
  const std::string huge(std::size_t{10} << 20, 'n');
  // The limit works on each line, not on the whole text: a long first line is cut while the short
  // line after it arrives complete, which the expected endings prove.
  const struct {
    std::string text;
    std::size_t most;       // bytes of the shown text at most
    std::string ends_with;  // what the shown text ends with
  } cases[] = {
      {"short", 5, "short"},
      {"\x0C" + huge, 20000, "nnn"},                            // the kind survives the cut
      {huge + "\r\r@@Last backup", 20000, "\r\r@@Last backup"},  // later lines stay
      {"Name\r\r" + huge + "\r\rDate", 20000, "nnn\r\rDate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8));
    item->SetCaption(c.text);
    item->SubItems()->Put(0, c.text);
    for (const int column : {0, 1}) {
      bool has_text = false;
      int kind = 99;
      std::string text;
      GetCellShownText(item, column, &has_text, &kind, text);
      EXPECT_TRUE(has_text);
      // The byte 0x0C is 12 and gives kind 11. The other texts have no kind.
      EXPECT_EQ(kind, c.text.front() == '\x0C' ? 11 : -1);
      EXPECT_LE(text.size(), c.most);
      EXPECT_TRUE(text.ends_with(c.ends_with));
      // The start of the text must survive the cut as well. The kind byte is skipped in the
      // source, and substr stops at the end of a text shorter than 16 bytes.
      EXPECT_EQ(c.text.substr(c.text.front() == '\x0C' ? 1 : 0, 16), text.substr(0, 16));
    }
  }
}

TEST_F(HelpersTest, OnlyOneCellIsPending) {
  TArrayOfInt cells;
  TPoint p;
  // With nothing pending the answer is the point (-2, -1), which stands for no cell.
  PopPendingCell(cells, p);
  EXPECT_EQ(p.X, -2);
  EXPECT_EQ(p.Y, -1);
  EXPECT_TRUE(PushPendingCell(cells, 1, 7));
  // A different cell takes the place of the pending one, so (1, 7) is dropped. Pushing the same
  // cell again answers false, and the array never grows beyond one entry.
  EXPECT_TRUE(PushPendingCell(cells, 2, 5));
  EXPECT_FALSE(PushPendingCell(cells, 2, 5));
  ASSERT_EQ(cells.size(), 1u);
  // Taking the cell also empties the array, so it is handed out once.
  PopPendingCell(cells, p);
  EXPECT_EQ(p.X, 2);
  EXPECT_EQ(p.Y, 5);
  EXPECT_TRUE(cells.empty());
}

TEST_F(HelpersTest, TextIsPlacedWithTheListViewsMargins) {
  TRect centred;
  // The odd space is rounded down: (11 - 4) / 2 gives 3, leaving 3 pixels before and 4 after.
  CenterRect(TRect{0, 0, 11, 11}, TRect{0, 0, 4, 4}, centred);
  EXPECT_EQ(centred, (TRect{3, 3, 7, 7}));

  TRect rect{10, 0, 110, 20};
  // Centred text loses 5 pixels on both sides, 10..110 becoming 15..105. The height is 0 because
  // nothing can be measured.
  EXPECT_EQ(DrawTextAligned(nullptr, "text", -1, rect, taCenter, true, false, 0, 0), 0);
  EXPECT_EQ(rect, (TRect{15, 0, 105, 20})) << "the margins apply even without a canvas";
  rect = TRect{10, 0, 110, 20};
  DrawTextAligned(nullptr, "text", -1, rect, taLeftJustify, true, false, 0, 0);
  // Left-justified text keeps its left edge and gives up 5 pixels at the right only.
  EXPECT_EQ(rect, (TRect{10, 0, 105, 20}));

  TBitmap bitmap(120, 20);
  UseFixedFont(view_);
  bitmap.Canvas()->Font()->Assign(view_->Font());
  rect = TRect{0, 0, 120, 20};
  // Differs from the calls above in the second flag, with which the rectangle comes back as the
  // text's extent instead of the area less its margins.
  const int height = DrawTextAligned(bitmap.Canvas(), "abcd", -1, rect, taRightJustify, true, true, 0, 0);
  EXPECT_EQ(height, 10);
  EXPECT_EQ(rect.Width(), 20) << "the text's extent (four characters of 5 pixels)";
  EXPECT_EQ(GetFontHeight(view_->Font()), 10);
}

TEST_F(HelpersTest, ThreeColourGradientsSplitAtThePercentage) {
  TBitmap bitmap(1, 20);
  // 32 bits for each pixel, so the exact colours can be compared.
  bitmap.SetPixelFormat(pf32bit);
  // 50 percent of 20 rows puts the split at row 10: rows 0 to 9 run from red to lime and rows 10
  // to 19 from lime to blue. Both parts reach the middle colour, so rows 9 and 10 are the same.
  GradientFill3(bitmap.Canvas(), TRect{0, 0, 1, 20}, clRed, clLime, clBlue, false, 50);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), static_cast<COLORREF>(clRed));
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 9), static_cast<COLORREF>(clLime));
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 10), static_cast<COLORREF>(clLime));
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 19), static_cast<COLORREF>(clBlue));

  // A middle colour clNone is a two-colour fill.
  GradientFill3(bitmap.Canvas(), TRect{0, 0, 1, 20}, clRed, clNone, clBlue, false, 50);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 19), static_cast<COLORREF>(clBlue));
  // Row 10 held pure lime after the first fill, so this also shows that the second fill painted
  // over it.
  EXPECT_NE(bitmap.Canvas()->Pixels(0, 10), static_cast<COLORREF>(clLime));
}
