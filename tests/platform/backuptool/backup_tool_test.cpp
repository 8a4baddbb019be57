/*
 * Exercises the backup tool from its parts up to its command line. MakeDevice writes a small
 * device folder, ReadVirtualBackupScript reads its optional script, and RunVirtualBackup plays
 * that script, copying the fixture into an opened TBackupTarget while a reporter hears of progress
 * and failures. RunVirtualBackup leaves the manifest held, whereas RunBackupTool goes on to put it
 * in place. ReporterTest covers the pipe, where a request comes in and progress goes out as
 * frames.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/checked_file.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/mobiledevice/virtual_device.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"
#include "platform/os/pipe_frames.h"
#include "platform/os/pipe_socket.h"
#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/tool_reporter.h"
#include "platform/tools/backuptool/tool_run.h"
#include "platform/tools/backuptool/virtual_backup.h"
#include "tests/support/hang_limit.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// Uses plain vectors without a lock, so it suits backups run on the test's own thread. A code and
// a description at the same index belong to the same failure.
class TRecordingReporter : public TBackupReporter {
 public:
  std::vector<int> percents;
  std::vector<std::uint32_t> failures;
  std::vector<std::string> descriptions;
  void Progress(int percent) override { percents.push_back(percent); }
  void Failure(std::uint32_t code, const std::string& description) override {
    failures.push_back(code);
    descriptions.push_back(description);
  }
};

// Hears the backup from another thread; the test ends the backup when it likes.
class TWatchedReporter : public TBackupReporter {
 public:
  // -1 is no percentage, so a waiting test can tell "nothing reported yet" from a report of 0.
  // Both fields are atomic because two threads use them without a lock.
  std::atomic<int> last_percent{-1};
  std::atomic<bool> cancel{false};
  void Progress(int percent) override { last_percent = percent; }
  void Failure(std::uint32_t, const std::string&) override {}
  bool Cancelled() const override { return cancel; }
};

// A virtual device folder with a backup fixture (files written by hand) and an optional script.
std::string MakeDevice(const std::string& root, const std::string& udid, const std::string& script_body = {}) {
  // The folder is called "device" whatever the identifier, which stands only in device.plist, so
  // one root holds one such device. The root is joined as it is and must end in a slash.
  const std::string folder = root + "device/";
  WriteTestFile(folder + "device.plist",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>UniqueDeviceID</key><string>" + udid +
                    "</string></dict></plist>");
  WriteTestFile(folder + "backup/Info.plist", "fixture info");
  WriteTestFile(folder + "backup/Manifest.plist", "manifest plist");
  WriteTestFile(folder + "backup/Manifest.db", "manifest database");
  // The folder's name is the first two characters of the file's name; the tests use this file as
  // the one that shows whether content was copied.
  WriteTestFile(folder + "backup/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28", "sms database");
  // Without a body no script file is written at all, which is how the defaults are reached. A body
  // is placed inside the dict, so it must consist of whole key and value pairs.
  if (!script_body.empty())
    WriteTestFile(folder + "backuptool.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + script_body + "</dict></plist>");
  return folder;
}

// The deadline is a fixed point in time counted from this call, so each wait needs a fresh one; a
// stored value would go on running out.
TPipeDeadline In(std::chrono::milliseconds span) { return TPipeClock::now() + span; }

// The program's end of a pipe and the tool's reporter connected to it.
class ReporterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TPipeListener::Listen("tooltest", TPeerRule::CurrentUser(), listener_), TPipeListenResult::Listening);
    // Connect runs on a second thread while this one sits in Accept, so neither end has to be
    // finished before the other starts. The thread writes reporter_, which is read only after the
    // join.
    std::thread client([&] { reporter_ = TPipeReporter::Connect(listener_->Path(), 5000); });
    TPeerCredential peer;
    // This check is not fatal on purpose of the join below: leaving SetUp here would destroy a
    // thread that is still joinable, and that ends the whole process.
    EXPECT_EQ(listener_->Accept(server_, peer, -1, In(5s)), TPipeAcceptResult::Accepted);
    client.join();
    ASSERT_NE(reporter_, nullptr);
  }

  // The order of these members matters. env_ takes its value from runtime_, and both are built
  // before SetUp starts listening. Destruction runs the other way, so the pipe's ends go before
  // the variable and the folder.
  ScopedTempFolder runtime_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
  std::unique_ptr<TPipeListener> listener_;
  std::unique_ptr<TPipeConnection> server_;
  std::unique_ptr<TPipeReporter> reporter_;
};

}  // namespace

TEST(VirtualBackup, ScriptIsReadWithItsDefaults) {
  ScopedTempFolder root;
  const std::string plain = MakeDevice(root.Path(), "u1");
  const TVirtualBackupScript defaults = ReadVirtualBackupScript(plain);
  EXPECT_EQ(defaults.Progress, (std::vector<int>{0, 25, 50, 75}));
  EXPECT_FALSE(defaults.ErrorCode);
  EXPECT_FALSE(defaults.Hold);
  WriteTestFile(plain + "backuptool.plist",
                "<plist><dict><key>Progress</key><array><integer>5</integer><integer>500</integer></array>"
                "<key>ErrorCode</key><integer>3758096405</integer><key>Silent</key><true/><key>Hold</key><true/>"
                "<key>StepMs</key><integer>12</integer><key>ExitCode</key><integer>4</integer></dict></plist>");
  const TVirtualBackupScript script = ReadVirtualBackupScript(plain);
  // A step above the range is brought down to 100 and not dropped, so 5 and 500 become 5 and 100.
  EXPECT_EQ(script.Progress, (std::vector<int>{5, 100}));
  // The value is larger than 2147483647, so it would not survive being read as a signed 32-bit
  // number.
  EXPECT_EQ(script.ErrorCode, 3758096405u);
  EXPECT_TRUE(script.Silent);
  EXPECT_TRUE(script.Hold);
  EXPECT_EQ(script.StepMs, 12);
  EXPECT_EQ(script.ExitCode, 4);
  WriteTestFile(plain + "backuptool.plist", "not a property list");
  // A script that cannot be parsed counts as none: the steps are again those read before any
  // script file existed.
  EXPECT_EQ(ReadVirtualBackupScript(plain).Progress, defaults.Progress);
}

TEST(VirtualBackup, FixtureIsCopiedWithTheManifestLastAndHeldBack) {
  ScopedTempFolder root;
  const std::string device = MakeDevice(root.Path(), "u1");
  ScopedTempFolder backups;
  TBackupTarget target(backups.Path(), "u1");
  ASSERT_TRUE(target.Open());
  TRecordingReporter reporter;
  // A result of 0 means that the files were copied, not that the backup is complete; the manifest
  // still waits for a Commit, which this test leaves out.
  EXPECT_EQ(RunVirtualBackup(device, ReadVirtualBackupScript(device), target, reporter), 0u);
  EXPECT_EQ(ReadFileToString(backups.Path() + "u1/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"), "sms database");
  EXPECT_EQ(ReadFileToString(backups.Path() + "u1/Manifest.plist"), "manifest plist");
  EXPECT_FALSE(FileExists(backups.Path() + "u1/Info.plist"));  // the program writes its own
  EXPECT_FALSE(FileExists(backups.Path() + "u1/Manifest.db"));
  EXPECT_TRUE(target.HoldsManifest());
  EXPECT_TRUE(std::is_sorted(reporter.percents.begin(), reporter.percents.end()));
  // The progress stops short of 100, as the backup is not finished while its manifest is held.
  // Calling back() needs at least one report, and the default script has four steps.
  EXPECT_LE(reporter.percents.back(), 99);
}

// The script is outside data as the device's other files: a link, FIFO, socket, device or
// folder in its place is not read (nor waited for), and the defaults hold.
TEST(VirtualBackup, ScriptThatIsNoRegularFileIsNotRead) {
  ScopedTempFolder root;
  const std::string device = MakeDevice(root.Path(), "u1");
  // The file outside the device carries an error code, which the defaults lack, so reading it
  // through a link would show at once.
  const std::string outside = root.Path() + "outside.plist";
  WriteTestFile(outside, "<plist><dict><key>ErrorCode</key><integer>9</integer></dict></plist>");
  for (const THostileEntry entry : kHostileEntries) {
    SCOPED_TRACE(HostileEntryName(entry));
    if (!MakeHostileEntry(device + "backuptool.plist", entry, outside)) continue;  // no right to make a device
    EXPECT_FALSE(ReadVirtualBackupScript(device).ErrorCode);
  }
}

// The fixture's files are copied as the program copies a backup's: a sparse giant keeps its
// holes (it costs the disk what it costs in the fixture), and a file past the largest cap of a
// backup's files fails the backup without leaving a part of it behind.
TEST(VirtualBackup, SparseGiantsKeepTheirHolesAndFilesPastTheCapAreRefused) {
  const std::string name = "3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28";
  // The second piece starts at 2500 MiB, or 2621440000 bytes. That is past what a signed 32-bit
  // offset can hold and still inside the 3 GB file, so a copy must both skip the hole and seek
  // far.
  const std::vector<TSparsePiece> pieces = {{0, "SQLite format 3"}, {2500ULL << 20, "a page far out"}};
  const struct {
    const char* name;
    std::uint64_t size;
    bool copied;
  } cases[] = {
      {"3 GB, sparse", 3ULL << 30, true},
      {"one byte past the cap, sparse", kMaxMediaFileBytes + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempFolder root;
    const std::string device = MakeDevice(root.Path(), "u1");
    MakeSparseFile(device + "backup/" + name, c.size, pieces);
    ScopedTempFolder backups;
    TBackupTarget target(backups.Path(), "u1");
    ASSERT_TRUE(target.Open());
    TRecordingReporter reporter;
    const std::uint32_t result = RunVirtualBackup(device, ReadVirtualBackupScript(device), target, reporter);
    const std::string copy = backups.Path() + "u1/" + name;
    if (c.copied) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(FileSizeOf(copy), static_cast<std::int64_t>(c.size));
      // One MiB of slack allows for blocks being laid out differently in the copy. A copy with its
      // holes filled in would take about 3 GB and miss the limit by far.
      EXPECT_LE(AllocatedBytesOf(copy), AllocatedBytesOf(device + "backup/" + name) + (1 << 20));
      const TCheckedFile read_back(copy, c.size);
      // Fifteen bytes is the length of the header text without a closing zero, so the string is
      // built from the count actually read and not from the array alone.
      char head[15] = {};
      std::size_t done = 0;
      EXPECT_EQ(ReadAllFromDescriptorAt(read_back.Descriptor(), head, sizeof head, 0, done), 0);
      EXPECT_EQ(std::string(head, done), "SQLite format 3");
    } else {
      EXPECT_EQ(result, kBackupToolFolderFailed);
      EXPECT_EQ(reporter.failures, std::vector<std::uint32_t>{kBackupToolFolderFailed});
      EXPECT_FALSE(PathExists(copy));
      // Folders made on the way may stay, but any file fails the check, whatever name it has, so a
      // partial copy under a temporary name is caught too.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(backups.Path() + "u1"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();  // no part of a copy
      EXPECT_FALSE(target.HoldsManifest());
    }
  }
}

TEST(VirtualBackup, AFolderListingStopsPastItsCap) {
  // A folder of many entries made here: listed whole up to the cap, refused one entry past it;
  // a link to a folder is entered only when links may be followed, a file is no folder.
  ScopedTempFolder root;
  const std::string folder = root.Path() + "many/";
  constexpr std::size_t kEntries = 3000;
  for (std::size_t i = 0; i < kEntries; ++i) WriteTestFile(folder + std::to_string(i), "");
  ASSERT_EQ(symlink(folder.c_str(), (root.Path() + "link").c_str()), 0);
  const struct {
    const char* what;
    std::string path;
    std::size_t cap;
    bool no_follow;
    TFolderListing listing;
    std::size_t names;
  } cases[] = {
      {"at the cap", folder, kEntries, true, TFolderListing::Listed, kEntries},
      {"one past the cap", folder, kEntries - 1, true, TFolderListing::TooMany, 0},
      {"through a link", root.Path() + "link", kEntries, false, TFolderListing::Listed, kEntries},
      {"through a link not followed", root.Path() + "link", kEntries, true, TFolderListing::Unreadable, 0},
      {"a file", folder + "0", kEntries, false, TFolderListing::Unreadable, 0},
      {"missing", root.Path() + "missing", kEntries, false, TFolderListing::Unreadable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list starts with one stale name. A count of 3000 and not 3001 shows that a listing
    // replaces what was there, and a count of 0 shows that a refusal empties it and hands out no
    // partial list.
    std::vector<std::string> names = {"left over"};
    EXPECT_EQ(ListVirtualFolder(c.path, c.cap, c.no_follow, names), c.listing);
    EXPECT_EQ(names.size(), c.names);
  }
}

TEST(VirtualBackup, ABackupFolderPastTheEntryCapIsNotCopiedAndDeeperFoldersAreNotEntered) {
  // The fixture's backup with a fan-out folder of many files, made here, and a folder deeper
  // than a backup keeps files: the deeper one is passed over; at the cap the rest is copied,
  // one entry past it nothing is, and the tool says why.
  constexpr std::size_t kMany = 2000;
  // Each file's number is appended to this prefix, so the names differ and the first of them is
  // the prefix followed by "0".
  const std::string crowded = "ab/ab" + std::string(36, '0');
  for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(extra);
    ScopedTempFolder root;
    const std::string device = MakeDevice(root.Path(), "u1");
    for (std::size_t i = 0; i < kMany; ++i) WriteTestFile(device + "backup/" + crowded + std::to_string(i), "x");
    WriteTestFile(device + "backup/cd/deeper/far", "far");
    // Six in backup/ (Info.plist, Manifest.plist, Manifest.db, 3d/, ab/, cd/), the file in 3d/,
    // the files in ab/, and deeper/ in cd/ (not entered).
    const std::size_t entries = 6 + 1 + kMany + 1;
    ScopedTempFolder backups;
    TBackupTarget target(backups.Path(), "u1");
    ASSERT_TRUE(target.Open());
    TRecordingReporter reporter;
    // The braces give the entry cap and the depth. The entries come to 6 + 1 + 2000 + 1 = 2008, so
    // the first round runs exactly at the cap and the second with 2007, one too few. A depth of 1
    // admits files in 3d/ and ab/ but not those in cd/deeper/.
    const std::uint32_t result =
        RunVirtualBackup(device, ReadVirtualBackupScript(device), target, reporter, {entries - extra, 1});
    if (extra == 0) {
      EXPECT_EQ(result, 0u);
      EXPECT_TRUE(FileExists(backups.Path() + "u1/" + crowded + "0"));
      EXPECT_TRUE(FileExists(backups.Path() + "u1/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
      EXPECT_FALSE(PathExists(backups.Path() + "u1/cd/deeper"));
    } else {
      EXPECT_EQ(result, kBackupToolTooManyEntries);
      EXPECT_EQ(reporter.failures, std::vector<std::uint32_t>{kBackupToolTooManyEntries});
      EXPECT_EQ(reporter.descriptions.size(), 1u);
      // The size check above does not stop the test, so an empty list has to be kept from being
      // indexed. In this round the text must name the cap of 2007.
      if (!reporter.descriptions.empty())
        EXPECT_NE(reporter.descriptions[0].find("more than " + std::to_string(entries - 1) + " entries"),
                  std::string::npos);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(backups.Path() + "u1"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();  // nothing copied
      EXPECT_FALSE(target.HoldsManifest());
    }
  }
}

TEST(VirtualBackup, ScriptedFailureCopiesNothing) {
  ScopedTempFolder root;
  const std::string device = MakeDevice(root.Path(), "u1", "<key>ErrorCode</key><integer>9</integer>");
  ScopedTempFolder backups;
  TBackupTarget target(backups.Path(), "u1");
  ASSERT_TRUE(target.Open());
  TRecordingReporter reporter;
  // The scripted code comes back unchanged, both as the result and as the only failure reported.
  EXPECT_EQ(RunVirtualBackup(device, ReadVirtualBackupScript(device), target, reporter), 9u);
  EXPECT_EQ(reporter.failures, std::vector<std::uint32_t>{9});
  EXPECT_FALSE(target.HoldsManifest());
  EXPECT_FALSE(FileExists(backups.Path() + "u1/Manifest.plist"));
}

TEST(VirtualBackup, AHeldBackupGoesOnOnlyWhenReleasedAndEndsWhenTheProgramEndsIt) {
  struct TCase {
    const char* what;
    bool release;
    std::uint32_t result;
  } cases[] = {{"released", true, 0u}, {"ended by the program", false, kBackupToolDeviceFailed}};
  for (const TCase& c : cases) {
    ScopedTempFolder root;
    const std::string device =
        MakeDevice(root.Path(), "u1", "<key>Progress</key><array><integer>7</integer></array><key>Hold</key><true/>");
    ASSERT_TRUE(ReadVirtualBackupScript(device).Hold);
    ScopedTempFolder backups;
    TBackupTarget target(backups.Path(), "u1");
    ASSERT_TRUE(target.Open());
    TWatchedReporter reporter;
    // Only the return of RunVirtualBackup overwrites this value, so finding 12345 after the
    // progress has arrived means that the backup is still holding.
    std::atomic<std::uint32_t> result{12345};
    std::thread run([&] { result = RunVirtualBackup(device, ReadVirtualBackupScript(device), target, reporter); });
    // The wait is bounded, so a backup that never reports makes the test fail with a message and
    // not spin for ever. The checks after it are not fatal, because the thread must still be
    // joined.
    const auto hung = std::chrono::steady_clock::now() + kHungAfter;
    while (reporter.last_percent != 7 && std::chrono::steady_clock::now() < hung)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(reporter.last_percent, 7) << c.what << ": the backup's progress never came";
    EXPECT_EQ(result, 12345u) << c.what << ": the backup did not hold";
    // One of the two signals has to be given before the join, or it would wait for a backup that
    // holds. The released one copies the fixture; the cancelled one ends with a device failure and
    // copies no content.
    if (c.release) {
      WriteTestFile(device + kVirtualBackupReleaseFile, "");
    } else {
      reporter.cancel = true;
    }
    run.join();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(FileExists(backups.Path() + "u1/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"), c.release) << c.what;
  }
}

TEST(BackupTool, TargetModeBacksTheVirtualDeviceUp) {
  ScopedTempFolder root;
  MakeDevice(root.Path(), "AbC1");
  ScopedTempFolder config;
  ScopedEnv virtual_root(TOVALIN_VIRTUAL_DEVICE_ENV, root.Path());
  // Points the configuration folder at a temporary one, so that the backup folder, found below it,
  // is not the user's own.
  ScopedEnv config_env("XDG_CONFIG_HOME", config.Path());
  // The device calls itself "AbC1" and is asked for as "abc1", so the lookup must ignore case; the
  // backup folder has the lower-case spelling.
  EXPECT_EQ(RunBackupTool({"--backup", "--target", "abc1"}), 0);
  const std::string folder = config.Path() + "Apple Computer/MobileSync/Backup/abc1/";
  EXPECT_EQ(ReadFileToString(folder + "Manifest.db"), "manifest database");
  // Here the tool commits by itself: the manifest has its real name and the held one is gone.
  EXPECT_FALSE(FileExists(folder + HeldManifestName("Manifest.db")));
  // A device that cannot be found gives 1, which keeps it apart from the 2 given for a command
  // line that is not understood.
  EXPECT_EQ(RunBackupTool({"--backup", "--target", "unknown"}), 1);
}

TEST(BackupTool, CommandLinesOtherThanTheTwoFormsAreRefused) {
  // The list holds incomplete forms, each of the two forms mixed with the other, and an unknown
  // option; half a form is not filled in with a default.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--pipe"}, {"--backup"}, {"--target", "x"}, {"--pipe", "/p", "--backup", "--target", "x"}, {"--other"}}) {
    EXPECT_EQ(RunBackupTool(args), 2) << args.size();
  }
}

TEST_F(ReporterTest, RequestIsReadAndProgressSent) {
  const std::string request =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>AMSRequestKey</key><string>AMSBackupRequest</string>"
      "<key>AMSTargetIdentifierKey</key><string>udid-1</string></dict></plist>";
  ASSERT_EQ(SendPipeFrame(*server_, request, In(5s)), TPipeFrameResult::Ok);
  std::string udid;
  // The error starts at 1 so that the 0 expected below must have been written by ReadRequest. The
  // refusal test starts it at 0 for the same reason.
  std::uint32_t error = 1;
  ASSERT_TRUE(reporter_->ReadRequest(udid, error));
  EXPECT_EQ(udid, "udid-1");
  EXPECT_EQ(error, 0u);

  reporter_->Progress(42);
  reporter_->Progress(42);  // unchanged: not sent again
  reporter_->Failure(kBackupToolDeviceFailed, "gone");
  TPipeFrameReader reader(kBackupMessageMaxBytes);
  ASSERT_EQ(reader.Read(*server_, In(5s)), TPipeFrameResult::Ok);
  const std::string first(reader.Frame().begin(), reader.Frame().end());
  EXPECT_NE(first.find("<key>AMSBackupPercentageKey</key>"), std::string::npos);
  EXPECT_NE(first.find("<integer>42</integer>"), std::string::npos);
  // The second frame is already the failure. Had the repeated 42 been sent, it would be read here
  // instead and the keys below would be missing.
  ASSERT_EQ(reader.Read(*server_, In(5s)), TPipeFrameResult::Ok);
  const std::string second(reader.Frame().begin(), reader.Frame().end());
  EXPECT_NE(second.find("<key>errorCode</key>"), std::string::npos);
  EXPECT_NE(second.find("<key>errorDescription</key>"), std::string::npos);

  // Destroying the reporter closes its end. Reading Closed next, and not another frame, also shows
  // that nothing was sent after the failure.
  reporter_.reset();
  EXPECT_EQ(reader.Read(*server_, In(5s)), TPipeFrameResult::Closed);
}

TEST_F(ReporterTest, RequestOtherThanABackupIsRefused) {
  ASSERT_EQ(SendPipeFrame(*server_, std::string("<plist><dict><key>AMSRequestKey</key><string>AMSRestoreRequest</string></dict></plist>"), In(5s)),
            TPipeFrameResult::Ok);
  std::string udid;
  std::uint32_t error = 0;
  EXPECT_FALSE(reporter_->ReadRequest(udid, error));
  EXPECT_EQ(error, kBackupToolBadRequest);
}
