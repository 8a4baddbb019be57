// Recovering to a FAT stick as a user does: the messages of a backup whose attachments have names
// such a stick refuses are all saved, under names it takes, and Messages.html links each file as
// written; where one write fails for good, the user is told which file and why, and everything
// else is saved. The stick is the fatdisk file system of the tests where one can be mounted, and
// otherwise the same refusals injected into the program by the walks' preloaded library.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/fat_disk/fat_disk.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The attachments of the backup's messages (the fixture "sms-fat-names"), and the one whose
// write fails in the second walk.
constexpr int kAttachments = 20;
constexpr char kUnlucky[] = "unlucky";

// The values of an attribute in a page ("href", "src"), %XX decoded.
std::vector<std::string> AttributeValues(const std::string& page, const std::string& attribute) {
  std::vector<std::string> values;
  const std::string key = " " + attribute + "=\"";
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const std::size_t begin = at + key.size();
    const std::string encoded = page.substr(begin, page.find('"', begin) - begin);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += encoded[i];
      }
    }
    values.push_back(decoded);
  }
  return values;
}

class FatDiskWalk : public ProgramWalk {
 protected:
  // The sample backup with the messages of "sms-fat-names", and the stick as the folder the
  // recovery dialog offers.
  void Prepare(const std::string& fail) {
    device_root_ = dir_.Path() + "no_device/";
    ForceDirectories(device_root_);
    ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kSampleUdid, "--sample",
                          "--messages", "sms-fat-names"}),
              0);
    ForceDirectories(dir_.Path() + "stick");
    disk_ = std::make_unique<TFatDisk>(dir_.Path() + "stick/", fail);
    if (!disk_->Mounted()) std::printf("fatdisk not mounted (%s): the refusals are injected\n", disk_->Why().c_str());
    for (const auto& [name, value] : disk_->InjectionEnvironment())
      injection_.push_back(std::make_unique<ScopedEnv>(name, value));
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini",
                      "[Recover]\r\nPath=" + ExcludeTrailingPathDelimiter(disk_->Path()) + "\r\n");
  }

  // Scan, RECOVER to the computer, and the recovery's end.
  void ScanAndRecover(TServerInput& input) {
    ScanTheBackupToItsResults(input);
    if (HasFatalFailure()) return;
    Recover(input, kToPcX, kToPcY);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
  }

  // The one dated folder the recovery made on the stick.
  std::string RecoveryFolder() {
    const std::string device = disk_->Path() + "Sample iPhone/";
    std::vector<std::string> dated;
    for (const auto& entry : fs::directory_iterator(device)) dated.push_back(entry.path().filename().string());
    EXPECT_EQ(dated.size(), 1u);
    return dated.empty() ? std::string() : device + dated.front() + "/";
  }

  // Every file Messages.html links or shows is there; the attachments linked, by their content.
  std::set<std::string> LinkedAttachments(const std::string& folder) {
    const std::string page = ReadFileToString(folder + "Messages.html");
    std::set<std::string> contents;
    std::vector<std::string> links = AttributeValues(page, "href");
    const std::vector<std::string> sources = AttributeValues(page, "src");
    links.insert(links.end(), sources.begin(), sources.end());
    for (const std::string& link : links) {
      EXPECT_TRUE(link.starts_with("Messages/")) << link;
      EXPECT_TRUE(FileExists(folder + link)) << "linked but not there: " << link;
      if (FileExists(folder + link) && !link.ends_with("/video.png") && !link.ends_with("/amr.png"))
        contents.insert(ReadFileToString(folder + link));
    }
    return contents;
  }

  std::unique_ptr<TFatDisk> disk_;
  std::vector<std::unique_ptr<ScopedEnv>> injection_;
};

TEST_F(FatDiskWalk, AttachmentsWithNamesTheStickRefusesAreAllSavedAndLinked) {
  Prepare("");
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanAndRecover(input);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForButton(585, 380)) << Log().substr(log_start_);
  SteadyShot("70_fat_stick_recovered");
  input.Press("Return");
  const std::string log = Log().substr(log_start_);
  EXPECT_NE(log.find("recovery end. Ret:4"), std::string::npos) << log;
  EXPECT_EQ(log.find("Not saved: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Invalid argument"), std::string::npos) << log;

  const std::string folder = RecoveryFolder();
  ASSERT_FALSE(folder.empty());
  // Every attachment's file was written once and is linked from the page; none was lost.
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder + "Messages")) {
    const std::string name = entry.path().filename().string();
    if (name == "video.png" || name == "amr.png") continue;
    EXPECT_FALSE(name.starts_with(".tovalin-")) << "a partial file is left: " << name;
    written.insert(ReadFileToString(entry.path().string()));
  }
  EXPECT_EQ(written.size(), static_cast<std::size_t>(kAttachments));
  EXPECT_EQ(LinkedAttachments(folder), written);
  // Under names the stick takes: the refused ones made portable, the two that became one apart.
  for (const char* name : {"Meeting_ notes.jpg", "Why_.png", "say _hi_.jpg", "_tag_.jpg", "a_b.mov", "star_.m4a",
                           "CON_.jpg", "nul_", "ends with dot", "linebreak.jpg", "same_name.jpg", "same_name_0.jpg"})
    EXPECT_TRUE(FileExists(folder + "Messages/" + name)) << name;
  for (const char* page : {"Messages.html", "Contacts.html", "Notes.html"})
    EXPECT_TRUE(FileExists(folder + page)) << page;
}

// One write fails for good (the stick answers EIO for one name): the user is told which file and
// why; the other attachments and the other categories are saved.
TEST_F(FatDiskWalk, AWriteThatFailsForGoodIsNamedWithItsReasonAndTheRestIsSaved) {
  Prepare(kUnlucky);
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanAndRecover(input);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("The user is told what was not saved: ")) << Log().substr(log_start_);
  SteadyShot("71_fat_stick_one_write_failed");
  input.Press("Return");
  const std::string log = Log().substr(log_start_);
  EXPECT_NE(log.find("Messages/unlucky.jpg: the disk reported a write error (Input/output error)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed to recover Messages. Not saved: Messages/unlucky.jpg (the disk reported a write error)."),
            std::string::npos)
      << log;

  const std::string folder = RecoveryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(FileExists(folder + "Messages/unlucky.jpg"));
  std::size_t saved = 0;
  for (const auto& entry : fs::directory_iterator(folder + "Messages")) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".tovalin-")) << "a partial file is left: " << name;
    if (name != "video.png" && name != "amr.png") ++saved;
  }
  EXPECT_EQ(saved, static_cast<std::size_t>(kAttachments - 1));
  EXPECT_EQ(LinkedAttachments(folder).size(), static_cast<std::size_t>(kAttachments - 1));
  // The categories after Messages went on.
  for (const char* page : {"Messages.html", "Contacts.html", "Notes.html"})
    EXPECT_TRUE(FileExists(folder + page)) << page;
}

// The same at a screen scale of 2: the message drawn at device resolution.
class FatDiskWalkAtScale2 : public FatDiskWalk {
 protected:
  FatDiskWalkAtScale2() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
    scale_ = 2;
  }
};

TEST_F(FatDiskWalkAtScale2, AWriteThatFailsForGoodIsNamedAtScale2) {
  Prepare(kUnlucky);
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanAndRecover(input);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("The user is told what was not saved: ")) << Log().substr(log_start_);
  SteadyShot("72_fat_stick_one_write_failed_scale2");
  input.Press("Return");
  EXPECT_NE(Log().find("Messages/unlucky.jpg (the disk reported a write error)", log_start_), std::string::npos);
}

}  // namespace
