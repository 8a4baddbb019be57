#pragma once
// The registry: the Windows calls the program makes, over a file-backed store.
//
// Two hives, each one text file (format: registry_hive.h):
// - HKEY_CURRENT_USER: $XDG_CONFIG_HOME/tovalin/registry/HKEY_CURRENT_USER.reg
//   (~/.config/...), read and written by the program.
// - HKEY_LOCAL_MACHINE: registry/HKEY_LOCAL_MACHINE.reg in the program's own folder (beside
//   the executable). It belongs to the installation: the build or the installer writes it (the
//   tovalin_reg tool, or RegSetHiveFile(..., writable = true) and the calls below), and to the
//   program it is read-only, as HKEY_LOCAL_MACHINE is to a standard user: opening a key with
//   any right to change it, creating a key and setting or deleting a value fail with
//   ERROR_ACCESS_DENIED.
//
// Key paths separate their components with "\"; names of keys and values are compared without
// regard to ASCII case. Texts are UTF-8 here; REG_SZ and REG_EXPAND_SZ data are UTF-16LE with a
// terminating zero, as on Windows, so sizes and buffer limits mean the same. The WOW64 view
// flags are accepted and have no effect: there is one view. Changes are written at once (a
// read-change-write of the hive file under a lock, saved through a rename), so another
// process sees them at its next call and RegFlushKey has nothing left to do. A hive file that
// is there but cannot be read reads as empty and is never written over
// (ERROR_REGISTRY_IO_FAILED). Every call is safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/registry_hive.h"
#include "platform/os/win_errors.h"

using HKEY = std::uint32_t;  // 0 is no key
using REGSAM = std::uint32_t;

constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM DELETE_ACCESS = 0x00010000;  // Windows' DELETE
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key` (a hive root or an open key); "" opens the key itself again.
long RegOpenKeyEx(HKEY key, std::string_view sub_key, std::uint32_t options, REGSAM access, HKEY* result);
// Opens the key, creating it and its missing parents first; `disposition` (may be null) tells which.
long RegCreateKeyEx(HKEY key, std::string_view sub_key, std::uint32_t options, REGSAM access, HKEY* result,
                    std::uint32_t* disposition);
long RegCloseKey(HKEY key);
long RegFlushKey(HKEY key);

// Windows' rules: without `data` only the type and size are answered; a buffer smaller than the
// value gives ERROR_MORE_DATA with the size needed in `data_size`. `type` may be null.
long RegQueryValueEx(HKEY key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                     std::uint32_t* data_size);
long RegSetValueEx(HKEY key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                   std::uint32_t data_size);
long RegDeleteValue(HKEY key, std::string_view name);
// Names of the sub-keys (sorted without regard to case) and of the values (in the order set).
long RegEnumKeyNames(HKEY key, std::vector<std::string>& names);
long RegEnumValueNames(HKEY key, std::vector<std::string>& names);

// The file a hive root lives in (see above).
std::string RegHiveFile(HKEY root);
// Points a hive at another file, for tests and the tools that write the installation's values;
// `writable` says whether changes are allowed. RegResetHiveFiles returns both to the defaults.
void RegSetHiveFile(HKEY root, const std::string& path, bool writable);
void RegResetHiveFiles();
