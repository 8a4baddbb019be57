/*
 * Tests the registry class on hive files in a temporary folder: paths, value types, the read
 * buffer and a read-only hive. A TRegistry object carries a root key, an access mask and a current
 * key from call to call, so the order of the opens within a test matters. Hive files are set for
 * the whole process, and the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include "foundation/registry.h"
#include "platform/base/temp_folder.h"

namespace {

// The current user's hive can be written and the local machine's cannot. The reset runs in the
// destructor body, before dir_ removes the folder holding the files.
class Registry : public ::testing::Test {
 protected:
  Registry() {
    RegSetHiveFile(HKEY_CURRENT_USER, dir_.Path() + "HKEY_CURRENT_USER.reg", true);
    RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "HKEY_LOCAL_MACHINE.reg", false);
  }
  ~Registry() override { RegResetHiveFiles(); }
  ScopedTempFolder dir_;
};

}  // namespace

TEST_F(Registry, RelativeAndAbsolutePaths) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\A", false));
  EXPECT_EQ(reg.CurrentPath(), "");
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\A", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\A");
  // Without a leading backslash the path continues from the current key, so B lands under
  // SOFTWARE\A. With one, as for C below, it starts at the root.
  ASSERT_TRUE(reg.OpenKey("B", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\A\\B");
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\A\\B");  // the current key stays open
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\C", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\C");
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  ASSERT_TRUE(reg.OpenKey("SOFTWARE", false));
  std::vector<std::string> names;
  reg.GetKeyNames(names);
  // Just the direct subkeys are listed: B lies one level deeper, and the failed open of Missing
  // created nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
}

TEST_F(Registry, ValuesAndTheirTypes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Values", true));
  reg.WriteString("Text", "h\xC3\xA9llo");
  TRegDataInfo info;
  // Value names match without regard to case: written as Text, found as text and TEXT.
  ASSERT_TRUE(reg.GetDataInfo("text", info));
  EXPECT_EQ(info.RegData, TRegDataType::rdString);
  EXPECT_EQ(info.DataSize, 12);  // five UTF-16 units and the terminating zero
  EXPECT_EQ(reg.ReadString("TEXT"), "h\xC3\xA9llo");
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  EXPECT_FALSE(reg.ValueExists("Missing"));
  reg.WriteString("Empty", "");
  // ReadString gives the same empty string for an empty and a missing value; ValueExists or a
  // GetDataSize of -1 tells them apart.
  EXPECT_EQ(reg.ReadString("Empty"), "");

  const std::uint8_t dword[] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueEx(reg.CurrentKey(), "Number", REG_DWORD, dword, 4), ERROR_SUCCESS);
  // A value of a type other than string raises an exception instead of reading as empty or being
  // converted.
  EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
  const std::string expand = RegStringBytes("$HOME/x");
  ASSERT_EQ(RegSetValueEx(reg.CurrentKey(), "Expand", REG_EXPAND_SZ, reinterpret_cast<const std::uint8_t*>(expand.data()),
                          static_cast<std::uint32_t>(expand.size())),
            ERROR_SUCCESS);
  // An expandable string counts as a string, but the variable in it is returned as stored.
  EXPECT_EQ(reg.ReadString("Expand"), "$HOME/x");
  ASSERT_TRUE(reg.GetDataInfo("Number", info));
  EXPECT_EQ(info.RegData, TRegDataType::rdInteger);

  EXPECT_TRUE(reg.DeleteValue("text"));
  EXPECT_FALSE(reg.DeleteValue("text"));
  EXPECT_FALSE(reg.ValueExists("Text"));
}

TEST_F(Registry, TheBufferOf2048Bytes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Long", true));
  struct Case {
    size_t length;
    bool read;
  };
  // The terminating zero counts: 1023 characters take 2 * 1023 + 2 = 2048 bytes and just fit,
  // while 1024 take 2050 and read as empty. GetDataSize still reports the full size.
  for (const Case c : {Case{1023, true}, Case{1024, false}, Case{1500, false}}) {
    const std::string text(c.length, 'x');
    reg.WriteString("Value", text);
    EXPECT_EQ(reg.GetDataSize("Value"), static_cast<int>(2 * c.length + 2));
    EXPECT_EQ(reg.ReadString("Value"), c.read ? text : std::string()) << c.length;
  }
  // A value too long for the buffer still reports a wrong type.
  const std::string blob(3000, 'b');
  ASSERT_EQ(RegSetValueEx(reg.CurrentKey(), "Blob", REG_BINARY, reinterpret_cast<const std::uint8_t*>(blob.data()), 3000),
            ERROR_SUCCESS);
  EXPECT_THROW(reg.ReadString("Blob"), ERegistryException);
}

TEST_F(Registry, ReadOnlyLocalMachine) {
  RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "HKEY_LOCAL_MACHINE.reg", true);
  {
    TRegistry installer;
    installer.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(installer.OpenKey("SOFTWARE\\Maker\\Shared", true));
    installer.WriteString("LibraryPath", "/opt/maker/lib.so");
  }
  RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "HKEY_LOCAL_MACHINE.reg", false);

  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.SetAccess(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Maker\\Shared", false));  // all access is refused
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Maker\\Shared"));
  // OpenKeyReadOnly changes the object's access for good: KEY_ALL_ACCESS gives way to KEY_READ,
  // and the 32-bit view flag is kept.
  EXPECT_EQ(reg.Access(), KEY_READ | KEY_WOW64_32KEY);
  EXPECT_EQ(reg.ReadString("LibraryPath"), "/opt/maker/lib.so");
  EXPECT_THROW(reg.WriteString("LibraryPath", "/elsewhere"), ERegistryException);
  // Later opens use the read access: an existing key opens, a missing one cannot be created.
  EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\Maker", true));
  EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\Other", true));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\SOFTWARE\\Missing"));
}
