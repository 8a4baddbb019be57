#pragma once
// Zip archives, firmware files and repair configurations for tests and for the build.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/errors.h"

class ERepairFixtureError : public Exception {
 public:
  using Exception::Exception;
};

struct TZipFixtureEntry {
  std::string Name;
  std::string Content;
};

// Writes a zip archive with the entries in this order (deflated); with a password every entry
// is encrypted with the traditional PKWARE method. Raises ERepairFixtureError on failure.
void WriteZipFixture(const std::string& path, const std::vector<TZipFixtureEntry>& entries,
                     const std::string& password = {});

// What a firmware file's build manifest says.
struct TFirmwareManifest {
  std::string ProductVersion;                 // "" leaves the key out
  std::vector<std::string> ProductTypes;      // "SupportedProductTypes"
  bool WithProductTypes = true;
  std::vector<std::uint64_t> RecoveryIds;     // "SupportedProductTypeIDs"/"Recovery"
  std::vector<std::uint64_t> DfuIds;          // "SupportedProductTypeIDs"/"DFU"
  bool WithProductTypeIds = true;
};

// The manifest as an XML property list.
std::string FirmwareManifestXml(const TFirmwareManifest& manifest);
// A firmware file: "BuildManifest.plist" and a few other entries of a firmware's layout.
void WriteFirmwareFixture(const std::string& path, const TFirmwareManifest& manifest);

// The repair configuration: the ini text as the archive's one entry "iOSCfg.dat".
void WriteRepairConfig(const std::string& path, const std::string& ini_text, const std::string& password);
