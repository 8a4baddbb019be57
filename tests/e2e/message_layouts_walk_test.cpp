// Message databases of other shapes in the real program, as a user who scans an old phone's
// backup meets them: the message database of iOS 5 (SMS dated since 1970, iMessages since 2001,
// MMS texts in their parts, conversations by the database's groups, whose numbers messages write
// two ways) in a backup of iOS 5.1.1, and a backup of
// iOS 9 whose message table lost its text column (dropped, the file rewritten). Each backup is
// written by makebackup with the database fixturegen makes, scanned from the backup list, its
// Messages page looked at, and its messages recovered to a folder, whose Messages.html is read.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"
#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/sms_ios5.h"

namespace {

namespace fs = std::filesystem;

// Points of the main window.
constexpr int kMessageOkX = 585, kMessageOkY = 392;
constexpr int kSearchX = 815, kSearchY = 104;  // the page's search box
// The results page's count of what is selected ("Selected 598 files.").
constexpr int kCountLeft = 380, kCountTop = 576, kCountWidth = 160, kCountHeight = 20;

constexpr char kUdid[] = "5a5e0000000000000000000000000000000a5e01";

class MessageLayoutsWalk : public ProgramWalk {
 protected:
  // A backup of the device (no device plugged) holding one message database made by fixturegen,
  // and the recovery folder the dialog offers.
  void MakeBackupWith(const std::string& schema, const std::string& kind, const std::string& version) {
    device_root_ = dir_.Path() + "no_device/";
    ForceDirectories(device_root_);
    const std::string database = dir_.Path() + schema + ".db";
    ASSERT_EQ(RunProgram({TestBinDir() + "fixturegen", schema, database}), 0) << schema;
    ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--kind", kind, "--version",
                          version, "--name", "Old iPhone", "--file", "HomeDomain", "Library/SMS/sms.db", database}),
              0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + Target() + "\r\n");
  }

  std::string Target() const { return dir_.Path() + "recovered"; }
  // What fixturegen says of the database's rows: which were deleted, and whose record survived.
  TFixtureOracle Oracle(const std::string& schema) const {
    return ReadOracle(dir_.Path() + schema + ".oracle.json");
  }

  // Scans the backup up to the results page, which opens on the Messages page.
  void ScanTheBackup(TServerInput& input) {
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;
    WaitForResultsPage();
  }

  // How many rows the Messages page listed, as the program logged it.
  int MessageRows() const {
    const std::string log = Log().substr(log_start_);
    std::smatch match;
    if (!std::regex_search(log, match, std::regex("LoadEndEx 3 Complete:True ([0-9]+)"))) return -1;
    return std::stoi(match[1]);
  }

  // RECOVER to the computer, into the folder offered; the saved Messages.html, kept beside the
  // screenshots for a look.
  std::string RecoverMessages(TServerInput& input, const std::string& kept_name) {
    Recover(input, kToPcX, kToPcY);
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
    EXPECT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
    input.Click(kMessageOkX, kMessageOkY);
    EXPECT_EQ(Log().find("recovery failed", log_start_), std::string::npos);
    std::string page;
    if (!fs::exists(Target())) return page;
    for (const auto& entry : fs::recursive_directory_iterator(Target()))
      if (entry.is_regular_file() && entry.path().filename() == "Messages.html") page = ReadFileToString(entry.path());
    if (!page.empty()) WriteStringToFile(TestBinDir() + "../e2e_shots/" + kept_name + ".html", page);
    return page;
  }

  // The text of the bubble that follows the date line of this date (seconds since 2001, shown
  // in local time as the page writes it); "" when the page has no such line.
  static std::string BubbleAt(const std::string& page, std::int64_t apple_seconds) {
    const std::time_t t = static_cast<std::time_t>(apple_seconds + 978307200);
    std::tm local{};
    localtime_r(&t, &local);
    char line[80];
    std::snprintf(line, sizeof line, "Date: %d-%d-%d %d:%02d:%02d</p>", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::size_t at = page.find(line);
    if (at == std::string::npos) return {};
    const std::size_t open = page.find('>', at + std::string(line).size());
    const std::size_t close = page.find("</p>", open);
    return open == std::string::npos || close == std::string::npos ? std::string() : page.substr(open + 1, close - open - 1);
  }

  // How often the page holds the text.
  static int Count(const std::string& page, const std::string& text) {
    int count = 0;
    for (std::size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1)) ++count;
    return count;
  }
};

TEST_F(MessageLayoutsWalk, AnIos5BackupListsItsMessagesByTheirGroupsDatedIn2012) {
  MakeBackupWith("sms-ios5", "mbdb", "5.1.1");
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackup(input);
  if (HasFatalFailure()) return;
  SteadyShot("msgdata_ios5_messages_page");
  const std::string log = Log().substr(log_start_);
  // Read whole: not said to be read in part, and every message listed.
  EXPECT_EQ(log.find("Category 3 "), std::string::npos) << log;
  EXPECT_NE(log.find(", 0 categories unread, 0 damaged, 0 past the scan's budget, 0 read in part"), std::string::npos)
      << log;
  EXPECT_GT(MessageRows(), 500) << log;

  const std::string page = RecoverMessages(input, "msgdata_ios5_Messages");
  ASSERT_FALSE(page.empty()) << "no Messages.html under " << Target();
  // Dated by their own counts: all in early 2012, none 31 years late.
  EXPECT_GT(Count(page, "Date: 2012-1-"), 100);
  EXPECT_GT(Count(page, "Date: 2012-2-"), 100);
  EXPECT_EQ(Count(page, "Date: 2043-"), 0);
  // In their conversations by the database's groups: each person's, however the messages write
  // the number (as typed, "(555) 010-0102", or as the network gives it, "+15550100102"), under
  // the address of the group's member; the group MMS's; none "unknown".
  for (const char* heading :
       {"to: (555) 010-0102<", "to: +15550100103<", "to: lena@example.com<", "to: +15550100100, +15550100101<"})
    EXPECT_EQ(Count(page, heading), 1) << heading;
  for (const char* split : {"to: +15550100102<", "to: (555) 010-0103<"}) EXPECT_EQ(Count(page, split), 0) << split;
  EXPECT_EQ(Count(page, "to: unknown"), 0);
  // MMS texts from their parts, iMessages in their own bubbles, the short replies of the
  // deleted messages ("?" and ":)") as texts.
  EXPECT_GT(Count(page, ">MMS "), 30);
  EXPECT_GT(Count(page, "triangle-isosceles-map3"), 10);
  EXPECT_GT(Count(page, ">?</p>"), 0);
  EXPECT_GT(Count(page, ">:)</p>"), 0);
  // Among them the deleted ones whose records survived, each at its own date.
  const TFixtureOracle oracle = Oracle("sms-ios5");
  std::set<std::string> deleted_replies;
  for (std::size_t n = 0; n < oracle.rows.size(); ++n) {
    const int k = static_cast<int>(n);
    if (!oracle.rows[n].deleted || !oracle.rows[n].record_intact || !FixtureIos5IsShortReply(k)) continue;
    EXPECT_EQ(BubbleAt(page, FixtureIos5AppleDate(k)), FixtureIos5Text(k)) << oracle.rows[n].marker;
    deleted_replies.insert(FixtureIos5Text(k));
  }
  EXPECT_EQ(deleted_replies.count("?") + deleted_replies.count(":)"), 2u);

  // On the page (searched for after the recovery, which saves what is listed, and once its
  // message has closed): the conversation of the number written two ways, whole under one heading.
  ASSERT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
  const std::vector<unsigned> count = PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight);
  // The box has taken the click (its hint goes, the caret comes) before the keys are typed: keys
  // that came before it would go elsewhere.
  const std::vector<unsigned> box = PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14);
  input.Click(kSearchX, kSearchY);
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14) != box; }, "the search box's caret"));
  input.Type("010-0102");
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight) != count; },
                      "the count of the messages found"));
  input.Move(400, 10);
  SteadyShot("msgdata_ios5_one_conversation");
}

TEST_F(MessageLayoutsWalk, AMessageTableWithoutItsTextListsEveryMessage) {
  MakeBackupWith("sms-51-no-text", "db", "9.3.5");
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackup(input);
  if (HasFatalFailure()) return;
  // The message that names what was not read comes first; Return answers it.
  ASSERT_TRUE(WaitForLog("Not all was read; the user is told: ")) << Log();
  Shot("msgdata_textless_read_in_part");
  const std::vector<unsigned> with_box = SteadyWindow();
  input.Press("Return");
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(0, 0, 900, 615) != with_box; }, "the message closing")) << Log();
  ASSERT_TRUE(WaitForButton(870, 570)) << Log();
  SteadyShot("msgdata_textless_messages_page");
  const std::string log = Log().substr(log_start_);
  // Read in part (the text column is missing), with every message listed: each attachment by
  // its name, every other message by its date.
  EXPECT_NE(log.find("Category 3 read in part"), std::string::npos) << log;
  EXPECT_EQ(log.find("Category 3 unread"), std::string::npos) << log;
  const TFixtureOracle oracle = Oracle("sms-51-no-text");
  const auto existing = static_cast<int>(
      std::count_if(oracle.rows.begin(), oracle.rows.end(), [](const TOracleRow& row) { return !row.deleted; }));
  ASSERT_GT(existing, 1000);
  EXPECT_GE(MessageRows(), existing) << log;

  const std::string page = RecoverMessages(input, "msgdata_textless_Messages");
  ASSERT_FALSE(page.empty()) << "no Messages.html under " << Target();
  EXPECT_GE(Count(page, "Date: "), existing);
  EXPECT_GT(Count(page, "IMG_"), 50);
  EXPECT_EQ(Count(page, "Lsms#"), 0) << "no text of the lost column";
}

}  // namespace
