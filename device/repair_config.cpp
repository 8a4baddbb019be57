/*
 * Looks up device models in the password-protected repair configuration and decides whether a
 * firmware archive suits a device. The lookups each go through OpenRepairConfig, which unpacks the
 * list in memory on every call and keeps nothing between calls; a null result makes them return
 * their defaults. CheckFirmwareFile reads the manifest out of the archive, parses it and passes it
 * to the check for the device's mode, normal or restore. Failures to read either archive are
 * logged and turned into a result, not raised to the caller.
 */
#include "device/repair_config.h"

#include <algorithm>

#include "device/plist_helpers.h"
#include "device/zip_extract.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"

namespace {

// The decimal text of an id as the configuration and the firmware lists write it.
std::string IdText(std::int32_t id) { return std::to_string(static_cast<std::uint32_t>(id)); }

bool ListHoldsId(const std::string& list, std::int32_t id) {
  // Compared as whole trimmed text, so "4736, 4737" holds 4737 but not 473, and an entry written
  // "04737" does not match. An id of -1 is looked for as "4294967295".
  const std::string wanted = IdText(id);
  for (const std::string& part : SplitString(list, ",")) {
    if (Trim(part) == wanted) return true;
  }
  return false;
}

// The first section whose ProductIDs hold the id, "" when none.
std::string SectionOfProductId(TSafeIniFile& ini, std::int32_t id) {
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    // A section without the key reads as an empty list and is passed over. If two sections list
    // the same id, the earlier one wins.
    if (ListHoldsId(ini.ReadString(section, "ProductIDs", ""), id)) return section;
  }
  return {};
}

std::vector<std::int64_t> DecimalParts(const std::string& version) {
  std::vector<std::int64_t> parts;
  // A part that is no number counts as 0 and keeps its place: "10.x.2" gives 10, 0, 2.
  for (const std::string& part : SplitString(version, ".")) parts.push_back(StrToInt64Def(part, 0));
  return parts;
}

// Logs the reason and yields the verdict in one step, so a check can refuse with a single return.
TFirmwareVerdict Broken(const char* reason) {
  WriteLog(reason);
  return TFirmwareVerdict::kBroken;
}

// A string node's text, "" for any other node.
std::string NodeText(cdl_plist_t node) {
  std::string text;
  PlistGetString(node, "", text);
  return text;
}

TFirmwareVerdict CheckNormalDevice(cdl_plist_t manifest, const TFirmwareTarget& target, std::string& product_version) {
  // Filled before any verdict, so the caller has the firmware's version even when the firmware is
  // then refused as too old or for another model.
  PlistDictGetString(manifest, "ProductVersion", "", product_version);
  if (product_version.empty()) return Broken("Unable to find ProductVersion node");
  // Only a device version that is higher refuses. Device 16.0 against firmware 15.7.1 gives 1 and
  // is refused; 15.4.1 against 15.4 compares two parts, gives 0 and passes.
  if (CompareVersionPrefix(target.ProductVersion, product_version, 3) == 1)
    return Broken("IPSW file's iOS verion is out-of-date.");
  const cdl_plist_t types = cdlapi_plist_dict_get_item(manifest, "SupportedProductTypes");
  if (types == nullptr) return Broken("SupportedProductTypes key missing.");
  const std::uint32_t count = cdlapi_plist_array_get_size(types);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (NodeText(cdlapi_plist_array_get_item(types, i)) == target.ProductType) return TFirmwareVerdict::kFits;
  }
  // Also the result for an empty list; only a missing key counts as broken.
  return TFirmwareVerdict::kModelMismatch;
}

TFirmwareVerdict CheckRestoreDevice(cdl_plist_t manifest, const TFirmwareTarget& target) {
  const cdl_plist_t ids = cdlapi_plist_dict_get_item(manifest, "SupportedProductTypeIDs");
  if (ids == nullptr) return Broken("SupportedProductTypeIDs key missing.");
  // Any RestoreKind other than 2, the default 0 included, is checked against the DFU list.
  const cdl_plist_t list = cdlapi_plist_dict_get_item(ids, target.RestoreKind == 2 ? "Recovery" : "DFU");
  if (list == nullptr) return Broken("SupportedProductTypeIDs key array missing.");
  const std::string wanted = IdText(target.ProductId);
  const std::uint32_t count = cdlapi_plist_array_get_size(list);
  for (std::uint32_t i = 0; i < count; ++i) {
    const cdl_plist_t item = cdlapi_plist_array_get_item(list, i);
    // Without this test an item of another type could leave value at 0 and match a product id of
    // 0.
    if (cdlapi_plist_get_node_type(item) != CDL_PLIST_UINT) continue;
    uint64_t value = 0;
    cdlapi_plist_get_uint_val(item, &value);
    // Compared as text so that the 64-bit value is not narrowed: 4294972033 would become 4737 if
    // cut to 32 bits and match the wrong device.
    if (std::to_string(value) == wanted) return TFirmwareVerdict::kFits;
  }
  return TFirmwareVerdict::kIdMismatch;
}

}  // namespace

std::string RepairConfigPassword() {
  std::string password;
  try {
    // Read only: a missing Main.ini is not made (nor its folder) just to find the default.
    const std::string path = MainIniPath();
    if (!FileExists(path)) return kDefaultRepairConfigPassword;
    TIniFile ini(path);
    password = ini.ReadString("Repair", "ConfigPassword", "");
  } catch (const std::exception&) {
  }
  // Password is still empty here when reading the ini file threw, so an unreadable Main.ini gives
  // the default as well.
  return password.empty() ? std::string(kDefaultRepairConfigPassword) : password;
}

// The name is appended without a separator, so the program folder has to end in one.
std::string RepairConfigPath() { return TAppFrame().ProgramFolder() + kRepairConfigName; }

std::unique_ptr<TSafeIniFile> OpenRepairConfig(const std::string& file) {
  // A missing file is the one failure that is not logged here.
  if (!FileExists(file)) return nullptr;
  std::string bytes;
  try {
    // False means that the entry was not found, while a damaged archive or wrong password arrives
    // as an exception. Both end in null. The last argument caps the size of the unpacked entry.
    if (!ReadZipEntry(file, {kRepairConfigName}, RepairConfigPassword(), bytes, kMaxSettingsFileBytes)) {
      WriteLog("The repair configuration holds no list.");
      return nullptr;
    }
  } catch (const std::exception& e) {
    // The archive's messages name the archive and the entry, never the password.
    WriteLog(std::string("The repair configuration cannot be read: ") + e.what());
    return nullptr;
  }
  auto ini = std::make_unique<TSafeIniFile>();
  ini->SetStrings(SplitTextLines(DecodeText(bytes).text));
  return ini;
}

std::string ModelNameByProductType(const std::string& product_type, const std::string& file) {
  const std::unique_ptr<TSafeIniFile> ini = OpenRepairConfig(file);
  // Without a product type there is no section to ask for, so the answer is the same as for a
  // missing configuration.
  if (!ini || product_type.empty()) return {};
  return ini->ReadString(product_type, "Name", "");
}

std::string DeviceModelName(const std::string& product_type, const std::string& device_class,
                            const std::string& file) {
  const std::string model = ModelNameByProductType(product_type, file);
  return model.empty() ? device_class : model;
}

std::string ModelNameByProductID(std::int32_t product_id, const std::string& file) {
  const std::unique_ptr<TSafeIniFile> ini = OpenRepairConfig(file);
  if (!ini) return {};
  const std::string section = SectionOfProductId(*ini, product_id);
  return section.empty() ? std::string() : ini->ReadString(section, "Name", "");
}

TModelInfo LookupModelInfo(const std::string& product_type, std::int32_t product_id, const std::string& file) {
  TModelInfo info;
  if (const std::unique_ptr<TSafeIniFile> ini = OpenRepairConfig(file)) {
    std::string section;
    // A product type takes precedence even if the configuration has no section for it; the id is
    // not tried as a second choice. The name is then empty and the address is the default.
    if (!product_type.empty()) {
      section = product_type;
    } else if (product_id != 0) {
      section = SectionOfProductId(*ini, product_id);
    }
    if (!section.empty()) {
      info.DownloadURL = ini->ReadString(section, "URL", "");
      info.ModelName = ini->ReadString(section, "Name", "");
    }
  }
  // Placed after the block so that it covers a missing configuration, an unknown device and a
  // section without an address alike.
  if (info.DownloadURL.empty()) info.DownloadURL = kAppleWebSite;
  return info;
}

int CompareVersionPrefix(const std::string& a, const std::string& b, int parts) {
  const std::vector<std::int64_t> x = DecimalParts(a);
  const std::vector<std::int64_t> y = DecimalParts(b);
  // A negative count is raised to 0 first, since the cast to size_t would make it huge. "15.10"
  // and "15.9.2" with 3 parts give n = 2; 15 equals 15, then 10 is above 9, so the result is 1,
  // where comparing text would put "15.10" lower.
  const std::size_t n = std::min({static_cast<std::size_t>(std::max(parts, 0)), x.size(), y.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] > y[i]) return 1;
    if (x[i] < y[i]) return -1;
  }
  return 0;
}

TFirmwareVerdict CheckFirmwareFile(const std::string& firmware_file, const TFirmwareTarget& target,
                                   std::string& product_version) {
  product_version.clear();
  std::string bytes;
  bool read = false;
  try {
    read = ReadZipEntry(firmware_file, {"BuildManifest.plist"}, "", bytes, kMaxPlistFileBytes);
  } catch (const std::exception& e) {
    WriteLog(std::string("Firmware: ") + e.what());
  }
  // Covers both an exception and an archive without the entry.
  if (!read) return Broken("Invalid iOS firmware.");
  cdl_plist_t root = nullptr;
  PlistFromBytes(root, bytes);
  // Takes ownership of the tree. The checks below work on nodes inside it and do not free them, so
  // it must outlive both calls. PlistFromBytes always returns true, so the null test is what
  // detects a failed parse.
  const TPlistPtr manifest(root);
  if (!manifest) return Broken("Invalid iOS firmware[1].");
  // Reached only with a parsed manifest, so a damaged file is reported as broken even when there
  // is no device to check against.
  switch (target.Kind) {
    case TFirmwareTarget::kNormal:
      return CheckNormalDevice(manifest.get(), target, product_version);
    case TFirmwareTarget::kRestore:
      return CheckRestoreDevice(manifest.get(), target);
    case TFirmwareTarget::kNone:
      break;
  }
  return TFirmwareVerdict::kNoDevice;
}

const char* FirmwareVerdictMessageKey(TFirmwareVerdict verdict) {
  switch (verdict) {
    case TFirmwareVerdict::kBroken: return "M_IPSW";
    case TFirmwareVerdict::kModelMismatch: return "M_UnMat";
    case TFirmwareVerdict::kIdMismatch: return "M_UnIpswMat";
    case TFirmwareVerdict::kFits:
    case TFirmwareVerdict::kNoDevice: break;
  }
  // A fit and a missing device share the empty key, so the caller must look at the verdict itself
  // to tell them apart.
  return "";
}
