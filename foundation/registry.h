#pragma once
// The program's registry class: opens keys relative to a root or to the current key, reads and
// writes text values and deletes values (over the store of platform/os/registry.h).
//
// Key paths use "\" between their parts; a path that begins with "\" is absolute (from the root),
// any other is relative (from the current key when one is open, else from the root). Text values
// are read through one buffer of 2048 bytes (1024 UTF-16 units with the terminating zero): a
// longer value reads as "", and a failure inside the read as "darvexreaderror".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/os/registry.h"

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

enum class TRegDataType { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  int DataSize = 0;
};

// The text a failed read gives instead of raising.
inline constexpr char kRegistryReadErrorText[] = "darvexreaderror";

class TRegistry {
 public:
  // Root HKEY_CURRENT_USER, access KEY_ALL_ACCESS, lazy write on.
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  void CloseKey();
  void SetRootKey(HKEY root);
  HKEY RootKey() const { return root_key_; }
  HKEY CurrentKey() const { return current_key_; }
  const std::string& CurrentPath() const { return current_path_; }
  REGSAM Access() const { return access_; }
  void SetAccess(REGSAM access) { access_ = access; }
  bool LazyWrite() const { return lazy_write_; }
  void SetLazyWrite(bool value) { lazy_write_ = value; }

  // Never raise; false when the key cannot be opened (the current key then stays open).
  bool OpenKey(const std::string& key, bool can_create);
  // Tries KEY_READ, then STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, then
  // KEY_QUERY_VALUE (each with the WOW64 view bits of the current access); the first that opens
  // becomes the object's access.
  bool OpenKeyReadOnly(const std::string& key);

  bool DeleteValue(const std::string& name);
  bool GetDataInfo(const std::string& name, TRegDataInfo& info);
  int GetDataSize(const std::string& name);  // -1 when the value cannot be queried
  bool ValueExists(const std::string& name);
  // Raise ERegistryException ("Failed to set data for '<name>'") when the write fails.
  void WriteString(const std::string& name, const std::string& value);
  // "" for a missing, empty or too long value, "darvexreaderror" for a failure inside the read;
  // raises ERegistryException ("Invalid data type for '<name>'") for a value that is no text.
  std::string ReadString(const std::string& name);
  // The names of the current key's sub-keys; empty when none is open.
  void GetKeyNames(std::vector<std::string>& names);

 private:
  bool OpenWith(const std::string& key, bool can_create, REGSAM access);

  HKEY current_key_ = 0;
  HKEY root_key_ = HKEY_CURRENT_USER;
  bool lazy_write_ = true;
  std::string current_path_;
  bool close_root_key_ = false;
  REGSAM access_ = KEY_ALL_ACCESS;
};
