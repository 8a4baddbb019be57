/*
 * Builds small backups on disk and checks the lookups made on their manifests: a file by the end
 * of its path, attachments by the end of theirs, and the product version from the property list.
 * Both manifest kinds must give the same answers. What cannot be found or read comes back as an
 * empty string.
 */
#include <gtest/gtest.h>

#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/manifest_helpers.h"
#include "tools/backupbuilder/backup_builder.h"

namespace {

// A backup of each manifest kind with an sms.db, two attachments and a folder record.
std::string MakeBackup(const std::string& folder, TManifestKind kind) {
  TBackupBuilder builder(folder, kind);
  // iOS 10 replaced Manifest.mbdb with Manifest.db, so the version has to suit the kind.
  builder.Device().ProductVersion = kind == TManifestKind::Mbdb ? "9.3.5" : "12.4";
  builder.AddFolder("HomeDomain", "Library/SMS");
  builder.AddFile("HomeDomain", "Library/SMS/sms.db", "db");
  builder.AddFile("MediaDomain", "Library/SMS/Attachments/ab/11/GUID-1/photo.jpg", "jpg");
  builder.AddFile("MediaDomain", "Library/SMS/Attachments/cd/22/GUID-2/Clip.MOV", "mov");
  builder.Write();
  return builder.Folder();
}

}  // namespace

TEST(ManifestHelpers, FindFilesAndAttachmentsInBothManifestKinds) {
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    const ScopedTempFolder dir;
    const std::string folder = MakeBackup(dir.Path() + "backup", kind);
    TManifestFile manifest;
    if (kind == TManifestKind::Mbdb) {
      manifest.LoadFromMbdb(folder + "Manifest.mbdb");
    } else {
      manifest.LoadFromManifestDb(folder + "Manifest.db");
    }
    // The end of the path is enough, without "Library/", and case is ignored.
    const std::string sms = FindManifestFile(manifest, "sMs/SMS.DB");
    EXPECT_EQ(sms, manifest.FindFile("HomeDomain", "Library/SMS/sms.db")->BackupFileName);
    // Without this, two empty names would pass the comparison above.
    EXPECT_FALSE(sms.empty());
    EXPECT_EQ(FindManifestFile(manifest, "Library/Calendar/Calendar.sqlitedb"), "");

    // The names give only the last two parts of the path, the second in another case. The empty
    // name must stay unresolved, though as a path ending it would fit any file.
    std::vector<TAttachment> attachments{{1, "GUID-1/photo.jpg", ""}, {2, "guid-2/clip.mov", ""},
                                         {3, "GUID-3/missing.png", ""}, {4, "", ""}};
    ResolveAttachmentFiles(manifest, attachments);
    EXPECT_EQ(attachments[0].BackupFile,
              manifest.FindFile("MediaDomain", "Library/SMS/Attachments/ab/11/GUID-1/photo.jpg")->BackupFileName);
    EXPECT_EQ(attachments[1].BackupFile,
              manifest.FindFile("MediaDomain", "Library/SMS/Attachments/cd/22/GUID-2/Clip.MOV")->BackupFileName);
    EXPECT_EQ(attachments[2].BackupFile, "");
    EXPECT_EQ(attachments[3].BackupFile, "");

    // With the abort flag set, even a file that is there is not found. The flag is global, so it
    // must be cleared before the next manifest kind and later tests.
    ScanAbortFlag = 1;
    EXPECT_EQ(FindManifestFile(manifest, "SMS/sms.db"), "");
    ScanAbortFlag = 0;
  }
}

TEST(ManifestHelpers, ProductVersionFromManifestPlist) {
  for (const TPlistFormat format : {TPlistFormat::Xml, TPlistFormat::Binary}) {
    const ScopedTempFolder dir;
    TBackupBuilder builder(dir.Path() + "backup", TManifestKind::ManifestDb);
    builder.SetPlistFormat(format);
    builder.Device().ProductVersion = "10.3.1";
    builder.Write();
    EXPECT_EQ(GetManifestProductVersion(builder.Folder() + "Manifest.plist"), "10.3.1");
  }
  // A fresh folder, so the first path names a file that does not exist.
  const ScopedTempFolder dir;
  EXPECT_EQ(GetManifestProductVersion(dir.Path() + "Manifest.plist"), "");
  // Well-formed, but Lockdown is a string where a dictionary is expected.
  WriteStringToFile(dir.Path() + "bad.plist", "<plist><dict><key>Lockdown</key><string>x</string></dict></plist>");
  EXPECT_EQ(GetManifestProductVersion(dir.Path() + "bad.plist"), "");
  WriteStringToFile(dir.Path() + "junk.plist", "not a list");
  EXPECT_EQ(GetManifestProductVersion(dir.Path() + "junk.plist"), "");
}
