/*
 * Runs whole backups of a virtual device and checks the return code, the percentages, the log and
 * the files left on disk. In BackupTest, Plug lays out a device folder with a backup fixture and a
 * script for the tool, and Backup then runs BackupDevice and records both callbacks in progress_
 * and finished_. Limits and mode flags are process-wide, so tests change them between those two
 * calls and the fixture resets them. Separate tests cover the request text, the parsing of the
 * tool's messages and the GUID. InfoPlistTest calls WriteBackupInfoPlist directly, with no tool
 * running, and reads the written property list back.
 */
#include "device/device_backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "device/backup_folder.h"
#include "device/device_monitor.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "device/mobile_device_library.h"
#include "device/plist_helpers.h"
#include "foundation/flags.h"
#include "foundation/product_options.h"
#include "foundation/registry.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/pipe_socket.h"
#include "platform/os/registry.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/win_errors.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/hostile_files.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {

// The default backup folder, the virtual device's root for the backup tool and short waits,
// all private to one test.
class BackupTest : public testing::Test {
 protected:
  // The limits and both flags outlive a test, so each test starts from known values here, and
  // TearDown puts the former limits back for whatever runs next in this process.
  void SetUp() override {
    VirtualControls();
    saved_timeouts_ = GetBackupTimeouts();
    TBackupTimeouts limits;
    limits.NoProgressMs = 20000;
    limits.AfterKillMs = 10000;
    SetBackupTimeouts(limits);
    IsIOS10OrLater = false;
    // AbortEndsTheToolAndLeavesNoCompleteBackup sets this to 1 and does not clear it itself;
    // without the resets here and in TearDown the stop request would reach the next backup.
    ScanAbortFlag = 0;
  }

  void TearDown() override {
    SetBackupTimeouts(saved_timeouts_);
    IsIOS10OrLater = false;
    ScanAbortFlag = 0;
  }

  // A plugged device whose backup fixture has the manifest kind and whose tool follows the script.
  void Plug(const TVirtualBackupScript& script = {}, TManifestKind kind = TManifestKind::ManifestDb,
            const std::function<void(TVirtualDeviceBuilder&)>& edit = {}) {
    // The edit runs after the build version is set and before the fixture and the tool script are
    // written into the same folder.
    const std::string folder = MakeDeviceFolder(devices_.Path(), "device", [&](TVirtualDeviceBuilder& b) {
      b.SetValue("BuildVersion", "18B92");
      if (edit) edit(b);
      // The basic category only: the tests are about the way a backup goes, not its content.
      b.WriteBackupFixture(
          kind, [](TBackupBuilder& backup) { backup.AddFile("HomeDomain", "Library/Notes/fixture.txt", "a file of the fixture"); },
          {"basic"});
      b.WriteBackupToolScript(script);
    });
    plugged_ = std::make_unique<TPluggedDevice>(folder);
    device_ = std::make_unique<TAMoblieDevice>(plugged_->Handle());
    ASSERT_TRUE(device_->Connect(true));
  }

  // Blocks until the backup is over, so a test can look at its records at once. The code arrives
  // twice, as the return value and through the finish callback into finished_, and tests compare
  // both. Clearing first keeps a second run in one test from mixing with the first.
  int Backup() {
    progress_.clear();
    finished_.clear();
    return BackupDevice(
        device_.get(), GetDefaultBackupDir(), [this](TDeviceBackupRestore*, int percent) { progress_.push_back(percent); },
        [this](TDeviceBackupRestore*, int code) { finished_.push_back(code); });
  }

  // The UDID names the subfolder of one device, and the closing slash lets callers append a file
  // name directly.
  std::string DeviceBackupFolder() const { return GetDefaultBackupDir() + kTestUdid + "/"; }

  // Each folder is declared before the ScopedEnv that takes its path. Members are built in this
  // order and destroyed in reverse, so no variable is given the path of a folder that does not
  // exist yet, and each ScopedEnv goes before its folder does.
  ScopedTempFolder devices_;
  ScopedTempFolder config_;
  ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.Path()};
  // The pipes of this test alone: tests that run beside it back up too, and a stranger of a
  // test must find this test's pipe, not theirs.
  ScopedTempFolder runtime_;
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.Path()};
  ScopedEnv virtual_env_{TOVALIN_VIRTUAL_DEVICE_ENV, devices_.Path()};
  // Declared before device_, which is built from its handle, so that the device object is
  // destroyed first.
  std::unique_ptr<TPluggedDevice> plugged_;
  std::unique_ptr<TAMoblieDevice> device_;
  std::vector<int> progress_;
  std::vector<int> finished_;
  TBackupTimeouts saved_timeouts_;
};

// The process id in the log line of the ended tool.
pid_t EndedToolPid(const std::string& log) {
  // For a log text of "Backup tool ended (process 4711)" the result is 4711, as strtol stops at
  // the first character that is no digit. A missing line gives 0, which callers must rule out
  // before ProcessGone, because kill takes 0 to mean the caller's own process group.
  const std::string marker = "Backup tool ended (process ";
  const std::size_t at = log.find(marker);
  if (at == std::string::npos) return 0;
  return static_cast<pid_t>(std::strtol(log.c_str() + at + marker.size(), nullptr, 10));
}

// Signal 0 delivers nothing and only asks whether the process exists. An ended child that nobody
// has waited for still exists, so true also means that the tool was reaped. The 200 rounds of 10
// ms allow about two seconds for that.
bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST_F(BackupTest, DeviceIsBackedUpIntoTheDefaultFolderAndTheBackupReads) {
  Plug();
  TLogCapture log;
  ASSERT_EQ(Backup(), 0) << log.Text();
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 100);
  // Equal neighbours count as sorted, so a percentage may be repeated but must not fall.
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  EXPECT_EQ(finished_, std::vector<int>{0});

  const std::string folder = DeviceBackupFolder();
  ASSERT_TRUE(IsBackupFolder(folder));
  EXPECT_FALSE(FileExists(folder + "Manifest.db.incomplete"));
  TDeviceDetailInfo info;
  ASSERT_TRUE(ReadBackupDeviceInfo(folder, info, nullptr));
  EXPECT_EQ(info.DeviceName, "Anna's iPhone");
  EXPECT_EQ(info.BuildVersion, "18B92");

  // The result loads as any backup does and holds the fixture's files.
  TManifestFile manifest;
  // Zero or less counts as a failed load, and the lookups below need entries to search.
  ASSERT_GT(manifest.LoadFromManifestDb(folder + "Manifest.db"), 0);
  const TMFFileNode* node = manifest.FindFile("HomeDomain", "Library/Notes/fixture.txt");
  ASSERT_NE(node, nullptr);
  // BackupFileName serves as a complete path here, with no folder put in front of it.
  EXPECT_EQ(ReadFileToString(std::string(node->BackupFileName)), "a file of the fixture");
  const TMFFileNode* sample = manifest.FindFile("MediaDomain", "Media/Recordings/Sample.txt");
  ASSERT_NE(sample, nullptr);
  EXPECT_TRUE(FileExists(std::string(sample->BackupFileName)));
}

// The same run with the other manifest kind: IsBackupFolder must accept a folder that holds
// Manifest.mbdb, and a different loader has to find the same file in it.
TEST_F(BackupTest, OlderBackupsWithManifestMbdbComeOutWhole) {
  Plug({}, TManifestKind::Mbdb);
  ASSERT_EQ(Backup(), 0);
  const std::string folder = DeviceBackupFolder();
  ASSERT_TRUE(IsBackupFolder(folder));
  TManifestFile manifest;
  ASSERT_GT(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), 0);
  EXPECT_NE(manifest.FindFile("HomeDomain", "Library/Notes/fixture.txt"), nullptr);
}

TEST_F(BackupTest, ErrorCodeOfTheToolIsTheResultAndNoInfoPlistIsWritten) {
  TVirtualBackupScript script;
  script.Progress = {5, 30};
  script.ErrorCode = 0xE8000015;
  Plug(script);
  TLogCapture log;
  // The code is above the largest int and comes back as the negative number -402653163, so both
  // sides are compared as unsigned 32-bit values.
  EXPECT_EQ(static_cast<std::uint32_t>(Backup()), 0xE8000015u);
  // The list is compared whole: a failed run ends at the last percentage of the tool, 30, and no
  // closing 100 is added.
  EXPECT_EQ(progress_, (std::vector<int>{5, 30}));
  ASSERT_EQ(finished_.size(), 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(finished_[0]), 0xE8000015u);
  EXPECT_FALSE(FileExists(DeviceBackupFolder() + "Info.plist"));
  EXPECT_TRUE(log.Contains("Backup tool error 0xE8000015"));
}

TEST_F(BackupTest, MessageWithBothKeysCountsAsProgressOnly) {
  TVirtualBackupScript script;
  script.Progress = {10, 20};
  // With a percentage and an error code in one message the percentage wins, so the 77 must not
  // become the result. The BackupMessage test below checks the same rule on a single message.
  script.BothKeys = true;
  script.ErrorCode = 77;
  Plug(script);
  EXPECT_EQ(Backup(), 0);
  EXPECT_EQ(progress_.front(), 10);
  // The script's list ends at 20, so the closing 100 is not taken from that list.
  EXPECT_EQ(progress_.back(), 100);
  EXPECT_TRUE(IsBackupFolder(DeviceBackupFolder()));
}

TEST_F(BackupTest, SilentToolIsEndedAfterTheTimeOut) {
  TVirtualBackupScript script;
  script.Silent = true;
  // Silent far longer than any load could make the time-out late.
  script.SilentMs = 10 * 60 * 1000;
  Plug(script);
  // Reading the limits back and changing one field keeps the 10 seconds of AfterKillMs from SetUp.
  // Only the wait for progress drops to 400 ms, since this test has to sit through it.
  TBackupTimeouts limits = GetBackupTimeouts();
  limits.NoProgressMs = 400;
  SetBackupTimeouts(limits);
  TLogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Backup(), kBackupNoProgress);
  // Compared with the general hang limit and not with the 400 ms, so a slow machine does not fail
  // the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHungAfter) << "the silent tool was waited out";
  const pid_t tool = EndedToolPid(log.Text());
  ASSERT_NE(tool, 0) << log.Text();
  EXPECT_TRUE(ProcessGone(tool));
  EXPECT_FALSE(FileExists(DeviceBackupFolder() + "Info.plist"));
  EXPECT_EQ(finished_, std::vector<int>{kBackupNoProgress});
}

TEST_F(BackupTest, BackupWithoutManifestFailsAndWritesNoInfoPlist) {
  TVirtualBackupScript script;
  // The script sets no error code, so the failure has to come from looking at the result and not
  // from a report of the tool.
  script.SkipManifest = true;
  Plug(script);
  TLogCapture log;
  EXPECT_EQ(Backup(), kBackupNoManifest);
  EXPECT_TRUE(log.Contains("Backup Failed."));
  // The device's folder stays behind after the failure. What marks it as no backup is the missing
  // content, which is why IsBackupFolder must turn it down.
  EXPECT_TRUE(DirectoryExists(DeviceBackupFolder()));
  EXPECT_FALSE(FileExists(DeviceBackupFolder() + "Info.plist"));
  EXPECT_FALSE(IsBackupFolder(DeviceBackupFolder()));
}

TEST_F(BackupTest, OversizedMessageIsAProtocolErrorAndTheToolIsEnded) {
  TVirtualBackupScript script;
  script.OversizedMessage = true;
  Plug(script);
  TLogCapture log;
  // This failure is reported with the Windows code, unlike the time-out, the stop and the missing
  // manifest, which have kBackup codes of their own.
  EXPECT_EQ(Backup(), ERROR_INVALID_DATA);
  EXPECT_TRUE(log.Contains("breaks the protocol"));
  EXPECT_FALSE(FileExists(DeviceBackupFolder() + "Info.plist"));
}

TEST_F(BackupTest, AbortEndsTheToolAndLeavesNoCompleteBackup) {
  TVirtualBackupScript script;
  // Held after its progress until it is ended, so the stop comes during the backup.
  script.Progress = {1, 2};
  script.Hold = true;
  Plug(script);
  // Started before Backup, which blocks this thread. It polls until BackupPercent shows 2, the
  // last scripted percentage, and then raises the flag while the tool is being held.
  std::thread abort([] {
    while (BackupPercent < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ScanAbortFlag = 1;
  });
  TLogCapture log;
  // A stop is its own result, whatever the tool wrote by then.
  EXPECT_EQ(Backup(), kBackupStopped);
  // A std::thread that is destroyed while still joinable ends the process, so the check between
  // its start and this join is an EXPECT, which does not leave the test early.
  abort.join();
  EXPECT_TRUE(log.Contains("Backup stopped by the user"));
  const pid_t tool = EndedToolPid(log.Text());
  ASSERT_NE(tool, 0);
  EXPECT_TRUE(ProcessGone(tool));
  EXPECT_FALSE(IsBackupFolder(DeviceBackupFolder()));
}

TEST_F(BackupTest, ClientOtherThanTheStartedToolIsRefused) {
  Plug();
  // The tool connects only once the intruder stands in the pipe's queue, so the intruder is
  // first however loaded the machine is. The pipe is the only one in this test's runtime folder.
  const std::string queued = RuntimeDir() + "intruder_queued";
  // Set before Backup, so that the tool process started there inherits it and waits for the file.
  ScopedEnv hold("TOVALIN_BACKUPTOOL_CONNECT_AFTER_FILE", queued);
  std::atomic<bool> connected{false};
  std::atomic<bool> refused{false};
  // The intruder is a thread of the test itself, so the process id that must appear in the log is
  // getpid(). It looks for the pipe's socket in the runtime folder, connects, lets the tool go and
  // then waits to be thrown out.
  std::thread intruder([&] {
    const std::string folder = RuntimeDir();
    const auto hung = std::chrono::steady_clock::now() + kHungAfter;
    while (!connected && std::chrono::steady_clock::now() < hung) {
      std::string socket;
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (std::string(entry->d_name).starts_with("MobileBackUpRestore_")) socket = folder + entry->d_name;
        }
        closedir(dir);
      }
      std::unique_ptr<TPipeConnection> connection;
      // The socket may not exist yet or may not accept at the first try, so both cases fall
      // through to a short sleep and another scan, until the hang limit.
      if (!socket.empty() &&
          ConnectPipeAt(socket, TPipeClock::now() + kHungAfter, connection) == TPipeConnectResult::Connected) {
        connected = true;
        // Creating the file releases the tool. It must come after the connection stands, or the
        // tool could be first in the queue and nobody would be refused.
        std::ofstream(queued).put('x');
        std::uint8_t buffer[64];
        std::size_t received = 0;
        // Only a connection closed by the other end counts as refused; received data or a time-out
        // leaves this false.
        refused = connection->Receive(buffer, received, TPipeClock::now() + kHungAfter) == TPipeIoResult::Closed;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whatever held the intruder back, the tool goes on.
    std::ofstream(queued).put('x');
  });
  TLogCapture log;
  EXPECT_EQ(Backup(), 0);
  // The checks wait for the join because the intruder may still be inside Receive when Backup
  // returns.
  intruder.join();
  EXPECT_TRUE(connected) << "the intruder never reached the backup pipe";
  EXPECT_TRUE(refused) << "the backup pipe did not close the intruder's connection";
  EXPECT_TRUE(log.Contains("refused a client on the backup pipe (process " + std::to_string(getpid()))) << log.Text();
  EXPECT_TRUE(IsBackupFolder(DeviceBackupFolder()));
}

TEST_F(BackupTest, NewerModeWaitsForTheToolAndWritesInfoPlist) {
  Plug();
  // Set after Plug and read during Backup; TearDown switches it off again.
  IsIOS10OrLater = true;
  TBackupTimeouts limits = GetBackupTimeouts();
  // Scales the simulated steps of this mode to a hundredth. The checks below look at the order and
  // the closing 100, not at the timing.
  limits.SimulatedStepScale = 0.01;
  SetBackupTimeouts(limits);
  EXPECT_EQ(Backup(), 0);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  EXPECT_EQ(finished_, std::vector<int>{0});
  EXPECT_TRUE(IsBackupFolder(DeviceBackupFolder()));
}

TEST_F(BackupTest, NewerModeTurnsAnExitCodeIntoAnError) {
  TVirtualBackupScript script;
  // Here the failure is carried by the exit code of the tool's process instead of an error message
  // on the pipe, and the 3 has to come through unchanged as result and finish code.
  script.ExitCode = 3;
  Plug(script);
  IsIOS10OrLater = true;
  TLogCapture log;
  EXPECT_EQ(Backup(), 3);
  EXPECT_EQ(finished_, std::vector<int>{3});
  EXPECT_TRUE(log.Contains("Backup tool ended with exit code 3"));
  EXPECT_FALSE(FileExists(DeviceBackupFolder() + "Info.plist"));
}

TEST_F(BackupTest, MissingToolGivesItsCode) {
  Plug();
  // A private installation of the device support without the backup tool.
  ScopedTempFolder install;
  const std::string library = BoundMobileDeviceLibraryPath();
  // The second library lies in a sibling folder. From "/x/Apple/Mobile Device Support/lib" the
  // inner call gives "/x/Apple/Mobile Device Support/", and without its last slash the outer call
  // gives "/x/Apple/", to which the sibling's name is added.
  const std::string support = ExtractFilePath(ExcludeTrailingPathDelimiter(ExtractFilePath(library))) +
                              "Apple Application Support/" + kCoreFoundationLibraryFile;
  ASSERT_TRUE(ForceDirectories(install.Path() + "Apple/Mobile Device Support"));
  ASSERT_TRUE(ForceDirectories(install.Path() + "Apple/Apple Application Support"));
  // Only the two libraries are linked into the private tree, so it can be loaded while the backup
  // tool is absent from it.
  ASSERT_EQ(symlink(library.c_str(), (install.Path() + "Apple/Mobile Device Support/" + kMobileDeviceLibraryFile).c_str()), 0);
  ASSERT_EQ(symlink(support.c_str(), (install.Path() + "Apple/Apple Application Support/" + kCoreFoundationLibraryFile).c_str()), 0);
  // The machine hive is redirected before the key is written; otherwise InstallDir would be
  // changed in the hive that other tests use.
  RegSetHiveFile(HKEY_LOCAL_MACHINE, install.Path() + "HKLM.reg", true);
  {
    // The block ends the registry object's life before InitialModule looks up the new folder.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kDeviceSupportKey, true));
    registry.WriteString("InstallDir", install.Path() + "Apple/Mobile Device Support/");
  }
  ASSERT_TRUE(InitialModule());
  EXPECT_EQ(Backup(), kBackupToolMissing);
  EXPECT_EQ(finished_, std::vector<int>{kBackupToolMissing});
  // The order matters: with the private hive still in place, the second InitialModule would bind
  // to the private tree again. The last check proves that later tests get the library this test
  // started with.
  RegResetHiveFiles();
  EXPECT_TRUE(InitialModule());
  EXPECT_EQ(BoundMobileDeviceLibraryPath(), library);
}

TEST(BackupRequest, IsTheFixedPropertyListWithTheUdid) {
  // The "<" in the identifier has to be escaped in the text and come back as itself when the list
  // is parsed. The text is compared byte for byte, including the CRLF line ends and the order of
  // the keys.
  const std::string text = BackupRequestText("ab<cd");
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
            "<plist version=\"1.0\">\r\n<dict>\r\n"
            "<key>AMSDeviceIdentifierKey</key>\r\n<string>-1</string>\r\n"
            "<key>AMSMessageSignatureKey</key>\r\n<array>\r\n<string>AMSDeviceIdentifierKey</string>\r\n"
            "<string>AMSTargetIdentifierKey</string>\r\n<string>AMSBackupOptionsKey</string>\r\n</array>\r\n"
            "<key>AMSRequestKey</key>\r\n<string>AMSBackupRequest</string>\r\n"
            "<key>AMSTargetIdentifierKey</key>\r\n<string>ab&lt;cd</string>\r\n"
            "</dict>\r\n</plist>\r\n");
  cdl_plist_t node = nullptr;
  PlistFromBytes(node, text);
  // Owns the parsed tree from here on, while node stays usable for the lookup.
  const TPlistPtr owned(node);
  std::string udid;
  PlistDictGetString(node, "AMSTargetIdentifierKey", "", udid);
  EXPECT_EQ(udid, "ab<cd");
}

TEST(BackupMessage, IsReadAsTheProgramReadsIt) {
  // Wraps the body in a minimal property list, so each case below shows only the keys it is about.
  auto parse = [](const std::string& body) {
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    return ParseBackupMessage({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
  };
  const TBackupMessage both = parse("<key>AMSBackupPercentageKey</key><integer>40</integer><key>errorCode</key><integer>9</integer>");
  EXPECT_TRUE(both.HasPercent);
  EXPECT_FALSE(both.HasError);
  EXPECT_EQ(both.Percent, 40);
  // 3758096405 is 0xE0000015, too large for an int, so the stored error is negative and is cast
  // back for the comparison.
  const TBackupMessage error = parse("<key>errorCode</key><integer>3758096405</integer><key>errorDescription</key><string>full</string>");
  EXPECT_TRUE(error.HasError);
  EXPECT_EQ(static_cast<std::uint32_t>(error.Error), 3758096405u);
  EXPECT_EQ(error.Description, "full");
  // A percentage above the range is cut to 100 and still counts as progress.
  EXPECT_EQ(parse("<key>AMSBackupPercentageKey</key><integer>400</integer>").Percent, 100);
  // A percentage that is no unsigned integer is no progress.
  EXPECT_FALSE(parse("<key>AMSBackupPercentageKey</key><string>40</string>").HasPercent);
  // Empty input is no failure: it yields a message with neither flag set.
  const TBackupMessage none = ParseBackupMessage({});
  EXPECT_FALSE(none.HasPercent || none.HasError);
}

// 32 digits are 128 bits written without hyphens or braces. The second call guards against a
// constant result.
TEST(BackupGuid, Is32UpperCaseHexadecimalDigits) {
  const std::string guid = NewBackupGuid();
  EXPECT_EQ(guid.size(), 32u);
  EXPECT_EQ(guid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << guid;
  EXPECT_NE(guid, NewBackupGuid());
}

namespace {

// The top-level keys of an XML property list's dictionary, in file order.
std::vector<std::string> TopKeys(const std::string& xml) {
  // Scans the text instead of parsing it, because the order in the file is what gets checked. The
  // root dictionary is depth 1; a key such as "iTunesPrefs" inside "iTunes Files" stands at depth
  // 2 and is skipped. An empty "<dict/>" matches neither tag and leaves the depth as it was.
  std::vector<std::string> keys;
  int depth = 0;
  for (std::size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
    if (xml.compare(at, 6, "<dict>") == 0) {
      ++depth;
    } else if (xml.compare(at, 7, "</dict>") == 0) {
      --depth;
    } else if (xml.compare(at, 5, "<key>") == 0 && depth == 1) {
      // The 5 is the length of "<key>": for "<key>GUID</key>" at 0 the name starts at 5, its end
      // tag at 9, and 4 characters are taken.
      const std::size_t begin = at + 5;
      keys.push_back(xml.substr(begin, xml.find("</key>", begin) - begin));
    }
  }
  return keys;
}

}  // namespace

class InfoPlistTest : public testing::Test {
 protected:
  void SetUp() override { VirtualControls(); }
  ScopedTempFolder root_;
};

TEST_F(InfoPlistTest, KeysComeInTheirOrderWithTheDevicesValues) {
  const std::string folder = MakeDeviceFolder(root_.Path(), "phone", [](TVirtualDeviceBuilder& b) {
    b.SetValue("BuildVersion", "18B92");
    b.SetValue("IntegratedCircuitCardIdentity", "8901");
    b.SetValue("InternationalMobileEquipmentIdentity", "3560");
    b.SetValue("PhoneNumber", "+1 555 0100");
    b.SetBoolValue("AutomaticDownloadsEnabled", true, "com.apple.iTunes");
    b.AddMediaFile("/Books/iBooksData2.plist", "books");
    b.AddMediaFile("/iTunes_Control/iTunes/iTunesPrefs", "prefs");
    b.AddMediaFile("/iTunes_Control/iTunes/IC-Info.sidb", "sidb");
  });
  TPluggedDevice plugged(folder);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  // ExeVersion is global. It is put back before the first check, so a failing ASSERT further down
  // cannot leave the test's version behind.
  const std::string saved = ExeVersion;
  ExeVersion = "1.2.3.4";
  ScopedTempFolder out;
  WriteBackupInfoPlist(&device, out.Path());
  ExeVersion = saved;

  const std::string xml = ReadFileToString(out.Path() + "Info.plist");
  // The names follow their byte values, so those with a small "i" come after the capitals, and the
  // version key closes the list.
  EXPECT_EQ(TopKeys(xml), (std::vector<std::string>{
                              "Build Version", "Device Name", "Display Name", "GUID", "ICCID", "IMEI",
                              "Installed Applications", "Last Backup Date", "Phone Number", "Product Type",
                              "Product Version", "Serial Number", "Target Identifier", "Target Type",
                              "Unique Identifier", "iBooks Data 2", "iTunes Files", "iTunes Settings",
                              "iTunes Version", GetBackupVersionKey()}));
  cdl_plist_t node = nullptr;
  ASSERT_TRUE(PlistFromFile(node, out.Path() + "Info.plist"));
  const TPlistPtr info(node);
  auto text = [&](const char* key) {
    std::string value;
    PlistDictGetString(node, key, "", value);
    return value;
  };
  EXPECT_EQ(text("Unique Identifier"), "00008030-0011223344556677889900AABBCCDDEE");
  EXPECT_EQ(text("Target Identifier"), kTestUdid);
  EXPECT_EQ(text("Target Type"), "Device");
  EXPECT_EQ(text("iTunes Version"), "10.0.1");
  EXPECT_EQ(text(GetBackupVersionKey().c_str()), "1.2.3.4");
  const cdl_plist_t apps = cdlapi_plist_dict_get_item(node, "Installed Applications");
  ASSERT_EQ(cdlapi_plist_array_get_size(apps), 2u);  // the user's applications only
  const cdl_plist_t files = cdlapi_plist_dict_get_item(node, "iTunes Files");
  EXPECT_NE(cdlapi_plist_dict_get_item(files, "iTunesPrefs"), nullptr);
  EXPECT_NE(cdlapi_plist_dict_get_item(files, "IC-Info.sidb"), nullptr);
  // The device was given no such file, and a file that is not there must have no entry at all, not
  // an empty one.
  EXPECT_EQ(cdlapi_plist_dict_get_item(files, "iTunesPrefs.plist"), nullptr);
  const cdl_plist_t settings = cdlapi_plist_dict_get_item(node, "iTunes Settings");
  EXPECT_TRUE(PlistDictGetBool(settings, "AutomaticDownloadsEnabled", false));

  // "Last Backup Date" is now, read back as the backup readers read it.
  const std::int64_t seconds = PlistDictGetDate(node, "Last Backup Date", 0);
  // Property list dates count from the start of 2001 and time() from 1970, so the difference is
  // taken off before comparing. Five seconds allow for the time between writing and reading.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) - kAppleEpochUnixSeconds;
  EXPECT_LE(std::llabs(seconds - now), 5);
}

// The device's files are outside data: a settings file of gigabytes (sparse, so it costs the
// test nothing) is left out of Info.plist instead of being read into memory and written out.
TEST_F(InfoPlistTest, DeviceFilesPastTheirCapAreLeftOut) {
  std::string giant;
  const std::string folder = MakeDeviceFolder(root_.Path(), "phone", [&](TVirtualDeviceBuilder& b) {
    b.AddMediaFile("/iTunes_Control/iTunes/iTunesPrefs", "prefs");
    b.AddMediaFile("/iTunes_Control/iTunes/IC-Info.sidb", "");
    // The file is added empty just to exist; its path is kept so that it can be grown to 3 GiB (3
    // shifted left by 30) once the folder is complete.
    giant = b.MediaPath("/iTunes_Control/iTunes/IC-Info.sidb");
  });
  MakeSparseFile(giant, 3ULL << 30, {{0, "SQLite format 3"}});
  TPluggedDevice plugged(folder);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  ScopedTempFolder out;
  WriteBackupInfoPlist(&device, out.Path());
  cdl_plist_t node = nullptr;
  ASSERT_TRUE(PlistFromFile(node, out.Path() + "Info.plist"));
  const TPlistPtr info(node);
  const cdl_plist_t files = cdlapi_plist_dict_get_item(node, "iTunes Files");
  // The cap works file by file: the small file next to the giant one is still taken in.
  EXPECT_NE(cdlapi_plist_dict_get_item(files, "iTunesPrefs"), nullptr);
  EXPECT_EQ(cdlapi_plist_dict_get_item(files, "IC-Info.sidb"), nullptr);
  EXPECT_LT(FileSizeOf(out.Path() + "Info.plist").value_or(0), 1 << 20);
}

TEST_F(InfoPlistTest, DeviceWithoutPhoneHasNoPhoneKeys) {
  const std::string folder = MakeDeviceFolder(root_.Path(), "ipod", [](TVirtualDeviceBuilder& b) {
    b.SetValue("ProductType", "iPod9,1");
    b.SetValue("DeviceClass", "iPod");
  });
  TPluggedDevice plugged(folder);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  ScopedTempFolder out;
  WriteBackupInfoPlist(&device, out.Path());
  const std::vector<std::string> keys = TopKeys(ReadFileToString(out.Path() + "Info.plist"));
  // The keys have to be missing altogether, not present with empty values, so the names are
  // searched in the text's key list.
  for (const char* key : {"ICCID", "IMEI", "Phone Number"}) {
    EXPECT_EQ(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }
  EXPECT_NE(std::find(keys.begin(), keys.end(), "iTunes Files"), keys.end());  // the media area opened
}
