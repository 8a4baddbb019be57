/*
 * Tests how the installed device support is found, its version judged, its service probed and
 * redirected registry values put back. The registry tests point HKEY_LOCAL_MACHINE at a hive file
 * in a temp folder and reset it at their end, because that setting holds for the whole process.
 * The service tests steer the code through environment variables that last for one test.
 */
#include "device/itunes_environment.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "device/mobile_device_library.h"
#include "foundation/registry.h"
#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/registry.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/test_support.h"

TEST(ITunesVersion, ComparisonRules) {
  // Parts are compared as numbers: 12.10 is later than 12.2 because 10 > 2, though as text it
  // would sort before it. With x.5 the first part falls back to 11, which is below 12, so the
  // answer is false.
  struct Case {
    const char* installed;
    const char* required;
    bool supported;
  } cases[] = {
      {"12.1.0.71", "12.2.0.0", false}, {"12.2.0.0", "12.2.0.0", true}, {"12.10.0.1", "12.2.0.0", true},
      {"13", "12.2.0.0", false},        // fewer than two parts
      {"Unknown", "12.2.0.0", false},   {"x.5", "12.2.0.0", false},   // a first part that is no number counts as 11
      {"12.2", "12.2.0.0", true},       {"12.2.0.0", "abc", true},    // a required first part that is no number: 12
      {"11.9.0.0", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsITunesVersionAtLeast(c.installed, c.required), c.supported) << c.installed;
}

TEST(ITunesVersion, Wow64RuleAndItsAbsenceHere) {
  EXPECT_FALSE(IsVersion121OrLater("12.0.1.26"));
  EXPECT_TRUE(IsVersion121OrLater("12.1.0.71"));
  EXPECT_TRUE(IsVersion121OrLater("13.0.0.1"));
  EXPECT_FALSE(IsVersion121OrLater("Unknown"));
  EXPECT_FALSE(IsVersion121OrLater("13"));
  EXPECT_FALSE(IsiTunes121OrLater());  // no 32-bit program on a 64-bit system here
  // The pointer starts out non-null so that the check below proves it was cleared, not merely left
  // alone.
  void* old = reinterpret_cast<void*>(1);
  EXPECT_FALSE(DisableFsRedirection(old));
  EXPECT_EQ(old, nullptr);
  EXPECT_FALSE(RevertFsRedirection(old));
}

TEST(ITunesInstallation, IsTheBuildsDeviceSupportWithItsVersion) {
  VirtualControls();
  std::string folder;
  GetiTunesDir(folder);
  // The expected values come from the library that is bound, not from a fixed path, so the test
  // holds wherever the build puts it.
  EXPECT_EQ(folder, ExtractFilePath(BoundMobileDeviceLibraryPath()));
  std::string path;
  GetiTunesAppPath(path);
  EXPECT_EQ(path, BoundMobileDeviceLibraryPath());
  std::string version;
  GetiTunesVersion(version);
  EXPECT_EQ(version, "12.13.0.9");
  EXPECT_TRUE(IsiTunesVersionSupported());
}

TEST(ITunesInstallation, WithoutValuesOrFilesNothingIsFound) {
  ScopedTempFolder store;
  // From here on HKEY_LOCAL_MACHINE lives in this file, until RegResetHiveFiles is called at the
  // end.
  RegSetHiveFile(HKEY_LOCAL_MACHINE, store.Path() + "HKLM.reg", true);
  {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kDeviceSupportKey, true));
    registry.WriteString("InstallDir", store.Path());  // a folder without the library
  }
  std::string folder = "x";
  // On a machine that has the library in the system folder it would be found there, so the checks
  // run only where it is absent.
  if (!FileExists(std::string("/usr/lib/Apple/Mobile Device Support/") + kITunesFile)) {
    GetiTunesDir(folder);
    EXPECT_EQ(folder, "");
    std::string version = "x";
    GetiTunesVersion(version);
    EXPECT_EQ(version, "");
    EXPECT_FALSE(IsiTunesVersionSupported());
  }
  RegResetHiveFiles();
}

TEST(ITunesEnvironment, ProgramTempFolderIsMadeInTheWriteFolder) {
  std::string folder;
  GetProgramTempDir(folder);
  EXPECT_EQ(folder, GetProgramWriteDir() + "temp/");
  EXPECT_TRUE(DirectoryExists(folder));
}

TEST(ITunesEnvironment, DeviceServiceIsCheckedNeverStarted) {
  ScopedTempFolder folder;
  const std::string socket_path = folder.Path() + "usbmuxd";
  ScopedEnv address("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket_path);
  // With the virtual-device variable set, the service counts as present without a probe, as the
  // next test shows, and the first expectation could not hold.
  ScopedEnv no_virtual(TOVALIN_VIRTUAL_DEVICE_ENV, std::nullopt);
  TLogCapture log;
  EXPECT_FALSE(StartAppleMobileDeviceService());
  // The log names the socket path without the UNIX: prefix of the variable.
  EXPECT_TRUE(log.Contains("usbmuxd does not answer at " + socket_path));

  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un bound{};
  bound.sun_family = AF_UNIX;
  // The structure was zeroed, so a path shorter than sun_path is followed by a zero byte even
  // though none is copied.
  std::memcpy(bound.sun_path, socket_path.data(), socket_path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  // Listening is enough: the kernel completes a connection into the backlog, so the probe succeeds
  // though nothing here calls accept.
  ASSERT_EQ(listen(fd, 1), 0);
  EXPECT_TRUE(StartAppleMobileDeviceService());
  close(fd);
}

TEST(ITunesEnvironment, VirtualDeviceNeedsNoService) {
  // No socket exists at this address, so the answer true can only come from the virtual-device
  // variable being set.
  ScopedEnv address("USBMUXD_SOCKET_ADDRESS", "UNIX:/nonexistent/usbmuxd");
  ScopedEnv root(TOVALIN_VIRTUAL_DEVICE_ENV, "");
  EXPECT_TRUE(StartAppleMobileDeviceService());
}

TEST(ITunesModules, UndoingARedirectionPutsTheValuesBack) {
  ScopedTempFolder store;
  RegSetHiveFile(HKEY_LOCAL_MACHINE, store.Path() + "HKLM.reg", true);
  // A value counts as redirected when it points into this folder; the last case below points
  // elsewhere and is left alone.
  const std::string modules = GetExecutableDir() + "iTunesModules_x86/";
  auto write = [](const char* key, const char* name, const std::string& value) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(name, value);
  };
  // A missing key or value gives nullopt, which keeps a deleted value apart from an empty one.
  auto read = [](const char* key, const char* name) -> std::optional<std::string> {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return std::nullopt;
    return registry.ReadString(name);
  };
  // With the saved values present they come back.
  write(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL", modules + "iTunesMobileDevice.dll");
  write(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL_baki", "/opt/apple/lib.so");
  write("SOFTWARE\\Apple Inc.\\CoreFP", "LibraryPath", modules + "CoreFP.dll");
  write("SOFTWARE\\Apple Inc.\\CoreFP", "LibraryPath_baki", "/opt/apple/CoreFP.so");
  RestoreiTunesModuleRegistry();
  EXPECT_EQ(read(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL"), "/opt/apple/lib.so");
  // The saved copy is removed once it has been put back.
  EXPECT_EQ(read(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL_baki"), std::nullopt);
  EXPECT_EQ(read("SOFTWARE\\Apple Inc.\\CoreFP", "LibraryPath"), "/opt/apple/CoreFP.so");

  // Without them the first value goes and the second points at the common copy.
  write(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL", modules + "iTunesMobileDevice.dll");
  write("SOFTWARE\\Apple Inc.\\CoreFP", "LibraryPath", modules + "CoreFP.dll");
  // This step also relies on the first one having removed both saved values: a leftover
  // LibraryPath_baki would bring back /opt/apple/CoreFP.so instead of the common copy.
  RestoreiTunesModuleRegistry();
  EXPECT_EQ(read(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL"), std::nullopt);
  EXPECT_EQ(read("SOFTWARE\\Apple Inc.\\CoreFP", "LibraryPath"), "/usr/lib/Apple/CoreFP/CoreFP.dll");

  // A value that is not redirected stays.
  write(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL", "/opt/apple/lib.so");
  RestoreiTunesModuleRegistry();
  EXPECT_EQ(read(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL"), "/opt/apple/lib.so");
  RegResetHiveFiles();
}

TEST(ITunesModules, CheckOnlyLogsWithoutWow64) {
  TLogCapture log;
  CheckiTunesVer();
  EXPECT_TRUE(log.Contains("CheckiTunesVer ..."));
}
