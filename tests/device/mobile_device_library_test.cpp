/*
 * Checks how the device library and the CoreFoundation library beside it are found through
 * registry values, loaded and bound name by name, and which code a failed load gives. A fixture
 * points HKEY_LOCAL_MACHINE at a hive file in a temporary folder; its tests lay out an
 * installation there, write the values that describe it, load, and compare the bound path, the
 * backup tool's path and the log. The binding belongs to the whole process, so the build's own
 * library has to be bound again before the next test.
 */
#include "device/mobile_device_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "device/device_monitor.h"
#include "foundation/registry.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/registry.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kSupportKey[] = "\\SOFTWARE\\Apple Inc.\\Apple Mobile Device Support";
constexpr char kSharedKey[] = "\\SOFTWARE\\Apple Inc.\\Apple Mobile Device Support\\Shared";

// An installation of the device support in a private folder, described by a private
// HKEY_LOCAL_MACHINE; the build's own values and binding come back when it goes.
class BindingTest : public testing::Test {
 protected:
  void SetUp() override {
    VirtualControls();  // the build's library, bound once
    real_library_ = BoundMobileDeviceLibraryPath();
    ASSERT_FALSE(real_library_.empty());
    // CoreFoundation lies in a sibling folder, so the path goes up one level: "/x/Mobile Device
    // Support/lib.so" gives "/x/Mobile Device Support/", loses its last separator, then gives
    // "/x/", to which the sibling's name is added. With the separator kept, the second
    // ExtractFilePath would return the same folder.
    real_core_foundation_ =
        ExtractFilePath(ExcludeTrailingPathDelimiter(ExtractFilePath(real_library_))) + "Apple Application Support/" +
        kCoreFoundationLibraryFile;
    ASSERT_TRUE(FileExists(real_core_foundation_)) << real_core_foundation_;
    // Both are only names here; no folder is created, and the test for missing folders relies on
    // that. The closing separator lets file names be appended directly.
    install_ = root_.Path() + "Apple/Mobile Device Support/";
    support_ = root_.Path() + "Apple/Apple Application Support/";
    RegSetHiveFile(HKEY_LOCAL_MACHINE, root_.Path() + "HKLM.reg", true);
  }

  void TearDown() override {
    // The redirect has to go first: InitialModule binds by the registry values and would otherwise
    // look for the private installation again.
    RegResetHiveFiles();
    EXPECT_TRUE(InitialModule());
    EXPECT_EQ(BoundMobileDeviceLibraryPath(), real_library_);
  }

  void WriteValue(const char* key, const char* name, const std::string& value) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(name, value);
  }

  // The support folders with the device library file `library` (linked) and the real
  // CoreFoundation library.
  void Install(const std::string& library) {
    ASSERT_TRUE(ForceDirectories(install_));
    ASSERT_TRUE(ForceDirectories(support_));
    // The bound path stays the one inside install_, not the link's target. symlink fails on an
    // existing name, so a test can call Install once.
    ASSERT_EQ(symlink(library.c_str(), (install_ + kMobileDeviceLibraryFile).c_str()), 0);
    ASSERT_EQ(symlink(real_core_foundation_.c_str(), (support_ + kCoreFoundationLibraryFile).c_str()), 0);
  }

  ScopedTempFolder root_;
  std::string real_library_, real_core_foundation_, install_, support_;
};

}  // namespace

TEST_F(BindingTest, BindsEveryNameOfBothTablesInOrder) {
  RegResetHiveFiles();
  ASSERT_EQ(LoadMobileDeviceLibrary(), 0);
  const auto device = MobileDeviceEntryPoints();
  const auto core = CoreFoundationEntryPoints();
  ASSERT_EQ(device.size(), 85u);
  ASSERT_EQ(core.size(), 38u);
  EXPECT_STREQ(device.front()->Name(), "AMDeviceNotificationSubscribe");
  EXPECT_STREQ(device.back()->Name(), "AMDeviceSecureUninstallApplication");
  EXPECT_STREQ(core.front()->Name(), "CFStringCreateWithCString");
  EXPECT_STREQ(core.back()->Name(), "CFStringGetSmallestEncoding");
  for (const TEntryPointBase* entry : device) EXPECT_TRUE(entry->Bound()) << entry->Name();
  for (const TEntryPointBase* entry : core) EXPECT_TRUE(entry->Bound()) << entry->Name();
  // Data names are variables of the library: kCFAllocatorDefault is the null allocator.
  EXPECT_NE(kCFBooleanTrue.Value(), nullptr);
  EXPECT_EQ(kCFAllocatorDefault.Value(), nullptr);
  EXPECT_EQ(BackupToolPath(), ExtractFilePath(real_library_) + kBackupToolFile);
}

TEST_F(BindingTest, InstallFolderWithOrWithoutTrailingSeparatorGivesTheSamePaths) {
  Install(real_library_);
  // install_ ends in a separator and the second value lacks it. The expected paths are built from
  // install_ both times, so a missing separator has to be put back.
  for (const std::string& value : {install_, ExcludeTrailingPathDelimiter(install_)}) {
    WriteValue(kSupportKey, "InstallDir", value);
    EXPECT_EQ(LoadMobileDeviceLibrary(), 0) << value;
    EXPECT_EQ(BackupToolPath(), install_ + "AppleMobileBackup") << value;
    EXPECT_EQ(BoundMobileDeviceLibraryPath(), install_ + kMobileDeviceLibraryFile) << value;
  }
}

TEST_F(BindingTest, LibraryValueNamesTheLibraryFile) {
  Install(real_library_);
  // Both links lead to the same library, so only the bound path and the log can tell that the
  // Shared value wins over the file in InstallDir.
  const std::string elsewhere = root_.Path() + "other/libdevice.so";
  ASSERT_TRUE(ForceDirectories(ExtractFilePath(elsewhere)));
  ASSERT_EQ(symlink(real_library_.c_str(), elsewhere.c_str()), 0);
  WriteValue(kSupportKey, "InstallDir", install_);
  WriteValue(kSharedKey, "iTunesMobileDeviceDLL", elsewhere);
  TLogCapture log;
  EXPECT_EQ(LoadMobileDeviceLibrary(), 0);
  EXPECT_EQ(BoundMobileDeviceLibraryPath(), elsewhere);
  EXPECT_TRUE(log.Contains("iTunesMobileDeviceFile: " + elsewhere));
}

TEST_F(BindingTest, WithoutTheSupportKeyTheCommonProgramFilesFolderIsUsed) {
  std::string common;
  GetCsidlFolder(43, common);
  EXPECT_EQ(common, "/usr/lib");
  if (DirectoryExists("/usr/lib/Apple/Apple Application Support")) GTEST_SKIP() << "device support is installed";
  EXPECT_EQ(LoadMobileDeviceLibrary(), 3);
}

TEST_F(BindingTest, MissingFilesOrFoldersGiveThree) {
  // Each stage supplies more of the installation and still expects 3, so the code alone does not
  // tell which piece is absent.
  WriteValue(kSupportKey, "InstallDir", install_);
  EXPECT_EQ(LoadMobileDeviceLibrary(), 3) << "no support folder";

  ASSERT_TRUE(ForceDirectories(support_));
  ASSERT_TRUE(ForceDirectories(install_));
  {
    TLogCapture log;
    EXPECT_EQ(LoadMobileDeviceLibrary(), 3) << "no library file";
    EXPECT_TRUE(log.Contains("iTunesMobileDevice.dll not exist"));
  }
  // The support folder was found: the backup tool's path is known from here on.
  EXPECT_EQ(BackupToolPath(), install_ + "AppleMobileBackup");
  ASSERT_EQ(symlink(real_library_.c_str(), (install_ + kMobileDeviceLibraryFile).c_str()), 0);
  EXPECT_EQ(LoadMobileDeviceLibrary(), 3) << "no CoreFoundation library";
}

TEST_F(BindingTest, LibraryWithoutItsLastExportFailsTheWholeBinding) {
  // The missing name is the last of the device table, so a load that stopped checking early would
  // give 0 here.
  Install(TestBinDir() + "libtest_mobiledevice_stub.so");
  WriteValue(kSupportKey, "InstallDir", install_);
  TLogCapture log;
  EXPECT_EQ(LoadMobileDeviceLibrary(), 127);
  EXPECT_TRUE(log.Contains("Missing entry point AMDeviceSecureUninstallApplication")) << log.Text();
}

TEST_F(BindingTest, LibraryThatDoesNotLoadFailsWithItsOwnCode) {
  // The library file has to exist, or the load would end with 3; its content makes the loading
  // itself fail. CoreFoundation is the real one, so 126 comes from the device library.
  ASSERT_TRUE(ForceDirectories(install_));
  ASSERT_TRUE(ForceDirectories(support_));
  WriteTestFile(install_ + kMobileDeviceLibraryFile, "not a library");
  ASSERT_EQ(symlink(real_core_foundation_.c_str(), (support_ + kCoreFoundationLibraryFile).c_str()), 0);
  WriteValue(kSupportKey, "InstallDir", install_);
  TLogCapture log;
  EXPECT_EQ(LoadMobileDeviceLibrary(), 126);
  EXPECT_TRUE(log.Contains("Cannot load " + install_ + kMobileDeviceLibraryFile));
}

TEST(EntryPoint, UnboundNameRaisesInsteadOfCalling) {
  // A local entry point is in neither table that the load fills, so it stays unbound although the
  // library is loaded.
  TEntryPoint<AMDeviceConnectProc> unbound{"AMDeviceConnect"};
  EXPECT_FALSE(unbound.Bound());
  EXPECT_THROW(unbound(nullptr), EDeviceLibraryError);
  TDataEntryPoint<CFBooleanRef> unbound_data{"kCFBooleanTrue"};
  EXPECT_THROW(unbound_data.Value(), EDeviceLibraryError);
}

TEST(InitialModule, LogsTheCodeOfAFailedBinding) {
  VirtualControls();
  // Without the fixture the test cleans up itself: the hive is reset before this folder is
  // destroyed, and the last InitialModule restores the binding for later tests.
  const ScopedTempFolder empty;
  RegSetHiveFile(HKEY_LOCAL_MACHINE, empty.Path() + "HKLM.reg", true);
  {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kSupportKey, true));
    registry.WriteString("InstallDir", empty.Path() + "none/Mobile Device Support/");
  }
  TLogCapture log;
  EXPECT_FALSE(InitialModule());
  EXPECT_EQ(LastDeviceLibraryResult, 3);
  EXPECT_TRUE(log.Contains("InitialModule:3"));
  RegResetHiveFiles();
  EXPECT_TRUE(InitialModule());
  EXPECT_EQ(LastDeviceLibraryResult, 0);
}
