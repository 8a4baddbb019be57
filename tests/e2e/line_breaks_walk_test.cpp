// Messages of several lines as a user meets them, at scale 1 and 2: a sent message of three lines
// on the Messages page and one of two lines on the WhatsApp page, each found through the page's
// search box, show each line apart in the detail pane's bubble (bands of the bubble's light text
// with room between them), not one run of words. And a sent message of ten megabytes of line
// feeds on each page: shown in part, saved with every line. Each step leaves a screenshot.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/page_lines.h"
#include "tests/support/test_support.h"

namespace {

// The message databases of the sample backup.
constexpr char kMessagesId[] = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
constexpr char kWhatsappId[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";
// The texts given to a sent message of each: lines short enough that all of them would stand on
// one line of the bubble if the breaks were lost, and without letters that reach below the line.
// The word that starts each line is one no fixture text holds; the search finds the message by it.
constexpr char kSearchWord[] = "Kwxz";
constexpr char kThreeLines[] = "Kwxz one\nKwxz two\r\nKwxz ten";
constexpr char kTwoLines[] = "Kwxz one\nKwxz two";
// Points of the main window (logical pixels): the WhatsApp label, the search box's text, the
// detail pane and the room at its right edge where its bar stands.
constexpr int kWhatsappLabelY = 349;
constexpr int kSearchTextX = 800, kSearchTextY = 104;
constexpr int kPaneLeft = 632, kPaneTop = 160, kPaneRight = 898, kPaneHeight = 360, kBarRoom = 18;

struct TDatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Gives the first sent message of the database the text; "" when done, else what failed.
std::string GiveTextToASentMessage(const std::string& path, const std::string& update, const std::string& text) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  const std::unique_ptr<sqlite3, TDatabaseCloser> db(raw);
  if (opened != SQLITE_OK) return "cannot open " + path;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), update.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    return sqlite3_errmsg(db.get());
  sqlite3_bind_text(statement, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  const int stepped = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (stepped != SQLITE_DONE) return sqlite3_errmsg(db.get());
  return sqlite3_changes(db.get()) == 1 ? std::string() : "no sent message with a text";
}

class LineBreaksWalk : public ProgramWalk {
 protected:
  LineBreaksWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  // The sample backup with a sent message of each database given the text.
  void PrepareBackup(const std::string& message_text = kThreeLines, const std::string& whatsapp_text = kTwoLines) {
    CopySampleBackup();
    const struct {
      const char* id;
      const char* update;
      const std::string& text;
    } kChanges[] = {
        {kMessagesId,
         "UPDATE message SET text = ?1 WHERE ROWID = (SELECT MIN(ROWID) FROM message WHERE is_from_me = 1 AND "
         "length(text) > 0)",
         message_text},
        {kWhatsappId,
         "UPDATE ZWAMESSAGE SET ZTEXT = ?1 WHERE Z_PK = (SELECT MIN(Z_PK) FROM ZWAMESSAGE WHERE ZISFROMME = 1 AND "
         "length(ZTEXT) > 0)",
         whatsapp_text},
    };
    for (const auto& change : kChanges) {
      const std::string file = SampleBackupFile(change.id);
      ASSERT_FALSE(file.empty()) << change.id;
      ASSERT_EQ(GiveTextToASentMessage(file, change.update, change.text), "") << change.id;
    }
  }

  std::vector<unsigned> Pane() { return PixelsIn(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight); }

  // The bands of rows of the pane (left of its bar) that show the bubble's light text, each
  // apart from the next by at least one row without it.
  int TextBands(const std::vector<unsigned>& pane) const {
    const int width = (kPaneRight - kPaneLeft) * scale_;
    const int height = width > 0 ? static_cast<int>(pane.size()) / width : 0;
    int bands = 0;
    bool in_band = false;
    for (int y = 0; y < height; ++y) {
      bool light = false;
      for (int x = 0; x < width - kBarRoom * scale_ && !light; ++x)
        light = LightPixel(pane[static_cast<std::size_t>(y) * width + x]);
      if (light && !in_band) ++bands;
      in_band = light;
    }
    return bands;
  }

  // Shows the page (from its label, unless it shows already), finds the message by the search
  // word and counts its lines in the pane.
  void SeeLinesApart(TServerInput& input, int label_y, int lines, const std::string& shot) {
    if (label_y >= 0) ShowCategoryPage(input, label_y);
    if (HasFatalFailure()) return;
    const std::vector<unsigned> before = SteadyPixels(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight);
    input.Click(kSearchTextX, kSearchTextY);
    input.Type(kSearchWord);
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return Pane() != before; }, "the pane to show the message found"));
    SteadyShot(shot);
    const std::vector<unsigned> pane = SteadyPixels(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight);
    EXPECT_EQ(TextBands(pane), lines) << "each line of the message apart in its bubble";
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    PrepareBackup();
    if (HasFatalFailure()) return;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanTheBackupToItsResults(input);
    if (HasFatalFailure()) return;
    // The results page opens on Messages.
    SeeLinesApart(input, -1, 3, "lines_messages");
    if (HasFatalFailure()) return;
    SeeLinesApart(input, kWhatsappLabelY, 2, "lines_whatsapp");
  }
};

// The file of that name below the folder, "" when there is none.
std::string FileBelow(const std::string& folder, const std::string& name) {
  if (!std::filesystem::exists(folder)) return {};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() == name) return entry.path().string();
  return {};
}

TEST_F(LineBreaksWalk, MessagesOfSeveralLinesShowEachLineApartAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

// A sent message of ten megabytes of line feeds between two words on each page: its bubble shows
// its first words and the line that says it was saved whole (two bands of text, at scale 1 and 2);
// RECOVER saves both pages with every line of it, the first and the last words around the empty
// ones. Each line break costs the program what a character does: it ends the walk holding less
// than a gigabyte (with an element for each line break it held 1.7 GB in a Release build).
TEST_F(LineBreaksWalk, MessagesOfTenMegabytesOfLineFeedsAreShownInPartAndSavedWithEveryLine) {
  constexpr std::size_t kFeeds = std::size_t{10} << 20;
  const std::string first = std::string(kSearchWord) + " begins";
  const std::string last = std::string(kSearchWord) + " ends";
  const std::string text = first + std::string(kFeeds, '\n') + last;
  PrepareBackup(text, text);
  if (HasFatalFailure()) return;
  const std::string target = dir_.Path() + "recovered";
  ForceDirectories(SettingsFolder());
  WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + target + "\r\n");
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackupToItsResults(input);
  if (HasFatalFailure()) return;
  SeeLinesApart(input, -1, 2, "lines_feeds_messages");
  if (HasFatalFailure()) return;
  SeeLinesApart(input, kWhatsappLabelY, 2, "lines_feeds_whatsapp");
  if (HasFatalFailure()) return;

  constexpr int kMessageOkX = 585, kMessageOkY = 392;  // the OK of the box that ends the recovery
  Recover(input, kToPcX, kToPcY);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
  SteadyShot("lines_feeds_recovered");
  input.Click(kMessageOkX, kMessageOkY);
  const std::int64_t peak = PeakResidentBytes(program_->Pid());
  std::printf("The program's peak resident memory: %lld MB\n", static_cast<long long>(peak >> 20));
  RecordProperty("peak_resident_MB", std::to_string(peak >> 20));
  EXPECT_EQ(Log().find("recovery failed", log_start_), std::string::npos);
  for (const char* name : {"Messages.html", "WhatsAppHistory.html"}) {
    SCOPED_TRACE(name);
    const std::string file = FileBelow(target, name);
    ASSERT_FALSE(file.empty()) << "no " << name << " under " << target;
    const std::string page = ReadFileToString(file);
    const std::size_t begins = page.find(first);
    ASSERT_NE(begins, std::string::npos);
    const std::size_t bubble = page.rfind("<p class=", begins);
    ASSERT_NE(bubble, std::string::npos);
    const std::string_view from(std::string_view(page).substr(bubble));
    std::size_t index = 0, empty = 0;
    std::string first_line, last_line;
    const std::size_t lines =
        ReadShownLines(from, from.substr(0, from.find('>') + 1), 0, [&](const std::string& line) {
          if (index++ == 0) first_line = line;
          if (line.empty()) ++empty;
          last_line = line;
        });
    EXPECT_EQ(lines, kFeeds + 1);
    EXPECT_EQ(empty, kFeeds - 1);
    EXPECT_EQ(first_line, first);
    EXPECT_EQ(last_line, last);
    // About a byte for each line break.
    EXPECT_LT(page.size(), kFeeds + (std::size_t{1} << 20));
  }
  EXPECT_GT(peak, 0);
  // A Release build holds about 240 MB here, one with the sanitizers about 700 MB.
  EXPECT_LT(peak, std::int64_t{1} << 30) << "the program held " << (peak >> 20) << " MB";

  // At scale 2 the bubbles show the same two lines.
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  scale_ = 2;
  PrepareBackup(text, text);
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput scaled(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(scaled.Open());
  ScanTheBackupToItsResults(scaled);
  if (HasFatalFailure()) return;
  SeeLinesApart(scaled, -1, 2, "lines_feeds_messages");
  if (HasFatalFailure()) return;
  SeeLinesApart(scaled, kWhatsappLabelY, 2, "lines_feeds_whatsapp");
}

}  // namespace
