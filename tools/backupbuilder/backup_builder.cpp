/*
 * Builds a backup folder in two stages: content files go to disk as they are added, while their
 * records gather in memory until Write puts out the property lists and then the manifest. Each add
 * passes through Remember, which refuses a repeated domain and path and any add after Write.
 * FileId ties the two sides together, since the same hash names the content file and keys its row
 * in Manifest.db. EncodeMbdb and WriteManifestDb take the records in the order they were added and
 * use nothing of the builder's state.
 */
#include "tools/backupbuilder/backup_builder.h"

#include <plist/plist.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "device/sha1.h"
#include "platform/base/checked_file.h"
#include "platform/base/files.h"

namespace fs = std::filesystem;

namespace {

// Frees a whole tree from its root; nodes set into a dictionary belong to it and must not be freed
// on their own.
struct TPlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using TOwnedPlist = std::unique_ptr<void, TPlistFree>;

// The node stays the caller's. libplist allocates the output, which is copied into the string by
// its length, as binary output may hold zero bytes, and then freed.
std::string Serialise(plist_t node, TPlistFormat format) {
  char* bytes = nullptr;
  std::uint32_t length = 0;
  if (format == TPlistFormat::Binary) {
    plist_to_bin(node, &bytes, &length);
  } else {
    plist_to_xml(node, &bytes, &length);
  }
  // The pointer is still null when libplist produced nothing, which is how failure is noticed in
  // either format.
  if (bytes == nullptr) throw EBackupBuilderError("Cannot serialise a property list.");
  std::string out(bytes, length);
  std::free(bytes);
  return out;
}

void SetString(plist_t dict, const char* key, const std::string& value) {
  plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

// Writes the lowest `bytes` bytes of the value, highest first: 0x1234 in 2 bytes gives 12 34, in 4
// bytes 00 00 12 34. Higher bits are dropped, so the caller picks a width that holds the value.
void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A two-byte length and then the bytes, with no terminator. An absent string is FF FF, while an
// empty one is 00 00, so a reader can tell them apart.
void PutString(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    PutBigEndian(out, 0xFFFF, 2);
    return;
  }
  // 0xFFFF itself marks absence, so the longest string that can be written is 65,534 bytes.
  if (text->size() >= 0xFFFF) throw EBackupBuilderError("A manifest string is too long: " + text->substr(0, 64));
  PutBigEndian(out, text->size(), 2);
  out += *text;
}

// The kind comes from the type bits of the mode, and permissions play no part: 040755 gives 2,
// 0100644 gives 1. A mode without type bits counts as a file.
int ManifestDbFlags(std::uint16_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return 2;
    case S_IFLNK: return 4;
    default: return 1;
  }
}

// The attributes the device keeps with each Manifest.db row, as a binary property list.
std::string FileBlob(const TBackupRecord& record) {
  // LinkTarget, DataHash, EncryptionKey and Properties are not put in this list; of the two
  // manifests, EncodeMbdb's alone carries them.
  const TOwnedPlist dict(plist_new_dict());
  plist_t d = dict.get();
  plist_dict_set_item(d, "RelativePath", plist_new_string(record.RelativePath.c_str()));
  plist_dict_set_item(d, "Size", plist_new_uint(record.Size));
  plist_dict_set_item(d, "Mode", plist_new_uint(record.Mode));
  plist_dict_set_item(d, "InodeNumber", plist_new_uint(record.Inode));
  plist_dict_set_item(d, "UserID", plist_new_uint(record.UserId));
  plist_dict_set_item(d, "GroupID", plist_new_uint(record.GroupId));
  plist_dict_set_item(d, "LastModified", plist_new_uint(record.ModifiedTime));
  plist_dict_set_item(d, "LastStatusChange", plist_new_uint(record.AccessedTime));
  plist_dict_set_item(d, "Birth", plist_new_uint(record.CreatedTime));
  plist_dict_set_item(d, "Flags", plist_new_uint(record.Flags));
  return Serialise(d, TPlistFormat::Binary);
}

// Closing with a transaction still open rolls it back, which is what undoes the inserts when
// WriteManifestDb throws midway.
struct TDbClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TStatementClose {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// For statements that return no rows the caller needs. SQLite allocates the error text, so it is
// copied before being freed and thrown.
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw EBackupBuilderError(std::string("Manifest.db: ") + message);
  }
}

}  // namespace

std::string EncodeMbdb(const std::vector<TBackupRecord>& records) {
  // The length is given because the header ends in a zero byte, which a plain C string would lose.
  std::string out("mbdb\x05\x00", 6);
  for (const TBackupRecord& r : records) {
    // The order and widths of these fields are the format: nothing in the output names a field, so
    // a change in either shifts all that follows.
    PutString(out, r.Domain);
    PutString(out, r.RelativePath);
    PutString(out, r.LinkTarget);
    PutString(out, r.DataHash);
    PutString(out, r.EncryptionKey);
    PutBigEndian(out, r.Mode, 2);
    PutBigEndian(out, r.Inode, 8);
    PutBigEndian(out, r.UserId, 4);
    PutBigEndian(out, r.GroupId, 4);
    PutBigEndian(out, r.ModifiedTime, 4);
    PutBigEndian(out, r.AccessedTime, 4);
    PutBigEndian(out, r.CreatedTime, 4);
    PutBigEndian(out, r.Size, 8);
    PutBigEndian(out, r.Flags, 1);
    // The count is a single byte; 256 would be written as 0 and the properties then read as the
    // start of the next record.
    if (r.Properties.size() > 255) throw EBackupBuilderError("A manifest record has more than 255 properties.");
    PutBigEndian(out, r.Properties.size(), 1);
    for (const auto& [name, value] : r.Properties) {
      PutString(out, name);
      PutString(out, value);
    }
  }
  return out;
}

void WriteManifestDb(const std::string& path, const std::vector<TBackupRecord>& records) {
  if (PathExists(path)) throw EBackupBuilderError("Manifest.db exists already: " + path);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned before the result is checked, since SQLite usually hands out a handle even when opening
  // fails, and it must be closed too.
  std::unique_ptr<sqlite3, TDbClose> db(raw);
  if (rc != SQLITE_OK) throw EBackupBuilderError("Cannot create " + path);
  // With a rollback journal the committed data is all in the main file, so Write can rename that
  // one file.
  Exec(db.get(), "PRAGMA journal_mode=DELETE");
  // The BEGIN at the end opens one transaction for all the rows, closed by the COMMIT below;
  // without it each insert would be a transaction of its own, and far slower.
  Exec(db.get(),
       "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);"
       "CREATE INDEX FilesDomainIdx ON Files(domain);"
       "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
       "CREATE INDEX FilesFlagsIdx ON Files(flags);"
       "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
       "BEGIN");
  sqlite3_stmt* raw_insert = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO Files VALUES (?, ?, ?, ?, ?)", -1, &raw_insert, nullptr) != SQLITE_OK) {
    throw EBackupBuilderError(std::string("Manifest.db: ") + sqlite3_errmsg(db.get()));
  }
  // Declared after the connection, so it is destroyed first when an exception leaves the function.
  std::unique_ptr<sqlite3_stmt, TStatementClose> insert(raw_insert);
  for (const TBackupRecord& r : records) {
    const std::string id = TBackupBuilder::FileId(r.Domain, r.RelativePath);
    const std::string blob = FileBlob(r);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on how long
    // these strings live.
    sqlite3_bind_text(insert.get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 2, r.Domain.data(), static_cast<int>(r.Domain.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 3, r.RelativePath.data(), static_cast<int>(r.RelativePath.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 4, ManifestDbFlags(r.Mode));
    sqlite3_bind_blob(insert.get(), 5, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    // An INSERT returns no row, so success is SQLITE_DONE. Two records with the same fileID end
    // here, as it is the primary key.
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      throw EBackupBuilderError(std::string("Manifest.db: ") + sqlite3_errmsg(db.get()));
    }
    // A statement that has been stepped must be reset before new values can be bound for the next
    // record.
    sqlite3_reset(insert.get());
  }
  insert.reset();
  Exec(db.get(), "COMMIT");
}

// The folder is stored with its trailing delimiter, so the other methods append names directly. If
// its contents cannot be listed, is_empty gives false and the folder is refused as well.
TBackupBuilder::TBackupBuilder(std::string folder, TManifestKind kind)
    : folder_(IncludeTrailingPathDelimiter(folder)), kind_(kind) {
  std::error_code ec;
  if (DirectoryExists(folder_) && !fs::is_empty(folder_, ec)) {
    throw EBackupBuilderError("The folder is not empty: " + folder_);
  }
  if (!ForceDirectories(folder_)) throw EBackupBuilderError("Cannot create the folder " + folder_);
}

std::string TBackupBuilder::FileId(std::string_view domain, std::string_view relative_path) {
  std::string text;
  text.reserve(domain.size() + 1 + relative_path.size());
  text.append(domain).append("-").append(relative_path);
  return SHA1String(text);
}

// For an id starting "3d0d", the file is "3d0d..." in the folder itself for Manifest.mbdb and
// "3d/3d0d..." for Manifest.db. The path is only computed; nothing is created.
std::string TBackupBuilder::ContentPath(std::string_view domain, std::string_view relative_path) const {
  const std::string id = FileId(domain, relative_path);
  return kind_ == TManifestKind::Mbdb ? folder_ + id : folder_ + id.substr(0, 2) + "/" + id;
}

// Called before any content is written, so a refused duplicate cannot overwrite the content of the
// file added first.
void TBackupBuilder::Remember(const TBackupRecord& record) {
  if (written_) throw EBackupBuilderError("The backup is written already.");
  std::string key = record.Domain;
  // The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
  // the same key.
  key += '\0';
  key += record.RelativePath;
  if (!keys_.insert(std::move(key)).second) {
    throw EBackupBuilderError("The backup has this file already: " + record.Domain + "-" + record.RelativePath);
  }
}

std::string TBackupBuilder::AddFile(std::string_view domain, std::string_view relative_path, std::string_view content) {
  TBackupRecord record;
  record.Domain = domain;
  record.RelativePath = relative_path;
  record.Size = content.size();
  record.Inode = next_inode_++;
  Remember(record);
  const std::string path = ContentPath(domain, relative_path);
  // For Manifest.db this makes the two-digit subfolder, which may not exist yet.
  ForceDirectories(ExtractFilePath(path));
  WriteStringToFile(path, content);
  // Recorded last, so an exception while writing leaves no manifest entry for the file.
  records_.push_back(std::move(record));
  return path;
}

std::string TBackupBuilder::AddFileFrom(std::string_view domain, std::string_view relative_path, const std::string& source) {
  const auto size = FileSizeOf(source);
  // Checked before an inode number is taken or the key remembered, so the same add can be tried
  // again once the source exists.
  if (!size || !FileExists(source)) throw EBackupBuilderError("No such file: " + source);
  TBackupRecord record;
  record.Domain = domain;
  record.RelativePath = relative_path;
  record.Size = static_cast<std::uint64_t>(*size);
  record.Inode = next_inode_++;
  Remember(record);
  const std::string path = ContentPath(domain, relative_path);
  ForceDirectories(ExtractFilePath(path));
  // The copy keeps the source's holes: a sparse giant stays one.
  const TCheckedFile file(source, ~std::uint64_t{0});
  if (!file.Ok()) throw EBackupBuilderError("Cannot copy " + source + ": " + file.Error());
  // The copy reports failure as a system error number, 0 meaning success; the record is added only
  // after that.
  if (const int error = file.CopyToNewFile(path, 0644); error != 0)
    throw EBackupBuilderError("Cannot copy " + source + ": " + SysErrorMessage(error));
  records_.push_back(std::move(record));
  return path;
}

void TBackupBuilder::AddFolder(std::string_view domain, std::string_view relative_path) {
  TBackupRecord record;
  record.Domain = domain;
  record.RelativePath = relative_path;
  // The directory type bits make ManifestDbFlags give 2 for this row.
  record.Mode = 040755;
  record.Inode = next_inode_++;
  Remember(record);
  records_.push_back(std::move(record));
}

// The record's own inode, size and mode are kept, and the builder's inode counter does not move.
// This is also the way to add a symbolic link, with its mode and LinkTarget.
void TBackupBuilder::AddRecord(TBackupRecord record) {
  Remember(record);
  records_.push_back(std::move(record));
}

// Worked out at each call, so changes made through Device() count until Write, and both property
// lists get the same version.
std::string TBackupBuilder::ProductVersion() const {
  if (!device_.ProductVersion.empty()) return device_.ProductVersion;
  return kind_ == TManifestKind::ManifestDb ? "12.4" : "9.3.5";
}

std::string TBackupBuilder::BuildVersion() const {
  if (!device_.BuildVersion.empty()) return device_.BuildVersion;
  return kind_ == TManifestKind::ManifestDb ? "16G77" : "13G36";
}

void TBackupBuilder::WriteInfoPlist() const {
  const TOwnedPlist dict(plist_new_dict());
  plist_t d = dict.get();
  SetString(d, "Build Version", BuildVersion());
  SetString(d, "Device Name", device_.DeviceName);
  SetString(d, "Display Name", device_.DeviceName);
  SetString(d, "GUID", "00000000000000000000000000000000");
  SetString(d, "ICCID", device_.ICCID);
  SetString(d, "IMEI", device_.IMEI);
  if (device_.LastBackupDate) {
    // libplist's date also counts from 2001, so no epoch is converted. It takes 32 bits, which
    // reach into 2069.
    plist_dict_set_item(d, "Last Backup Date", plist_new_date(static_cast<std::int32_t>(*device_.LastBackupDate), 0));
  }
  SetString(d, "Phone Number", device_.PhoneNumber);
  SetString(d, "Product Name", device_.ProductName);
  SetString(d, "Product Type", device_.ProductType);
  SetString(d, "Product Version", ProductVersion());
  SetString(d, "Serial Number", device_.SerialNumber);
  SetString(d, "Target Identifier", device_.UniqueDeviceID);
  SetString(d, "Target Type", "Device");
  SetString(d, "Unique Identifier", device_.UniqueDeviceID);
  SetString(d, "iTunes Version", "12.9.5.5");
  // Set after the built-in keys, so an extra entry of the same name replaces the value above.
  for (const auto& [key, value] : device_.ExtraInfo) SetString(d, key.c_str(), value);
  WriteFileAtomic(folder_ + "Info.plist", Serialise(d, plist_format_));
}

void TBackupBuilder::WriteManifestPlist() const {
  const TOwnedPlist dict(plist_new_dict());
  plist_t d = dict.get();
  plist_t lockdown = plist_new_dict();
  SetString(lockdown, "BuildVersion", BuildVersion());
  SetString(lockdown, "DeviceName", device_.DeviceName);
  SetString(lockdown, "ProductType", device_.ProductType);
  SetString(lockdown, "ProductVersion", ProductVersion());
  SetString(lockdown, "SerialNumber", device_.SerialNumber);
  SetString(lockdown, "UniqueDeviceID", device_.UniqueDeviceID);
  // From here the outer dictionary owns this one and frees it with itself.
  plist_dict_set_item(d, "Lockdown", lockdown);
  plist_dict_set_item(d, "Applications", plist_new_dict());
  plist_dict_set_item(d, "IsEncrypted", plist_new_bool(device_.IsEncrypted ? 1 : 0));
  plist_dict_set_item(d, "WasPasscodeSet", plist_new_bool(0));
  SetString(d, "Version", kind_ == TManifestKind::ManifestDb ? "10.0" : "9.1");
  SetString(d, "SystemDomainsVersion", kind_ == TManifestKind::ManifestDb ? "24.0" : "22.0");
  if (device_.LastBackupDate) {
    plist_dict_set_item(d, "Date", plist_new_date(static_cast<std::int32_t>(*device_.LastBackupDate), 0));
  }
  WriteFileAtomic(folder_ + "Manifest.plist", Serialise(d, plist_format_));
}

// Needs SnapshotState to be set, as it is dereferenced without a check; Write calls this only
// then.
void TBackupBuilder::WriteStatusPlist() const {
  const TOwnedPlist dict(plist_new_dict());
  plist_t d = dict.get();
  SetString(d, "BackupState", "new");
  plist_dict_set_item(d, "IsFullBackup", plist_new_bool(1));
  SetString(d, "SnapshotState", *device_.SnapshotState);
  SetString(d, "UUID", "00000000-0000-0000-0000-000000000000");
  SetString(d, "Version", "3.3");
  if (device_.LastBackupDate) {
    plist_dict_set_item(d, "Date", plist_new_date(static_cast<std::int32_t>(*device_.LastBackupDate), 0));
  }
  WriteFileAtomic(folder_ + "Status.plist", Serialise(d, plist_format_));
}

void TBackupBuilder::Write() {
  if (written_) throw EBackupBuilderError("The backup is written already.");
  // Set before the first file is written, so a Write that throws cannot be repeated on this
  // builder, and Remember refuses further adds.
  written_ = true;
  WriteInfoPlist();
  WriteManifestPlist();
  if (device_.SnapshotState) WriteStatusPlist();
  // The manifest comes last: a folder holding it is a whole backup.
  if (kind_ == TManifestKind::Mbdb) {
    WriteFileAtomic(folder_ + "Manifest.mbdb", EncodeMbdb(records_));
  } else {
    // Written under another name and renamed, so a broken run leaves no half database that
    // would pass for a manifest.
    const std::string partial = folder_ + "Manifest.db.partial";
    // The database is closed when this returns, so the rename below moves a finished file. It
    // stays within one folder, and so needs no copy.
    WriteManifestDb(partial, records_);
    std::error_code ec;
    fs::rename(partial, folder_ + "Manifest.db", ec);
    if (ec) throw EBackupBuilderError("Cannot write Manifest.db: " + ec.message());
  }
}
