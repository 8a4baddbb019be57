/*
 * Tests the reader that turns a backup's manifest, either Manifest.mbdb or the SQLite file
 * Manifest.db, into a list of nodes found by domain and path or by device path. The manifests are
 * made here, by the backup builder, by hand-written SQL or as bytes in memory, then loaded and
 * compared with names computed through SHA1. The two loads differ: the mbdb load appends and
 * stores absolute device paths, the Manifest.db load clears the list first and stores relative
 * ones. Loading also looks at the content files, so whatever a test changes on disk has to be in
 * place before it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/manifest_file.h"
#include "device/sha1.h"
#include "foundation/file_helpers.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"
#include "tools/backupbuilder/backup_builder.h"

namespace {

// The span only borrows the bytes, so the string must outlive it. A temporary such as
// EncodeMbdb({r}) works only within the call that it is passed to.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Sets the abort flag for one test and clears it again.
struct ScopedAbort {
  // The flag is global. The destructor sets it to 0 and not to its former value, so two of these
  // must not be nested.
  explicit ScopedAbort(std::uint8_t value) { ScanAbortFlag = value; }
  ~ScopedAbort() { ScanAbortFlag = 0; }
};

// The files every backup kind of these tests holds: domain, relative path, content.
struct FileCase {
  const char* domain;
  const char* path;
  // Empty where the domain has no place on the device, as for AppDomainGroup; the lookup by device
  // path is then left out.
  const char* device_path;
};
// The row for sms.db has to stay first, because the append test expects it at GetItem(0). The name
// with letters outside ASCII shows that hashing and lookup work on its UTF-8 bytes.
const FileCase kFiles[] = {
    {"HomeDomain", "Library/SMS/sms.db", "/var/mobile/Library/SMS/sms.db"},
    {"HomeDomain", "Library/Safari/Bookmarks.db", "/var/mobile/Library/Safari/Bookmarks.db"},
    {"MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG"},
    {"CameraRollDomain", "Media/PhotoData/Photos.sqlite", "/var/mobile/Media/PhotoData/Photos.sqlite"},
    {"WirelessDomain", "Library/CallHistory/call_history.db", "/var/wireless/Library/CallHistory/call_history.db"},
    {"AppDomain-net.whatsapp.WhatsApp", "Documents/ChatStorage.sqlite",
     "/var/mobile/Applications/net.whatsapp.WhatsApp/Documents/ChatStorage.sqlite"},
    {"AppDomain-com.apple.mobilesafari", "Library/Safari/History.db",
     "/var/mobile/Applications/com.apple.mobilesafari/Library/Safari/History.db"},
    {"HomeDomain", "Library/Notes/Zoë ☃.sqlite", "/var/mobile/Library/Notes/Zoë ☃.sqlite"},
    {"AppDomainGroup-group.com.example", "Library/x.db", ""},
};

// The folder record comes on top of the files, so a load of such a backup gives std::size(kFiles)
// + 1 = 10 nodes. The returned path ends in a separator, and callers append the manifest's name
// directly.
std::string BuildBackup(const std::string& folder, TManifestKind kind) {
  TBackupBuilder b(folder, kind);
  for (const FileCase& f : kFiles) b.AddFile(f.domain, f.path, std::string("content of ") + f.path);
  b.AddFolder("HomeDomain", "Library/SMS");
  b.Write();
  return b.Folder();
}

}  // namespace

TEST(ManifestFile, DomainToDevicePathTable) {
  struct Case {
    const char* domain;
    const char* path;
    const char* expected;
  };
  // The application prefix includes the hyphen, so AppDomainGroup-group.x does not match it and
  // gets no path. With nothing after the hyphen the empty name still takes its place, which leaves
  // two slashes in a row.
  const Case cases[] = {
      {"WirelessDomain", "a", "/var/wireless/a"},
      {"ManagedPreferencesDomain", "a", "/var/Managed Preferences/a"},
      {"MediaDomain", "a", "/var/mobile/a"},
      {"SystemPreferencesDomain", "a", "/var/preferences/a"},
      {"CameraRollDomain", "a", "/var/mobile/a"},
      {"RootDomain", "a", "/var/root/a"},
      {"MobileDeviceDomain", "a", "/var/MobileDevice/a"},
      {"KeychainDomain", "a", "/var/Keychains/a"},
      {"HomeDomain", "Library/SMS/sms.db", "/var/mobile/Library/SMS/sms.db"},
      {"DatabaseDomain", "a", "/var/db/a"},
      {"AppDomain-com.example.app", "Documents/a.sqlite", "/var/mobile/Applications/com.example.app/Documents/a.sqlite"},
      {"AppDomain-", "a", "/var/mobile/Applications//a"},
      {"AppDomainGroup-group.x", "a", ""},
      {"homedomain", "a", ""},  // compared with case
      {"", "a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TManifestFile::DomainToDevicePath(c.domain, c.path), c.expected) << c.domain;
}

// Both manifest kinds of one built backup map every domain and path to its file.
TEST(ManifestFile, EveryFileOfBothKindsIsFoundByDomainPathAndDevicePath) {
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    const bool db = kind == TManifestKind::ManifestDb;
    SCOPED_TRACE(db ? "Manifest.db" : "Manifest.mbdb");
    const ScopedTempFolder dir;
    const std::string folder = BuildBackup(dir.Path() + "backup", kind);
    TManifestFile manifest;
    const int count = db ? manifest.LoadFromManifestDb(folder + "Manifest.db") : manifest.LoadFromMbdb(folder + "Manifest.mbdb");
    ASSERT_EQ(count, static_cast<int>(std::size(kFiles)) + 1);
    ASSERT_EQ(manifest.GetCount(), count);

    for (const FileCase& f : kFiles) {
      SCOPED_TRACE(f.path);
      const std::string id = SHA1String(std::string(f.domain) + "-" + f.path);
      // A Manifest.db backup spreads its files over subfolders named after the first two digits of
      // the id, so an id beginning with ab lies at ab/ab...; an mbdb backup keeps them side by
      // side.
      const std::string expected_file = db ? folder + id.substr(0, 2) + "/" + id : folder + id;
      const TMFFileNode* node = manifest.FindFile(f.domain, f.path);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->BackupFileName, expected_file);
      EXPECT_EQ(ReadFileToString(std::string(node->BackupFileName)), std::string("content of ") + f.path);
      EXPECT_EQ(node->GetDomain(), f.domain);
      EXPECT_EQ(node->GetPath(), f.path);
      // DevicePath depends on the manifest kind, relative for Manifest.db and absolute for mbdb.
      // GetFullDevicePath gives the absolute form for both, so code that serves both kinds should
      // compare that one.
      EXPECT_EQ(node->DevicePath, db ? std::string(f.path) : std::string(f.device_path));
      EXPECT_EQ(node->GetFullDevicePath(), f.device_path);
      if (*f.device_path != '\0') {
        EXPECT_EQ(manifest.FindDevicePath(f.device_path), node);
        EXPECT_EQ(manifest.FindDevicePath(AsciiUpper(f.device_path)), node) << "case is ignored";
      }
    }
    // A Manifest.db also answers its own device-path form, the relative path.
    if (db) EXPECT_EQ(manifest.FindDevicePath("Library/SMS/sms.db"), manifest.FindFile("HomeDomain", "Library/SMS/sms.db"));

    const TMFFileNode* folder_node = manifest.FindFile("HomeDomain", "Library/SMS");
    ASSERT_NE(folder_node, nullptr);
    // With Manifest.db even a folder gets a name here, so a BackupFileName that is not empty does
    // not prove that there is content to read.
    EXPECT_EQ(folder_node->BackupFileName.empty(), !db) << "an mbdb record of size 0 has no file";
    // Only the lookup by device path ignores case; FindFile compares domain and path byte for
    // byte.
    EXPECT_EQ(manifest.FindFile("HomeDomain", "library/sms/sms.db"), nullptr) << "domain and path are exact";
    EXPECT_EQ(manifest.FindFile("MediaDomain", "Library/SMS/sms.db"), nullptr);
    EXPECT_EQ(manifest.FindDevicePath("/var/mobile/Library/SMS/missing.db"), nullptr);
    EXPECT_EQ(manifest.FindDevicePath(""), nullptr);
    // An index outside the list gives a null pointer on either side, not an exception.
    EXPECT_EQ(manifest.GetItem(-1), nullptr);
    EXPECT_EQ(manifest.GetItem(count), nullptr);
    EXPECT_NE(manifest.GetItem(count - 1), nullptr);
  }
}

// ---- Manifest.mbdb records ----

namespace {

// Writes the number with its highest byte first, as the mbdb format wants it: Put(out, 7, 8)
// appends seven zero bytes and then 07.
void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(ManifestFile, MbdbFieldsAbsentStringsPropertiesAndWideNumbers) {
  const ScopedTempFolder dir;
  TBackupRecord big;
  big.Domain = "HomeDomain";
  big.RelativePath = "Library/SMS/sms.db";
  big.DataHash = std::string("\x01\x02\x03", 3);
  // The top bit of the low 32 is set, so a reader that passes the value through a signed 32-bit
  // number would widen the sign and change it.
  big.Inode = 0x80000001ULL;               // above 2^31
  big.Size = 0x0000000100000000ULL;        // bytes 00 00 00 01 00 00 00 00
  big.UserId = 501;
  big.GroupId = 502;
  big.ModifiedTime = 0xF0000001u;
  big.Flags = 4;
  // The value holds a zero byte, so it has to be built with its length here and read back by its
  // stored length; text that ends at the first zero would lose both bytes.
  big.Properties = {{"com.apple.assetsd.UUID", std::string("\x00\xff", 2)}, {"name", "value"}};
  TBackupRecord link;
  link.Domain = "AppDomain-com.example.app";
  link.RelativePath = "Documents/link";
  link.LinkTarget = "/var/mobile/target";
  link.Mode = 0120755;
  // An mbdb node gets a file name only when the content file exists, so it is made before the
  // load. It has 1 byte while the record says 4294967296, and the name is given all the same.
  WriteTestFile(dir.Path() + SHA1String("HomeDomain-Library/SMS/sms.db"), "x");
  const std::string data = EncodeMbdb({big, link});

  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromMbdbData(Bytes(data), dir.Path()), 2);
  const TMFFileNode& a = *manifest.GetItem(0);
  EXPECT_EQ(a.Size, 4294967296ULL);
  EXPECT_EQ(a.Inode, 0x80000001ULL);
  EXPECT_EQ(a.UserId, 501u);
  EXPECT_EQ(a.GroupId, 502u);
  EXPECT_EQ(a.ModifiedTime, 0xF0000001u);
  // The record above sets no Mode, so this is the builder's default for a plain file, in octal.
  EXPECT_EQ(a.Mode, 0100644);
  EXPECT_EQ(a.Flags, 4);
  EXPECT_EQ(a.DataHash, std::string("\x01\x02\x03", 3));
  EXPECT_EQ(a.LinkTarget, "");  // absent: 0xFFFF
  EXPECT_EQ(a.BackupFileName, dir.Path() + SHA1String("HomeDomain-Library/SMS/sms.db"));
  ASSERT_EQ(a.PropertyCount, 2);
  ASSERT_NE(a.Properties, nullptr);
  EXPECT_EQ((*a.Properties)[0].Name, "com.apple.assetsd.UUID");
  EXPECT_EQ((*a.Properties)[0].Value, std::string("\x00\xff", 2));
  EXPECT_EQ((*a.Properties)[1].Value, "value");

  const TMFFileNode& b = *manifest.GetItem(1);
  EXPECT_EQ(b.LinkTarget, "/var/mobile/target");
  EXPECT_EQ(b.PropertyCount, 0);
  // Without properties the pointer is null and not an empty list, so it needs a check before use.
  EXPECT_EQ(b.Properties, nullptr);
  EXPECT_EQ(b.BackupFileName, "") << "size 0";
  EXPECT_EQ(b.DevicePath, "/var/mobile/Applications/com.example.app/Documents/link");
}

TEST(ManifestFile, AbsentStringConsumesExactlyTwoBytes) {
  // The header is the four letters and two version bytes; the records start at offset 6.
  std::string data("mbdb\x05\x00", 6);
  for (int i = 0; i < 5; ++i) Put(data, 0xFFFF, 2);  // all five strings absent
  Put(data, 0100644, 2);
  Put(data, 7, 8);
  for (int i = 0; i < 5; ++i) Put(data, 0, 4);  // ids and times
  Put(data, 9, 8);  // size
  // The last two single bytes are the flags and the number of properties, here none.
  Put(data, 0, 1);
  Put(data, 0, 1);
  const std::size_t one_record = data.size() - 6;
  // The sum is 10 + 2 + 8 + 20 + 8 + 2 = 50 bytes. Were an absent string to take one byte too
  // many, the numbers after it would shift, and inode 7 would be read as 0x700 = 1792.
  EXPECT_EQ(one_record, 5u * 2 + 2 + 8 + 20 + 8 + 2);
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromMbdbData(Bytes(data), "/nonexistent/"), 1);
  const TMFFileNode& n = *manifest.GetItem(0);
  EXPECT_EQ(n.Domain, "");
  EXPECT_EQ(n.Inode, 7u);
  EXPECT_EQ(n.Size, 9u);
  EXPECT_EQ(n.DevicePath, "");
  EXPECT_EQ(n.BackupFileName, "") << "missing file";
}

// Cut anywhere, the reader keeps the whole records before the cut, drops the cut one and
// reads nothing past the end (the sanitizer build checks the reads).
TEST(ManifestFile, MbdbCutAtEveryByteKeepsTheWholeRecords) {
  TBackupRecord r;
  r.Domain = "HomeDomain";
  r.RelativePath = "Library/a";
  r.Properties = {{"k", "v"}};
  const std::string one = EncodeMbdb({r});
  const std::string two = EncodeMbdb({r, r});
  // The length includes the header, so it is also the offset at which the second record of two
  // begins.
  const std::size_t first_end = one.size();
  // The last pass cuts nothing, so the complete data is covered as well.
  for (std::size_t cut = 0; cut <= two.size(); ++cut) {
    const std::string part = two.substr(0, cut);
    // A copy of exactly `cut` bytes on the heap, so a read past it is caught.
    std::vector<std::uint8_t> heap(part.begin(), part.end());
    TManifestFile manifest;
    const int count = manifest.LoadFromMbdbData(std::span(heap.data(), heap.size()), "/nonexistent/");
    // A cut exactly at first_end leaves the first record whole and counts 1; one byte less counts
    // 0.
    const int expected = cut < first_end ? 0 : (cut < two.size() ? 1 : 2);
    EXPECT_EQ(count, expected) << "cut at " << cut;
  }
}

TEST(ManifestFile, MbdbLoadsAppendAndAbortKeepsWhatWasRead) {
  const ScopedTempFolder dir;
  const std::string folder = BuildBackup(dir.Path() + "b", TManifestKind::Mbdb);
  const int per_load = static_cast<int>(std::size(kFiles)) + 1;
  TManifestFile manifest;
  EXPECT_EQ(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), per_load);
  EXPECT_EQ(manifest.FileName(), folder + "Manifest.mbdb");
  // The return value is the length of the whole list and not the number of records just read: 10
  // after the first load, 20 after the second.
  EXPECT_EQ(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), 2 * per_load) << "the list is not cleared";
  EXPECT_EQ(manifest.FindFile("HomeDomain", "Library/SMS/sms.db"), manifest.GetItem(0)) << "the first in file order";
  {
    // The inner block clears the flag again before the loads below, which have to get as far as
    // opening their files.
    const ScopedAbort abort(1);
    EXPECT_EQ(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), -1);
  }
  EXPECT_EQ(manifest.GetCount(), 2 * per_load);
  // A missing Manifest.mbdb raises an exception, while a missing Manifest.db gives 0.
  EXPECT_THROW(manifest.LoadFromMbdb(folder + "missing.mbdb"), EOSError);
  EXPECT_THROW(manifest.LoadFromMbdb(folder), EOSError);  // a folder

  // A file shorter than its header holds no record.
  WriteTestFile(dir.Path() + "short.mbdb", "mbd");
  TManifestFile short_manifest;
  EXPECT_EQ(short_manifest.LoadFromMbdb(dir.Path() + "short.mbdb"), 0);
  WriteTestFile(dir.Path() + "empty.mbdb", "");
  EXPECT_EQ(short_manifest.LoadFromMbdb(dir.Path() + "empty.mbdb"), 0);
}

TEST(ManifestFile, MbdbFileNameHashesTheRecordsBytes) {
  // A path that is not valid UTF-8: the content file carries the hash of the bytes as written.
  const ScopedTempFolder dir;
  TBackupRecord r;
  r.Domain = "MediaDomain";
  r.RelativePath = "Media/bad\xff.jpg";
  // A record of size 0 would get no file name at all, whatever its path hashes to.
  r.Size = 1;
  WriteTestFile(dir.Path() + SHA1AnsiString("MediaDomain-Media/bad\xff.jpg"), "x");
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromMbdbData(Bytes(EncodeMbdb({r})), dir.Path()), 1);
  // The byte FF enters the hash unchanged, whereas GetPath shows it as EF BF BD, the replacement
  // character. Hashing the text from GetPath would therefore name a different file.
  EXPECT_EQ(manifest.GetItem(0)->BackupFileName, dir.Path() + SHA1AnsiString("MediaDomain-Media/bad\xff.jpg"));
  EXPECT_EQ(manifest.GetItem(0)->GetPath(), "Media/bad\xEF\xBF\xBD.jpg");
}

// ---- Manifest.db ----

namespace {

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// A Manifest.db made by hand, for layouts the builder does not write.
void MakeDb(const std::string& path, const std::string& create, const std::vector<std::string>& inserts) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Exec(db, create);
  for (const std::string& insert : inserts) Exec(db, insert);
  sqlite3_close(db);
}

// These are built like the ids of a real backup, from domain, hyphen and path. Rows whose id is
// not 40 hex digits are skipped, so short made-up ids would not load.
const std::string kId1 = SHA1String("HomeDomain-Library/SMS/sms.db");
const std::string kId2 = SHA1String("AppDomain-com.example.app-Documents/a.sqlite");

}  // namespace

TEST(ManifestFile, ManifestDbColumnsInAnotherOrder) {
  const ScopedTempFolder dir;
  // Columns are found by name without regard to case, not by position. The file column holds one
  // byte in the first row and NULL in the second, and neither keeps its row from loading.
  MakeDb(dir.Path() + "Manifest.db", "CREATE TABLE Files (file BLOB, RELATIVEPATH TEXT, flags INTEGER, Domain TEXT, fileid TEXT)",
         {"INSERT INTO Files VALUES (x'00', 'Library/SMS/sms.db', 1, 'HomeDomain', '" + kId1 + "')",
          "INSERT INTO Files VALUES (NULL, 'Documents/a.sqlite', 1, 'AppDomain-com.example.app', '" + kId2 + "')"});
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromManifestDb(dir.Path() + "Manifest.db"), 2);
  const TMFFileNode* sms = manifest.FindFile("HomeDomain", "Library/SMS/sms.db");
  ASSERT_NE(sms, nullptr);
  // Unlike an mbdb node, this one gets its name from the id alone, though neither the file nor its
  // subfolder exists.
  EXPECT_EQ(sms->BackupFileName, dir.Path() + kId1.substr(0, 2) + "/" + kId1);
  EXPECT_FALSE(FileExists(std::string(sms->BackupFileName))) << "a missing content file still gets its name";
  EXPECT_EQ(manifest.FindDevicePath("/var/mobile/Applications/com.example.app/Documents/a.sqlite"),
            manifest.FindFile("AppDomain-com.example.app", "Documents/a.sqlite"));
  EXPECT_EQ(manifest.FileName(), "") << "FileName tells the last Manifest.mbdb only";
}

TEST(ManifestFile, ManifestDbRowidsThatTellNothingOfTheRowCount) {
  // The load sizes its room from the largest rowid; a table without rowids, or with a rowid far
  // beyond the rows the file could hold, still loads every row.
  struct Case {
    const char* name;
    const char* schema;
    const char* rowid;
  };
  const Case kCases[] = {
      {"without rowid", "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT) WITHOUT ROWID", ""},
      {"huge rowid", "CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT)", "9223372036854775000, "},
      {"negative rowid", "CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT)", "-5, "},
  };
  for (const Case& c : kCases) {
    const ScopedTempFolder dir;
    // A table without rowids has no such column to name, so its rows are inserted in table order.
    // In the other cases the second row gets rowid 7, which makes the largest rowid
    // 9223372036854775000 in one case and 7 in the other, with two rows each time.
    const std::string columns = *c.rowid != '\0' ? "(rowid, fileID, domain, relativePath)" : "";
    MakeDb(dir.Path() + "Manifest.db", c.schema,
           {"INSERT INTO Files " + columns + " VALUES (" + c.rowid + "'" + kId1 + "', 'HomeDomain', 'Library/SMS/sms.db')",
            "INSERT INTO Files " + columns + " VALUES (" + (*c.rowid != '\0' ? std::string("7, ") : std::string()) + "'" +
                kId2 + "', 'AppDomain-com.example.app', 'Documents/a.sqlite')"});
    TManifestFile manifest;
    ASSERT_EQ(manifest.LoadFromManifestDb(dir.Path() + "Manifest.db"), 2) << c.name;
    EXPECT_NE(manifest.FindFile("HomeDomain", "Library/SMS/sms.db"), nullptr) << c.name;
    EXPECT_NE(manifest.FindDevicePath("/var/mobile/Applications/com.example.app/Documents/a.sqlite"), nullptr) << c.name;
  }
}

TEST(ManifestFile, ManifestDbWithoutDomainColumnStillListsRelativePaths) {
  const ScopedTempFolder dir;
  // The domain column may be missing, but the Files table may not; its absence raises
  // EManifestError in ManifestDbFailures.
  MakeDb(dir.Path() + "Manifest.db", "CREATE TABLE Files (fileID TEXT, relativePath TEXT)",
         {"INSERT INTO Files VALUES ('" + kId1 + "', 'Library/SMS/sms.db')"});
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromManifestDb(dir.Path() + "Manifest.db"), 1);
  EXPECT_EQ(manifest.GetItem(0)->DevicePath, "Library/SMS/sms.db");
  EXPECT_EQ(manifest.FindDevicePath("library/sms/SMS.db"), manifest.GetItem(0));
}

TEST(ManifestFile, DevicePathsAreFoundWhateverTheirLengthAndAsciiCase) {
  // Letters and their neighbours in the code table, and letters of other alphabets, at every
  // offset within eight bytes: only A-Z and a-z match across case.
  const std::string kTail = "@AZ[`az{~\x7f_\xc3\x80\xc3\xa0Z.db";
  std::vector<std::string> paths;
  for (int pad = 0; pad < 8; ++pad) paths.push_back("Library/" + std::string(pad, 'Q') + kTail);
  const ScopedTempFolder dir;
  std::vector<std::string> inserts;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string id = SHA1String(paths[i]);
    // The path goes into the SQL text as it stands, so kTail must not gain a single quote.
    inserts.push_back("INSERT INTO Files VALUES ('" + id + "', 'HomeDomain', '" + paths[i] + "')");
  }
  MakeDb(dir.Path() + "Manifest.db", "CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT)", inserts);
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromManifestDb(dir.Path() + "Manifest.db"), static_cast<int>(paths.size()));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const TMFFileNode* node = manifest.GetItem(static_cast<int>(i));
    // The prefix /var/mobile/ has 12 bytes, so the absolute form also moves the tail by 4 within a
    // group of eight.
    for (const std::string& path : {paths[i], "/var/mobile/" + paths[i]}) {
      EXPECT_EQ(manifest.FindDevicePath(path), node) << path;
      EXPECT_EQ(manifest.FindDevicePath(AsciiUpper(path)), node) << path;
      EXPECT_EQ(manifest.FindDevicePath(AsciiLower(path)), node) << path;
      std::string other = path;
      // This changes 40 into 60 and nothing else, the very pair that a careless case rule takes
      // for one letter.
      other[other.find('@')] = '`';  // not the same letter in another case
      EXPECT_EQ(manifest.FindDevicePath(other), nullptr) << other;
    }
    EXPECT_EQ(manifest.FindFile("HomeDomain", paths[i]), node);
    EXPECT_EQ(manifest.FindFile("HomeDomain", AsciiUpper(paths[i])), nullptr) << "domain and path match exactly";
  }
}

TEST(ManifestFile, ManifestDbSubfoldersWhoseDigitsDifferInCaseAreJudgedApart) {
  // "ab" is a real folder; "AB" is a plain file standing where a folder should be.
  const ScopedTempFolder dir;
  // Both ids share their last 38 digits and differ only in the case of the first two. The two
  // folder entries can stand side by side only where the file system tells case apart.
  const std::string lower = "ab" + kId1.substr(2);
  const std::string upper = "AB" + kId1.substr(2);
  ForceDirectories(dir.Path() + "ab");
  WriteTestFile(dir.Path() + "ab/" + lower, "content");
  WriteTestFile(dir.Path() + "AB", "no folder");
  // The upper row comes first on purpose: were both subfolders judged as one, the refusal of AB
  // would also empty the name in the lower row.
  MakeDb(dir.Path() + "Manifest.db", "CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT)",
         {"INSERT INTO Files VALUES ('" + upper + "', 'HomeDomain', 'Library/upper')",
          "INSERT INTO Files VALUES ('" + lower + "', 'HomeDomain', 'Library/lower')"});
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromManifestDb(dir.Path() + "Manifest.db"), 2);
  EXPECT_EQ(manifest.FindFile("HomeDomain", "Library/upper")->BackupFileName, "");
  EXPECT_EQ(manifest.FindFile("HomeDomain", "Library/lower")->BackupFileName, dir.Path() + "ab/" + lower);
}

TEST(ManifestFile, ManifestDbSkipsFileIdsThatAreNot40HexDigits) {
  const ScopedTempFolder dir;
  // Besides paths that climb out, these are ids one digit too short and one too long, one with a
  // letter that is no hex digit, an empty one, and one that has the right length of 40 but holds a
  // slash.
  const std::string hostile[] = {"../../../../etc/passwd", "ab/../../../../../../tmp/x", kId1.substr(0, 39),
                                 kId1 + "0", std::string(39, 'a') + "g", "", "ab/" + kId1.substr(3)};
  std::vector<std::string> inserts;
  for (const std::string& id : hostile) {
    inserts.push_back("INSERT INTO Files VALUES ('" + id + "', 'HomeDomain', 'Library/evil', 1, NULL)");
  }
  inserts.push_back("INSERT INTO Files VALUES (NULL, 'HomeDomain', 'Library/null', 1, NULL)");
  // Upper-case hex digits are valid, so this is the one row that loads. The bad rows are skipped
  // without making the load fail.
  inserts.push_back("INSERT INTO Files VALUES ('" + AsciiUpper(kId2) + "', 'HomeDomain', 'Library/upper', 1, NULL)");
  MakeDb(dir.Path() + "Manifest.db", "CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB)",
         inserts);
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromManifestDb(dir.Path() + "Manifest.db"), 1);
  EXPECT_EQ(manifest.GetItem(0)->RelativePath(), "Library/upper");
  EXPECT_EQ(manifest.GetItem(0)->Path, "") << "a Manifest.db keeps its relative path in DevicePath";
  EXPECT_TRUE(IsPathUnder(dir.Path(), manifest.GetItem(0)->BackupFileName));
}

TEST(ManifestFile, ManifestDbFailures) {
  const ScopedTempFolder dir;
  TManifestFile manifest;
  // A missing file gives 0 without an exception; a file that exists but is no usable manifest
  // raises EManifestError.
  EXPECT_EQ(manifest.LoadFromManifestDb(dir.Path() + "missing.db"), 0);

  WriteTestFile(dir.Path() + "text.db", std::string(4096, 'x'));
  EXPECT_THROW(manifest.LoadFromManifestDb(dir.Path() + "text.db"), EManifestError);

  // A sound database, but without a Files table.
  MakeDb(dir.Path() + "other.db", "CREATE TABLE Other (a)", {});
  EXPECT_THROW(manifest.LoadFromManifestDb(dir.Path() + "other.db"), EManifestError);

  // A new load clears the list first, also when it finds nothing.
  const std::string folder = BuildBackup(dir.Path() + "b", TManifestKind::ManifestDb);
  ASSERT_GT(manifest.LoadFromManifestDb(folder + "Manifest.db"), 0);
  EXPECT_EQ(manifest.LoadFromManifestDb(dir.Path() + "missing.db"), 0);
  EXPECT_EQ(manifest.GetCount(), 0);
  EXPECT_EQ(manifest.FindFile("HomeDomain", "Library/SMS/sms.db"), nullptr);

  // The flag stays set to the end of the test, so this has to come last. An aborted Manifest.db
  // load answers 0, whereas the mbdb load answers -1.
  const ScopedAbort abort(1);
  EXPECT_EQ(manifest.LoadFromManifestDb(folder + "Manifest.db"), 0);
}

// Reading a Manifest.db changes nothing in the backup folder: no journal, no lock file, the
// same bytes and times; a file name with URI characters opens as itself.
TEST(ManifestFile, ManifestDbIsReadWithoutTouchingTheBackup) {
  const ScopedTempFolder dir;
  // In an SQLite URI a question mark starts the parameters, # the fragment and % an escape, so a
  // path put in unescaped would open some other file.
  const std::string folder = BuildBackup(dir.Path() + "odd ?#% name", TManifestKind::ManifestDb);
  const std::string db = folder + "Manifest.db";
  struct stat before {};
  ASSERT_EQ(stat(db.c_str(), &before), 0);
  const std::string bytes = ReadFileToString(db);
  std::vector<std::string> listing_before;
  ListFiles(folder, listing_before, 3, true, "");
  // The order in which a folder lists its entries is not fixed, so both lists are sorted before
  // they are compared.
  std::sort(listing_before.begin(), listing_before.end());

  TManifestFile manifest;
  EXPECT_EQ(manifest.LoadFromManifestDb(db), static_cast<int>(std::size(kFiles)) + 1);

  struct stat after {};
  ASSERT_EQ(stat(db.c_str(), &after), 0);
  EXPECT_EQ(ReadFileToString(db), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The nanoseconds matter because a write within the same second would leave the seconds equal.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::vector<std::string> listing_after;
  ListFiles(folder, listing_after, 3, true, "");
  std::sort(listing_after.begin(), listing_after.end());
  EXPECT_EQ(listing_after, listing_before);
}

TEST(ManifestFile, ContentFilesThatAreNoRegularFilesHaveNone) {
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db");
    for (const THostileEntry entry : kHostileEntries) {
      SCOPED_TRACE(HostileEntryName(entry));
      const ScopedTempFolder dir;
      WriteTestFile(dir.Path() + "outside", "private");
      TBackupBuilder builder(dir.Path() + "backup", kind);
      // AddFile returns the path of the content file it made, which is the name that the node has
      // to carry after the load.
      const std::string plain = builder.AddFile("HomeDomain", "Library/SMS/sms.db", "messages");
      const std::string hostile = builder.AddFile("HomeDomain", "Library/Notes/notes.sqlite", "notes");
      builder.Write();
      // Replaced only after Write, so the manifest lists the entry like any other file and just
      // the thing on disk is wrong.
      if (!MakeHostileEntry(hostile, entry, dir.Path() + "outside")) continue;  // no right to make a device
      TManifestFile manifest;
      if (kind == TManifestKind::Mbdb) {
        // Both records still load; the bad entry costs its node the file name and not its place in
        // the list.
        ASSERT_EQ(manifest.LoadFromMbdb(builder.Folder() + "Manifest.mbdb"), 2);
      } else {
        ASSERT_EQ(manifest.LoadFromManifestDb(builder.Folder() + "Manifest.db"), 2);
      }
      EXPECT_EQ(manifest.FindFile("HomeDomain", "Library/SMS/sms.db")->BackupFileName, plain);
      EXPECT_EQ(manifest.FindFile("HomeDomain", "Library/Notes/notes.sqlite")->BackupFileName, "");
    }
  }
}

TEST(ManifestFile, ALinkedFanOutFolderHoldsNoFileAndTheManifestIsNeverFollowed) {
  const ScopedTempFolder dir;
  TBackupBuilder builder(dir.Path() + "backup", TManifestKind::ManifestDb);
  const std::string file = builder.AddFile("HomeDomain", "Library/SMS/sms.db", "messages");
  builder.Write();
  const std::string subfolder = ExtractFilePath(file);
  ASSERT_EQ(rename(ExcludeTrailingPathDelimiter(subfolder).c_str(), (dir.Path() + "moved").c_str()), 0);
  // The content can still be reached through the link, so an empty BackupFileName can only come
  // from the subfolder being a link. The name is passed without its trailing slash because symlink
  // cannot create one that ends in it.
  ASSERT_EQ(symlink((dir.Path() + "moved").c_str(), ExcludeTrailingPathDelimiter(subfolder).c_str()), 0);
  TManifestFile manifest;
  ASSERT_EQ(manifest.LoadFromManifestDb(builder.Folder() + "Manifest.db"), 1);
  EXPECT_EQ(manifest.GetItem(0)->BackupFileName, "");

  // A manifest that is itself a link (to /dev/zero, say) is refused by name, not with a stale
  // error of some earlier call.
  const std::string mbdb = dir.Path() + "Manifest.mbdb";
  // Reading /dev/zero never reaches an end, so a load that followed the link would not return.
  ASSERT_EQ(symlink("/dev/zero", mbdb.c_str()), 0);
  try {
    manifest.LoadFromMbdb(mbdb);
    ADD_FAILURE() << "a link was read";
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find("is a symbolic link"), std::string::npos) << e.Message();
  }
  const std::string db = dir.Path() + "Manifest.db";
  // The link leads to the manifest that loaded a moment ago, so the exception is due to the link
  // and not to the content.
  ASSERT_EQ(symlink((builder.Folder() + "Manifest.db").c_str(), db.c_str()), 0);
  EXPECT_THROW(manifest.LoadFromManifestDb(db), EManifestError);
}
