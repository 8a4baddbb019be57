// Message databases of other shapes in the real program, as a user who scans an old phone's
// backup meets them: the message database of iOS 5 (SMS dated since 1970, iMessages since 2001,
// MMS texts in their parts, conversations by the database's groups, whose numbers messages write
// two ways) in a backup of iOS 5.1.1, and a backup of
// iOS 9 whose message table lost its text column (dropped, the file rewritten). And a current
// phone's: a backup of iOS 16 whose messages keep their words only in attributedBody (a text of
// 2,359 bytes among them, and deleted ones), at scale 1 and 2, the long one looked at whole in its
// bubble. Each backup is written by makebackup with the database fixturegen makes, scanned from
// the backup list, its Messages page looked at, and its messages recovered to a folder, whose
// Messages.html is read.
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
#include "tools/fixturegen/sms_ios16.h"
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
    ScanTheBackupToItsResults(input);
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

// A current phone's backup, at scale 1 and at scale 2 (on a screen large enough for the window).
class MessageBodiesWalk : public MessageLayoutsWalk {
 protected:
  MessageBodiesWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  // The Messages page's detail pane (logical pixels), the room at its right edge where its bar
  // stands, the least room between a bubble's edge and its text.
  static constexpr int kPaneLeft = 632, kPaneTop = 160, kPaneRight = 898, kPaneHeight = 360;
  static constexpr int kBarRoom = 18, kTextRoom = 6;
  static constexpr int kSearchStripX = 720, kSearchStripY = 104, kSearchTextX = 800, kSearchTextY = 104;

  std::vector<unsigned> Pane() { return PixelsIn(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight); }

  // Finds the long message by its marker through the search box: every line of its 2,359 bytes
  // stands inside the bubble, which fills the pane, and the pane scrolls through it.
  void LongMessageWholeInItsBubble(TServerInput& input, const std::string& shots) {
    input.Move(400, 10);
    SteadyWindow();
    const auto search_box_left = [&] {
      const std::vector<unsigned> strip = PixelsIn(kSearchStripX, kSearchStripY, 60, 1);
      for (int x = 1; x < 60 * scale_; ++x)
        if (strip[static_cast<std::size_t>(x)] != strip[1]) return x;
      return -1;
    };
    const int unfocused = search_box_left();
    const std::vector<unsigned> before = Pane();
    input.Click(kSearchTextX, kSearchTextY);
    ASSERT_TRUE(WaitFor(
        [&] {
          const int now = search_box_left();
          return now >= 0 && now < unfocused;
        },
        "the search box's focus frame"));
    input.Type("sms#00000" + std::to_string(kIos16LongRow));
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return Pane() != before; }, "the pane to show the long message"));
    SteadyShot(shots + "_long_message");
    const int width = (kPaneRight - kPaneLeft) * scale_;
    const std::vector<unsigned> pane = SteadyPixels(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight);
    const TBubbleTextFit fit = BubbleTextFit(pane, width, kBarRoom * scale_, kTextRoom * scale_);
    EXPECT_EQ(fit.rows_too_close, 0) << "a line reaches the bubble's edge, first at row " << fit.first_too_close;
    EXPECT_GT(fit.text_rows, kPaneHeight * scale_ / 2) << "the text fills the pane";
    // The wheel over the pane scrolls on through the message.
    const std::vector<unsigned> top = Pane();
    input.Move(kPaneLeft + 100, kPaneTop + 150);
    input.Wheel(-10);
    EXPECT_TRUE(WaitFor([&] { return Pane() != top; }, "the pane to scroll"));
    input.Move(400, 10);
    SteadyShot(shots + "_long_message_scrolled");
    const std::vector<unsigned> scrolled = SteadyPixels(kPaneLeft, kPaneTop, kPaneRight - kPaneLeft, kPaneHeight);
    EXPECT_EQ(BubbleTextFit(scrolled, width, kBarRoom * scale_, kTextRoom * scale_).rows_too_close, 0);
  }

  // Scans a backup of iOS 16 with the schema's database (made anew: a walk's start forgets the
  // folders of the one before) and looks at the Messages page: `rows` listed, nothing said to be
  // read in part.
  // `read_in_part`: the scan's notice says Messages were read in part; answered by keyboard.
  void ScanAndLook(const std::string& schema, const std::string& shots, int rows, bool read_in_part = false) {
    MakeBackupWith(schema, "db", "16.5");
    if (HasFatalFailure()) return;
    StartProgram();
    input_ = std::make_unique<TServerInput>(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input_->Open());
    ScanTheBackup(*input_);
    if (HasFatalFailure()) return;
    if (read_in_part) {
      const std::string notice = AnswerTheScanNotice(*input_, shots + "_notice");
      EXPECT_NE(notice.find("Messages could be read only in part: some of its records hold values that cannot be read."),
                std::string::npos)
          << notice;
      ASSERT_TRUE(WaitForButton(870, 570)) << Log();
    }
    input_->Move(400, 10);
    SteadyShot(shots + "_messages_page");
    const std::string log = Log().substr(log_start_);
    if (read_in_part) {
      EXPECT_NE(log.find("Category 3 read in part"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("Category 3 "), std::string::npos) << log;
    }
    if (rows >= 0) EXPECT_EQ(MessageRows(), rows) << log;
  }

  std::unique_ptr<TServerInput> input_;
};

TEST_F(MessageBodiesWalk, AnIos16BackupShowsTheWordsOfItsAttributedBodiesAtScale1And2) {
  scale_ = 1;
  ScanAndLook("sms-16", "msgbody_s1", FixtureIos16Rows(false));
  if (HasFatalFailure()) return;
  // Saved: every message with its words, each in its own bubble at its own date (the deleted one
  // whose record lost its end, with its date, keeps the start of its words, marked as such).
  const std::string page = RecoverMessages(*input_, "msgbody_Messages");
  ASSERT_FALSE(page.empty()) << "no Messages.html under " << Target();
  const auto escaped = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
  };
  int dated = 0;
  for (int n = 0; n < FixtureIos16Rows(false); ++n) {
    const TIos16Message m = FixtureIos16Message(false, n);
    SCOPED_TRACE("message " + std::to_string(n));
    const std::string bubble = BubbleAt(page, m.date);
    if (bubble.empty()) {
      EXPECT_TRUE(m.deleted) << "no bubble at its date";
      const std::string marker = m.Shown().substr(0, m.Shown().find(' '));
      EXPECT_EQ(Count(page, marker), 1) << marker;
      continue;
    }
    ++dated;
    EXPECT_EQ(bubble, escaped(m.Shown())) << bubble.substr(0, 80);
  }
  EXPECT_GE(dated, FixtureIos16Rows(false) - 1);
  EXPECT_EQ(BubbleAt(page, FixtureIos16Message(false, kIos16LongRow).date).size(), 2359u);
  EXPECT_EQ(Count(page, "sms#0000"), FixtureIos16Rows(false));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
  LongMessageWholeInItsBubble(*input_, "msgbody_s1");
  if (HasFatalFailure()) return;

  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  scale_ = 2;
  ScanAndLook("sms-16", "msgbody_s2", FixtureIos16Rows(false));
  if (HasFatalFailure()) return;
  LongMessageWholeInItsBubble(*input_, "msgbody_s2");
}

// Bodies damaged in every way among readable ones (lengths past the value, 0xFFFFFFFF, a class
// chain of 100,000, 100,000 nested objects ...): the scan reads on past each; a message whose body
// cannot be read, kept or deleted, is listed saying so and saved saying so, and the notice counts
// Messages as read in part; every readable message keeps its words.
TEST_F(MessageBodiesWalk, DamagedBodiesStopNothing) {
  ScanAndLook("sms-16-hostile", "msgbody_damaged", -1, true);
  if (HasFatalFailure()) return;
  // Every message is listed but a deleted one whose record is not whole (a freed cell's header
  // took its start): it may be.
  const TFixtureOracle oracle = Oracle("sms-16-hostile");
  const auto surely_listed = [&](int n) {
    return !FixtureIos16Message(true, n).deleted || oracle.rows[static_cast<std::size_t>(n)].record_intact;
  };
  int at_least = 0, unreadable_at_least = 0;
  for (int n = 0; n < FixtureIos16Rows(true); ++n) {
    at_least += surely_listed(n) ? 1 : 0;
    unreadable_at_least += surely_listed(n) && FixtureIos16Message(true, n).Shown().empty() ? 1 : 0;
  }
  const int listed = MessageRows();
  EXPECT_GE(listed, at_least) << Log().substr(log_start_);
  EXPECT_LE(listed, FixtureIos16Rows(true));
  if (HasFatalFailure()) return;
  TServerInput& input = *input_;
  // Further down the first conversation: the messages whose bodies cannot be read, each listed
  // saying so.
  const std::vector<unsigned> list = PixelsIn(232, 200, 390, 340);
  input.Move(400, 400);
  input.Wheel(-2);
  EXPECT_TRUE(WaitFor([&] { return PixelsIn(232, 200, 390, 340) != list; }, "the list to scroll"));
  input.Move(400, 10);
  SteadyShot("msgbody_damaged_unknown_texts");
  const std::string page = RecoverMessages(input, "msgbody_damaged_Messages");
  ASSERT_FALSE(page.empty()) << "no Messages.html under " << Target();
  EXPECT_EQ(Count(page, "Date: "), listed);
  for (int n = 0; n < FixtureIos16Rows(true); ++n) {
    const TIos16Message m = FixtureIos16Message(true, n);
    if (!surely_listed(n) && BubbleAt(page, m.date).empty()) continue;
    if (m.Shown().empty()) {
      EXPECT_NE(BubbleAt(page, m.date).find("class=\"unreadable\">[this message"), std::string::npos) << "message " << n;
      continue;
    }
    EXPECT_EQ(BubbleAt(page, m.date), m.Shown()) << "message " << n;
  }
  EXPECT_GE(Count(page, "class=\"unreadable\""), unreadable_at_least);
  EXPECT_EQ(Count(page, "\"></p>"), 0) << "no empty bubble";
}

// Deleted messages whose words cannot be read from what is left of them (a body damaged in any
// way beside a text "", records that later messages cut before their words, their dates gone with
// their tails): listed first in their conversations, the first of them in the pane saying so, each
// saved saying so; at scale 1 and 2. Only a record cut inside a body that is no archive, its date
// gone too, is no message to list.
TEST_F(MessageBodiesWalk, DeletedMessagesWhoseWordsCannotBeReadAreListedAndSavedSayingSo) {
  int kept = 0, deleted = 0;
  for (int n = 0; n < FixtureIos16Rows(TIos16Set::DeletedUnreadable); ++n) {
    const TIos16Message m = FixtureIos16Message(TIos16Set::DeletedUnreadable, n);
    kept += m.deleted ? 0 : 1;
    deleted += m.deleted && m.cut != TIos16Cut::InBody ? 1 : 0;
  }
  for (const int scale : {1, 2}) {
    scale_ = scale;
    const std::string shots = "msgbody_deleted_unreadable_s" + std::to_string(scale);
    ScanAndLook("sms-16-deleted-unreadable", shots, kept + deleted, true);
    if (HasFatalFailure() || scale == 2) return;
    const std::string page = RecoverMessages(*input_, shots + "_Messages");
    ASSERT_FALSE(page.empty()) << "no Messages.html under " << Target();
    // All but the one cut inside its string, which keeps the string's start.
    EXPECT_EQ(Count(page, "<em class=\"unreadable\">[this message's text cannot be read]</em>"), deleted - 1);
    EXPECT_EQ(Count(page, "\"></p>"), 0) << "no empty bubble";
    ASSERT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
    EndProgramAndForgetIt();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
