// The choices and signs of the program as a user meets them, by their pixels, at scale 1 and 2: the
// notice after a scan read in part wears the banner's amber sign (no blue "i"); every drop-down
// list (a page's filter, the settings dialog's language) marks its choice as the record lists mark
// a selected row, with no green; the category column is one Tab stop (one Tab from the category
// shown to its filter, Shift+Tab back, Down shows the category below); every dialog opens with its
// focus visible, the recover dialog's on its radio and caption, framed with room; its "Edit ..."
// chooser opens in the offered folder's nearest existing parent (Return there takes that folder);
// the Notes columns share the room when maximised (Title grows with Content, Date keeps its width)
// and come back restored. Each step leaves a screenshot.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

// The accent of the focus frame (0xRRGGBB), the skin's list choice, the amber of "read in part"
// and the blue of the information sign.
constexpr unsigned kAccent = 0x34B0FF;
constexpr unsigned kChoice = 0x1C3550;
constexpr unsigned kWarning = 0xE8A33D;
constexpr unsigned kInfoBlue = 0x34AFFF;
constexpr unsigned kOldGreen = 0x2B7800;
// The messages database of the sample backup, replaced by one that lacks a table.
constexpr char kMessagesId[] = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
constexpr char kNotesId[] = "ca3bc056d4da0bbf88b5fb3be254f3b7147e639c";

// Points of the main window (logical pixels).
constexpr int kLabelLeft = 38, kLabelWidth = 138, kLabelHeight = 20;
constexpr int kMessagesTop = 239, kContactsTop = 279, kNotesTop = 408;
constexpr int kFilterX = 300, kFilterY = 104;                   // a page's filter face
constexpr int kFilterLeft = 226, kFilterTop = 85, kFilterWidth = 200, kFilterHeight = 40;
constexpr int kRecoverX = 804, kRecoverY = 586;                 // RECOVER on the results page
constexpr int kRadioLeft = 192, kRadioTop = 263;                // the recover dialog's "Recover to PC"
constexpr int kEditX = 676, kEditY = 269;                       // its "Edit ..."
constexpr int kDialogOkX = 661, kDialogOkY = 392;               // its OK
constexpr int kHeaderTop = 126, kHeaderHeight = 20;             // the list's header row

// A rectangle of logical pixels, edges included.
struct TBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
};

bool Ink(unsigned p) { return ((p >> 16) & 0xFF) > 0x70 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) > 0x70; }

class ChoicesWalk : public ProgramWalk {
 protected:
  ChoicesWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  void ReplaceBackupFile(const std::string& id, const std::string& schema) {
    const std::string database = dir_.Path() + schema + ".db";
    if (!FileExists(database)) ASSERT_EQ(RunProgram({TestBinDir() + "fixturegen", schema, database}), 0) << schema;
    ReplaceSampleBackupFile(id, database);
  }

  // The box (logical pixels) of the accent's pixels in a rectangle (empty: none).
  TBox AccentBox(int left, int top, int width, int height) {
    const int s = scale_;
    const std::vector<unsigned> pixels = PixelsIn(left, top, width, height);
    TBox box{left + width, top + height, left - 1, top - 1};
    for (int y = 0; y < height * s; ++y) {
      for (int x = 0; x < width * s; ++x) {
        if (pixels[static_cast<std::size_t>(y) * width * s + x] != kAccent) continue;
        box = {std::min(box.left, left + x / s), std::min(box.top, top + y / s), std::max(box.right, left + x / s),
               std::max(box.bottom, top + y / s)};
      }
    }
    return box;
  }
  bool AccentIn(int left, int top, int width, int height) { return !AccentBox(left, top, width, height).Empty(); }
  bool CategoryFramed(int label_top) {
    return AccentIn(kLabelLeft - 3, label_top - 2, 1, kLabelHeight) &&
           AccentIn(kLabelLeft, label_top - 2, kLabelWidth / 2, 1);
  }

  // The left edges (logical pixels) of the captions in the list's header, from the left: runs of
  // columns with ink, apart by more than 12 pixels.
  std::vector<int> HeaderCaptions() {
    const int s = scale_;
    const int left = 222, width = 900 - 222 - 2;
    const std::vector<unsigned> pixels = SteadyPixels(left, kHeaderTop, width, kHeaderHeight);
    std::vector<int> starts;
    int last = -100;
    for (int x = 0; x < width * s; ++x) {
      bool ink = false;
      for (int y = 0; y < kHeaderHeight * s && !ink; ++y) ink = Ink(pixels[static_cast<std::size_t>(y) * width * s + x]);
      if (!ink) continue;
      if (x / s - last > 12) starts.push_back(left + x / s);
      last = x / s;
    }
    return starts;
  }

  // After the scan read in part: the notice with the banner's amber sign, no blue "i"; Return
  // answers it.
  void NoticeWearsTheBannersSign(TServerInput& input) {
    ASSERT_TRUE(WaitForLog("Scan ended: ")) << Log();
    ASSERT_TRUE(WaitForLog("Not all was read; the user is told: ")) << Log();
    // The notice's window, over the main window. A busy machine may show it well after the log
    // says so, and the screen may still show the scan's pages then, whose deleted records have
    // amber marks: the sign is looked for in the notice only.
    const int s = scale_;
    const auto notice_shown = [&](TShownWindow* notice) {
      for (const TShownWindow& w : ShownWindows()) {
        if (w.x <= WindowLeft() || w.y <= WindowTop() || w.x + w.width >= WindowLeft() + 900 * s ||
            w.y + w.height >= WindowTop() + 615 * s)
          continue;
        if (notice != nullptr) *notice = w;
        return true;
      }
      return false;
    };
    TShownWindow notice;
    ASSERT_TRUE(WaitFor([&] { return notice_shown(&notice); }, "the notice's window"));
    // The box's left part, where its sign stands.
    const int kLeft = (notice.x - WindowLeft()) / s, kTop = (notice.y - WindowTop()) / s;
    const int kWidth = std::min(160, notice.width / s), kHeight = notice.height / s;
    const auto near = [](unsigned p, unsigned colour) {
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 0x20)
          return false;
      return true;
    };
    // The sign: the box of the largest band of amber rows of the region.
    const auto amber_box = [&](const std::vector<unsigned>& pixels, int* amber = nullptr) {
      TBox best{kWidth * s, kHeight * s, -1, -1}, band = best;
      int best_count = 0, band_count = 0, gap = 0;
      for (int y = 0; y <= kHeight * s; ++y) {
        int row = 0;
        for (int x = 0; y < kHeight * s && x < kWidth * s; ++x)
          if (near(pixels[static_cast<std::size_t>(y) * kWidth * s + x], kWarning)) {
            ++row;
            band = {std::min(band.left, x), std::min(band.top, y), std::max(band.right, x), std::max(band.bottom, y)};
          }
        band_count += row;
        gap = row > 0 ? 0 : gap + 1;
        if (gap > 2 * s || y == kHeight * s) {
          if (band_count > best_count) best = band, best_count = band_count;
          band = {kWidth * s, kHeight * s, -1, -1};
          band_count = 0;
        }
      }
      if (amber != nullptr) *amber = best_count;
      return best;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
          int amber = 0;
          const TBox box = amber_box(PixelsIn(kLeft, kTop, kWidth, kHeight), &amber);
          return amber > 60 * s * s && box.bottom - box.top + 1 >= 16 * s;
        },
        "the notice's amber sign"));
    SteadyWindow();
    // The sign: the box of its amber pixels, as large as the box's sign, with nothing blue in it.
    const std::vector<unsigned> pixels = PixelsIn(kLeft, kTop, kWidth, kHeight);
    const TBox sign = amber_box(pixels);
    ASSERT_FALSE(sign.Empty());
    EXPECT_GE(sign.right - sign.left + 1, 16 * s) << "the sign's width";
    EXPECT_GE(sign.bottom - sign.top + 1, 16 * s) << "the sign's height";
    int blue = 0;
    for (int y = sign.top; y <= sign.bottom; ++y)
      for (int x = sign.left; x <= sign.right; ++x) blue += near(pixels[static_cast<std::size_t>(y) * kWidth * s + x], kInfoBlue) ? 1 : 0;
    EXPECT_EQ(blue, 0) << "blue in the notice's sign";
    Shot("choices_notice_read_in_part");
    // Return is the box's OK (it opens with OK marked): the sign goes with the box.
    const int sign_left = kLeft + sign.left / s, sign_top = kTop + sign.top / s;
    const int sign_width = (sign.right - sign.left) / s + 1, sign_height = (sign.bottom - sign.top) / s + 1;
    const std::vector<unsigned> with_sign = PixelsIn(sign_left, sign_top, sign_width, sign_height);
    input.Press("Return");
    EXPECT_TRUE(WaitFor([&] { return !notice_shown(nullptr); }, "the notice's window closed"));
    // The main window paints what the box uncovers.
    EXPECT_TRUE(WaitFor([&] { return PixelsIn(sign_left, sign_top, sign_width, sign_height) != with_sign; },
                        "the notice gone"));
    SteadyWindow();
  }

  // A drop-down dropped by a click at (x, y) shows its choice in the skin's choice colour within
  // the rectangle, and nothing green; Escape closes it.
  void DropDownShowsTheSkinsChoice(TServerInput& input, int x, int y, const TBox& list, const std::string& shot) {
    SCOPED_TRACE(shot);
    const int w = list.right - list.left + 1, h = list.bottom - list.top + 1;
    // What lies there before in the choice's colour (a selected row of a list below).
    const int before = PixelsNear(list.left, list.top, w, h, kChoice);
    input.Click(x, y);
    ASSERT_TRUE(WaitFor([&] { return PixelsNear(list.left, list.top, w, h, kChoice) > before + 200 * scale_ * scale_; },
                        "the list's choice in the skin's colour"));
    SteadyPixels(list.left, list.top, w, h);
    EXPECT_EQ(PixelsNear(list.left, list.top, w, h, kOldGreen), 0) << "green in the list";
    Shot(shot);
    input.Press("Escape");
    EXPECT_TRUE(WaitFor([&] { return PixelsNear(list.left, list.top, w, h, kChoice) <= before + 20 * scale_ * scale_; },
                        "the list closed"));
  }

  // Clicks a category's name and waits for its page: the selection bar comes to its row.
  void ClickCategory(TServerInput& input, int label_top) {
    const int y = label_top + kLabelHeight / 2;
    const unsigned unmarked = PixelAt(150, y);
    input.Click(61, y);
    input.Move(400, 10);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(150, y) != unmarked; }, "the category's page"));
  }

  // One Tab from the category shown to its filter; Shift+Tab back; Down shows the category below.
  void TheCategoryColumnIsOneTabStop(TServerInput& input) {
    // Messages is shown (it has checked records); a click on it gives it the keyboard.
    input.Click(61, kMessagesTop + kLabelHeight / 2);
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return CategoryFramed(kMessagesTop); }, "Messages framed after its click"));
    input.Press("Tab");
    EXPECT_TRUE(WaitFor([&] { return AccentIn(kFilterLeft, kFilterTop, kFilterWidth, kFilterHeight); },
                        "the filter framed after one Tab"));
    EXPECT_TRUE(WaitFor([&] { return !AccentIn(20, 110, 180, 330); }, "no frame left in the category column"));
    Shot("choices_one_tab_to_the_filter");
    input.Press("ISO_Left_Tab");
    EXPECT_TRUE(WaitFor([&] { return CategoryFramed(kMessagesTop); }, "Messages framed after Shift+Tab"));
    // The filter's frame goes in a paint of its own, which a busy machine may give later.
    EXPECT_TRUE(WaitFor([&] { return !AccentIn(kFilterLeft, kFilterTop, kFilterWidth, kFilterHeight); },
                        "the filter's frame gone after Shift+Tab"));
    const int contacts_y = kContactsTop + kLabelHeight / 2;
    const unsigned contacts_before = PixelAt(150, contacts_y);
    input.Press("Down");
    EXPECT_TRUE(WaitFor([&] { return CategoryFramed(kContactsTop); }, "Contacts framed after Down"));
    EXPECT_TRUE(WaitFor([&] { return PixelAt(150, contacts_y) != contacts_before; }, "Contacts shown after Down"));
    Shot("choices_down_shows_contacts");
  }

  // The settings dialog opens with its language list framed; its list marks English in the skin's
  // choice colour.
  void SettingsList(TServerInput& input) {
    OpenOptionsMenu(input);
    if (HasFatalFailure()) return;
    input.Click(877, 32);
    ASSERT_TRUE(WaitForButton(520, 408)) << Log().substr(log_start_);
    EXPECT_TRUE(WaitFor([&] { return AccentIn(395, 258, 230, 48); }, "the settings dialog's first stop framed"));
    SteadyWindow();
    Shot("choices_settings_opens_framed");
    DropDownShowsTheSkinsChoice(input, 480, 282, {420, 300, 560, 318}, "choices_settings_language_list");
    input.Click(620, 417);  // Cancel
    // The dialog gone (RECOVER, beside it, shows all along).
    EXPECT_TRUE(WaitFor([&] { return !ButtonShows(520, 408); }, "the settings dialog closed"));
    EXPECT_TRUE(WaitForButton(870, 570));
  }

  // The recover dialog opens with its first radio framed with its caption and room; its chooser
  // opens where `expected` says; Return there takes that folder, and OK recovers into it.
  void RecoverDialog(TServerInput& input, const std::string& expected) {
    input.Click(kRecoverX, kRecoverY);
    ASSERT_TRUE(WaitForButton(630, kDialogOkY)) << Log().substr(log_start_);
    TBox frame;
    EXPECT_TRUE(WaitFor(
        [&] {
          frame = AccentBox(kRadioLeft - 12, kRadioTop - 10, 200, 36);
          return !frame.Empty();
        },
        "the dialog opens with its radio framed"));
    SteadyWindow();
    frame = AccentBox(kRadioLeft - 12, kRadioTop - 10, 200, 36);
    // The radio's circle (12 pixels in its 16) and the caption within, with room.
    EXPECT_LE(frame.left, kRadioLeft - 3) << "room left of the circle";
    EXPECT_LE(frame.top, kRadioTop - 2) << "room above";
    EXPECT_GE(frame.bottom, kRadioTop + 16 + 1) << "room below";
    int caption_right = -1;
    {
      const int s = scale_;
      const int left = kRadioLeft + 20, width = frame.right - 1 - left;
      const std::vector<unsigned> pixels = PixelsIn(left, kRadioTop, std::max(width, 1), 16);
      for (int x = 0; x < width * s; ++x)
        for (int y = 0; y < 16 * s; ++y)
          if (Ink(pixels[static_cast<std::size_t>(y) * width * s + x])) caption_right = left + x / s;
    }
    EXPECT_GT(caption_right, kRadioLeft + 60) << "the caption within the frame";
    EXPECT_GE(frame.right - caption_right, 2) << "room right of the caption";
    Shot("choices_recover_dialog_opens_framed");
    // The chooser, in the offered folder's nearest existing parent.
    input.Click(kEditX, kEditY);
    ASSERT_TRUE(WaitFor([&] { return ShowsWindowTitled("Select a Folder"); }, "the folder chooser"));
    // Once it has drawn its list.
    std::vector<unsigned> screen = ScreenPixels(0, 0, screen_width_, screen_height_);
    WaitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          std::vector<unsigned> now = ScreenPixels(0, 0, screen_width_, screen_height_);
          const bool steady = now == screen;
          screen = std::move(now);
          return steady;
        },
        "the chooser to stop changing");
    Shot("choices_chooser_opens_in_the_nearest_folder");
    // Return takes the folder the chooser stands in (the pointer over it, for a desktop without a
    // window manager, where the keys go under the pointer).
    input.Move(450, 300);
    input.Press("Return");
    ASSERT_TRUE(WaitFor([&] { return !ShowsWindowTitled("Select a Folder"); }, "the chooser closed"));
    input.Click(kDialogOkX, kDialogOkY);
    ASSERT_TRUE(WaitForLog("recovery to path ")) << Log().substr(log_start_);
    const std::string log = Log().substr(log_start_);
    EXPECT_NE(log.find("recovery to path " + IncludeTrailingPathDelimiter(expected) + "Sample iPhone"),
              std::string::npos)
        << "the chooser stood in " << expected << "\n"
        << log;
    ASSERT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
    ASSERT_TRUE(WaitForButton(585, 380)) << Log().substr(log_start_);
    input.Press("Return");
    EXPECT_TRUE(WaitFor([&] { return !ButtonShows(585, 380); }, "the recovery's message closed"));
    EXPECT_TRUE(WaitForButton(870, 570));
  }

  // The Notes columns: Title and Content grow when maximised, Date keeps its width.
  void NotesColumns(TServerInput& input) {
    ClickCategory(input, kNotesTop);
    const std::vector<int> restored = HeaderCaptions();
    ASSERT_GE(restored.size(), 3u) << "the header's captions";
    const int date = restored[restored.size() - 2], content = restored.back();
    EXPECT_GT(content - date, 100) << "a Date column of dates";
    input.Click(861, 18);  // Maximize
    const int s = scale_;
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::vector<unsigned> p =
              ScreenPixels((screen_width_ / s - 30) * s, (screen_height_ / s - 45) * s, 1, 1);
          return !p.empty() && (p[0] & 0xFF) > 0xA0 && ((p[0] >> 16) & 0xFF) < 0x60;
        },
        "the maximised layout"));
    const int window_x = WindowLeft() / s;
    // The maximised window starts at the screen's corner: its header row from there.
    const auto wide_captions = [&] {
      std::vector<int> captions;
      const std::vector<unsigned> pixels = ScreenPixels(222 * s, kHeaderTop * s, (screen_width_ / s - 230) * s,
                                                        kHeaderHeight * s);
      const int width = screen_width_ / s - 230;
      int last = -100;
      for (int x = 0; x < width * s; ++x) {
        bool ink = false;
        for (int y = 0; y < kHeaderHeight * s && !ink; ++y) ink = Ink(pixels[static_cast<std::size_t>(y) * width * s + x]);
        if (!ink) continue;
        if (x / s - last > 12) captions.push_back(222 + x / s);
        last = x / s;
      }
      return captions;
    };
    // The columns take the new width in a paint of their own, which a busy machine may give after
    // the window's frame: the header is read once Date has moved right and its captions stand still.
    std::vector<int> wide = wide_captions();
    EXPECT_TRUE(WaitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          std::vector<int> now = wide_captions();
          const bool steady = now == wide && now.size() >= 3 && now[now.size() - 2] > date + 60;
          wide = std::move(now);
          return steady;
        },
        "the header of the maximised window"));
    Shot("choices_notes_maximised");
    ASSERT_GE(wide.size(), 3u);
    const int wide_date = wide[wide.size() - 2], wide_content = wide.back();
    EXPECT_GT(wide_date - restored[restored.size() - 3], date - restored[restored.size() - 3] + 60)
        << "Title grows when maximised";
    EXPECT_NEAR(wide_content - wide_date, content - date, 3) << "Date keeps its width";
    const int window_y = WindowTop() / s;
    input.Click(screen_width_ / s - 39 - window_x, 18 - window_y);  // Restore
    EXPECT_TRUE(WaitForButton(870, 570));
    // As maximised, the columns come back in a paint of their own.
    std::vector<int> back;
    EXPECT_TRUE(WaitFor(
        [&] {
          back = HeaderCaptions();
          return back == restored;
        },
        "the header of the restored window"));
    EXPECT_EQ(back, restored) << "restored, the columns are as before";
  }

  void Walk(int scale, const std::string& expected_chooser_folder) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;
    NoticeWearsTheBannersSign(input);
    if (HasFatalFailure()) return;
    DropDownShowsTheSkinsChoice(input, kFilterX, kFilterY, {236, 118, 400, 170}, "choices_filter_list");
    if (HasFatalFailure()) return;
    TheCategoryColumnIsOneTabStop(input);
    if (HasFatalFailure()) return;
    SettingsList(input);
    if (HasFatalFailure()) return;
    RecoverDialog(input, expected_chooser_folder);
    if (HasFatalFailure()) return;
    NotesColumns(input);
  }

  void PrepareBackup() {
    CopySampleBackup();
    if (HasFatalFailure()) return;
    ReplaceBackupFile(kMessagesId, "sms-38-no-chat-join");
    ReplaceBackupFile(kNotesId, "notes");
  }
};

TEST_F(ChoicesWalk, ChoicesSignsAndFramesInTheSkinsLookAtScale1And2) {
  // The first recovery offers the desktop's folder "Tovalin", not made yet: the chooser opens in
  // the desktop's folder.
  PrepareBackup();
  if (HasFatalFailure()) return;
  ForceDirectories(dir_.Path() + "home/Desktop");
  Walk(1, dir_.Path() + "home/Desktop");
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  // A folder recovered into before, beside the home folder and gone since: the chooser opens in
  // the folder it stood in, never at home.
  PrepareBackup();
  if (HasFatalFailure()) return;
  ForceDirectories(SettingsFolder());
  WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered/Tovalin\r\n");
  Walk(2, ExcludeTrailingPathDelimiter(dir_.Path()));
}

}  // namespace
