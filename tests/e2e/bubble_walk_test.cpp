// The detail panes and the cell tips as a user meets them, at scale 1 and at scale 2: the
// Messages pane shows a received and a sent message each as a whole bubble within the pane, the
// WhatsApp pane a bubble; a message of thousands of characters stands inside its bubble, scrolls
// within the pane on the program's own bar, and moves nothing else on the page; maximised, the
// list's text column takes the room the window gained, and restored gives it back; a cut row
// text rested on shows whole in a tip drawn in the skin's hint colours, which stays while the
// pointer rests on it; after a wheel step the row now under the resting pointer takes the hover
// look and the tip. Each step leaves a screenshot.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"

// The X headers come last: their macros (None, Bool, Status ...) would rename what follows.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The results page's parts in the main window (logical pixels): the categories' labels in the
// left column, the list's rows (48 high, the first below the first conversation's header) and
// the pane beside the list.
constexpr int kMessagesLabelY = 249, kWhatsappLabelY = 349;
constexpr int kFirstRowY = 216, kRowHeight = 48;
constexpr int kListLeft = 232;
constexpr int kPaneLeft = 632, kPaneTop = 160, kPaneRight = 898, kPaneHeight = 360;
// A spot of a row clear of its text and of a tip over the text: above the ellipsis that ends a
// cut text, which lies left of it and lower.
constexpr int kRowBlankX = 600;
// The rows a wheel step scrolls the list by.
constexpr int kWheelRows = 3;
// The WhatsApp list's header: its caption row, and where its first column's caption ends.
constexpr int kHeaderY = 128, kHeaderHeight = 12, kHeaderWidth = 390, kFirstCaptionEnd = 80;
// The divider between the WhatsApp list and its pane; the room at the page's right edge where
// the pane's bar stands; the least room between a bubble's edge and its text.
constexpr int kDividerX = 629, kBarRoom = 18, kTextRoom = 6;
// The search box of the page's top bar: a strip across its left edge, and a point of its text.
constexpr int kSearchStripX = 720, kSearchStripY = 104, kSearchTextX = 800, kSearchTextY = 104;
// A line of the bubbles' text (13 pixels high) takes this much room at the least and the most.
constexpr int kLeastLine = 13, kMostLine = 20;
// The fixture's marker of a WhatsApp message of thousands of characters.
constexpr char kLongMessageMarker[] = "wa#000033";
// The skin's colours (0xRRGGBB): a sent bubble, and the cell tip with its frame.
constexpr unsigned kSentBubble = 0x1E5A96, kTipColour = 0x2A3139, kTipFrame = 0x343C45;
// A list's cell tip hides by itself this long after it showed (ten times its showing delay of
// 500 ms, as a tool tip's times go by default).
constexpr long kTipHidesAfterMs = 5000;

class BubbleWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2; at scale 1 the window sits in its middle.
  BubbleWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  static int Count(const std::vector<unsigned>& pixels, unsigned colour) {
    int n = 0;
    for (const unsigned p : pixels) n += p == colour ? 1 : 0;
    return n;
  }
  std::vector<unsigned> Pane() { return PixelsIn(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight); }

  // A pixel of the server's screen.
  unsigned ScreenPixel(int x, int y) {
    XImage* image = XGetImage(screen_.get(), DefaultRootWindow(screen_.get()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFFu;
    const unsigned p = static_cast<unsigned>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return p;
  }

  // How far the pane's content moved up between two looks (the server's pixels): the shift that
  // makes the most rows left of the bar alike, of all up to half the pane's height.
  int ScrolledBy(const std::vector<unsigned>& before, const std::vector<unsigned>& after) const {
    const int width = (kPaneRight - kPaneLeft) * scale_;
    const int height = kPaneHeight * scale_;
    const int compared = width - kBarRoom * scale_;
    if (before.size() != after.size() || static_cast<int>(before.size()) != width * height) return -1;
    int best = -1, best_rows = 0;
    for (int shift = 1; shift < height / 2; ++shift) {
      int rows = 0;
      for (int y = 0; y + shift < height; ++y) {
        const unsigned* a = after.data() + static_cast<std::size_t>(y) * width;
        const unsigned* b = before.data() + static_cast<std::size_t>(y + shift) * width;
        rows += std::equal(a, a + compared, b) ? 1 : 0;
      }
      if (rows > best_rows) {
        best_rows = rows;
        best = shift;
      }
    }
    return best;
  }

  // Shows a category's page from its label in the left column.
  void ShowPage(TServerInput& input, int label_y) {
    const unsigned unmarked = PixelAt(150, label_y);
    input.Click(61, label_y);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(150, label_y) != unmarked; }, "the page's row marked"));
  }
  // Chooses a row and waits for the pane to show it, the pointer off the list again (on the
  // title bar, where it lights nothing up) and no tip shown.
  void ChooseRow(TServerInput& input, int y) {
    const std::vector<unsigned> before = Pane();
    input.Click(kListLeft + 100, y);
    input.Move(400, 10);
    input.Move(410, 12);
    EXPECT_TRUE(WaitFor([&] { return Pane() != before; }, "the pane to show the row"));
    EXPECT_TRUE(WaitFor([&] { return !ShownTip().shown; }, "no tip while the pointer is off the list"));
  }

  // Whether the list's row (0 the first below the first conversation's header) shows a cut
  // text: the ellipsis at the end of the name column, below the row's middle.
  bool TextCut(int row) {
    const int y = kFirstRowY + row * kRowHeight;
    const unsigned blank = PixelAt(kRowBlankX, y);
    int marked = 0;
    for (const unsigned p : PixelsIn(kRowBlankX - 14, y + 1, 14, 6)) marked += p != blank ? 1 : 0;
    return marked >= 3;
  }
  // The first row of a cut text whose row a wheel step brings a cut text to, both shown.
  int CutRowBeforeAnotherOne() {
    SteadyPixels(kListLeft, kFirstRowY - kRowHeight / 2, kRowBlankX - kListLeft + 8, 7 * kRowHeight);
    for (int row = 1; row + kWheelRows <= 6; ++row)
      if (TextCut(row) && TextCut(row + kWheelRows)) return row;
    return -1;
  }

  // The first column of a strip (the server's pixels, counted from its left), from `from` on,
  // whose pixels differ from those of column `from`, a column of the strip's own background.
  static int FirstMarkedColumn(const std::vector<unsigned>& strip, int width, int from) {
    const int height = width > 0 ? static_cast<int>(strip.size()) / width : 0;
    for (int x = from; x < width; ++x)
      for (int y = 0; y < height; ++y)
        if (strip[static_cast<std::size_t>(y * width + x)] != strip[static_cast<std::size_t>(y * width + from)]) return x;
    return -1;
  }

  // The WhatsApp list's header (its caption row), from the list's left edge, `dx` and `dy`
  // logical pixels off the window's place (as maximised, the window lies elsewhere).
  std::vector<unsigned> Header(int width, int dx, int dy) {
    return PixelsIn(kListLeft + dx, kHeaderY + dy, width, kHeaderHeight);
  }
  // Where the list's second column begins (the server's pixels from the list's left edge): its
  // divider or caption, the first mark of the header right of the first column's caption. The
  // header is looked at as far as the screen's right edge.
  int SecondColumnAt(int dx = 0, int dy = 0) {
    const int width = screen_width_ / scale_ - (WindowLeft() / scale_ + kListLeft + dx);
    return FirstMarkedColumn(Header(width, dx, dy), width * scale_, kFirstCaptionEnd * scale_);
  }

  // Maximised with the title bar's button, the list's text column takes the room the window
  // gained; restored, the column has its width of before again.
  void ColumnFollowsTheWindow(TServerInput& input) {
    input.Move(400, 10);
    SteadyPixels(kListLeft, kHeaderY, kHeaderWidth, kHeaderHeight);
    const int before = SecondColumnAt();
    ASSERT_GT(before, 0) << "the second column's place in the header";
    input.Click(861, 18);  // Maximize
    // Maximised, the window's top left corner is the screen's.
    const int dx = -WindowLeft() / scale_, dy = -WindowTop() / scale_;
    int maximised = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
          maximised = SecondColumnAt(dx, dy);
          return maximised > before + 200 * scale_;
        },
        "the text column grown with the maximised window"))
        << "before " << before << ", maximised " << maximised;
    input.Move(400 + dx, 10 + dy);
    SteadyPixels(dx, dy, screen_width_ / scale_, screen_height_ / scale_);
    Shot("columns_maximised");
    // The restore button stands at the screen's right edge.
    input.Click(screen_width_ / scale_ - 39 + dx, 18 + dy);
    input.Move(400, 10);
    int restored = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
          restored = SecondColumnAt();
          return restored == before;
        },
        "the text column back at its width of before"))
        << "before " << before << ", restored " << restored;
    SteadyShot("columns_restored");
  }

  // A message of thousands of characters (found by its fixture marker through the search box):
  // every line of its text stands inside the bubble's body, clear of both its edges; the pane
  // scrolls on the program's own bar (no light bar of the system's), and the divider beside the
  // list and the search box stay where they were.
  void LongMessageStaysInItsBubble(TServerInput& input) {
    input.Move(400, 10);
    const std::vector<unsigned> divider = SteadyPixels(kDividerX, kPaneTop, 3, kPaneHeight);
    const auto search_box_left = [&] {
      return FirstMarkedColumn(PixelsIn(kSearchStripX, kSearchStripY, 60, 1), 60 * scale_, 1);
    };
    const int unfocused = search_box_left();
    const std::vector<unsigned> before = Pane();
    input.Click(kSearchTextX, kSearchTextY);
    // The box takes the keyboard: its focus frame stands around it, left of the box itself. Where
    // the box stands from then on is measured at its frame.
    int search_box = unfocused;
    ASSERT_TRUE(WaitFor(
        [&] {
          search_box = search_box_left();
          return search_box >= 0 && search_box < unfocused;
        },
        "the search box's focus frame"));
    input.Type(kLongMessageMarker);
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return Pane() != before; }, "the pane to show the long message"));
    SteadyShot("bubble_long_message");
    const int width = (kPaneRight - kPaneLeft) * scale_;
    const std::vector<unsigned> pane = SteadyPixels(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight);
    ASSERT_EQ(pane.size(), static_cast<std::size_t>(width) * kPaneHeight * scale_);
    const TBubbleTextFit fit = BubbleTextFit(pane, width, kBarRoom * scale_, kTextRoom * scale_);
    EXPECT_EQ(fit.rows_too_close, 0) << "a line reaches the bubble's edge, first at row " << fit.first_too_close;
    EXPECT_GT(fit.text_rows, kPaneHeight * scale_ / 2) << "the text fills the pane";
    // No light bar at the page's right edge; the program's own bar shows there.
    int light = 0, marked = 0;
    const std::vector<unsigned> bar = PixelsIn(kPaneRight - kBarRoom, kPaneTop, kBarRoom, kPaneHeight);
    for (const unsigned p : bar) {
      light += LightPixel(p) ? 1 : 0;
      marked += p != bar.front() ? 1 : 0;
    }
    EXPECT_EQ(light, 0) << "a light scroll bar beside the pane";
    EXPECT_GT(marked, 20 * scale_ * scale_) << "the pane's own bar";
    // Nothing else moved.
    EXPECT_EQ(PixelsIn(kDividerX, kPaneTop, 3, kPaneHeight), divider) << "the divider beside the list moved";
    EXPECT_EQ(search_box_left(), search_box) << "the search box moved";
    // The wheel over the pane scrolls the message, with nothing light beside it either: a notch
    // by three lines of its text.
    const std::vector<unsigned> top = Pane();
    input.Move(kPaneLeft + 100, kPaneTop + 150);
    input.Wheel(-1);
    EXPECT_TRUE(WaitFor([&] { return Pane() != top; }, "the pane to scroll"));
    const int moved = ScrolledBy(top, SteadyPixels(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight));
    EXPECT_GE(moved, 3 * kLeastLine * scale_) << "a notch scrolls three lines of the message";
    EXPECT_LE(moved, 3 * kMostLine * scale_) << "a notch scrolls three lines of the message";
    input.Wheel(-2);
    input.Move(400, 10);
    SteadyShot("bubble_long_message_scrolled");
    light = 0;
    for (const unsigned p : PixelsIn(kPaneRight - kBarRoom, kPaneTop, kBarRoom, kPaneHeight)) light += LightPixel(p) ? 1 : 0;
    EXPECT_EQ(light, 0) << "a light scroll bar beside the scrolled pane";
    EXPECT_EQ(PixelsIn(kDividerX, kPaneTop, 3, kPaneHeight), divider) << "the divider beside the list moved";
  }

  // The time (milliseconds of the day) a line of the log was written ("yyyy-mm-dd hh:nn:ss.zzz
  // message"), the first line from `from` on that holds `text`; -1 without one.
  static long LoggedAt(const std::string& log, std::size_t from, const std::string& text, std::size_t* at) {
    const std::size_t found = log.find(text, from);
    if (found == std::string::npos) return -1;
    const std::size_t line = log.rfind('\n', found);
    const std::size_t start = line == std::string::npos ? 0 : line + 1;
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    if (std::sscanf(log.c_str() + start, "%*d-%*d-%*d %d:%d:%d.%d", &hours, &minutes, &seconds, &milliseconds) != 4)
      return -1;
    if (at != nullptr) *at = found + text.size();
    return ((hours * 60L + minutes) * 60L + seconds) * 1000L + milliseconds;
  }

  // The tip stays while the pointer rests: it shows still, or else it hid after its own hiding
  // time, by the program's own clock (a busy machine may take longer than that to come here, and
  // what the walk checks is that nothing else hides it, as the pointer going into the tip once
  // did, at once). The program's detail lines tell when the tip showed and when it hid.
  void TipStaysWhileThePointerRests(const TShownTip& tip, std::size_t tips_from) {
    if (ShownTip().text == tip.text) return;
    ASSERT_TRUE(WaitFor([&] { return Log().find("A cell tip hides", tips_from) != std::string::npos; },
                        "the log line of the tip's hiding"));
    const std::string log = Log();
    std::size_t shown_at = 0;
    const long shown = LoggedAt(log, tips_from, "A cell tip shows", &shown_at);
    const long hidden = LoggedAt(log, shown_at, "A cell tip hides", nullptr);
    ASSERT_GE(shown, 0) << "the tip's showing logged";
    ASSERT_GE(hidden, 0) << "the tip's hiding logged";
    // Across midnight the day's milliseconds begin again.
    const long stayed = hidden >= shown ? hidden - shown : hidden + 24L * 3600 * 1000 - shown;
    EXPECT_GE(stayed, kTipHidesAfterMs) << "the tip stays while the pointer rests: it hid after " << stayed << " ms";
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    StartProgram();
    // The program writes its detail lines (when a cell tip shows and hides among them).
    WriteStringToFile(ProgramFolder() + "detaillog.ldt", "");
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanToResultsPage(input, false);
    if (HasFatalFailure()) return;

    // WhatsApp (the results page opens on Messages): its first chat's second row and its first.
    ShowPage(input, kWhatsappLabelY);
    if (HasFatalFailure()) return;
    ChooseRow(input, kFirstRowY + kRowHeight);
    ChooseRow(input, kFirstRowY);
    SteadyShot("bubbles_whatsapp");
    ColumnFollowsTheWindow(input);
    if (HasFatalFailure()) return;
    LongMessageStaysInItsBubble(input);
    if (HasFatalFailure()) return;

    // Messages: a sent message (blue) and a received one (grey), whole within the pane: no part
    // of the sent bubble, its tail included, reaches the pane's last pixels.
    ShowPage(input, kMessagesLabelY);
    if (HasFatalFailure()) return;
    ChooseRow(input, kFirstRowY + kRowHeight);
    SteadyShot("bubbles_messages_sent");
    EXPECT_GT(Count(Pane(), kSentBubble), 1000) << "the sent bubble shows";
    EXPECT_EQ(Count(PixelsIn(kPaneRight - 8, kPaneTop, 8, kPaneHeight), kSentBubble), 0)
        << "the sent bubble keeps clear of the pane's right edge";
    ChooseRow(input, kFirstRowY);
    SteadyShot("bubbles_messages_received");

    // The cell tip of a cut message text, in the skin's hint colours with a frame, staying while
    // the pointer rests on it; the row a wheel step brings under the pointer shows a cut text too.
    const int pointer_row = CutRowBeforeAnotherOne();
    ASSERT_GE(pointer_row, 0) << "no two cut texts a wheel step apart";
    const int pointer_y = kFirstRowY + pointer_row * kRowHeight;
    const std::size_t tips_from = Log().size();
    input.Move(kListLeft + 60, pointer_y);
    input.Move(kListLeft + 62, pointer_y + 1);
    TShownTip tip;
    ASSERT_TRUE(WaitFor(
        [&] {
          tip = ShownTip();
          return tip.shown;
        },
        "the cell tip"));
    EXPECT_GT(tip.text.size(), 40u) << "the whole of a cut text";
    // The tip's window is mapped before the server has its first paint on the screen.
    EXPECT_TRUE(WaitFor(
        [&] {
          return ScreenPixel(tip.x, tip.y) == kTipFrame &&
                 ScreenPixel(tip.x + tip.width - 1, tip.y + tip.height - 1) == kTipFrame &&
                 ScreenPixel(tip.x + 2 * scale, tip.y + tip.height / 2) == kTipColour;
        },
        "the cell tip painted"));
    EXPECT_EQ(ScreenPixel(tip.x, tip.y), kTipFrame);
    EXPECT_EQ(ScreenPixel(tip.x + tip.width - 1, tip.y + tip.height - 1), kTipFrame);
    EXPECT_EQ(ScreenPixel(tip.x + 2 * scale, tip.y + tip.height / 2), kTipColour);
    Shot("bubbles_cell_tip");
    // The hover look of the row under the pointer, and of the row below it.
    const unsigned hovered = PixelAt(kRowBlankX, pointer_y);
    const unsigned plain = PixelAt(kRowBlankX, pointer_y + kRowHeight);
    EXPECT_NE(hovered, plain) << "the row under the pointer has its hover look";
    TipStaysWhileThePointerRests(tip, tips_from);
    // A wheel step moves the rows under the resting pointer: the row now there takes the hover
    // look and, as the pointer rests on it, the tip with its own text.
    input.Wheel(-1);
    EXPECT_TRUE(WaitFor(
        [&] {
          return PixelAt(kRowBlankX, pointer_y) == hovered && PixelAt(kRowBlankX, pointer_y + kRowHeight) == plain &&
                 PixelAt(kRowBlankX, pointer_y - kRowHeight) == plain;
        },
        "the hover look on the row now under the pointer"));
    EXPECT_TRUE(WaitFor(
        [&] {
          const TShownTip now = ShownTip();
          return now.shown && now.text != tip.text;
        },
        "the tip of the row now under the pointer"));
    Shot("bubbles_cell_tip_after_wheel");
  }
};

TEST_F(BubbleWalk, BubblesAndCellTipsAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
