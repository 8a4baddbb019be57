#pragma once
// The repair configuration and the firmware check of the iOS repair.
//
// The repair configuration "iOSCfg.dat" lies beside the program: a zip archive protected by a
// password, holding one entry, also named "iOSCfg.dat", an ini list with one section per
// device model (the product type a device reports in normal mode):
//   Name        the model's display name
//   ProductIDs  comma-separated decimal product ids under which the model shows in recovery
//               or DFU mode
//   URL         the address of the model's firmware download page
// The entry is read in memory and never written anywhere. The archive's password is the
// setting [Repair] ConfigPassword of Main.ini, whose default is the value the archive is built
// with; it is never logged.
//
// A firmware file (".ipsw") is a zip archive whose entry "BuildManifest.plist" names the iOS
// version ("ProductVersion"), the product types ("SupportedProductTypes") and the product ids
// of the recovery and DFU modes ("SupportedProductTypeIDs" with the arrays "Recovery" and
// "DFU"). It is read in memory too.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ini_files.h"

inline constexpr char kRepairConfigName[] = "iOSCfg.dat";
// The default of the archive's password: 16 letters and digits.
inline constexpr char kDefaultRepairConfigPassword[] = "Rv7Kq2Mx9Tc4Wn8L";
// Where the download link points when the configuration names no page for the device.
inline constexpr char kAppleWebSite[] = "https://www.apple.com/";

// [Repair] ConfigPassword of Main.ini; the default when it is missing or empty.
std::string RepairConfigPassword();
// The configuration beside the program.
std::string RepairConfigPath();

// The configuration loaded, or null when the file is missing or its entry cannot be read
// (wrong password, damaged archive, no entry: each logged without the password).
std::unique_ptr<TSafeIniFile> OpenRepairConfig(const std::string& file = RepairConfigPath());

// "Name" of the product type's section; "" when the configuration or the key is missing.
std::string ModelNameByProductType(const std::string& product_type, const std::string& file = RepairConfigPath());
// The model name a device in normal mode is shown with: "Name" of its product type, or its
// device class ("iPhone") when the configuration names no model for it.
std::string DeviceModelName(const std::string& product_type, const std::string& device_class,
                            const std::string& file = RepairConfigPath());
// "Name" of the first section, in file order, whose "ProductIDs" list holds the id; "" when
// there is none. Ids compare as unsigned 32-bit numbers, so a large id that a signed integer
// shows as negative still matches its listed decimal text.
std::string ModelNameByProductID(std::int32_t product_id, const std::string& file = RepairConfigPath());

// The download page and the model name of a device: by its product type when it has one,
// else by its product id (when not 0); the download page is kAppleWebSite when the
// configuration names none (also when it is missing).
struct TModelInfo {
  std::string DownloadURL;
  std::string ModelName;
};
TModelInfo LookupModelInfo(const std::string& product_type, std::int32_t product_id,
                           const std::string& file = RepairConfigPath());

// Compares two dotted versions over their first min(parts, parts of a, parts of b) numbers
// (0 for a part that is no number): 1 when a is higher, -1 when lower, 0 when equal.
int CompareVersionPrefix(const std::string& a, const std::string& b, int parts);

// The device a firmware file is checked for.
struct TFirmwareTarget {
  enum TKind { kNone, kNormal, kRestore };
  TKind Kind = kNone;
  std::string ProductVersion;  // normal mode: the iOS version the device runs
  std::string ProductType;     // normal mode: "iPhone10,4"
  int RestoreKind = 0;         // restore mode: 1 DFU, 2 recovery
  std::int32_t ProductId = 0;  // restore mode
};

enum class TFirmwareVerdict {
  kFits,            // the firmware fits the device
  kBroken,          // no manifest, a damaged one, or one without the needed keys; or out of date
  kModelMismatch,   // the device's product type is not supported
  kIdMismatch,      // the restore-mode device's product id is not supported in its mode
  kNoDevice,        // no device to check against
};

// Checks the firmware file for the target; product_version := the firmware's iOS version
// (normal mode only). Every refusal but kNoDevice is logged as the reason it was refused.
TFirmwareVerdict CheckFirmwareFile(const std::string& firmware_file, const TFirmwareTarget& target,
                                   std::string& product_version);

// The message key the repair page shows for a verdict: "M_IPSW", "M_UnMat", "M_UnIpswMat", or ""
// for a fit and for no device.
const char* FirmwareVerdictMessageKey(TFirmwareVerdict verdict);
