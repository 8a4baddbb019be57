/*
 * Exercises a registry API kept in text files, one file for each of the two root keys used here.
 * The fixture points both roots at a temporary folder, with the current user's hive writable and
 * the local machine's read-only. Tests then go through handles: open or create a key, set or query
 * values, close it. Some also compare, edit or block the hive file itself, to show that the file
 * and not the memory of one process decides what a key holds.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/registry.h"
#include "tests/support/test_support.h"

namespace {

class RegistryStore : public ::testing::Test {
 protected:
  // The last argument says whether the program may write to the hive; the tests of
  // HKEY_LOCAL_MACHINE switch it on for a moment to play the installation.
  RegistryStore() {
    RegSetHiveFile(HKEY_CURRENT_USER, dir_.Path() + "cu/HKEY_CURRENT_USER.reg", true);
    RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "lm/HKEY_LOCAL_MACHINE.reg", false);
  }
  // The hive paths are state shared by the whole process. This body runs before dir_ is destroyed,
  // so no root still points into the folder when it goes.
  ~RegistryStore() override { RegResetHiveFiles(); }

  static long SetString(HKEY key, const std::string& name, const std::string& text, std::uint32_t type = REG_SZ) {
    // The size passed on is that of the encoded bytes, not the length of the text.
    const std::string bytes = RegStringBytes(text);
    return RegSetValueEx(key, name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<std::uint32_t>(bytes.size()));
  }

  ScopedTempFolder dir_;
};

}  // namespace

TEST_F(RegistryStore, CreateSetQueryAndFileFormat) {
  HKEY key = 0;
  std::uint32_t disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vendor\\App", 0, KEY_ALL_ACCESS, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Backslash, quote and line break must be escaped in the file, as each would otherwise end or
  // alter the quoted text. The non-ASCII character is stored as it is.
  EXPECT_EQ(SetString(key, "Path", "C:\\x \"y\"\n\xE4\xB8\xAD"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, "", "default", REG_EXPAND_SZ), ERROR_SUCCESS);
  const std::uint8_t dword[] = {0x2A, 0, 0, 0};
  EXPECT_EQ(RegSetValueEx(key, "Count", REG_DWORD, dword, 4), ERROR_SUCCESS);
  const std::uint8_t blob[] = {0, 1, 0xFF};
  EXPECT_EQ(RegSetValueEx(key, "Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "Odd", REG_SZ, blob, 3), ERROR_SUCCESS);  // not text: kept as bytes
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  // Values appear in the order they were set, with @ for the one without a name. The bytes 2A 00
  // 00 00 are little-endian and so print as 0000002a. Odd keeps its type as the number in hex(1),
  // the value of REG_SZ, beside its raw bytes.
  EXPECT_EQ(ReadFileToString(dir_.Path() + "cu/HKEY_CURRENT_USER.reg"),
            "; Tovalin registry hive. One key per [path], its values below it.\n\n"
            "[Software\\Vendor\\App]\n"
            "\"Path\"=sz:\"C:\\\\x \\\"y\\\"\\n\xE4\xB8\xAD\"\n"
            "@=expand_sz:\"default\"\n"
            "\"Count\"=dword:0000002a\n"
            "\"Blob\"=binary:0001ff\n"
            "\"Odd\"=hex(1):0001ff\n\n");

  // A fresh load of the file (as another process would see it) gives the same values.
  RegSetHiveFile(HKEY_CURRENT_USER, dir_.Path() + "cu/HKEY_CURRENT_USER.reg", true);
  // Capitals and a trailing backslash do not matter to the lookup, and the 32-bit view flag leads
  // to the same key.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\vendor\\APP\\", 0, KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
  std::uint32_t type = 0, size = 0;
  // A null buffer asks for the size alone and succeeds. With a buffer that is too small, as
  // further down, the call fails but still reports the full size, so a caller can allocate and try
  // again.
  ASSERT_EQ(RegQueryValueEx(key, "path", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, RegStringBytes("C:\\x \"y\"\n\xE4\xB8\xAD").size());
  std::uint8_t small[4];
  std::uint32_t small_size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, "Path", &type, small, &small_size), ERROR_MORE_DATA);
  EXPECT_EQ(small_size, size);
  std::uint8_t buffer[64];
  std::uint32_t buffer_size = sizeof buffer;
  ASSERT_EQ(RegQueryValueEx(key, "Count", &type, buffer, &buffer_size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(buffer_size, 4u);
  EXPECT_EQ(buffer[0], 0x2A);
  buffer_size = sizeof buffer;
  ASSERT_EQ(RegQueryValueEx(key, "Odd", &type, buffer, &buffer_size), ERROR_SUCCESS);
  EXPECT_EQ(buffer_size, 3u);
  EXPECT_EQ(RegQueryValueEx(key, "missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Read access only: no writes through this handle.
  EXPECT_EQ(RegDeleteValue(key, "Path"), ERROR_ACCESS_DENIED);
  std::vector<std::string> names;
  EXPECT_EQ(RegEnumValueNames(key, names), ERROR_SUCCESS);
  // The order of the file survives the reload, and the empty name is the default value.
  EXPECT_EQ(names, (std::vector<std::string>{"Path", "", "Count", "Blob", "Odd"}));
  RegCloseKey(key);
}

TEST_F(RegistryStore, KeysPathsAndEnumeration) {
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, 0u);
  // The three paths hold an empty part in the middle, an empty part at the start, and a single
  // part of 256 characters.
  for (const std::string& bad : {std::string("a\\\\b"), std::string("\\a"), std::string(256, 'x')})
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, bad, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_BAD_PATHNAME) << bad;
  for (const char* name : {"b", "C", "a"}) {
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string("Root\\") + name, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HKEY root = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "root", 0, KEY_READ, &root), ERROR_SUCCESS);
  std::vector<std::string> names;
  EXPECT_EQ(RegEnumKeyNames(root, names), ERROR_SUCCESS);
  // Sorted without regard to case: plain byte order would put C before a and b, and creation order
  // was b, C, a.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C"}));
  // Relative to an open key.
  std::uint32_t disposition = 0;
  // The name "c" finds the existing "C", so nothing is created and the read-only handle is enough.
  ASSERT_EQ(RegCreateKeyEx(root, "c", 0, KEY_READ, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // Creating needs the right to create sub-keys on the handle it starts from.
  EXPECT_EQ(RegCreateKeyEx(root, "new", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(root);
  EXPECT_EQ(RegQueryValueEx(0x12345, "x", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryStore, LocalMachineIsReadOnlyToTheProgram) {
  // The installation wrote a value ...
  RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "lm/HKEY_LOCAL_MACHINE.reg", true);
  HKEY key = 0;
  // Creating a key and setting a value need the hive to be writable, hence the switch above; the
  // one below takes that right away again before the checks.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "InstallDir", "/opt/maker/"), ERROR_SUCCESS);
  RegCloseKey(key);
  // ... which the program reads and cannot change.
  RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "lm/HKEY_LOCAL_MACHINE.reg", false);
  // The refusal comes at the open, because the access asked for includes writing. The same key
  // opens with KEY_READ.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, KEY_READ, &key, nullptr), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker", 0, KEY_READ, &key), ERROR_SUCCESS);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "InstallDir", nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, "InstallDir", "/elsewhere"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // A root can be used as a handle without opening it, and the rule holds there too.
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", REG_SZ, nullptr, 0), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryStore, DefaultFiles) {
  // Drops the paths set by the fixture, so that the defaults show.
  RegResetHiveFiles();
  const ScopedEnv config("XDG_CONFIG_HOME", dir_.Path() + "config");
  EXPECT_EQ(RegHiveFile(HKEY_CURRENT_USER), dir_.Path() + "config/tovalin/registry/HKEY_CURRENT_USER.reg");
  EXPECT_EQ(RegHiveFile(HKEY_LOCAL_MACHINE), GetExecutableDir() + "registry/HKEY_LOCAL_MACHINE.reg");
  HKEY key = 0;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_READ, &key, nullptr), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryStore, UnreadableHiveIsNotWrittenOver) {
  ForceDirectories(dir_.Path() + "cu/HKEY_CURRENT_USER.reg");  // a folder where the file should be
  HKEY key = 0;
  // An unreadable hive must not count as an empty one, since saving would then replace whatever is
  // there.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_REGISTRY_IO_FAILED);
  EXPECT_TRUE(DirectoryExists(dir_.Path() + "cu/HKEY_CURRENT_USER.reg"));
}

TEST_F(RegistryStore, ChangesOfOtherWritersAreSeenAndKept) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Shared", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  // Another process edits the file by hand.
  const std::string file = dir_.Path() + "cu/HKEY_CURRENT_USER.reg";
  // The handle was opened before this edit, so the query finds the value only if the changed file
  // is read again.
  WriteTestFile(file, ReadFileToString(file) + "[Shared]\n\"FromOutside\"=dword:00000001\n");
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "FromOutside", nullptr, nullptr, &size), ERROR_SUCCESS);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // t * 10 + i gives the distinct numbers 0 to 39. With FromOutside that makes the 41 names
      // expected below; a writer that saved an outdated copy would lower the count.
      for (int i = 0; i < 10; ++i) SetString(key, "v" + std::to_string(t * 10 + i), "x");
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> names;
  RegEnumValueNames(key, names);
  EXPECT_EQ(names.size(), 41u);
  RegCloseKey(key);
}

TEST(RegistryHive, ParseIsLenient) {
  // Bad lines are dropped one by one and parsing goes on. Of the lines under A\B only "ok" and the
  // default value survive: the others have an unknown type, nine digits for a dword, an odd number
  // of hex digits, or a name without its closing quote. A dword of fewer than eight digits is
  // accepted.
  const TRegKeyNode root = ParseRegistryHive(
      "[A\\B]\n"
      "\"ok\"=sz:\"1\"\n"
      "\"bad type\"=qword:1\n"
      "\"bad dword\"=dword:123456789\n"
      "\"bad hex\"=binary:abc\n"
      "\"unterminated=sz:\"x\n"
      "@=dword:7\n"
      "[A\\\\C]\n"
      "\"lost\"=sz:\"under a bad key\"\n");
  const TRegKeyNode* b = root.FindKey("a") ? root.FindKey("a")->FindKey("b") : nullptr;
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->values.size(), 2u);
  EXPECT_EQ(b->values[0].data, RegStringBytes("1"));
  EXPECT_EQ(b->values[1].name, "");
  // The path with the empty part made no key, and the value below it did not fall to A\B either,
  // which still holds two.
  EXPECT_EQ(root.FindKey("A")->keys.size(), 1u);
}
