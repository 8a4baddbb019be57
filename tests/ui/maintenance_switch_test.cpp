// The maintenance switch at the program entry, with a store the switch may change (as the
// installation's own store is to its installer).
#include <gtest/gtest.h>

#include <optional>

#include "device/itunes_environment.h"
#include "foundation/gui/crash_report.h"
#include "foundation/gui/program_entry.h"
#include "foundation/registry.h"
#include "platform/base/command_line.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kSharedKey[] = "SOFTWARE\\Apple Inc.\\Apple Mobile Device Support\\Shared";
constexpr char kCoreFpKey[] = "SOFTWARE\\Apple Inc.\\CoreFP";

void Write(const char* key, const char* name, const std::string& value) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString(name, value);
}

std::optional<std::string> Read(const char* key, const char* name) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return std::nullopt;
  return registry.ReadString(name);
}

TEST(MaintenanceSwitch, ClearUacRestoresTheRedirectedValues) {
  ScopedTempFolder store;
  ScopedTempFolder state;
  ScopedEnv state_env("XDG_STATE_HOME", state.Path());
  RegSetHiveFile(HKEY_LOCAL_MACHINE, store.Path() + "HKLM.reg", true);
  const std::string modules = GetExecutableDir() + "iTunesModules_x86/";
  TProgramEntrySteps steps;
  steps.clear_uac = RestoreiTunesModuleRegistry;

  // Without the switch nothing is touched and start-up goes on.
  Write(kSharedKey, "iTunesMobileDeviceDLL", modules + "iTunesMobileDevice.dll");
  Write(kSharedKey, "iTunesMobileDeviceDLL_baki", "/opt/apple/lib.so");
  Write(kCoreFpKey, "LibraryPath", modules + "CoreFP.dll");
  Write(kCoreFpKey, "LibraryPath_baki", "/opt/apple/CoreFP.so");
  SetCommandLineArgs({"tovalin", "/SkipUac"});
  EXPECT_FALSE(RunCrashSetupAndMaintenance(steps));
  EXPECT_EQ(Read(kSharedKey, "iTunesMobileDeviceDLL"), modules + "iTunesMobileDevice.dll");

  // With it (any case, behind "-") the saved values come back and the program ends.
  SetCommandLineArgs({"tovalin", "-CLEARUAC"});
  EXPECT_TRUE(RunCrashSetupAndMaintenance(steps));
  EXPECT_EQ(Read(kSharedKey, "iTunesMobileDeviceDLL"), "/opt/apple/lib.so");
  EXPECT_EQ(Read(kSharedKey, "iTunesMobileDeviceDLL_baki"), std::nullopt);
  EXPECT_EQ(Read(kCoreFpKey, "LibraryPath"), "/opt/apple/CoreFP.so");
  EXPECT_EQ(Read(kCoreFpKey, "LibraryPath_baki"), std::nullopt);
  // Crash reporting was configured first.
  EXPECT_EQ(CrashReportSubjectLine(), "Bugreport Tovalin PC 1.0 " + ExtractFileName(GetExecutablePath()));

  ClearCrashReportConfig();
  RegResetHiveFiles();
}

}  // namespace
