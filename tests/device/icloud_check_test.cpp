/*
 * Checks how a device's data-sync values decide whether a data class counts as synced with iCloud.
 * Each case builds a virtual device with the given values, connects to it and puts one question to
 * TICloudCheck. The last two tests cover a device that answers no value request and a data class
 * that has no name.
 */
#include "device/icloud_check.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/mobile_device.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"

namespace {

// A device whose lockdown domain "com.apple.mobile.data_sync" is given as XML dictionary entries.
class ICloudTest : public testing::Test {
 protected:
  void SetUp() override { VirtualControls(); }

  // entries: data class -> the XML of its dictionary.
  bool Synced(const std::vector<std::pair<std::string, std::string>>& entries, std::uint8_t data_class) {
    // The counter gives each call a folder of its own, so no case finds the values of the one
    // before.
    const std::string folder = MakeDeviceFolder(root_.Path(), "device" + std::to_string(++count_), [&](TVirtualDeviceBuilder& b) {
      for (const auto& [name, xml] : entries) b.SetPlistValue(name, xml, "com.apple.mobile.data_sync");
    });
    TPluggedDevice plugged(folder);
    TAMoblieDevice device(plugged.Handle());
    EXPECT_TRUE(device.Connect(true));
    return TICloudCheck(&device).IsSyncedWithICloud(data_class);
  }

  ScopedTempFolder root_;
  int count_ = 0;
};

}  // namespace

TEST_F(ICloudTest, DataSyncTablesDecideTheAnswer) {
  // Either AccountNames or Sources is enough, but the entry must be spelled iCloud exactly and
  // stand in an array: icloud and a bare string both give false. An element that is no string is
  // passed over, so the integer before iCloud does no harm.
  struct Case {
    std::string name;
    std::string dict;
    std::uint8_t data_class;
    bool synced;
  } cases[] = {
      {"Contacts", "<dict><key>AccountNames</key><array><string>iCloud</string></array></dict>", 2, true},
      {"Contacts", "<dict><key>AccountNames</key><array><string>Gmail</string></array>"
                   "<key>Sources</key><array><string>iCloud</string></array></dict>", 2, true},
      {"Notes", "<dict><key>AccountNames</key><array><string>icloud</string></array></dict>", 3, false},
      {"Bookmarks", "<dict><key>Sources</key><array><string>Local</string></array></dict>", 0, false},
      {"Calendars", "<dict><key>AccountNames</key><string>iCloud</string></dict>", 1, false},
      {"Calendars", "<dict><key>AccountNames</key><array><integer>1</integer><string>iCloud</string></array></dict>", 1, true},
      {"Notes", "<dict><key>AccountNames</key><array><string>iCloud</string></array></dict>", 2, false},  // absent class
  };
  for (const Case& c : cases) EXPECT_EQ(Synced({{c.name, c.dict}}, c.data_class), c.synced) << c.name << " " << c.dict;
}

TEST_F(ICloudTest, DeviceThatAnswersNothingCountsAsSynced) {
  const std::string folder = MakeDeviceFolder(root_.Path(), "silent", [](TVirtualDeviceBuilder& b) {
    b.AddFault("CopyValue", 1, -1);
  });
  TPluggedDevice plugged(folder);
  TAMoblieDevice device(plugged.Handle());
  // The result is not checked, since the fault already hits every CopyValue call while connecting.
  device.Connect(true);
  // No answer at all gives true, whereas a class absent from a device that does answer gives false
  // in the table above.
  EXPECT_TRUE(TICloudCheck(&device).IsSyncedWithICloud(2));
}

TEST_F(ICloudTest, UnknownDataClassIsNotAskedFor) {
  const std::string folder = MakeDeviceFolder(root_.Path(), "device");
  TPluggedDevice plugged(folder);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  // Counted after connecting, so that only requests made by the check itself can change it.
  const std::int64_t before = plugged.Calls("CopyValue");
  EXPECT_FALSE(TICloudCheck(&device).IsSyncedWithICloud(4));
  EXPECT_EQ(plugged.Calls("CopyValue"), before);
  std::string key = "x";
  TICloudCheck::DataClassName(4, key);
  EXPECT_EQ(key, "");
}
