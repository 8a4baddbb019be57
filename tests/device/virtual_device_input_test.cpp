// The virtual device reads its folder as the program reads a backup: a device.plist nested past
// any parser's stack, shared objects that would expand without end, zero bytes, a giant, or a
// link, FIFO, socket, device or folder in its place is refused (the device never arrives)
// without blocking or growing memory; lists of a sane shape are read.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/plist_nesting.h"
#include "platform/base/temp_folder.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/binary_plist.h"
#include "tests/support/hostile_files.h"

namespace {

std::string XmlDevicePlist(const std::string& deep_value) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") +
         "<key>UniqueDeviceID</key><string>" + kTestUdid + "</string>" + "<key>Values</key><dict>" +
         "<key>DeviceName</key><string>Deep</string><key>Deep</key>" + deep_value + "</dict></dict></plist>\n";
}

// Arrays nested `depth` levels deep around one string, as XML.
std::string XmlNested(std::uint32_t depth) {
  std::string out;
  for (std::uint32_t i = 0; i < depth; ++i) out += "<array>";
  out += "<string>deep</string>";
  for (std::uint32_t i = 0; i < depth; ++i) out += "</array>";
  return out;
}

// A binary device.plist whose Values hold "Deep": the object `make_deep` adds.
template <typename MakeDeep>
std::string BinaryDevicePlist(MakeDeep make_deep) {
  TBinaryPlistWriter w;
  const auto deep = make_deep(w);
  const auto values = w.Dict({{w.String("DeviceName"), w.String("Deep")}, {w.String("Deep"), deep}});
  const auto top = w.Dict({{w.String("UniqueDeviceID"), w.String(kTestUdid)}, {w.String("Values"), values}});
  return w.Bytes(top);
}

// Arrays nested `depth` levels deep around one string.
std::string BinaryNested(std::uint32_t depth) {
  return BinaryDevicePlist([depth](TBinaryPlistWriter& w) {
    auto at = w.String("deep");
    for (std::uint32_t i = 0; i < depth; ++i) at = w.Array({at});
    return at;
  });
}

// Each level an array holding the level below twice: 2^levels strings once expanded.
std::string BinaryDoubling(std::uint32_t levels) {
  return BinaryDevicePlist([levels](TBinaryPlistWriter& w) {
    auto at = w.String("x");
    for (std::uint32_t i = 0; i < levels; ++i) at = w.Array({at, at});
    return at;
  });
}

// A value and, under it, a key of UTF-16 units with a zero among them.
std::string BinaryWithZeroInAKey() {
  return BinaryDevicePlist([](TBinaryPlistWriter& w) {
    return w.Dict({{w.Utf16String(std::u16string_view(u"Na\0me", 5)), w.String("value")}});
  });
}

std::string BinaryReferringToItself() {
  return BinaryDevicePlist([](TBinaryPlistWriter& w) { return w.Array({w.Next()}); });
}

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class VirtualDeviceInputTest : public testing::Test {
 protected:
  void SetUp() override { VirtualControls(); }

  // A device folder whose device.plist holds `bytes`.
  std::string DeviceWith(const std::string& name, const std::string& bytes) {
    const std::string folder = MakeDeviceFolder(root_.Path(), name);
    WriteStringToFile(JoinPath(folder, "device.plist"), bytes);
    return folder;
  }

  // Whether the device of the folder arrives; it leaves again at once.
  static bool Arrives(const std::string& folder) {
    am_device* device = VirtualControls().VirtualDevicePlug(folder.c_str());
    if (device == nullptr) return false;
    EXPECT_EQ(VirtualControls().VirtualDeviceUnplug(device), 0);
    WaitForNotifications();
    return true;
  }

  ScopedTempFolder root_;
};

}  // namespace

TEST_F(VirtualDeviceInputTest, DevicePlistsPastTheLimitsAreRefusedAndSaneOnesRead) {
  const struct {
    const char* name;
    std::string bytes;
    bool arrives;
  } cases[] = {
      {"XML 200,000 levels deep", XmlDevicePlist(XmlNested(200000)), false},
      {"XML at the nesting limit", XmlDevicePlist(XmlNested(kMaxPlistNesting - 2)), true},
      {"binary 100,000 levels deep", BinaryNested(100000), false},
      {"binary at the nesting limit", BinaryNested(kMaxPlistNesting - 2), true},
      {"binary of 2^40 shared references", BinaryDoubling(40), false},
      {"binary of 2^21 shared references", BinaryDoubling(21), false},
      {"binary of 2^12 shared references", BinaryDoubling(12), true},
      {"binary referring to itself", BinaryReferringToItself(), false},
      {"XML with a zero byte in a text", XmlDevicePlist(std::string("<string>a\0b</string>", 20)), false},
      {"XML with a zero character in a text", XmlDevicePlist("<string>a&#0;b</string>"), false},
      {"binary with a zero unit in a UTF-16 text",
       BinaryDevicePlist([](TBinaryPlistWriter& w) { return w.Utf16String(std::u16string_view(u"a\0b", 3)); }),
       false},
      {"binary with a zero unit in a UTF-16 key", BinaryWithZeroInAKey(), false},
      {"binary with a zero byte in an ASCII text (read up to it)",
       BinaryDevicePlist([](TBinaryPlistWriter& w) { return w.String(std::string_view("a\0b", 3)); }), true},
      {"XML larger than its cap", XmlDevicePlist("<string>x</string>" + std::string(kMaxVirtualDevicePlistBytes, ' ')),
       false},
      {"XML of more nodes than the cap",
       XmlDevicePlist("<array>" + [] {
         std::string many;
         for (std::uint64_t i = 0; i <= kMaxVirtualDevicePlistNodes; ++i) many += "<true/>";
         return many;
       }() + "</array>"),
       false},
  };
  const long peak_before = PeakResidentKb();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = DeviceWith("device", c.bytes);
    EXPECT_EQ(Arrives(folder), c.arrives);
    // The tools that find a device by its UDID read the same file the same way.
    EXPECT_EQ(VirtualDeviceUdid(folder), c.arrives ? kTestUdid : "");
    std::filesystem::remove_all(root_.Path() + "device");
  }
  // Shared references are counted, never expanded: memory stays where the lists' own bytes
  // and the sane trees put it (far below what 2^21 nodes would take).
  EXPECT_LT(PeakResidentKb() - peak_before, 512 * 1024);
}

TEST_F(VirtualDeviceInputTest, DevicePlistThatIsNoRegularFileIsRefusedWithoutBlocking) {
  const std::string outside = root_.Path() + "outside.plist";
  WriteStringToFile(outside, XmlDevicePlist("<true/>"));
  ASSERT_TRUE(Arrives(DeviceWith("plain", XmlDevicePlist("<true/>"))));
  for (const THostileEntry entry : kHostileEntries) {
    SCOPED_TRACE(HostileEntryName(entry));
    const std::string folder = MakeDeviceFolder(root_.Path(), HostileEntryName(entry));
    if (!MakeHostileEntry(JoinPath(folder, "device.plist"), entry, outside)) continue;  // no right to make a device
    EXPECT_FALSE(Arrives(folder));
    EXPECT_EQ(VirtualDeviceUdid(folder), "");
  }
}
