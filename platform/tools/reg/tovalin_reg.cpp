// tovalin_reg: sets, reads and deletes values of a registry file.
//
//   tovalin_reg [--file <hive file>] set <key> <name> <sz|expand_sz|dword|binary> <data>
//   tovalin_reg [--file <hive file>] get <key> <name>
//   tovalin_reg [--file <hive file>] delete <key> <name>
//
// <key> begins with HKLM\ or HKCU\ (or HKEY_LOCAL_MACHINE\, HKEY_CURRENT_USER\); without
// --file the hive's usual file is used (HKEY_LOCAL_MACHINE: registry/ beside this program). A
// <name> of "@" is the key's default value. dword data is decimal or 0x-hexadecimal, binary
// data pairs of hexadecimal digits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/os/registry.h"

namespace {

// Status 2 means that the command line cannot be carried out as written, bad data included; Fail
// returns 1 for a registry call that failed.
int Usage() {
  std::fprintf(stderr,
               "usage: tovalin_reg [--file <hive file>] set <key> <name> <sz|expand_sz|dword|binary> <data>\n"
               "       tovalin_reg [--file <hive file>] get|delete <key> <name>\n");
  return 2;
}

int Fail(const std::string& what, long rc) {
  std::fprintf(stderr, "tovalin_reg: %s (error %ld)\n", what.c_str(), rc);
  return 1;
}

// The root's name is matched without regard to case: "hklm\Software\X" gives HKEY_LOCAL_MACHINE
// and the path "Software\X". Without a backslash the whole key is the root and the path is empty.
// On failure root is left unchanged.
bool SplitRoot(const std::string& key, HKEY& root, std::string& path) {
  const size_t slash = key.find('\\');
  const std::string head = AsciiUpper(key.substr(0, slash));
  path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
  if (head == "HKLM" || head == "HKEY_LOCAL_MACHINE") {
    root = HKEY_LOCAL_MACHINE;
  } else if (head == "HKCU" || head == "HKEY_CURRENT_USER") {
    root = HKEY_CURRENT_USER;
  } else {
    return false;
  }
  return true;
}

bool Encode(const std::string& type, const std::string& data, std::uint32_t& reg_type, std::string& bytes) {
  if (type == "sz" || type == "expand_sz") {
    reg_type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    bytes = RegStringBytes(data);
    return true;
  }
  if (type == "dword") {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(data.c_str(), &end, 0);
    // Empty data needs its own test, because strtoull reads it as 0 and leaves end at the
    // terminator. A number too large for strtoull comes back as its maximum and fails the range
    // test.
    if (data.empty() || *end || value > 0xFFFFFFFFull) return false;
    reg_type = REG_DWORD;
    bytes.clear();
    // Lowest byte first, whatever the machine's own order: 0x102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return true;
  }
  if (type == "binary") {
    // Each byte takes two characters, so "0aff" gives 0A FF and "0af" is refused. Empty data is
    // accepted and gives a value of no bytes.
    if (data.size() % 2) return false;
    reg_type = REG_BINARY;
    bytes.clear();
    for (size_t i = 0; i < data.size(); i += 2) {
      char* end = nullptr;
      const std::string pair = data.substr(i, 2);
      const long value = std::strtol(pair.c_str(), &end, 16);
      // Stops at a pair that strtol could not read to its end, such as "1g".
      if (*end) return false;
      bytes += static_cast<char>(value);
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string file;
  // The option is recognised only in front of the command. Removing it leaves the command at index
  // 0, the key at 1 and the name at 2 in both forms.
  if (args.size() >= 2 && args[0] == "--file") {
    file = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 3) return Usage();
  HKEY root = 0;
  std::string path;
  if (!SplitRoot(args[1], root, path)) return Usage();
  // The hive file is chosen before the first key is opened or created, so the calls below work on
  // that file.
  RegSetHiveFile(root, file.empty() ? RegHiveFile(root) : file, true);
  const std::string name = args[2] == "@" ? std::string() : args[2];

  HKEY key = 0;
  if (args[0] == "set" && args.size() == 5) {
    std::uint32_t type = REG_NONE;
    std::string bytes;
    // Encoded before the key is created, so bad data does not leave a new key behind.
    if (!Encode(args[3], args[4], type, bytes)) return Usage();
    if (const long rc = RegCreateKeyEx(root, path, 0, KEY_ALL_ACCESS, &key, nullptr); rc != ERROR_SUCCESS)
      return Fail("cannot create " + args[1], rc);
    const long rc = RegSetValueEx(key, name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  static_cast<std::uint32_t>(bytes.size()));
    // Closed before the result is looked at, so both outcomes release the key.
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : Fail("cannot set " + args[2], rc);
  }
  // A "set" with the wrong number of arguments also ends here, unless it has exactly three; that
  // one reaches the last branch below.
  if (args.size() != 3) return Usage();
  // Opens and does not create, so reading or deleting in a missing key reports an error.
  if (const long rc = RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &key); rc != ERROR_SUCCESS)
    return Fail("cannot open " + args[1], rc);
  long rc = ERROR_SUCCESS;
  if (args[0] == "delete") {
    rc = RegDeleteValue(key, name);
  } else if (args[0] == "get") {
    std::uint32_t type = REG_NONE, size = 0;
    // The first call has no buffer and only asks for the size; the second fills a buffer of that
    // size.
    rc = RegQueryValueEx(key, name, &type, nullptr, &size);
    std::string bytes(size, '\0');
    if (rc == ERROR_SUCCESS) rc = RegQueryValueEx(key, name, &type, reinterpret_cast<std::uint8_t*>(bytes.data()), &size);
    if (rc == ERROR_SUCCESS) {
      TRegKeyNode node;
      // The value is printed by the hive serializer, as the only value of a nameless key. The
      // heading "[]" and its line break, three characters, are then cut off, leaving the value's
      // own text.
      node.values.push_back({args[2] == "@" ? std::string() : args[2], type, bytes});
      const std::string text = SerializeRegistryHive(node);
      const size_t at = text.find("[]\n");
      std::printf("%s", at == std::string::npos ? text.c_str() : text.substr(at + 3).c_str());
    }
  } else {
    RegCloseKey(key);
    return Usage();
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : Fail(args[0] + " " + args[2], rc);
}
