/*
 * Tests extracting a zip entry to a folder and reading one into memory, against archives that
 * libzip writes on the spot. The fixture keeps archives and extracted files in separate temporary
 * folders. The tests hold both functions to one distinction: a name that matches no entry is an
 * ordinary result (0 or false), while a bad archive, a wrong password or an entry over the size
 * limit raises EZipError.
 */
#include "device/zip_extract.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

struct TEntry {
  std::string name;
  std::string content;
};

// An archive written by libzip; with a password every entry is encrypted with the traditional
// PKWARE method.
std::string MakeZip(const std::string& path, const std::vector<TEntry>& entries, const std::string& password = {}) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const TEntry& entry : entries) {
    // The last argument 0 leaves the buffer with the caller: libzip reads it only in zip_close, so
    // the entries must outlive that call.
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0);
    if (!password.empty()) {
      EXPECT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password.c_str()), 0);
    }
  }
  EXPECT_EQ(zip_close(archive), 0);
  return path;
}

class ZipTest : public testing::Test {
 protected:
  std::string Archive(const std::vector<TEntry>& entries, const std::string& password = {}) {
    // The counter gives each archive its own file (archive1.zip, archive2.zip), so one test can
    // hold several at once.
    return MakeZip(work_.Path() + "archive" + std::to_string(++count_) + ".zip", entries, password);
  }
  ScopedTempFolder work_;
  ScopedTempFolder out_;
  int count_ = 0;
};

}  // namespace

TEST_F(ZipTest, PlainEntryIsExtractedByItsNameWithoutRegardToCase) {
  const std::string zip = Archive({{"readme.txt", "read me"}, {"iOSCfg.dat", "[iPhone10,4]\nName=iPhone 8\n"}});
  // The request differs in case, yet the file on disk takes the spelling stored in the archive.
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"IOSCFG.DAT"}, ""), 1);
  EXPECT_EQ(ReadFileToString(out_.Path() + "iOSCfg.dat"), "[iPhone10,4]\nName=iPhone 8\n");
  EXPECT_FALSE(FileExists(out_.Path() + "readme.txt"));
}

TEST_F(ZipTest, EncryptedEntryNeedsItsPassword) {
  const std::string zip = Archive({{"iOSCfg.dat", "secret list"}}, "Qx8Jm3Xf7Vt2Kg1N");
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"iOSCfg.dat"}, "Qx8Jm3Xf7Vt2Kg1N"), 1);
  EXPECT_EQ(ReadFileToString(out_.Path() + "iOSCfg.dat"), "secret list");
  // A fresh folder, because out_ already holds the file from the successful extraction and could
  // not show that a failed one leaves nothing.
  ScopedTempFolder other;
  EXPECT_THROW(ExtractFromZip(other.Path(), zip, {"iOSCfg.dat"}, "wrong password!!"), EZipError);
  EXPECT_THROW(ExtractFromZip(other.Path(), zip, {"iOSCfg.dat"}, ""), EZipError);
  EXPECT_FALSE(FileExists(other.Path() + "iOSCfg.dat"));  // nothing half-written is left
}

TEST_F(ZipTest, NestedNameIsNotTheBareName) {
  const std::string zip = Archive({{"Firmware/BuildManifest.plist", "nested"}});
  // The whole stored path is compared, so the last part alone matches nothing and gives 0 without
  // raising.
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"BuildManifest.plist"}, ""), 0);
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"firmware/buildmanifest.plist"}, ""), 1);
  EXPECT_EQ(ReadFileToString(out_.Path() + "Firmware/BuildManifest.plist"), "nested");  // folders recreated
}

TEST_F(ZipTest, OnlyTheFirstMatchingEntryInDirectoryOrderIsExtracted) {
  const std::string zip = Archive({{"b.txt", "B"}, {"a.txt", "A"}});
  // Both names match, but b.txt was added first and wins, although a.txt comes first in the
  // request; the result 1 stands for that single file.
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"a.txt", "b.txt"}, ""), 1);
  EXPECT_TRUE(FileExists(out_.Path() + "b.txt"));
  EXPECT_FALSE(FileExists(out_.Path() + "a.txt"));
}

TEST_F(ZipTest, ExistingFileIsOverwritten) {
  // The old text is longer on purpose: overwriting without truncating would leave "new and longer
  // content".
  WriteTestFile(out_.Path() + "BuildManifest.plist", "old and longer content");
  const std::string zip = Archive({{"BuildManifest.plist", "new"}});
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"BuildManifest.plist"}, ""), 1);
  EXPECT_EQ(ReadFileToString(out_.Path() + "BuildManifest.plist"), "new");
}

TEST_F(ZipTest, NamesThatLeaveTheFolderAreRefused) {
  // One name climbs directly, one goes down a level and up two, and one is absolute. Each is
  // requested exactly as stored, so the exception comes from the name and not from a missing
  // match.
  for (const std::string name : {"../evil.txt", "a/../../evil.txt", "/etc/evil.txt"}) {
    const std::string zip = Archive({{name, "x"}});
    EXPECT_THROW(ExtractFromZip(out_.Path(), zip, {name}, ""), EZipError) << name;
  }
  EXPECT_FALSE(FileExists(work_.Path() + "evil.txt"));
}

TEST_F(ZipTest, EntryAboveTheLimitIsRefused) {
  const std::string zip = Archive({{"big.bin", std::string(5000, 'z')}});
  // The limit counts unpacked bytes, since 5000 equal characters deflate to far less than 4096. It
  // is inclusive: a limit of 5000 lets the 5000 bytes through.
  EXPECT_THROW(ExtractFromZip(out_.Path(), zip, {"big.bin"}, "", 4096), EZipError);
  EXPECT_FALSE(FileExists(out_.Path() + "big.bin"));
  EXPECT_EQ(ExtractFromZip(out_.Path(), zip, {"big.bin"}, "", 5000), 1);
}

TEST_F(ZipTest, MissingOrDamagedArchiveRaises) {
  EXPECT_THROW(ExtractFromZip(out_.Path(), work_.Path() + "missing.zip", {"a"}, ""), EZipError);
  // Begins with a local file header's signature but has no central directory, so the first bytes
  // alone must not pass for an archive.
  WriteTestFile(work_.Path() + "damaged.zip", "PK\x03\x04 not really a zip");
  EXPECT_THROW(ExtractFromZip(out_.Path(), work_.Path() + "damaged.zip", {"a"}, ""), EZipError);
}

namespace {

TEST_F(ZipTest, EntryIsReadIntoMemory) {
  const std::string zip = Archive({{"Folder/", ""}, {"iOSCfg.dat", "list"}});
  const std::string secret = Archive({{"iOSCfg.dat", "secret list"}}, "Qx8Jm3Xf7Vt2Kg1N");
  struct TCase {
    std::string archive;
    std::string name;
    std::string password;
    bool found;
    std::string bytes;
  } cases[] = {
      {zip, "IOSCFG.DAT", "", true, "list"},
      {zip, "other", "", false, ""},
      {zip, "folder/", "", false, ""},
      {secret, "iOSCfg.dat", "Qx8Jm3Xf7Vt2Kg1N", true, "secret list"},
  };
  for (const TCase& c : cases) {
    // Starts with old content to show that the output is replaced on success and emptied when
    // nothing is found.
    std::string bytes = "stale";
    EXPECT_EQ(ReadZipEntry(c.archive, {c.name}, c.password, bytes), c.found) << c.name;
    EXPECT_EQ(bytes, c.bytes);
  }
  std::string bytes;
  EXPECT_THROW(ReadZipEntry(secret, {"iOSCfg.dat"}, "wrong password!!", bytes), EZipError);
  EXPECT_THROW(ReadZipEntry(work_.Path() + "missing.zip", {"a"}, "", bytes), EZipError);
  EXPECT_THROW(ReadZipEntry(Archive({{"big", std::string(5000, 'z')}}), {"big"}, "", bytes, 4096), EZipError);
}

}  // namespace
