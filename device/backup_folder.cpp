#include "device/backup_folder.h"

#include "device/backup_file.h"
#include "device/plist_helpers.h"
#include "platform/base/files.h"
#include "platform/os/backup_location.h"

namespace {

// A backup's own property lists are read for what is shown of them: a device that calls itself
// by megabytes of text costs what one with a short name does.
TPlistPtr ReadFolderPlist(const std::string& folder, const char* name) {
  cdl_plist_t node = nullptr;
  PlistFromFileShown(node, JoinPath(folder, name));
  return TPlistPtr(node);
}

TPlistPtr ReadInfoPlist(const std::string& folder) { return ReadFolderPlist(folder, "Info.plist"); }

std::string DictString(cdl_plist_t dict, const std::string& key) {
  std::string text;
  PlistDictGetString(dict, key, "", text);
  return text;
}

// Seconds since 2001-01-01 UTC under "Last Backup Date"; 0 when the key is missing or holds no
// date.
std::int64_t LastBackupSeconds(cdl_plist_t dict) { return PlistDictGetDate(dict, "Last Backup Date", 0); }

std::string DeviceClassOf(const std::string& product_type) {
  for (const char* kind : {"iPhone", "iPad", "iPod"}) {
    if (product_type.starts_with(kind)) return kind;
  }
  return {};
}

}  // namespace

std::string GetBackupVersionKey() {
  const std::string name = ExtractFileName(GetExecutablePath());
  const std::string ext = ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size()) + " Version";
}

TDateTime BackupDateFromAppleSeconds(std::int64_t seconds) {
  if (seconds == 0) return Now();
  return UnixToDateTime(AppleToUnixSeconds(seconds)) - TimeZoneBaseBiasMinutes() / 1440.0;
}

void ReadBackupSummary(const std::string& folder, std::string& device_name, TDateTime* date, bool* own_marker,
                       std::string* version) {
  device_name.clear();
  const TPlistPtr info = ReadInfoPlist(folder);
  if (!info) return;
  device_name = DictString(info.get(), "Device Name");
  if (version != nullptr) *version = DictString(info.get(), "Product Version");
  if (date != nullptr) *date = BackupDateFromAppleSeconds(LastBackupSeconds(info.get()));
  if (own_marker != nullptr) *own_marker = !DictString(info.get(), GetBackupVersionKey()).empty();
}

std::string BackupSummaryProblem(const std::string& folder) {
  const std::string path = JoinPath(folder, "Info.plist");
  {
    const TCheckedFile file = OpenBackupFile(path, kMaxPlistFileBytes);
    if (!file.Ok()) return file.Error();
  }
  const TPlistPtr info = ReadInfoPlist(folder);
  if (!info) {
    return "The file \"" + path + "\" is no property list that can be read: it is damaged, cut short or declares "
           "more than it holds.";
  }
  if (cdlapi_plist_get_node_type(info.get()) != CDL_PLIST_DICT) {
    return "The file \"" + path + "\" holds no dictionary.";
  }
  if (DictString(info.get(), "Device Name").empty()) return "The file \"" + path + "\" names no device.";
  return {};
}

std::optional<std::int64_t> ReadLastBackupSeconds(const std::string& folder) {
  const TPlistPtr info = ReadInfoPlist(folder);
  if (!info) return std::nullopt;
  const std::int64_t seconds = LastBackupSeconds(info.get());
  if (seconds == 0) return std::nullopt;
  return seconds;
}

bool ReadBackupDeviceInfo(const std::string& folder, TDeviceDetailInfo& info, TDateTime* date) {
  const TPlistPtr plist = ReadInfoPlist(folder);
  if (!plist) return false;
  const cdl_plist_t dict = plist.get();
  TDeviceDetailInfo read;
  read.DeviceName = DictString(dict, "Device Name");
  read.ProductType = DictString(dict, "Product Type");
  read.DeviceClass = DeviceClassOf(read.ProductType);
  read.ProductName = DictString(dict, "Product Name");
  read.ProductVersion = DictString(dict, "Product Version");
  read.SerialNumber = DictString(dict, "Serial Number");
  read.BuildVersion = DictString(dict, "Build Version");
  read.IMEI = DictString(dict, "IMEI");
  read.ICCID = DictString(dict, "ICCID");
  read.PhoneNumber = DictString(dict, "Phone Number");
  read.UniqueDeviceID = DictString(dict, "Unique Identifier");
  info = read;
  if (date != nullptr) *date = BackupDateFromAppleSeconds(LastBackupSeconds(dict));
  return true;
}

bool IsBackupFolder(const std::string& folder) {
  if (folder.empty() || !DirectoryExists(folder)) return false;
  return FileExists(JoinPath(folder, "Info.plist")) && HasBackupManifest(folder);
}

bool IsCompleteBackup(const std::string& folder) {
  if (!IsBackupFolder(folder)) return false;
  // No Status.plist at all: the manifest alone tells.
  if (!PathExists(JoinPath(folder, "Status.plist"))) return true;
  // One that is there but does not read (a link, a folder, bytes of no property list) cannot
  // say the backup finished.
  const TPlistPtr status = ReadFolderPlist(folder, "Status.plist");
  return status && DictString(status.get(), "SnapshotState") == "finished";
}

std::string GetDefaultBackupDir() {
  // The backup tool writes into the same folder (it asks the same routine).
  const std::string folder = MobileSyncBackupDir();
  if (folder.empty()) return {};  // no home folder at all: nowhere to keep backups
  ForceDirectories(folder);
  return folder;
}
