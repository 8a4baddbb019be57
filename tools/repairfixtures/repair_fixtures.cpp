/*
 * Writes zip archives through libzip and builds the property list that a firmware archive carries.
 * WriteZipFixture does all the file work; WriteFirmwareFixture and WriteRepairConfig only choose
 * entries for it, the first taking its manifest text from FirmwareManifestXml. Entries are queued
 * first and written when the archive is closed, so a failure before that raises
 * ERepairFixtureError and discards the queue.
 */
#include "tools/repairfixtures/repair_fixtures.h"

#include <zip.h>

#include <memory>

#include "platform/base/text.h"

namespace {

// Drops an archive without writing its queued entries, which is what an exception in
// WriteZipFixture needs.
struct TZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

void WriteZipFixture(const std::string& path, const std::vector<TZipFixtureEntry>& entries,
                     const std::string& password) {
  int error = 0;
  std::unique_ptr<zip_t, TZipDiscard> archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) throw ERepairFixtureError("Cannot create \"" + path + "\"");
  for (const TZipFixtureEntry& entry : entries) {
    // The last argument 0 leaves the buffer with the caller: libzip reads it only at zip_close, so
    // `entries` must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive.get(), entry.Content.data(), entry.Content.size(), 0);
    if (source == nullptr) throw ERepairFixtureError("Cannot add \"" + entry.Name + "\"");
    const zip_int64_t index = zip_file_add(archive.get(), entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive takes over the source only when the add succeeds; after a failure it must be
    // freed here.
    if (index < 0) {
      zip_source_free(source);
      throw ERepairFixtureError("Cannot add \"" + entry.Name + "\"");
    }
    // Encryption is set entry by entry; an empty password leaves them all plain.
    if (!password.empty() &&
        zip_file_set_encryption(archive.get(), static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
      throw ERepairFixtureError("Cannot encrypt \"" + entry.Name + "\"");
  }
  // zip_close frees the archive when it succeeds; the deleter then has nothing left to do.
  if (zip_close(archive.get()) != 0) throw ERepairFixtureError("Cannot write \"" + path + "\"");
  // Gives up the pointer without running the deleter, which would otherwise discard a freed
  // archive. When zip_close fails, the archive still exists and the deleter does run.
  archive.release();
}

std::string FirmwareManifestXml(const TFirmwareManifest& manifest) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "<key>BuildIdentities</key>\n<array/>\n";
  if (!manifest.ProductVersion.empty())
    xml += "<key>ProductVersion</key>\n<string>" + XmlEscape(manifest.ProductVersion) + "</string>\n";
  // The flag decides, not the list: true with an empty list writes an empty array, false leaves
  // the key out.
  if (manifest.WithProductTypes) {
    xml += "<key>SupportedProductTypes</key>\n<array>\n";
    for (const std::string& type : manifest.ProductTypes) xml += "<string>" + XmlEscape(type) + "</string>\n";
    xml += "</array>\n";
  }
  if (manifest.WithProductTypeIds) {
    xml += "<key>SupportedProductTypeIDs</key>\n<dict>\n";
    // Writes one key with its array of decimal numbers. The key is not escaped, so it must be
    // plain text; an empty list still gives an empty array.
    const auto ids = [&](const char* key, const std::vector<std::uint64_t>& list) {
      xml += std::string("<key>") + key + "</key>\n<array>\n";
      for (const std::uint64_t id : list) xml += "<integer>" + std::to_string(id) + "</integer>\n";
      xml += "</array>\n";
    };
    ids("DFU", manifest.DfuIds);
    ids("Recovery", manifest.RecoveryIds);
    xml += "</dict>\n";
  }
  xml += "</dict>\n</plist>\n";
  return xml;
}

void WriteFirmwareFixture(const std::string& path, const TFirmwareManifest& manifest) {
  WriteZipFixture(path, {{"Restore.plist", "<plist version=\"1.0\"><dict/></plist>\n"},
                         {"Firmware/all_flash/manifest", "LLB.img4\n"},
                         {"BuildManifest.plist", FirmwareManifestXml(manifest)}});
}

void WriteRepairConfig(const std::string& path, const std::string& ini_text, const std::string& password) {
  // An empty password stores the entry unencrypted.
  WriteZipFixture(path, {{"iOSCfg.dat", ini_text}}, password);
}
