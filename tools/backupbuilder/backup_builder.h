#pragma once
// Builds a device backup folder as the device's backup tool lays it out.
//
//   TBackupBuilder b(folder, TManifestKind::ManifestDb);
//   b.Device().DeviceName = "Anna's iPhone";
//   b.AddFile("HomeDomain", "Library/SMS/sms.db", bytes);
//   b.AddFileFrom("AppDomain-net.whatsapp.WhatsApp", "Documents/ChatStorage.sqlite", path);
//   b.Write();   // Info.plist, Manifest.plist and the manifest
//
// Content files are written as they are added, under their hashed name: the SHA-1 of
// "domain-relativePath" (UTF-8), flat in the folder for Manifest.mbdb, under the first two
// hexadecimal digits for Manifest.db. The folder must be new or empty: the builder never
// writes into an existing backup.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/errors.h"

class EBackupBuilderError : public Exception {
 public:
  using Exception::Exception;
};

enum class TManifestKind { Mbdb, ManifestDb };
enum class TPlistFormat { Xml, Binary };

// What Info.plist and Manifest.plist say about the device.
struct TBackupDeviceInfo {
  std::string DeviceName = "Sample iPhone";
  std::string ProductType = "iPhone10,4";
  std::string ProductName = "iPhone 8";
  std::string ProductVersion;  // empty: "12.4" for Manifest.db, "9.3.5" for Manifest.mbdb
  std::string BuildVersion;    // empty: "16G77" / "13G36"
  std::string SerialNumber = "F17SAMPLE0001";
  std::string UniqueDeviceID = "0123456789abcdef0123456789abcdef01234567";
  std::string IMEI = "356000000000001";
  std::string ICCID = "8900000000000000001";
  std::string PhoneNumber = "+1 555 0100";
  // Seconds since 2001-01-01 UTC; nullopt leaves the key out of Info.plist.
  std::optional<std::int64_t> LastBackupDate = 600000000;  // 2020-01-06 10:40 UTC
  bool IsEncrypted = false;
  // Further string keys of Info.plist (such as the program's own marker key).
  std::vector<std::pair<std::string, std::string>> ExtraInfo;
  // Status.plist's "SnapshotState" ("new" while the device sends, "finished" at the end);
  // nullopt writes no Status.plist.
  std::optional<std::string> SnapshotState;
};

// One manifest record. Strings left nullopt are written as absent (length 0xFFFF) in a
// Manifest.mbdb.
struct TBackupRecord {
  std::string Domain;
  std::string RelativePath;
  std::optional<std::string> LinkTarget;
  std::optional<std::string> DataHash;
  std::optional<std::string> EncryptionKey;
  std::uint16_t Mode = 0100644;
  std::uint64_t Inode = 0;
  std::uint32_t UserId = 501;
  std::uint32_t GroupId = 501;
  std::uint32_t ModifiedTime = 1500000000;
  std::uint32_t AccessedTime = 1500000000;
  std::uint32_t CreatedTime = 1500000000;
  std::uint64_t Size = 0;
  std::uint8_t Flags = 0;
  std::vector<std::pair<std::string, std::string>> Properties;
};

class TBackupBuilder {
 public:
  // Creates the folder (and its parents). Raises EBackupBuilderError when it exists and is
  // not empty.
  TBackupBuilder(std::string folder, TManifestKind kind);

  TBackupDeviceInfo& Device() { return device_; }
  void SetPlistFormat(TPlistFormat format) { plist_format_ = format; }
  TManifestKind Kind() const { return kind_; }
  const std::string& Folder() const { return folder_; }  // with a trailing "/"

  // Adds a file with this content; returns the content file's path.
  std::string AddFile(std::string_view domain, std::string_view relative_path, std::string_view content);
  // Adds a file whose content is copied from a file on this computer; returns the content path.
  std::string AddFileFrom(std::string_view domain, std::string_view relative_path, const std::string& source);
  // Adds a folder record (size 0, no content file).
  void AddFolder(std::string_view domain, std::string_view relative_path);
  // Adds a record as it stands, writing no content (a record whose file is missing).
  void AddRecord(TBackupRecord record);

  // Writes Info.plist, Manifest.plist, Status.plist (when a snapshot state is given) and
  // Manifest.mbdb or Manifest.db. Once.
  void Write();

  // The hashed name of a file: SHA-1 of "domain-relativePath", 40 lower-case hexadecimal digits.
  static std::string FileId(std::string_view domain, std::string_view relative_path);
  // Where the content of that file lies in this backup.
  std::string ContentPath(std::string_view domain, std::string_view relative_path) const;

  std::size_t RecordCount() const { return records_.size(); }
  // The system version the backup is written for: Device().ProductVersion, or the kind's default.
  std::string ProductVersion() const;

 private:
  void Remember(const TBackupRecord& record);
  std::string BuildVersion() const;
  void WriteInfoPlist() const;
  void WriteManifestPlist() const;
  void WriteStatusPlist() const;

  std::string folder_;
  TManifestKind kind_;
  TPlistFormat plist_format_ = TPlistFormat::Xml;
  TBackupDeviceInfo device_;
  std::vector<TBackupRecord> records_;
  std::unordered_set<std::string> keys_;
  std::uint64_t next_inode_ = 1000;
  bool written_ = false;
};

// The bytes of a Manifest.mbdb: the header "mbdb" 5 0, then the records.
std::string EncodeMbdb(const std::vector<TBackupRecord>& records);
// Writes a Manifest.db with the table Files(fileID, domain, relativePath, flags, file) and an
// empty Properties table. Raises EBackupBuilderError when the file exists or cannot be written.
void WriteManifestDb(const std::string& path, const std::vector<TBackupRecord>& records);
