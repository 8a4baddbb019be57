// The repair configuration (read in memory from its protected archive) and the firmware check.
#include "device/repair_config.h"

#include <gtest/gtest.h>

#include "foundation/file_helpers.h"
#include "foundation/ini_files.h"
#include "foundation/settings.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/test_support.h"
#include "tools/repairfixtures/repair_fixtures.h"

namespace {

// The sections differ on purpose: 2148532234 is shared by iPhone9,3 and iPad7,5, one id list has a
// space after its comma, and the last section has no URL.
constexpr char kModels[] =
    "[iPhone10,4]\r\nName=iPhone 8\r\nProductIDs=2148859914\r\nURL=https://example.com/iphone8\r\n"
    "[iPhone9,3]\r\nName=iPhone 7\r\nProductIDs=100, 2148532234\r\nURL=https://example.com/iphone7\r\n"
    "[iPad7,5]\r\nName=iPad\r\nProductIDs=2148532234\r\n";

class RepairConfigTest : public testing::Test {
 protected:
  // Each call writes a new numbered file, so one test can hold several archives with different
  // passwords at the same time.
  std::string Config(const std::string& password = kDefaultRepairConfigPassword, const std::string& text = kModels) {
    const std::string path = work_.Path() + "cfg" + std::to_string(++count_) + ".dat";
    WriteRepairConfig(path, text, password);
    return path;
  }
  ScopedTempFolder work_;
  ScopedTempFolder config_home_;
  // Settings written by a test go to a temporary folder instead of the user's own. This member
  // must stay below config_home_, because members are initialised in declaration order and it uses
  // that folder's path.
  ScopedEnv config_env_{"XDG_CONFIG_HOME", config_home_.Path()};
  int count_ = 0;
};

TEST_F(RepairConfigTest, ModelNamesComeFromTheProtectedList) {
  const std::string cfg = Config();
  const std::string missing = work_.Path() + "none.dat";
  const std::string damaged = work_.Path() + "damaged.dat";
  WriteTestFile(damaged, "PK\x03\x04 not an archive");
  const std::string wrong = Config("AnotherPassword1");
  // The two lookups are independent, so a row can miss by type and still match by id, as
  // iPhone99,1 with 100 does. A missing, damaged or wrongly encrypted file gives empty names, not
  // an error.
  struct TCase {
    std::string file;
    std::string type;
    // Ids are signed here but written unsigned in the list. 2148859914 is above 2147483647, so the
    // cast turns it into -2146107382, and the lookup must still match the unsigned text.
    std::int32_t id;
    std::string by_type;
    std::string by_id;
  } cases[] = {
      {cfg, "iPhone10,4", static_cast<std::int32_t>(2148859914u), "iPhone 8", "iPhone 8"},
      // The second number of a list; the first section in file order wins for a shared id.
      {cfg, "iPhone9,3", static_cast<std::int32_t>(2148532234u), "iPhone 7", "iPhone 7"},
      {cfg, "iPhone99,1", 100, "", "iPhone 7"},
      {cfg, "", 7, "", ""},
      {missing, "iPhone10,4", static_cast<std::int32_t>(2148859914u), "", ""},
      {damaged, "iPhone10,4", static_cast<std::int32_t>(2148859914u), "", ""},
      {wrong, "iPhone10,4", static_cast<std::int32_t>(2148859914u), "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file + " " + c.type);
    EXPECT_EQ(ModelNameByProductType(c.type, c.file), c.by_type);
    EXPECT_EQ(ModelNameByProductID(c.id, c.file), c.by_id);
    // A device in normal mode is shown with its model, or its class when none is listed.
    EXPECT_EQ(DeviceModelName(c.type, "iPhone", c.file), c.by_type.empty() ? "iPhone" : c.by_type);
  }
}

TEST_F(RepairConfigTest, PasswordIsASettingAndNeverLogged) {
  const std::string other = "Zz9Yy8Xx7Ww6Vv5U";
  const std::string cfg = Config(other);
  // The capture starts before the first read, so the checks at the end cover the failed attempts
  // as well as the successful one.
  TLogCapture log;
  EXPECT_EQ(RepairConfigPassword(), kDefaultRepairConfigPassword);
  EXPECT_EQ(OpenRepairConfig(cfg), nullptr);
  // The changed setting takes effect on the next call, so the archive that was refused a moment
  // ago now opens.
  TIniFile(MainIniPath()).WriteString("Repair", "ConfigPassword", other);
  EXPECT_EQ(RepairConfigPassword(), other);
  const std::unique_ptr<TSafeIniFile> ini = OpenRepairConfig(cfg);
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->ReadString("iPad7,5", "Name", ""), "iPad");
  // An empty setting counts as none: the default password returns, and this archive is refused
  // again.
  TIniFile(MainIniPath()).WriteString("Repair", "ConfigPassword", "");
  EXPECT_EQ(RepairConfigPassword(), kDefaultRepairConfigPassword);
  EXPECT_EQ(OpenRepairConfig(cfg), nullptr);
  EXPECT_TRUE(log.Contains("repair configuration cannot be read"));
  EXPECT_FALSE(log.Contains(other));
  EXPECT_FALSE(log.Contains(kDefaultRepairConfigPassword));
}

TEST_F(RepairConfigTest, TheListIsReadInMemoryAndLeavesNoFileBehind) {
  const std::string cfg = Config();
  // The probe file serves only to learn the temporary folder. It is a temporary object that ends
  // with this statement, so it is gone before the first listing is taken.
  const std::string temp = ExtractFilePath(ScopedTempFile("probe_").Path());
  std::vector<std::string> before;
  ListFiles(temp, before, 3, true, "");
  ASSERT_NE(OpenRepairConfig(cfg), nullptr);
  std::vector<std::string> after;
  ListFiles(temp, after, 3, true, "");
  EXPECT_EQ(before, after);
  EXPECT_FALSE(FileExists(temp + kRepairConfigName));
}

// Either the type or the id is enough to find a section. Address and name fall back separately:
// iPad7,5 keeps its name though its section has no URL, while an unknown device gets the general
// site and an empty name.
TEST_F(RepairConfigTest, ModelInfoFallsBackToApplesSite) {
  const std::string cfg = Config();
  struct TCase {
    std::string file;
    std::string type;
    std::int32_t id;
    std::string url;
    std::string name;
  } cases[] = {
      {cfg, "iPhone10,4", 0, "https://example.com/iphone8", "iPhone 8"},
      {cfg, "", 100, "https://example.com/iphone7", "iPhone 7"},
      {cfg, "iPad7,5", 0, kAppleWebSite, "iPad"},          // no URL in its section
      {cfg, "", 0, kAppleWebSite, ""},
      {cfg, "", 5, kAppleWebSite, ""},
      {work_.Path() + "none.dat", "iPhone10,4", 0, kAppleWebSite, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.type + " " + std::to_string(c.id));
    const TModelInfo info = LookupModelInfo(c.type, c.id, c.file);
    EXPECT_EQ(info.DownloadURL, c.url);
    EXPECT_EQ(info.ModelName, c.name);
  }
}

TEST(VersionPrefix, ComparesTheCommonLeadingParts) {
  struct TCase {
    const char* a;
    const char* b;
    int parts;
    int result;
  } cases[] = {
      {"9.3.5", "9.3.5", 3, 0}, {"9.3.5", "9.3", 3, 0},  {"9.3", "9.2", 3, 1},   {"9.2", "9.3", 3, -1},
      {"10.0", "9.3", 3, 1},    {"9.3.5", "9.3.4", 2, 0}, {"9.x", "9.0", 3, 0},  {"", "9.0", 3, -1},
      {"12.4.1", "12.4.2", 3, -1}, {"1.2.3.4", "1.2.3.5", 3, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CompareVersionPrefix(c.a, c.b, c.parts), c.result) << c.a << " " << c.b;
}

class FirmwareCheckTest : public testing::Test {
 protected:
  std::string Firmware(const TFirmwareManifest& manifest) {
    const std::string path = work_.Path() + "fw" + std::to_string(++count_) + ".ipsw";
    WriteFirmwareFixture(path, manifest);
    return path;
  }
  ScopedTempFolder work_;
  int count_ = 0;
};

// Each manifest variant is a copy of the good one with a single change, so a refusal can be traced
// to that change alone.
TEST_F(FirmwareCheckTest, FirmwareIsCheckedAgainstTheDevice) {
  TFirmwareManifest good;
  good.ProductVersion = "9.3.5";
  good.ProductTypes = {"iPhone8,1", "iPhone10,4"};
  good.RecoveryIds = {2148859914u};
  good.DfuIds = {2147483649u};
  const std::string fits = Firmware(good);
  TFirmwareManifest old_version = good;
  old_version.ProductVersion = "9.2";
  TFirmwareManifest no_version = good;
  no_version.ProductVersion.clear();
  TFirmwareManifest no_types = good;
  no_types.WithProductTypes = false;
  TFirmwareManifest no_ids = good;
  no_ids.WithProductTypeIds = false;
  const std::string damaged = work_.Path() + "damaged.ipsw";
  WriteTestFile(damaged, "PK\x03\x04 broken");
  // This archive is readable but lacks BuildManifest.plist, unlike the damaged one, which has
  // little more than a zip signature. Both must end in the same verdict and message.
  const std::string no_manifest = work_.Path() + "empty.ipsw";
  WriteZipFixture(no_manifest, {{"Restore.plist", "x"}});
  const std::string bad_plist = work_.Path() + "badplist.ipsw";
  WriteZipFixture(bad_plist, {{"BuildManifest.plist", "<plist><dict><key>"}});

  // A device in normal mode is judged by version and product type, so its ids stay 0. A restore
  // target has neither and is judged by its id: with 2 before it the id is sought among the
  // recovery ids, with 1 among the DFU ids.
  TFirmwareTarget phone{TFirmwareTarget::kNormal, "9.3.5", "iPhone10,4", 0, 0};
  TFirmwareTarget other_phone{TFirmwareTarget::kNormal, "9.3.5", "iPhone9,3", 0, 0};
  // The device reports 9.3 and the firmware 9.3.5. The common parts are equal, so the firmware is
  // not out of date; 9.2 against 9.3.5 already differs in the second part and is refused.
  TFirmwareTarget newer_phone{TFirmwareTarget::kNormal, "9.3", "iPhone10,4", 0, 0};
  TFirmwareTarget recovery{TFirmwareTarget::kRestore, "", "", 2, static_cast<std::int32_t>(2148859914u)};
  TFirmwareTarget dfu_listed_in_recovery{TFirmwareTarget::kRestore, "", "", 1, static_cast<std::int32_t>(2148859914u)};
  TFirmwareTarget dfu{TFirmwareTarget::kRestore, "", "", 1, static_cast<std::int32_t>(2147483649u)};
  TFirmwareTarget none{};

  struct TCase {
    const char* what;
    std::string file;
    TFirmwareTarget target;
    TFirmwareVerdict verdict;
    // Null means that the log is not checked for this row.
    const char* log;
  } cases[] = {
      {"model match", fits, phone, TFirmwareVerdict::kFits, nullptr},
      {"firmware 9.3 for a device on 9.3", fits, newer_phone, TFirmwareVerdict::kFits, nullptr},
      {"wrong model", fits, other_phone, TFirmwareVerdict::kModelMismatch, nullptr},
      {"out of date", Firmware(old_version), phone, TFirmwareVerdict::kBroken, "out-of-date"},
      {"no version", Firmware(no_version), phone, TFirmwareVerdict::kBroken, "Unable to find ProductVersion node"},
      {"no product types", Firmware(no_types), phone, TFirmwareVerdict::kBroken, "SupportedProductTypes key missing."},
      {"damaged file", damaged, phone, TFirmwareVerdict::kBroken, "Invalid iOS firmware."},
      {"missing file", work_.Path() + "missing.ipsw", phone, TFirmwareVerdict::kBroken, "Invalid iOS firmware."},
      {"no manifest", no_manifest, phone, TFirmwareVerdict::kBroken, "Invalid iOS firmware."},
      {"manifest that does not parse", bad_plist, phone, TFirmwareVerdict::kBroken, "Invalid iOS firmware[1]."},
      {"recovery id listed", fits, recovery, TFirmwareVerdict::kFits, nullptr},
      {"DFU device listed only under Recovery", fits, dfu_listed_in_recovery, TFirmwareVerdict::kIdMismatch, nullptr},
      {"DFU id listed", fits, dfu, TFirmwareVerdict::kFits, nullptr},
      {"no product type ids", Firmware(no_ids), recovery, TFirmwareVerdict::kBroken, "SupportedProductTypeIDs key missing."},
      {"no device", fits, none, TFirmwareVerdict::kNoDevice, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TLogCapture log;
    // The stale start value shows that a fit in normal mode really fills the version. For the
    // device on 9.3 the expected 9.3.5 also proves that it comes from the firmware, not from the
    // device.
    std::string version = "stale";
    EXPECT_EQ(CheckFirmwareFile(c.file, c.target, version), c.verdict);
    if (c.log != nullptr) EXPECT_TRUE(log.Contains(c.log)) << log.Text();
    if (c.verdict == TFirmwareVerdict::kFits && c.target.Kind == TFirmwareTarget::kNormal) EXPECT_EQ(version, "9.3.5");
  }
  // The keys are C strings, so their characters are compared, not their pointers. A wrong model
  // and a wrong id have separate keys, and a fit has an empty one.
  EXPECT_STREQ(FirmwareVerdictMessageKey(TFirmwareVerdict::kBroken), "M_IPSW");
  EXPECT_STREQ(FirmwareVerdictMessageKey(TFirmwareVerdict::kModelMismatch), "M_UnMat");
  EXPECT_STREQ(FirmwareVerdictMessageKey(TFirmwareVerdict::kIdMismatch), "M_UnIpswMat");
  EXPECT_STREQ(FirmwareVerdictMessageKey(TFirmwareVerdict::kFits), "");
}

}  // namespace
