/*
 * Runs the device class against virtual devices that count the library calls made on them and can
 * be told to fail a chosen call. A test builds a device folder, plugs it in, wraps its handle and
 * connects; it then reads values, applications or the media area and compares both the answers and
 * the call counts. The counts show what the answers cannot: when a session is reused, when a
 * failed request is repeated after a reconnect, and whether a failed step was undone. Number and
 * string conversion and the identity of restore-mode devices are checked apart from any session.
 */
#include "device/mobile_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "device/directory_access.h"
#include "device/mobile_device_library.h"
#include "device/plist_helpers.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"

namespace {

class DeviceTest : public testing::Test {
 protected:
  void SetUp() override { VirtualControls(); }

  std::string Folder(const std::function<void(TVirtualDeviceBuilder&)>& edit = {}) {
    // The counter gives each call its own folder (device1, device2), so a test that plugs in
    // several devices keeps them apart.
    return MakeDeviceFolder(root_.Path(), "device" + std::to_string(++folders_), edit);
  }

  const TVirtualControls& Controls() { return VirtualControls(); }

  ScopedTempFolder root_;
  int folders_ = 0;
};

// A clock the test moves by hand.
struct TFakeClock {
  TDateTime now = 45000.5;
  // TDateTime counts days, so 10 seconds add 10 / 86400, about 0.000116. The time stands still
  // between calls, which allows SessionStart to be compared with it.
  void Advance(int seconds) { now += seconds / 86400.0; }
};

}  // namespace

TEST_F(DeviceTest, ConnectReadsTheIdentityOnce) {
  TPluggedDevice plugged(Folder());
  TAMoblieDevice device(plugged.Handle());
  EXPECT_FALSE(device.SessionOpen());
  ASSERT_TRUE(device.Connect(true));
  EXPECT_TRUE(device.SessionOpen());
  EXPECT_TRUE(device.InfoRead());
  EXPECT_EQ(device.LastResult(), 0);
  const TDeviceDetailInfo info = device.DetailInfo();
  EXPECT_EQ(info.DeviceName, "Anna's iPhone");
  EXPECT_EQ(info.ProductType, "iPhone12,1");
  EXPECT_EQ(info.ProductVersion, "14.2");
  EXPECT_EQ(info.UniqueDeviceID, kTestUdid);
  // Upper-case hexadecimal digits without leading zeros.
  EXPECT_EQ(info.UniqueChipID, "0xA1B2C3D4E5F");
  EXPECT_EQ(info.PhoneNumber, "");
  const std::int64_t reads = plugged.Calls("CopyValue");
  ASSERT_TRUE(device.Connect(true));
  EXPECT_EQ(plugged.Calls("CopyValue"), reads) << "the identity is read once";
}

TEST_F(DeviceTest, ChipIdThatIsNotAboveZeroStaysEmpty) {
  // Zero has to give an empty text and not "0x0".
  TPluggedDevice plugged(Folder([](TVirtualDeviceBuilder& b) { b.SetIntegerValue("UniqueChipID", 0); }));
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  EXPECT_EQ(device.DetailInfo().UniqueChipID, "");
}

TEST_F(DeviceTest, UnpairedDeviceIsDisconnectedAndLeavesResultZero) {
  TPluggedDevice plugged(Folder([](TVirtualDeviceBuilder& b) { b.SetPaired(false); }));
  TAMoblieDevice device(plugged.Handle());
  TLogCapture log;
  EXPECT_FALSE(device.Connect(true));
  // Being unpaired is an answer and not an error of the library, so the result stays 0. A caller
  // has to go by what Connect returns; LastResult alone would look like success.
  EXPECT_EQ(device.LastResult(), 0);
  EXPECT_FALSE(device.SessionOpen());
  EXPECT_TRUE(log.Contains("Paired failed:0"));
  EXPECT_EQ(plugged.Calls("Disconnect"), 1);
  EXPECT_EQ(plugged.Calls("ValidatePairing"), 0);
}

TEST_F(DeviceTest, EachFailingConnectStepIsLoggedWithItsCode) {
  // The log shows the code as a signed decimal: -402653183 is 0xE8000001 in 32 bits. A failed
  // Connect leaves nothing to undo, hence 0 disconnects; the two later steps fail on an open
  // connection, which has to be closed once.
  const struct {
    const char* operation;
    const char* log;
    std::int64_t disconnects;
  } cases[] = {
      {"Connect", "Connect failed:-402653183", 0},
      {"ValidatePairing", "Pairing failed:-402653183", 1},
      {"StartSession", "Start Session failed:-402653183", 1},
  };
  for (const auto& c : cases) {
    TPluggedDevice plugged(Folder());
    ASSERT_EQ(Controls().VirtualDeviceAddFault(plugged.Handle(), c.operation, MD_E_UNDEFINED, 1, nullptr, 0), 0);
    TAMoblieDevice device(plugged.Handle());
    TLogCapture log;
    EXPECT_FALSE(device.Connect(true)) << c.operation;
    EXPECT_EQ(device.LastResult(), MD_E_UNDEFINED) << c.operation;
    EXPECT_TRUE(log.Contains(c.log)) << log.Text();
    EXPECT_EQ(plugged.Calls("Disconnect"), c.disconnects) << c.operation;
    EXPECT_FALSE(device.InfoRead());
    // The fault was for one call: the next Connect goes through and reads the identity.
    EXPECT_TRUE(device.Connect(true)) << c.operation;
    EXPECT_TRUE(device.InfoRead());
  }
}

TEST_F(DeviceTest, SessionIsReusedForThirtySecondsByEmptyReads) {
  TPluggedDevice plugged(Folder());
  TAMoblieDevice device(plugged.Handle());
  TFakeClock clock;
  device.SetClock([&] { return clock.now; });
  ASSERT_TRUE(device.Connect(true));
  ASSERT_EQ(plugged.Calls("Connect"), 1);

  // The 30 seconds run from the start of the session and not from the last read. At 20 seconds an
  // empty read asks twice on the same session; at 40 it reconnects before its second question,
  // although the last read was just 20 seconds ago. The total of asked + 4 also shows that
  // reconnecting does not read the identity again.
  clock.Advance(10);
  EXPECT_EQ(device.CopyValueAsString("DeviceName", ""), "Anna's iPhone");
  clock.Advance(10);
  EXPECT_EQ(device.CopyValueAsString("DeviceName", ""), "Anna's iPhone");
  EXPECT_EQ(plugged.Calls("Connect"), 1) << "two reads 10 seconds apart reuse the session";

  // A read that finds nothing within 30 seconds asks again on the same session.
  const std::int64_t asked = plugged.Calls("CopyValue");
  EXPECT_EQ(device.CopyValueAsString("NoSuchKey", ""), "");
  EXPECT_EQ(plugged.Calls("Connect"), 1);
  EXPECT_EQ(plugged.Calls("CopyValue"), asked + 2);

  // 40 seconds after the session began: one reconnect, one more question.
  clock.Advance(20);
  EXPECT_EQ(device.CopyValueAsString("NoSuchKey", ""), "");
  EXPECT_EQ(plugged.Calls("Connect"), 2);
  EXPECT_EQ(plugged.Calls("CopyValue"), asked + 4);
  EXPECT_DOUBLE_EQ(device.SessionStart(), clock.now);
}

TEST_F(DeviceTest, ValuesAsTextNumberAndPropertyList) {
  TPluggedDevice plugged(Folder([](TVirtualDeviceBuilder& b) {
    // The number does not fit in 32 bits, so a conversion that narrows it would show.
    b.SetIntegerValue("AmountDataAvailable", 123456789012LL, "com.apple.disk_usage");
    b.SetValue("Owner", "Anna", "com.apple.mobile.backup");
  }));
  TAMoblieDevice device(plugged.Handle());
  // No session: nothing, without asking the library.
  EXPECT_EQ(device.CopyValueAsString("DeviceName", ""), "");
  EXPECT_EQ(device.CopyValueAsPlist("WillEncrypt", "com.apple.mobile.backup"), nullptr);
  EXPECT_EQ(plugged.Calls("CopyValue"), 0);

  ASSERT_TRUE(device.Connect(true));
  EXPECT_EQ(device.CopyValueAsInt64("AmountDataAvailable", "com.apple.disk_usage"), 123456789012LL);
  EXPECT_EQ(device.CopyValueAsInt64("DeviceName", ""), 0) << "a text is no number";
  EXPECT_EQ(device.CopyValueAsString("Owner", "com.apple.mobile.backup"), "Anna");

  TPlistPtr flag(device.CopyValueAsPlist("WillEncrypt", "com.apple.mobile.backup"));
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(cdlapi_plist_get_node_type(flag.get()), CDL_PLIST_BOOLEAN);
  // A whole domain, as the backup reads "com.apple.iTunes".
  TPlistPtr domain(device.CopyValueAsPlist("", "com.apple.mobile.backup"));
  ASSERT_NE(domain, nullptr);
  // The default is true, so false can only come from the dictionary itself.
  EXPECT_TRUE(PlistDictGetBool(domain.get(), "WillEncrypt", true) == false);
  std::string owner;
  PlistDictGetString(domain.get(), "Owner", "", owner);
  EXPECT_EQ(owner, "Anna");
  EXPECT_EQ(device.CopyValueAsPlist("", "com.apple.no_such_domain"), nullptr);
}

TEST_F(DeviceTest, NumbersAreReadByTheirTypeCode) {
  TPluggedDevice plugged(Folder());
  const std::int64_t value = -2;  // as 1 byte: 254; as 2, 4 or 8 bytes: -2
  // The type code decides how the bytes are read. One byte is taken as unsigned, so 0xFE gives
  // 254, while the 2, 4 and 8 byte types that are converted keep the sign. The Int, CFIndex and
  // NSInteger codes give 0 just as the floating-point ones do, so a result of 0 need not mean that
  // the number is zero.
  const struct {
    CFNumberType type;
    std::int64_t expected;
  } cases[] = {
      {kCFNumberSInt8Type, 254},  {kCFNumberSInt16Type, -2},   {kCFNumberSInt32Type, -2},
      {kCFNumberSInt64Type, -2},  {kCFNumberFloat32Type, 0},   {kCFNumberFloat64Type, 0},
      {kCFNumberCharType, 254},   {kCFNumberShortType, -2},    {kCFNumberIntType, 0},
      {kCFNumberLongType, -2},    {kCFNumberLongLongType, -2}, {kCFNumberFloatType, 0},
      {kCFNumberDoubleType, 0},   {kCFNumberCFIndexType, 0},   {kCFNumberNSIntegerType, 0},
      {kCFNumberCGFloatType, 0},
  };
  for (const auto& c : cases) {
    // CFNumberCreate reads as many bytes as the type is wide, so the buffer has the size and
    // alignment of the widest one, 8 bytes.
    alignas(8) unsigned char bytes[8] = {};
    switch (c.type) {
      case kCFNumberFloat32Type:
      case kCFNumberFloatType: {
        const float f = -2.0f;
        std::memcpy(bytes, &f, sizeof f);
        break;
      }
      case kCFNumberFloat64Type:
      case kCFNumberDoubleType:
      case kCFNumberCGFloatType: {
        const double d = -2.0;
        std::memcpy(bytes, &d, sizeof d);
        break;
      }
      default:
        std::memcpy(bytes, &value, sizeof value);  // little-endian: the low bytes first
    }
    TCFHolder number(CFNumberCreate(nullptr, c.type, bytes));
    ASSERT_TRUE(number) << c.type;
    EXPECT_EQ(CFNumberToInt64(number.Get()), c.expected) << "type " << c.type;
  }
  EXPECT_EQ(CFNumberToInt64(nullptr), 0);
  TCFHolder text(CFStringCreateWithCString(nullptr, "12", kCFStringEncodingUTF8));
  EXPECT_EQ(CFNumberToInt64(text.Get()), 0);
}

TEST_F(DeviceTest, StringsConvertAsUtf8) {
  TPluggedDevice plugged(Folder());
  // The apostrophe takes three bytes and the last character four, so a buffer sized by the number
  // of characters would cut the text short.
  const std::string text = "Anna’s iPhone \xF0\x9F\x93\xB1";
  TCFHolder string(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringToString(string.Get()), text);
  EXPECT_EQ(CFStringToString(nullptr), "");
  const std::int64_t one = 1;
  TCFHolder number(CFNumberCreate(nullptr, kCFNumberSInt64Type, &one));
  EXPECT_EQ(CFStringToString(number.Get()), "");
}

TEST_F(DeviceTest, ApplicationsAreListedByBundleIdWithTheirDisplayNames) {
  TPluggedDevice plugged(Folder());
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));

  // The list is merged into and not cleared: the unrelated line stays, the line with a known
  // bundle id gets the new name in place, and the new id is appended with "-" for its absent name.
  // The result, 3, is the length of the whole list and not the number of applications found, which
  // is 2.
  std::vector<std::string> user = {"before=1", "com.example.notes=old name"};
  EXPECT_EQ(device.GetApplications(user, false), 3);
  EXPECT_EQ(user, (std::vector<std::string>{"before=1", "com.example.notes=Notes Plus", "com.example.nameless=-"}));

  std::vector<std::string> all;
  EXPECT_EQ(device.GetApplications(all, true), 3);
  EXPECT_NE(std::find(all.begin(), all.end(), "com.apple.mobilesafari=Safari"), all.end());

  std::vector<std::string> ids = {"first"};
  EXPECT_EQ(device.GetApplicationIds(ids, false), 3);
  EXPECT_EQ(ids[0], "first");
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "com.example.nameless"), ids.end());
}

TEST_F(DeviceTest, ApplicationLookupThatFailsIsAskedAgainAfterReconnecting) {
  TPluggedDevice plugged(Folder());
  TAMoblieDevice device(plugged.Handle());
  TFakeClock clock;
  device.SetClock([&] { return clock.now; });
  ASSERT_TRUE(device.Connect(true));
  ASSERT_EQ(Controls().VirtualDeviceAddFault(plugged.Handle(), "LookupApplications", MD_E_UNDEFINED, 1, nullptr, 0), 0);
  // 31 seconds is just past the reuse limit, so the repeated lookup comes after a reconnect: two
  // lookups and two connects in all.
  clock.Advance(31);
  std::vector<std::string> list;
  EXPECT_EQ(device.GetApplications(list, false), 2);
  EXPECT_EQ(plugged.Calls("LookupApplications"), 2);
  EXPECT_EQ(plugged.Calls("Connect"), 2);
}

TEST_F(DeviceTest, MediaAreaOpensThroughTheFileService) {
  TPluggedDevice plugged(Folder());
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  std::unique_ptr<TMediaDirectory> media = device.GetMediaDir();
  ASSERT_NE(media, nullptr);
  EXPECT_NE(media->Connection(), nullptr);
  EXPECT_EQ(media->LastResult(), 0);
  EXPECT_TRUE(media->FileExists("/DCIM/100APPLE/IMG_0001.JPG"));
}

TEST_F(DeviceTest, FileServiceThatFailsOnceStartsAfterReconnecting) {
  TPluggedDevice plugged(Folder());
  // Unlike an empty read, a failed service start reconnects even on a session that has just begun.
  // The failure is logged only if the second attempt fails too, so this log stays without it.
  ASSERT_EQ(Controls().VirtualDeviceAddFault(plugged.Handle(), "StartService", MD_E_SERVICE_FAILED, 1, nullptr, 0), 0);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  TLogCapture log;
  EXPECT_NE(device.GetMediaDir(), nullptr);
  EXPECT_EQ(plugged.Calls("StartService"), 2);
  EXPECT_EQ(plugged.Calls("Connect"), 2);
  EXPECT_FALSE(log.Contains("StartService Failed"));
}

TEST_F(DeviceTest, FileServiceThatAlwaysFailsGivesNoMediaArea) {
  TPluggedDevice plugged(Folder());
  ASSERT_EQ(Controls().VirtualDeviceAddFault(plugged.Handle(), "StartService", MD_E_SERVICE_FAILED, -1, nullptr, 0), 0);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  TLogCapture log;
  EXPECT_EQ(device.GetMediaDir(), nullptr);
  EXPECT_TRUE(log.Contains("StartService Failed E8000022")) << log.Text();
  EXPECT_TRUE(log.Contains("GetMediaDir failed 0xE8000022")) << log.Text();
  // GetMediaDir reports failure as null; opening the directory object directly hands back the code
  // itself.
  TMediaDirectory media(&device);
  EXPECT_EQ(media.OpenMediaService(), MD_E_SERVICE_FAILED);
}

TEST_F(DeviceTest, SessionAndValueCallsOfOneDeviceNeverOverlap) {
  TPluggedDevice plugged(Folder());
  // The delay stretches the library calls, so that calls which are not serialized would be likely
  // to meet.
  ASSERT_EQ(Controls().VirtualDeviceSetCallDelay(plugged.Handle(), 1), 0);
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        // Adding t starts the threads on different operations: thread 1 begins with a text read,
        // thread 3 with Disconnect, and each runs all four twice. The answers are ignored, because
        // another thread may close the session at any moment; the overlap count is what matters.
        switch ((t + i) % 4) {
          case 0: device.Connect(true); break;
          case 1: device.CopyValueAsString("DeviceName", ""); break;
          case 2: device.CopyValueAsInt64("UniqueChipID", ""); break;
          default: device.Disconnect(); break;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(Controls().VirtualDeviceOverlapCount(plugged.Handle()), 0);
}

TEST_F(DeviceTest, DeviceThatLeftAnswersNothing) {
  TPluggedDevice plugged(Folder());
  TAMoblieDevice device(plugged.Handle());
  ASSERT_TRUE(device.Connect(true));
  plugged.Unplug();
  // A device that left reads like a missing key. The difference shows in LastResult after the next
  // Connect.
  EXPECT_EQ(device.CopyValueAsString("DeviceName", ""), "");
  EXPECT_FALSE(device.Connect(true));
  EXPECT_EQ(device.LastResult(), MD_E_NOT_CONNECTED);
  EXPECT_EQ(device.GetMediaDir(), nullptr);
}

TEST_F(DeviceTest, RestoreModeDevicesCarryTheirIdentity) {
  const TVirtualControls& c = Controls();
  // The first device is given a serial number on purpose, to show that mode 1 drops it. The chip
  // ids cover the text form: leading zeros vanish, 0xF gives "0xF", and 0 gives an empty text.
  am_restore_device* dfu = c.VirtualRestoreDeviceArrive(1, 0x000012345678ABCDULL, 0x80150008, "ignored");
  am_restore_device* recovery = c.VirtualRestoreDeviceArrive(2, 0xFULL, 0x80100008, "F2LRECOVERY1");
  am_restore_device* unknown = c.VirtualRestoreDeviceArrive(2, 0, 7, "");
  ASSERT_NE(dfu, nullptr);
  WaitForNotifications();

  const TARestoreModeDevice a(dfu, 1);
  EXPECT_EQ(a.ECID, "0x12345678ABCD");
  EXPECT_EQ(a.SerialNumber, "") << "DFU mode has no serial number";
  // The value is above the largest signed 32-bit number, so ProductType holds it as a negative one
  // with the same bits.
  EXPECT_EQ(a.ProductType, static_cast<std::int32_t>(0x80150008));
  const TARestoreModeDevice b(recovery, 2);
  EXPECT_EQ(b.ECID, "0xF");
  EXPECT_EQ(b.SerialNumber, "F2LRECOVERY1");
  const TARestoreModeDevice z(unknown, 2);
  EXPECT_EQ(z.ECID, "");
  // The virtual library outlives this test, so the devices have to leave before it ends.
  for (am_restore_device* d : {dfu, recovery, unknown}) EXPECT_EQ(c.VirtualRestoreDeviceLeave(d), 0);
  WaitForNotifications();
}
