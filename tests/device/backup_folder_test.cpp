/*
 * Checks what is read from a device backup folder: the device's details, the short summary, the
 * date of the last backup, and whether the folder is a backup at all and a complete one. Most
 * tests have MakeBackup write a folder with the backup builder, some then spoil it by overwriting,
 * deleting or linking single files, and the result goes to the reading functions. Dates go in as
 * seconds since 2001 in UTC and mostly come out as local time, so tests that compare them as text
 * fix the time zone first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "device/backup_folder.h"
#include "device/plist_helpers.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"
#include "tools/backupbuilder/backup_builder.h"

namespace {

// Both numbers count from 1970: the first is the start of 2016, the second the start of 2001,
// where Apple's count begins. The difference is 473299200 seconds, or 5478 days.
constexpr std::int64_t k2016 = 1451606400 - 978307200;  // 2016-01-01 00:00:00 UTC, Apple seconds

// Writes a backup with a Manifest.db and returns its folder as the builder names it. Callers
// append file names directly, so the result has to end in a path delimiter. The format and the
// device must be set before Write, which puts them on disk.
std::string MakeBackup(const std::string& folder, TPlistFormat format, const TBackupDeviceInfo& device) {
  TBackupBuilder b(folder, TManifestKind::ManifestDb);
  b.SetPlistFormat(format);
  b.Device() = device;
  b.Write();
  return b.Folder();
}

// Comparing text to the second keeps rounding in the floating-point date out of the tests. In this
// format nn stands for minutes, as mm is the month.
std::string Stamp(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", value); }

}  // namespace

TEST(BackupFolder, DeviceInfoFromBothPlistForms) {
  // A POSIX zone gives the hours to add to local time to reach UTC, so CST-8 lies eight hours
  // ahead of UTC.
  const ScopedTimeZone zone("CST-8");
  for (const TPlistFormat format : {TPlistFormat::Xml, TPlistFormat::Binary}) {
    SCOPED_TRACE(format == TPlistFormat::Xml ? "XML" : "binary");
    const ScopedTempFolder dir;
    TBackupDeviceInfo device;
    device.DeviceName = "Anna's iPhone ☃";
    device.ProductType = "iPhone9,3";
    device.ProductName = "iPhone 7";
    device.ProductVersion = "10.3.3";
    device.BuildVersion = "14G60";
    device.SerialNumber = "SERIAL1";
    device.UniqueDeviceID = "ffffffffffffffffffffffffffffffffffffffff";
    device.IMEI = "111";
    device.ICCID = "222";
    device.PhoneNumber = "+49 30 1234";
    device.LastBackupDate = k2016;
    const std::string folder = MakeBackup(dir.Path() + "b", format, device);

    TDeviceDetailInfo info;
    // The backup holds neither of these two values. As the whole record is compared below, a
    // successful read must also clear what an earlier one left in it.
    info.IMSI = "stale";
    info.FirmwareVersion = "stale";
    TDateTime date = 0;
    ASSERT_TRUE(ReadBackupDeviceInfo(folder, info, &date));
    TDeviceDetailInfo expected;
    expected.DeviceName = "Anna's iPhone ☃";
    // The builder was given no device class; it comes from the letters at the start of the product
    // type iPhone9,3.
    expected.DeviceClass = "iPhone";
    expected.ProductType = "iPhone9,3";
    expected.ProductName = "iPhone 7";
    expected.ProductVersion = "10.3.3";
    expected.SerialNumber = "SERIAL1";
    expected.BuildVersion = "14G60";
    expected.IMEI = "111";
    expected.ICCID = "222";
    expected.PhoneNumber = "+49 30 1234";
    expected.UniqueDeviceID = "ffffffffffffffffffffffffffffffffffffffff";
    EXPECT_EQ(info, expected);
    // 2016-01-01 00:00 UTC on a computer whose standard time is UTC+8.
    EXPECT_EQ(Stamp(date), "2016-01-01 08:00:00");

    std::string name = "old";
    std::string version;
    TDateTime summary_date = 0;
    // Starts as true because this backup has no version key: the false expected below must really
    // be written, not just left over.
    bool marker = true;
    ReadBackupSummary(folder, name, &summary_date, &marker, &version);
    EXPECT_EQ(name, "Anna's iPhone ☃");
    EXPECT_EQ(version, "10.3.3");
    EXPECT_EQ(Stamp(summary_date), "2016-01-01 08:00:00");
    EXPECT_FALSE(marker);
  }
}

// A device that calls itself by megabytes of text: its name is read as far as anything shows
// it, its other values whole, in both forms of Info.plist.
TEST(BackupFolder, ADeviceNameOfMegabytesIsReadAsFarAsItIsShown) {
  const ScopedTimeZone zone("UTC0");
  // The snowman is not ASCII, which makes a binary property list store the whole name as UTF-16
  // instead of one byte per character. The loop then fills the name up to at least 1 MiB.
  std::string huge = "\u2603 ";
  while (huge.size() < (std::size_t{1} << 20)) huge += "Anna and Ben's phone ";
  for (const TPlistFormat format : {TPlistFormat::Xml, TPlistFormat::Binary}) {
    SCOPED_TRACE(format == TPlistFormat::Xml ? "XML" : "binary");
    const ScopedTempFolder dir;
    TBackupDeviceInfo device;
    device.DeviceName = huge;
    device.ProductVersion = "10.3.3";
    device.SerialNumber = "SERIAL1";
    device.LastBackupDate = k2016;
    device.ExtraInfo = {{GetBackupVersionKey(), "1.0.0.1"}};
    const std::string folder = MakeBackup(dir.Path() + "b", format, device);

    std::string name;
    std::string version;
    TDateTime date = 0;
    bool marker = false;
    ReadBackupSummary(folder, name, &date, &marker, &version);
    // The name may be cut but not altered. An empty name would pass this check too, so the lower
    // bound that follows is needed as well.
    EXPECT_TRUE(huge.starts_with(name));
    // Far more than a line shows (a binary list holds this name in UTF-16: half the bytes).
    EXPECT_GE(name.size(), kMaxShownPlistTextBytes / 2 - 4);
    EXPECT_LE(name.size(), kMaxShownPlistTextBytes);
    EXPECT_EQ(version, "10.3.3");
    EXPECT_EQ(Stamp(date), "2016-01-01 00:00:00");
    EXPECT_TRUE(marker);

    TDeviceDetailInfo info;
    ASSERT_TRUE(ReadBackupDeviceInfo(folder, info, nullptr));
    // Both readers must cut at the same place, or one device would show under two names.
    EXPECT_EQ(info.DeviceName, name);
    EXPECT_EQ(info.SerialNumber, "SERIAL1");
  }
}

// The date shifts by the zone's standard bias only, in summer as in winter.
TEST(BackupFolder, BackupDateIgnoresDaylightSaving) {
  // Standard time is UTC+1, and summer time, UTC+2, runs from the last Sunday in March to the last
  // Sunday in October. Midnight UTC in July would be 02:00 by the summer clock, but 01:00 is
  // expected, the same shift as in January.
  const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::int64_t july = 1467331200 - 978307200;  // 2016-07-01 00:00 UTC
  EXPECT_EQ(Stamp(BackupDateFromAppleSeconds(july)), "2016-07-01 01:00:00");
  EXPECT_EQ(Stamp(BackupDateFromAppleSeconds(k2016)), "2016-01-01 01:00:00");
}

// The class is found by a case-sensitive match, so iphone1,1 gets none. An unknown or empty
// product type leaves the class empty but is no failure: the read still returns true.
TEST(BackupFolder, DeviceClassFromProductType) {
  const struct {
    const char* type;
    const char* klass;
  } cases[] = {{"iPhone10,4", "iPhone"}, {"iPad7,5", "iPad"}, {"iPod9,1", "iPod"}, {"Watch3,1", ""}, {"", ""}, {"iphone1,1", ""}};
  for (const auto& c : cases) {
    const ScopedTempFolder dir;
    TBackupDeviceInfo device;
    device.ProductType = c.type;
    const std::string folder = MakeBackup(dir.Path() + "b", TPlistFormat::Xml, device);
    TDeviceDetailInfo info;
    ASSERT_TRUE(ReadBackupDeviceInfo(folder, info, nullptr));
    EXPECT_EQ(info.DeviceClass, c.klass) << c.type;
  }
}

TEST(BackupFolder, MissingDateGivesNowAndMarkerKeyIsRead) {
  const ScopedTempFolder dir;
  TBackupDeviceInfo device;
  device.LastBackupDate.reset();
  device.ExtraInfo = {{GetBackupVersionKey(), "1.0.0.1"}};
  const std::string folder = MakeBackup(dir.Path() + "b", TPlistFormat::Binary, device);
  EXPECT_EQ(GetBackupVersionKey(), "test_device Version");

  std::string name;
  TDateTime date = 0;
  bool marker = false;
  // A backup without a date is given the current time, which must lie between two readings of the
  // clock. A TDateTime counts days, so 1.0 / 86400 allows one second of slack on either side for
  // lost fractions.
  const TDateTime before = Now();
  ReadBackupSummary(folder, name, &date, &marker, nullptr);
  EXPECT_TRUE(marker);
  EXPECT_GE(date, before - 1.0 / 86400);
  EXPECT_LE(date, Now() + 1.0 / 86400);

  // An empty marker text does not mark the backup as ours.
  const ScopedTempFolder other;
  device.ExtraInfo = {{GetBackupVersionKey(), ""}};
  const std::string folder2 = MakeBackup(other.Path() + "b", TPlistFormat::Xml, device);
  // The marker is still true from the first read, so this shows that an empty text sets it to
  // false. The date and version outputs may be null when the caller does not want them.
  ReadBackupSummary(folder2, name, nullptr, &marker, nullptr);
  EXPECT_FALSE(marker);
}

// The two readers fail differently. ReadBackupDeviceInfo returns false and leaves both the record
// and the date alone. ReadBackupSummary has no result to return: it clears the name and leaves
// date, marker and version as they were, so the caller must give those a value beforehand.
TEST(BackupFolder, UnreadableInfoPlistLeavesOutputs) {
  const ScopedTempFolder dir;
  TDeviceDetailInfo info;
  info.DeviceName = "kept";
  TDateTime date = 5;
  EXPECT_FALSE(ReadBackupDeviceInfo(dir.Path(), info, &date));
  EXPECT_EQ(info.DeviceName, "kept");
  EXPECT_EQ(date, 5);

  std::string name = "cleared";
  bool marker = true;
  std::string version = "kept";
  ReadBackupSummary(dir.Path() + "missing", name, &date, &marker, &version);
  EXPECT_EQ(name, "");
  EXPECT_EQ(date, 5);
  EXPECT_TRUE(marker);
  EXPECT_EQ(version, "kept");

  // Now the file exists but cannot be parsed, which must count the same as a missing one.
  WriteTestFile(dir.Path() + "Info.plist", "not a property list");
  EXPECT_FALSE(ReadBackupDeviceInfo(dir.Path(), info, &date));
}

// A backup folder needs Info.plist together with Manifest.db or Manifest.mbdb; Manifest.plist does
// not stand in for either. The files hold just an x, so their presence decides and not their
// content.
TEST(BackupFolder, IsBackupFolderCases) {
  const ScopedTempFolder dir;
  const struct {
    const char* name;
    std::vector<const char*> files;
    bool expected;
  } cases[] = {
      {"db", {"Info.plist", "Manifest.db"}, true},
      {"mbdb", {"Info.plist", "Manifest.mbdb", "Manifest.plist"}, true},
      {"plist-only", {"Manifest.plist"}, false},
      {"info-only", {"Info.plist", "Manifest.plist"}, false},
      {"no-info", {"Manifest.db", "Manifest.mbdb"}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    const std::string folder = dir.Path() + c.name + "/";
    ForceDirectories(folder);
    for (const char* file : c.files) WriteTestFile(folder + file, "x");
    EXPECT_EQ(IsBackupFolder(folder), c.expected) << c.name;
    // The answer must be the same with and without the trailing delimiter, as callers may pass
    // either.
    EXPECT_EQ(IsBackupFolder(ExcludeTrailingPathDelimiter(folder)), c.expected) << c.name;
  }
  EXPECT_FALSE(IsBackupFolder(dir.Path() + "missing"));
  EXPECT_FALSE(IsBackupFolder(""));
  // Names that are folders, not files, do not count.
  ForceDirectories(dir.Path() + "dirs/Info.plist");
  // With both required names present as folders, a check for mere existence would wrongly accept
  // this one.
  ForceDirectories(dir.Path() + "dirs/Manifest.db");
  EXPECT_FALSE(IsBackupFolder(dir.Path() + "dirs"));
}

TEST(BackupFolder, DefaultBackupDirUnderTheApplicationDataFolder) {
  const ScopedTempFolder home;
  // Points the configuration folder into the temporary one, so the test does not touch the user's
  // own. The config folder does not exist yet: asking for the default folder has to create the
  // whole path.
  const ScopedEnv config("XDG_CONFIG_HOME", home.Path() + "config");
  const std::string folder = GetDefaultBackupDir();
  EXPECT_EQ(folder, home.Path() + "config/Apple Computer/MobileSync/Backup/");
  EXPECT_TRUE(DirectoryExists(folder));
}

// Info.plist and a manifest are enough when there is no Status.plist. Once something of that name
// exists, it must be a regular file, parse as a property list and give the snapshot state
// finished; otherwise the backup counts as incomplete.
TEST(BackupFolder, IsCompleteBackupCases) {
  const ScopedTempFolder dir;
  // Kept apart from the tested folders, so that the link in one of the cases leads out of its own
  // backup.
  const ScopedTempFolder finished_elsewhere;
  TBackupDeviceInfo finished;
  finished.SnapshotState = "finished";
  MakeBackup(finished_elsewhere.Path() + "b", TPlistFormat::Xml, finished);
  const struct {
    const char* name;
    TPlistFormat format;
    std::optional<std::string> snapshot;                        // Status.plist written by the builder
    std::function<void(const std::string& folder)> afterwards;  // then changed thus
    bool expected;
  } cases[] = {
      {"no Status.plist", TPlistFormat::Xml, std::nullopt, {}, true},
      {"finished", TPlistFormat::Xml, "finished", {}, true},
      {"finished, binary", TPlistFormat::Binary, "finished", {}, true},
      {"still new, manifest and Info.plist there", TPlistFormat::Binary, "new", {}, false},
      {"finished but no manifest", TPlistFormat::Xml, "finished",
       [](const std::string& f) { ASSERT_EQ(unlink((f + "Manifest.db").c_str()), 0); }, false},
      {"Status.plist of no property list", TPlistFormat::Xml, std::nullopt,
       [](const std::string& f) { WriteTestFile(f + "Status.plist", "finished"); }, false},
      {"Status.plist without a snapshot state", TPlistFormat::Xml, std::nullopt,
       [](const std::string& f) { WriteTestFile(f + "Status.plist", "<plist><dict/></plist>"); }, false},
      {"Status.plist a link to a finished one", TPlistFormat::Xml, std::nullopt,
       [&](const std::string& f) {
         // The target is a valid, finished Status.plist, and its own folder passes as complete at
         // the end of the test. So the refusal here comes from the link alone, not from what it
         // leads to.
         ASSERT_EQ(symlink((finished_elsewhere.Path() + "b/Status.plist").c_str(), (f + "Status.plist").c_str()), 0);
       },
       false},
      {"Status.plist a folder", TPlistFormat::Xml, std::nullopt,
       [](const std::string& f) { ForceDirectories(f + "Status.plist"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBackupDeviceInfo device;
    device.SnapshotState = c.snapshot;
    const std::string folder = MakeBackup(dir.Path() + c.name, c.format, device);
    // Cases that change nothing hold an empty function, and calling one would throw
    // std::bad_function_call.
    if (c.afterwards) c.afterwards(folder);
    EXPECT_EQ(IsCompleteBackup(folder), c.expected);
    EXPECT_EQ(IsCompleteBackup(ExcludeTrailingPathDelimiter(folder)), c.expected);
  }
  EXPECT_TRUE(IsCompleteBackup(finished_elsewhere.Path() + "b"));
  EXPECT_FALSE(IsCompleteBackup(dir.Path() + "missing"));
  EXPECT_FALSE(IsCompleteBackup(""));
}

// A missing, zero or unreadable date gives no value instead of 0 or the current time. Negative
// seconds are real dates before 2001: -86400 is 2000-12-31 00:00 UTC.
TEST(BackupFolder, LastBackupSecondsOnlyForARealDate) {
  const ScopedTempFolder dir;
  const struct {
    const char* name;
    TPlistFormat format;
    std::function<void(TBackupDeviceInfo&)> edit;
    std::function<void(const std::string& folder)> afterwards;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"xml", TPlistFormat::Xml, [](TBackupDeviceInfo& d) { d.LastBackupDate = k2016; }, {}, k2016},
      {"binary", TPlistFormat::Binary, [](TBackupDeviceInfo& d) { d.LastBackupDate = k2016; }, {}, k2016},
      {"before 2001", TPlistFormat::Binary, [](TBackupDeviceInfo& d) { d.LastBackupDate = -86400; }, {}, -86400},
      {"no date", TPlistFormat::Xml, [](TBackupDeviceInfo& d) { d.LastBackupDate.reset(); }, {}, std::nullopt},
      // 0 reads as "now" in the summary: no date of the backup's own.
      {"zero", TPlistFormat::Binary, [](TBackupDeviceInfo& d) { d.LastBackupDate = 0; }, {}, std::nullopt},
      {"a text, no date", TPlistFormat::Xml,
       [](TBackupDeviceInfo& d) {
         // The real date must go first, so that the text added under the same key is the only
         // entry. A string that looks like a date is not taken for one.
         d.LastBackupDate.reset();
         d.ExtraInfo = {{"Last Backup Date", "2016-01-01"}};
       },
       {}, std::nullopt},
      {"Info.plist of no property list", TPlistFormat::Xml, {},
       [](const std::string& f) { WriteTestFile(f + "Info.plist", "<plist><dict><key>Last Backup Date"); },
       std::nullopt},
      {"no Info.plist", TPlistFormat::Xml, {},
       [](const std::string& f) { ASSERT_EQ(unlink((f + "Info.plist").c_str()), 0); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBackupDeviceInfo device;
    // An empty edit leaves the device as the builder's defaults have it; those cases spoil or
    // remove Info.plist afterwards, so its first content does not matter.
    if (c.edit) c.edit(device);
    const std::string folder = MakeBackup(dir.Path() + c.name, c.format, device);
    if (c.afterwards) c.afterwards(folder);
    EXPECT_EQ(ReadLastBackupSeconds(folder), c.expected);
  }
  EXPECT_EQ(ReadLastBackupSeconds(dir.Path() + "missing"), std::nullopt);
}
