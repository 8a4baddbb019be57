// Backups whose data cannot all be read, as a user meets them in the real program: databases of
// real phones that lack a table or a column (the program stays up, lists every category, and
// names the ones read in part), and a private temporary folder on a full file system (said
// before the scan, with the choice to go on; then the categories whose working copies did not
// fit are named with the folder's room, and the scan is not called completed). The full folder
// is a small tmpfs where the machine lets the walk mount one, and always, besides, a folder whose
// writes fail with the system's ENOSPC through a preloaded library. The banner's text of a scan
// read in part stands whole under its heading, on further lines where one does not hold it, never
// cut with "...".

#include <cerrno>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

// The backup file ids of the databases the walks replace.
constexpr char kMessagesId[] = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
constexpr char kCalendarId[] = "2041457d5fe04d39d0ab481178355df6781e6858";
constexpr char kWhatsappId[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";

class UnreadPartsWalk : public ProgramWalk {
 protected:

  // Puts the generated database in place of a file of the sample backup.
  void ReplaceBackupFile(const std::string& id, const std::string& schema) {
    const std::string database = dir_.Path() + schema + ".db";
    ASSERT_EQ(RunProgram({TestBinDir() + "fixturegen", schema, database}), 0) << schema;
    ReplaceSampleBackupFile(id, database);
  }

  // After the scan: the message that names what was not read, its screenshot, then the results.
  // The box is as tall and wide as its text: it is answered by keyboard (Return is its OK).
  void ReadTheMessage(TServerInput& input, const std::string& named_shot, const std::string& results_shot) {
    ASSERT_TRUE(WaitForLog("Scan ended: ")) << Log();
    ASSERT_TRUE(WaitForLog("Not all was read; the user is told: ")) << Log();
    const std::vector<unsigned> with_box = SteadyWindow();
    Shot(named_shot);
    input.Press("Return");
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(0, 0, 900, 615) != with_box; }, "the message closing")) << Log();
    ASSERT_TRUE(WaitForButton(870, 570)) << Log();
    SteadyShot(results_shot);
    ASSERT_TRUE(program_ && program_->Running()) << "the program ended\n" << Log();
  }

  // Resting on the banner, cut with "...", shows its whole text as a tool tip below it.
  void RestOnTheBanner(TServerInput& input, const std::string& shot) {
    const std::vector<unsigned> below_banner = PixelsIn(80, 80, 600, 80);
    input.Move(300, 68);
    input.Move(302, 68);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(80, 80, 600, 80) != below_banner; }, "the banner's tool tip"));
    SteadyShot(shot);
  }

  std::string ScanLog() const { return Log().substr(log_start_); }

  // The banner's text under its heading stands whole at the window's default width: its lines,
  // bands of light rows in the band under the heading (down to where the category column starts
  // at the window's left edge: a banner grows for a long text), stay inside the text's room, and
  // the last one does not end in three dots (a text cut with "...").
  void ExpectTheBannersTextWhole() {
    // The band under the heading's line and the text's room (window pixels); a point of the
    // category column below its rows.
    constexpr int kLeft = 80, kTop = 56, kWidth = 810, kTextRight = 80 + 689, kEdge = 5, kColumnY = 545;
    const int s = scale_, w = kWidth * s;
    const unsigned column = SteadyPixels(kEdge, kColumnY, 1, 1).at(0);
    const std::vector<unsigned> edge = PixelsIn(kEdge, kTop, 1, kColumnY - kTop);  // s pixels a row
    int height = 0;
    while (height < kColumnY - kTop && edge[static_cast<std::size_t>(height) * s * s] != column) ++height;
    ASSERT_GT(height, 0) << "no banner above the category column";
    const int h = height * s;
    const std::vector<unsigned> band = SteadyPixels(kLeft, kTop, kWidth, height);
    const auto ink = [&](int x, int y) {
      const unsigned p = band[static_cast<std::size_t>(y) * w + x];
      return ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) > 0x80;
    };
    // The lines: runs of rows with ink.
    struct TLine {
      int top, bottom;  // rows, the bottom past the end
    };
    std::vector<TLine> lines;
    for (int y = 0; y < h; ++y) {
      bool any = false;
      for (int x = 0; x < w && !any; ++x) any = ink(x, y);
      if (!any) continue;
      if (!lines.empty() && lines.back().bottom >= y - 1) {
        lines.back().bottom = y + 1;
      } else {
        lines.push_back({y, y + 1});
      }
    }
    ASSERT_FALSE(lines.empty()) << "no text under the banner's heading";
    int right = -1;
    for (const TLine& line : lines)
      for (int y = line.top; y < line.bottom; ++y)
        for (int x = 0; x < w; ++x)
          if (ink(x, y)) right = std::max(right, x);
    EXPECT_LT(kLeft + right / s, kTextRight) << "the banner's text runs past its room";
    // The last line's marks (columns of ink apart from the next by an empty column), from the
    // right: three dots close a cut text, one a sentence.
    const TLine last = lines.back();
    struct TMark {
      int left, right, top, bottom;
    };
    std::vector<TMark> marks;
    for (int x = 0; x < w; ++x) {
      int top = -1, bottom = -1;
      for (int y = last.top; y < last.bottom; ++y)
        if (ink(x, y)) {
          if (top < 0) top = y;
          bottom = y + 1;
        }
      if (top < 0) continue;
      if (!marks.empty() && marks.back().right == x) {
        TMark& mark = marks.back();
        mark.right = x + 1;
        mark.top = std::min(mark.top, top);
        mark.bottom = std::max(mark.bottom, bottom);
      } else {
        marks.push_back({x, x + 1, top, bottom});
      }
    }
    const auto dot = [&](const TMark& m) { return m.right - m.left <= 3 * s && m.bottom - m.top <= 3 * s; };
    ASSERT_GE(marks.size(), 3u);
    const bool cut = dot(marks[marks.size() - 1]) && dot(marks[marks.size() - 2]) && dot(marks[marks.size() - 3]);
    EXPECT_FALSE(cut) << "the banner's text is cut with \"...\" (" << lines.size() << " lines)";
  }

  // The scan ended with every category ended and not called complete.
  void ExpectNotCalledComplete() {
    const std::string log = ScanLog();
    EXPECT_NE(log.find("Scan ended: finished"), std::string::npos) << log;
    EXPECT_EQ(log.find(", 0 categories unread, 0 damaged, 0 past the scan's budget, 0 read in part"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Scan failed"), std::string::npos) << log;
  }
};

TEST_F(UnreadPartsWalk, DatabasesLackingATableOrColumnAreNamedAndTheProgramStaysUp) {
  CopySampleBackup();
  ReplaceBackupFile(kMessagesId, "sms-38-no-chat-join");
  ReplaceBackupFile(kCalendarId, "calendar-10-no-calendar");
  ReplaceBackupFile(kWhatsappId, "whatsapp-no-sentdate");
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  ReadTheMessage(input, "60_missing_parts_named", "61_missing_parts_results");
  if (HasFatalFailure()) return;
  ExpectNotCalledComplete();
  ExpectTheBannersTextWhole();
  RestOnTheBanner(input, "61b_banner_tool_tip");
  if (HasFatalFailure()) return;
  const std::string log = ScanLog();
  for (const char* line : {"Category 3 read in part: part of its database is missing",
                           "Category 7 read in part: part of its database is missing",
                           "Category 10 read in part: some details are missing from its database"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The other categories are listed as ever.
  for (const char* count : {"LoadEndEx 2 Complete:True 443", "LoadEndEx 4 Complete:True 2329"})
    EXPECT_NE(log.find(count), std::string::npos) << count;
  EXPECT_EQ(log.find("LoadEndEx 3 Complete:True 0"), std::string::npos) << "no message listed";
  EXPECT_EQ(log.find("LoadEndEx 10 Complete:True 0"), std::string::npos) << "no WhatsApp message listed";
}

// The private temporary folder on a 2 MB tmpfs, filled: the question before the scan, "Go On",
// then the categories that could not be copied, named with the folder's room.
TEST_F(UnreadPartsWalk, AFullTemporaryFileSystemIsSaidBeforeAndAfterTheScan) {
  const std::string temp = dir_.Path() + "tmp";
  const TSmallDiskMount small(temp, 2 << 20);
  if (!small.Mounted()) GTEST_SKIP() << small.Why() << "; the walk with ENOSPC injected covers the full folder";
  // Filled to the last block.
  ASSERT_EQ(FillDisk(temp), ENOSPC);
  CopySampleBackup();
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  // The question comes before any category starts; its box is as tall as its text, so it is
  // answered by keyboard: Escape is its Cancel button, "Go On".
  ASSERT_TRUE(WaitForLog("the scan's working copies need")) << Log();
  ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(300, 150, 350, 350) > 1000; }, "the question's Choose Folder button"))
      << Log();
  // (The scanning view's busy sign turns meanwhile: the window never stands still.)
  Shot("62_temp_folder_too_small");
  input.Press("Escape");
  ASSERT_TRUE(WaitForLog("The scan goes on with the temporary folder as it is")) << Log();
  ReadTheMessage(input, "63_temp_full_named", "64_temp_full_results");
  if (HasFatalFailure()) return;
  ExpectNotCalledComplete();
  const std::string log = ScanLog();
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  EXPECT_NE(log.find("Category 3 unread: the temporary folder is full: "), std::string::npos) << log;
  EXPECT_NE(log.find("Category 10 unread: the temporary folder is full: "), std::string::npos) << log;
}

// The same full folder where none can be mounted: every write below the temporary folder fails
// with ENOSPC. The file system says it has room, so nothing is asked before the scan.
class InjectedFullFolderWalk : public UnreadPartsWalk {
 protected:
  void WalkWithWritesFailing(const std::string& shot_prefix) {
    const std::string shim = TestBinDir() + "libtovalin_enospc_shim.so";
    ASSERT_TRUE(FileExists(shim)) << shim;
    const ScopedEnv preload("LD_PRELOAD", shim);
    const ScopedEnv full("TOVALIN_TEST_FULL_FOLDER", dir_.Path() + "tmp");
    CopySampleBackup();
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;
    ReadTheMessage(input, shot_prefix + "_named", shot_prefix + "_results");
    if (HasFatalFailure()) return;
    ExpectNotCalledComplete();
    ExpectTheBannersTextWhole();
    RestOnTheBanner(input, shot_prefix + "_tool_tip");
    if (HasFatalFailure()) return;
    const std::string log = ScanLog();
    EXPECT_EQ(log.find("the scan's working copies need"), std::string::npos) << "asked though there was room";
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    for (const char* line :
         {"Category 3 unread: the temporary folder is full: ", "Category 10 unread: the temporary folder is full: ",
          "Category 7 read in part: the temporary folder is full: "})
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
};

TEST_F(InjectedFullFolderWalk, WritesFailingWithENOSPCNameTheCategoriesAndTheFullFolder) {
  WalkWithWritesFailing("65_enospc");
}

// The same at a screen scale of 2: the named categories and the message drawn at device resolution.
class InjectedFullFolderWalkAtScale2 : public InjectedFullFolderWalk {
 protected:
  InjectedFullFolderWalkAtScale2() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
    scale_ = 2;
  }
};

TEST_F(InjectedFullFolderWalkAtScale2, WritesFailingWithENOSPCAreNamedAtScale2) {
  WalkWithWritesFailing("67_enospc_scale2");
}

}  // namespace
