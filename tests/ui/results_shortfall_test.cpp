// What the results page says when not every category could be read whole: a database that lacks
// a table or a column, and a private temporary folder too small for the scan's working copies
// (said before the scan starts, with the choice of another folder; said after it, by category
// with the folder's free and needed room, when the user goes on). The other categories are listed
// as ever, and "Scan completed." is said only when everything was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>

#include "controls/image_note.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/bitmap.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/small_disk.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "tools/mediagen/camera_roll.h"
#include "ui/msg_box.h"
#include "ui/page_interface.h"
#include "ui/results_page.h"

namespace {

const int kAnswerOwner = 0;

class ResultsShortfallTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    ScanAbortFlag = 0;
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 898, 589);
    form_->Show();
    page_ = MakeComponent<TFrameHoardexShowForm>(form_);
    page_->SetParent(form_);
    Pump();
  }
  void TearDown() override {
    RemoveQueuedCalls(&kAnswerOwner);
    if (page_ != nullptr) page_->Free();
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }

  // A backup with the generated databases at their places.
  std::string WriteBackup(const std::vector<std::pair<TBackupFileSpot, std::string>>& files) {
    const std::string folder = dir_.Path() + "backup" + std::to_string(++backups_) + "/";
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    for (const auto& [spot, schema] : files) {
      const std::string database = dir_.Path() + schema + ".db";
      if (!FileExists(database)) WriteFixtureDatabase(schema, database);
      builder.AddFileFrom(spot.domain, spot.path, database);
    }
    builder.Write();
    return folder;
  }

  // Answers the next message box that opens with `needle` in its text: its OK button (`ok`) or
  // its Cancel button, keeping its text (and the picture its icon shows, in `icon`).
  static void AnswerBox(const std::string& needle, std::string* text, bool ok = true, int* icon = nullptr) {
    QueueOnMainThread(
        [needle, text, ok, icon] {
          const auto boxes = OpenMsgBoxes();
          if (boxes.empty() || !boxes.back()->Visible() ||
              boxes.back()->lbl_Des->Caption().find(needle) == std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            AnswerBox(needle, text, ok, icon);
            return;
          }
          if (text != nullptr) *text = boxes.back()->lbl_Des->Caption();
          if (icon != nullptr) *icon = boxes.back()->ImageNote_Icon->ImageIndex();
          if (ok) {
            PostMessage(boxes.back()->Handle(), WM_MSGBOX_OK, 0, 0);
          } else {
            boxes.back()->btnCancelClick(nullptr);
          }
        },
        &kAnswerOwner);
  }

  // Scans and waits for the result view and the message that follows it (answered, its text kept).
  std::string ScanAndReadMessage(const std::string& backup, int* icon = nullptr) {
    std::string told;
    AnswerBox("could", &told, true, icon);
    page_->Scan(backup, false);
    PumpUntil([&] { return page_->ShowsResults() && !told.empty(); });
    return told;
  }

  // Every entry below a folder with its bytes ("<folder>" for a folder).
  static std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string path = entry.path().string().substr(folder.size());
      tree[path] = entry.is_symlink() ? "<link>" : entry.is_directory() ? "<folder>" : ReadFileToString(entry.path());
    }
    return tree;
  }

  TLoadOutcome Outcome(int category) { return page_->FindCategory(category)->Frame->GetLoadOutcome(); }
  int Count(int category) { return page_->FindCategory(category)->Frame->GetItemCount(); }

  ScopedTempFolder dir_{"tl_shortfall_"};
  // Whether the badge beside the heading shows the skin's picture of that name ("Image9" for a
  // scan completed, "Image9.Stopped", "Image9.Failed", "Image9.ReadInPart").
  bool BadgeIs(const std::string& name) {
    TPicture expected;
    if (!LoadSkinPicture(expected, "FrameHoardexShowForm/" + name)) return false;
    TBitmap want, shown;
    want.Assign(expected.Graphic());
    shown.Assign(page_->Image9->Picture()->Graphic());
    if (want.PixelWidth() != shown.PixelWidth() || want.PixelHeight() != shown.PixelHeight()) return false;
    for (int y = 0; y < want.PixelHeight(); ++y) {
      if (!std::equal(want.ScanLine(y), want.ScanLine(y) + want.PixelWidth(), shown.ScanLine(y))) return false;
    }
    return true;
  }

  int backups_ = 0;
  TForm* form_ = nullptr;
  TFrameHoardexShowForm* page_ = nullptr;
};

TEST_F(ResultsShortfallTest, DatabasesLackingATableOrAColumnAreNamedWithWhyAndTheRestIsListed) {
  const std::string backup = WriteBackup({{kMessagesSpot, "sms-38-no-chat-join"},
                                          {kCalendarSpot, "calendar-10-no-calendar"},
                                          {kWhatsappSpot, "whatsapp-no-sentdate"},
                                          {kCallHistorySpot, "calls-9"}});
  int icon = -1;
  const std::string told = ScanAndReadMessage(backup, &icon);
  EXPECT_EQ(icon, MsgBoxIconIndex(MsgBoxWarningIcon)) << "the message wears the banner's amber sign";
  // Every category was read as far as it goes: the program went on, and lists them.
  // (The reminders are items of the calendar's database.)
  for (const int category : {3, 7, 8, 10}) {
    EXPECT_EQ(Outcome(category), TLoadOutcome::Partial) << category;
    EXPECT_GT(Count(category), 0) << category;
  }
  EXPECT_EQ(Outcome(4), TLoadOutcome::Read);
  EXPECT_GT(Count(4), 0);
  EXPECT_NE(page_->lblScanComplete->Caption().find("Scan finished, but not all data could be read."), std::string::npos)
      << page_->lblScanComplete->Caption();
  EXPECT_TRUE(BadgeIs("Image9.ReadInPart")) << "a scan read in part has a badge of its own";
  const std::string banner = page_->lblScanResult->Caption();
  // Named once for each reason, the reason after its categories.
  EXPECT_NE(banner.find("Messages, Calendar, Reminders (part of its database is missing); WhatsApp History (some "
                        "details are missing from its database)"),
            std::string::npos)
      << banner;
  EXPECT_EQ(banner.find("Call Logs"), std::string::npos) << banner;
  EXPECT_NE(told.find("Messages, Calendar, Reminders could be read only in part: part of its database is missing."),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("WhatsApp History could be read only in part: some details are missing"), std::string::npos)
      << told;
}

TEST_F(ResultsShortfallTest, TheBannersHintIsItsWholeTextAsItReads) {
  const std::string backup = WriteBackup({{kMessagesSpot, "sms-38-no-chat-join"}, {kCallHistorySpot, "calls-9"}});
  ScanAndReadMessage(backup);
  const int deleted = page_->TotalDeleted();
  ASSERT_GT(deleted, 0);
  // The banner is markup (its count is a link); its hint is the text the user reads.
  ASSERT_NE(page_->lblScanResult->Caption().find("<a>"), std::string::npos) << page_->lblScanResult->Caption();
  MoveTo(page_->lblScanResult, 20, 10);
  Pump();
  const std::string shown = "Read in part: Messages (part of its database is missing). " + std::to_string(deleted) +
                            " deleted files found. You can select them and click \u201cRecover\u201d to recover them.";
  EXPECT_EQ(page_->lblScanResult->Hint(), shown);
  // Resting on the banner shows that text as a tool tip.
  MoveTo(page_->lblScanResult, 22, 10);
  Advance(1000);
  THintWindow* window = Application().HintWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->HandleAllocated() && IsWindowVisible(window->Handle()));
  EXPECT_EQ(window->Caption(), shown);
  // A plain label's hint is its caption as it reads.
  TSkLabel* menu = page_->FindCategory(3)->MenuLabel;
  MoveTo(menu, 5, 5);
  Pump();
  EXPECT_EQ(menu->Hint(), menu->Caption());
  MoveTo(page_->SkLabel1, 5, 5);
  Pump();
  EXPECT_EQ(page_->SkLabel1->Hint(), "Photos & Videos");
}

TEST_F(ResultsShortfallTest, ACompleteScanSaysScanCompleted) {
  const std::string backup = WriteBackup({{kMessagesSpot, "sms-38"}, {kCallHistorySpot, "calls-9"}});
  page_->Scan(backup, false);
  PumpUntil([&] { return page_->ShowsResults(); });
  EXPECT_NE(page_->lblScanComplete->Caption().find("Scan completed."), std::string::npos)
      << page_->lblScanComplete->Caption();
  EXPECT_TRUE(BadgeIs("Image9")) << "the green tick";
  EXPECT_EQ(page_->lblScanResult->Caption().find("Read in part"), std::string::npos);
  EXPECT_TRUE(OpenMsgBoxes().empty());
}

// Camera-roll photos the manifest lists and the backup's folder lacks: the message after the scan
// names Photos with their count, and the photos that are there are listed, the trashed ones of the
// library of iOS 14 among the deleted.
TEST_F(ResultsShortfallTest, FilesTheBackupListsButLacksAreSaidByCategory) {
  const std::string folder = dir_.Path() + "photos-backup/";
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    builder.Device().ProductVersion = "14.3";
    TCameraRollPlan plan = StandardCameraRollPlan("14.3");
    plan.MissingPhotos = 147;
    AddCameraRoll(builder, plan);
    builder.Write();
  }
  std::string told;
  int icon = -1;
  AnswerBox("missing from its folder", &told, true, &icon);
  page_->Scan(folder, false);
  PumpUntil([&] { return page_->ShowsResults() && !told.empty(); });
  EXPECT_NE(told.find("Photos: 147 files listed by the backup are missing from its folder."), std::string::npos)
      << told;
  // The message wears the banner's sign: read in part, not the information icon.
  EXPECT_TRUE(BadgeIs("Image9.ReadInPart"));
  EXPECT_EQ(icon, MsgBoxIconIndex(MsgBoxWarningIcon));
  EXPECT_EQ(told.find("Videos"), std::string::npos) << told;
  EXPECT_EQ(Outcome(0), TLoadOutcome::Read);
  EXPECT_GT(Count(0), 0);
  EXPECT_GT(page_->FindCategory(0)->Frame->GetDeletedCount(), 0);
  EXPECT_EQ(page_->FindCategory(0)->Frame->GetMissingFileCount(), 147);
  EXPECT_NE(page_->lblScanComplete->Caption().find("Scan finished, but not all data could be read."), std::string::npos)
      << page_->lblScanComplete->Caption();
}

// The private temporary folder on a small file system: the scan says so before it starts. Going
// on, the messages cannot be copied and are named with the folder's room; choosing another folder
// the next time, everything is read. Needs a tmpfs mount (the end-to-end walk injects ENOSPC
// where none can be mounted).
TEST_F(ResultsShortfallTest, ATemporaryFolderTooSmallIsSaidBeforeTheScanAndAnotherCanBeChosen) {
  const std::string small = dir_.Path() + "small";
  const std::string roomy = dir_.Path() + "roomy";
  ForceDirectories(small);
  ForceDirectories(roomy);
  const TSmallDiskMount small_disk(small, 128 * 1024);
  if (!small_disk.Mounted()) GTEST_SKIP() << small_disk.Why() << ": the end-to-end walk injects ENOSPC instead";
  const std::string earlier_base = ExtractFilePath(ExcludeTrailingPathDelimiter(PrivateTempDir()));
  const std::string record = dir_.Path() + "TempFolders.txt";
  struct TRestore {
    std::string base;
    std::string record;
    ~TRestore() { MovePrivateTempDir(base, record); }
  } restore{earlier_base, record};
  const std::string backup = WriteBackup({{kMessagesSpot, "sms-38"}, {kCallHistorySpot, "calls-9"}});
  MovePrivateTempDir(small, record);

  // Going on.
  std::string question;
  AnswerBox("this scan needs about", &question, false);
  const std::string told = ScanAndReadMessage(backup);
  EXPECT_NE(question.find("this scan needs about"), std::string::npos) << question;
  EXPECT_NE(question.find(small), std::string::npos) << question;
  EXPECT_EQ(Outcome(3), TLoadOutcome::Failed);
  EXPECT_EQ(Outcome(4), TLoadOutcome::Read);
  EXPECT_NE(page_->lblScanComplete->Caption().find("Scan finished, but not all data could be read."),
            std::string::npos);
  EXPECT_TRUE(BadgeIs("Image9.Failed")) << "a scan that left a category unread has a badge of its own";
  const std::string banner = page_->lblScanResult->Caption();
  EXPECT_NE(banner.find("Not read: Messages (the temporary folder is full: "), std::string::npos) << banner;
  EXPECT_NE(told.find("Messages could not be read: the temporary folder is full: "), std::string::npos) << told;
  EXPECT_NE(told.find("choose another folder for temporary files"), std::string::npos) << told;

  // Choosing another folder.
  page_->OnPickTempFolder = [&roomy](std::string& folder) {
    folder = roomy;
    return true;
  };
  AnswerBox("this scan needs about", nullptr, true);
  page_->Scan(backup, false);
  PumpUntil([&] { return page_->ShowsResults(); });
  EXPECT_EQ(PrivateTempDir().rfind(IncludeTrailingPathDelimiter(roomy), 0), 0u) << PrivateTempDir();
  EXPECT_EQ(Outcome(3), TLoadOutcome::Read);
  EXPECT_GT(Count(3), 0);
  EXPECT_NE(page_->lblScanComplete->Caption().find("Scan completed."), std::string::npos)
      << page_->lblScanComplete->Caption();
}

// The backup's own folder, then a folder in it, chosen for temporary files: each is refused with
// the reason and the question comes again, and the folder chosen then is taken. Nothing is
// written into the backup. Needs a tmpfs mount (the end-to-end walk makes the folder too small
// without one).
TEST_F(ResultsShortfallTest, TheBackupOrAFolderInItIsRefusedForTemporaryFilesAndTheQuestionComesAgain) {
  const std::string small = dir_.Path() + "small";
  const std::string roomy = dir_.Path() + "roomy";
  ForceDirectories(small);
  ForceDirectories(roomy);
  const TSmallDiskMount small_disk(small, 128 * 1024);
  if (!small_disk.Mounted()) GTEST_SKIP() << small_disk.Why() << ": the end-to-end walk makes the folder too small";
  const std::string record = dir_.Path() + "TempFolders.txt";
  struct TRestore {
    std::string base;
    std::string record;
    ~TRestore() { MovePrivateTempDir(base, record); }
  } restore{ExtractFilePath(ExcludeTrailingPathDelimiter(PrivateTempDir())), record};
  const std::string backup = WriteBackup({{kMessagesSpot, "sms-38"}, {kCallHistorySpot, "calls-9"}});
  std::string hashed;
  for (const auto& entry : std::filesystem::directory_iterator(backup))
    if (entry.is_directory()) hashed = entry.path().string();
  ASSERT_FALSE(hashed.empty());
  const std::map<std::string, std::string> before = Tree(backup);
  MovePrivateTempDir(small, record);

  const std::vector<std::string> picks = {backup, hashed, roomy};
  std::vector<std::string> refusals(2);
  std::size_t picked = 0;
  page_->OnPickTempFolder = [&](std::string& folder) {
    const std::size_t i = picked++;
    if (i >= picks.size()) return false;
    folder = picks[i];
    if (i < refusals.size()) {
      AnswerBox("part of the backups", &refusals[i]);
      AnswerBox("this scan needs about", nullptr, true);
    }
    return true;
  };
  AnswerBox("this scan needs about", nullptr, true);
  page_->Scan(backup, false);
  PumpUntil([&] { return page_->ShowsResults(); });
  EXPECT_EQ(picked, 3u) << "asked again after each refusal";
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    EXPECT_NE(refusals[i].find("Temporary files cannot go to " + picks[i] + ", which is part of the backups in " +
                               backup),
              std::string::npos)
        << refusals[i];
    EXPECT_NE(refusals[i].find("a backup is never written to"), std::string::npos) << refusals[i];
  }
  EXPECT_EQ(PrivateTempDir().rfind(IncludeTrailingPathDelimiter(roomy), 0), 0u) << PrivateTempDir();
  EXPECT_EQ(Tree(backup), before) << "nothing was written into the backup";
  EXPECT_EQ(Outcome(3), TLoadOutcome::Read);
  EXPECT_GT(Count(3), 0);
}

}  // namespace
