/*
 * Finds the installed device support by registry value and file check, reads its version and
 * compares it with a required one. The lookups build on each other: the version comes from the
 * file in the folder, and the folder comes from the install key or, failing that, from the library
 * path. Nothing is cached, so each call reads the registry and the disk again. CheckiTunesVer and
 * RestoreiTunesModuleRegistry are a pair that share one table of registry values, the first saving
 * and replacing them, the second putting them back.
 */
#include "device/itunes_environment.h"

#include <array>
#include <vector>

#include "device/mobile_device_library.h"
#include "foundation/ini_files.h"
#include "foundation/log.h"
#include "foundation/registry.h"
#include "foundation/system_folders.h"
#include "foundation/system_helpers.h"
#include "foundation/version_info.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/mobiledevice/virtual_device.h"
#include "platform/os/device_service.h"

namespace {

constexpr char kModulesFolder[] = "iTunesModules_x86/";

struct TModuleValue {
  const char* key;
  const char* name;
  const char* module;
  const char* backup;
};
// The order matters: RestoreiTunesModuleRegistry treats row 0 differently from the other when no
// saved value exists.
constexpr std::array<TModuleValue, 2> kModuleValues = {{
    {kDeviceSupportSharedKey, "iTunesMobileDeviceDLL", "iTunesMobileDevice.dll", "iTunesMobileDeviceDLL_baki"},
    {"SOFTWARE\\Apple Inc.\\CoreFP", "LibraryPath", "CoreFP.dll", "LibraryPath_baki"},
}};

// A version part as a number, or the fallback when it is no number.
int VersionPart(const std::vector<std::string>& parts, std::size_t index, int fallback_first) {
  // A missing part is 0 even at index 0; the fallback is only for a first part that is present but
  // no number.
  if (index >= parts.size()) return 0;
  return StrToIntDef(Trim(parts[index]), index == 0 ? fallback_first : 0);
}

}  // namespace

bool DisableFsRedirection(void*& old_value) {
  old_value = nullptr;
  return false;
}

bool RevertFsRedirection(void* /*old_value*/) { return false; }

bool FileExistsNoRedirect(const std::string& path) { return FileExists(path); }

void GetFileVersionNoRedirect(const std::string& path, std::uint32_t kind, std::string& text) {
  GetFileVersionText(path, kind, text);
}

void GetiTunesInstallLocation(bool /*view64*/, std::string& folder) {
  folder = Trim(ReadMachineValue(kDeviceSupportKey, "InstallDir"));
}

void GetiTunesAppPath(std::string& path) {
  path = ReadMachineValue(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL");
  if (!path.empty() && FileExistsNoRedirect(path)) return;
  std::string common;
  GetCsidlFolder(43, common);
  path = IncludeTrailingPathDelimiter(common) + "Apple/Mobile Device Support/" + kITunesFile;
  // Without the test for an empty common folder, a path built from nothing but the fixed tail
  // could be accepted.
  if (common.empty() || !FileExistsNoRedirect(path)) path.clear();
}

void GetiTunesDir(std::string& folder) {
  GetiTunesInstallLocation(false, folder);
  if (!folder.empty()) {
    // A folder without the library is dropped here so that the library path lookup below gets its
    // turn.
    if (!FileExistsNoRedirect(JoinPath(folder, kITunesFile))) folder.clear();
  } else {
    GetiTunesInstallLocation(true, folder);
    if (!folder.empty() && !FileExistsNoRedirect(JoinPath(folder, kITunesFile))) folder.clear();
  }
  if (folder.empty()) {
    std::string path;
    GetiTunesAppPath(path);
    folder = ExtractFilePath(path);
  }
  // Callers append the file name directly, so the delimiter is needed; an empty folder stays empty
  // as the sign for not found.
  if (!folder.empty()) folder = IncludeTrailingPathDelimiter(folder);
}

void GetiTunesVersion(std::string& version) {
  std::string folder;
  GetiTunesDir(folder);
  const std::string file = folder.empty() ? std::string() : folder + kITunesFile;
  // The folder may come from a registry value that names some other file, so it need not hold
  // kITunesFile.
  if (file.empty() || !FileExistsNoRedirect(file)) {
    version.clear();
    return;
  }
  GetFileVersionNoRedirect(file, 3, version);
}

bool IsITunesVersionAtLeast(const std::string& installed, const std::string& required) {
  const std::vector<std::string> have = SplitString(installed, ".");
  if (SameText(Trim(installed), "Unknown") || have.size() < 2) return false;
  const std::vector<std::string> need = SplitString(required, ".");
  for (std::size_t i = 0; i < 4; ++i) {
    const int a = VersionPart(have, i, 11);
    const int b = VersionPart(need, i, 12);
    if (a > b) return true;
    if (a < b) return false;
  }
  return true;
}

bool IsiTunesVersionSupported() {
  std::string required;
  const std::string ini = GetExecutableDir() + "iTunesVer.ini";
  if (FileExists(ini)) {
    TSafeIniFile file(ini);
    required = file.ReadString("iTunes", "Ver", "");
  }
  // Covers a missing file, a missing entry and a blank one alike.
  if (Trim(required).empty()) required = kDefaultRequiredITunesVersion;
  std::string installed;
  GetiTunesVersion(installed);
  return IsITunesVersionAtLeast(installed, required);
}

bool IsVersion121OrLater(const std::string& version) {
  const std::vector<std::string> parts = SplitString(version, ".");
  if (SameText(Trim(version), "Unknown") || parts.size() < 2) return false;
  const int major = VersionPart(parts, 0, 11);
  const int minor = VersionPart(parts, 1, 0);
  // "12.0.1" gives false, "12.1" and "13.0" give true.
  return major > 12 || (major == 12 && minor > 0);
}

bool IsiTunes121OrLater() {
  if (!IsWow64()) return false;
  std::string version;
  GetiTunesVersion(version);
  return IsVersion121OrLater(version);
}

void GetProgramTempDir(std::string& folder) {
  folder = GetProgramWriteDir() + "temp/";
  ForceDirectories(folder);
}

// The variable only has to be set; even an empty value counts.
bool StartAppleMobileDeviceService() {
  // The virtual device needs no service of the system.
  if (const char* root = std::getenv(TOVALIN_VIRTUAL_DEVICE_ENV); root != nullptr) return true;
  if (DeviceServiceRunning()) return true;
  ScStartAppleMobileDeviceService();
  return false;
}

void ScStartAppleMobileDeviceService() {
  WriteLog("The device service usbmuxd does not answer at " + DeviceServiceSocketPath() +
           "; it is not started from here (start it as the system does, e.g. \"systemctl start usbmuxd\", or plug a "
           "device in)");
}

void CheckiTunesVer() {
  WriteLog("CheckiTunesVer ...");
  if (!IsiTunes121OrLater() || !IsWow64()) return;
  const std::string modules = GetExecutableDir() + kModulesFolder;
  for (const TModuleValue& row : kModuleValues) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(row.key, true)) continue;
    // Saved before the overwrite below. With no earlier value nothing is saved, and the restore
    // then uses its defaults.
    if (registry.ValueExists(row.name)) registry.WriteString(row.backup, registry.ReadString(row.name));
    registry.WriteString(row.name, modules + row.module);
    registry.CloseKey();
  }
}

void RestoreiTunesModuleRegistry() {
  // Both sides are lowered, so the prefix test ignores ASCII case.
  const std::string modules = AsciiLower(GetExecutableDir() + kModulesFolder);
  for (std::size_t i = 0; i < kModuleValues.size(); ++i) {
    const TModuleValue& row = kModuleValues[i];
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(row.key, true)) continue;
    const std::string value = registry.ReadString(row.name);
    // A value pointing elsewhere is left alone, together with its saved copy.
    if (AsciiLower(value).starts_with(modules)) {
      if (registry.ValueExists(row.backup)) {
        // Written back before the saved copy is deleted, so a stop between the two steps does not
        // lose the value.
        registry.WriteString(row.name, registry.ReadString(row.backup));
        registry.DeleteValue(row.backup);
      } else if (i == 0) {
        // GetiTunesAppPath reads this same value and turns to the common folder once it is gone.
        registry.DeleteValue(row.name);
      } else {
        std::string common;
        GetSpecialFolderPath(31, common);
        registry.WriteString(row.name, IncludeTrailingPathDelimiter(common) + "Apple/CoreFP/CoreFP.dll");
      }
    }
    registry.CloseKey();
  }
}
