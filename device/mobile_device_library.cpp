/*
 * Finds the device library and its CoreFoundation companion, loads them and stores the address of
 * each listed export in a global entry-point object. LoadMobileDeviceLibrary works out the paths
 * from registry values or a default folder, then Bind loads one library through LoadModule and
 * walks its table. Calls made through an entry pass through Require, which throws until Bind has
 * stored an address, so loading has to come first. The module map and the two remembered paths
 * share one non-recursive mutex, which must be released before LoadModule is called.
 */
#include "device/mobile_device_library.h"

#include <map>
#include <memory>
#include <mutex>

#include "foundation/log.h"
#include "foundation/registry.h"
#include "foundation/system_folders.h"
#include "platform/base/dynamic_library.h"
#include "platform/base/files.h"
#include "platform/os/win_errors.h"

// Defines the variables the header declares extern. Definitions and tables below expand the same
// name lists, so a name added to a list gets both its variable and its table slot.
#define TOVALIN_DEFINE_ENTRY(name) TEntryPoint<name##Proc> name{#name};
#define TOVALIN_DEFINE_DATA_ENTRY(name, type) TDataEntryPoint<type> name{#name};
TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_DEFINE_ENTRY)
TOVALIN_COREFOUNDATION_NAMES(TOVALIN_DEFINE_ENTRY, TOVALIN_DEFINE_DATA_ENTRY)
#undef TOVALIN_DEFINE_ENTRY
#undef TOVALIN_DEFINE_DATA_ENTRY

namespace {

#define TOVALIN_ENTRY_ADDRESS(name) &name,
#define TOVALIN_DATA_ENTRY_ADDRESS(name, type) &name,
TEntryPointBase* const kMobileDeviceTable[] = {TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_ENTRY_ADDRESS)};
TEntryPointBase* const kCoreFoundationTable[] = {
    TOVALIN_COREFOUNDATION_NAMES(TOVALIN_ENTRY_ADDRESS, TOVALIN_DATA_ENTRY_ADDRESS)};
#undef TOVALIN_ENTRY_ADDRESS
#undef TOVALIN_DATA_ENTRY_ADDRESS

// Adding or removing a name stops the build here until the count is changed too, so a list cannot
// shrink or grow unnoticed.
static_assert(std::size(kMobileDeviceTable) == 85, "the device library binds 85 names");
static_assert(std::size(kCoreFoundationTable) == 38, "the CoreFoundation library binds 38 names");

constexpr int kCsidlProgramFilesCommon = 43;
constexpr int kResultMissing = 3;

std::mutex& StateLock() {
  // Allocated once and never deleted, so the mutex, and the strings made the same way below, stay
  // usable while static objects are destroyed at exit.
  static auto* lock = new std::mutex;
  return *lock;
}

std::string& BackupTool() {
  static auto* path = new std::string;
  return *path;
}

std::string& LibraryPath() {
  static auto* path = new std::string;
  return *path;
}

// Loaded libraries stay loaded for the life of the process (the device library's notification
// thread runs until the end), so they are never closed.
TDynamicLibrary* LoadModule(const std::string& path, std::string& error) {
  static auto* modules = new std::map<std::string, std::unique_ptr<TDynamicLibrary>>;
  std::lock_guard<std::mutex> guard(StateLock());
  auto found = modules->find(path);
  // A path loaded before gives the same module again. The key is the path text itself, so two
  // spellings of one file count as two modules.
  if (found != modules->end()) return found->second.get();
  std::unique_ptr<TDynamicLibrary> module = TDynamicLibrary::Open(path, &error);
  // A failed open is not remembered; the next call with this path tries again.
  if (!module) return nullptr;
  // Taken before the move, which leaves the unique_ptr empty. The map keeps ownership, and callers
  // must not delete the pointer.
  TDynamicLibrary* raw = module.get();
  modules->emplace(path, std::move(module));
  return raw;
}

int Bind(const std::string& path, std::span<TEntryPointBase* const> table) {
  std::string error;
  TDynamicLibrary* module = LoadModule(path, error);
  if (module == nullptr) {
    WriteLog("Cannot load " + path + ": " + error);
    return static_cast<int>(ERROR_MOD_NOT_FOUND);
  }
  // Addresses are stored one by one with no rollback. If the tenth name is missing, the first nine
  // stay bound and the rest keep what they held, so a non-zero result does not mean that nothing
  // is bound.
  for (TEntryPointBase* entry : table) {
    void* address = module->Symbol(entry->Name());
    if (address == nullptr) {
      WriteLog(std::string("Missing entry point ") + entry->Name() + " in " + path);
      return static_cast<int>(ERROR_PROC_NOT_FOUND);
    }
    entry->Bind(address);
  }
  return 0;
}

void LibraryLogLine(const char* line) { WriteLog(std::string("iTunesMobileDevice: ") + (line != nullptr ? line : "")); }

}  // namespace

std::string ReadMachineValue(const std::string& key, const std::string& name) {
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // KEY_WOW64_32KEY selects the 32-bit view of the registry. Root and access have to be set
    // before the key is opened.
    registry.SetAccess(KEY_READ | KEY_WOW64_32KEY);
    if (!registry.OpenKeyReadOnly(key)) return {};
    std::string value = registry.ReadString(name);
    registry.CloseKey();
    // The error text is turned into "" so that LoadMobileDeviceLibrary falls back to its default
    // path instead of taking that text for a folder.
    return value == kRegistryReadErrorText ? std::string() : value;
  } catch (const Exception&) {
    return {};
  }
}

void* TEntryPointBase::Require() const {
  // Loaded once, so the address tested is the address returned, even if another thread binds in
  // between.
  void* address = Address();
  if (address == nullptr) throw EDeviceLibraryError(std::string("The device library is not bound: ") + name_);
  return address;
}

std::span<TEntryPointBase* const> MobileDeviceEntryPoints() { return kMobileDeviceTable; }
std::span<TEntryPointBase* const> CoreFoundationEntryPoints() { return kCoreFoundationTable; }

void GetCsidlFolder(int csidl, std::string& path) {
  path.clear();
  if (csidl == kCsidlProgramFilesCommon) GetSpecialFolderPath(16, path);
  path = path.empty() ? path : ExcludeTrailingPathDelimiter(path);
}

std::string BackupToolPath() {
  std::lock_guard<std::mutex> guard(StateLock());
  return BackupTool();
}

std::string BoundMobileDeviceLibraryPath() {
  std::lock_guard<std::mutex> guard(StateLock());
  return LibraryPath();
}

int LoadMobileDeviceLibrary() {
  std::string install = ReadMachineValue(kDeviceSupportKey, "InstallDir");
  std::string library = ReadMachineValue(kDeviceSupportSharedKey, "iTunesMobileDeviceDLL");
  if (install.empty()) {
    std::string common;
    GetCsidlFolder(kCsidlProgramFilesCommon, common);
    install = IncludeTrailingPathDelimiter(common) + "Apple/Mobile Device Support/";
  }
  // The support folder is a sibling of the install folder. The trailing delimiter has to go first,
  // or ExtractFilePath would return the install folder itself: "/usr/lib/Apple/Mobile Device
  // Support/" becomes "/usr/lib/Apple/", then "/usr/lib/Apple/Apple Application Support/".
  const std::string support = ExtractFilePath(ExcludeTrailingPathDelimiter(install)) + "Apple Application Support/";
  if (!DirectoryExists(support)) return kResultMissing;
  install = IncludeTrailingPathDelimiter(install);
  {
    std::lock_guard<std::mutex> guard(StateLock());
    // Stored before the library files are checked, so BackupToolPath can give a path although this
    // call goes on to return 3.
    BackupTool() = install + kBackupToolFile;
  }
  if (library.empty()) library = install + kMobileDeviceLibraryFile;
  WriteLog("iTunesMobileDeviceFile: " + library);
  if (!FileExists(library)) WriteLog("iTunesMobileDevice.dll not exist");
  const std::string core_foundation = support + kCoreFoundationLibraryFile;
  // Both files are checked before either is loaded, so a missing one leaves the entry points as
  // they were.
  if (!FileExists(core_foundation) || !FileExists(library)) return kResultMissing;

  int result = Bind(library, kMobileDeviceTable);
  if (result != 0) return result;
  {
    // The block ends the lock before the next Bind, whose LoadModule takes the same mutex and
    // would otherwise deadlock. The path stays set even if binding CoreFoundation then fails.
    std::lock_guard<std::mutex> guard(StateLock());
    LibraryPath() = library;
  }
  result = Bind(core_foundation, kCoreFoundationTable);
  if (result != 0) return result;

  // The library's own diagnostics go to the program's log (an optional export).
  std::string error;
  // Bind has already loaded this path, so the module comes from the map. Without the export the
  // result is still 0.
  if (TDynamicLibrary* module = LoadModule(library, error)) {
    if (auto* set_handler = reinterpret_cast<MDSetLogHandlerProc*>(module->Symbol("MDSetLogHandler"))) {
      set_handler(&LibraryLogLine);
    }
  }
  return 0;
}

void TCFHolder::Reset(CFTypeRef object) {
  // CFRelease must not be given null. The catch matters because the destructor calls Reset, and an
  // exception leaving a destructor ends the program.
  if (object_ != nullptr) {
    try {
      CFRelease(object_);
    } catch (const EDeviceLibraryError&) {
      // Nothing bound, nothing to release through.
    }
  }
  object_ = object;
}
