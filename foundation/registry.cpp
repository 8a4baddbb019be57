/*
 * Keeps one open key and sends both ways of opening through OpenWith, which swaps the current key
 * only after the new one has opened. Values are then queried, read, written and deleted on that
 * key, so a successful open has to come first. Type and size come from GetDataInfo, which
 * ReadString uses through GetDataSize to leave early before it fetches any bytes.
 */
#include "foundation/registry.h"

#include "platform/base/utf.h"

namespace {

constexpr std::uint32_t kReadBufferBytes = 2048;

TRegDataType DataTypeOf(std::uint32_t type) {
  switch (type) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_EXPAND_SZ: return TRegDataType::rdExpandString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
  }
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::CloseKey() {
  // 0 stands for no open key, so a repeated call does nothing and the destructor can call this in
  // any state.
  if (current_key_ == 0) return;
  if (!lazy_write_) RegFlushKey(current_key_);
  RegCloseKey(current_key_);
  current_key_ = 0;
  current_path_.clear();
}

void TRegistry::SetRootKey(HKEY root) {
  // Setting the same root again leaves the open key alone; a different root closes it, so the next
  // relative path starts from the new root.
  if (root == root_key_) return;
  if (close_root_key_) {
    RegCloseKey(root_key_);
    close_root_key_ = false;
  }
  root_key_ = root;
  CloseKey();
}

// With "A\B" open, "C" opens below the current key and the path becomes "A\B\C", while "\C" opens
// from the root and the path becomes "C".
bool TRegistry::OpenWith(const std::string& key, bool can_create, REGSAM access) {
  std::string sub_key = key;
  const bool relative = sub_key.empty() || sub_key.front() != '\\';
  if (!relative) sub_key.erase(0, 1);
  const HKEY base = (relative && current_key_ != 0) ? current_key_ : root_key_;
  HKEY opened = 0;
  // An empty sub-key is opened and never created, even when can_create is set.
  const long rc = (can_create && !sub_key.empty())
                      ? RegCreateKeyEx(base, sub_key, REG_OPTION_NON_VOLATILE, access, &opened, nullptr)
                      : RegOpenKeyEx(base, sub_key, 0, access, &opened);
  if (rc != ERROR_SUCCESS) return false;
  // Worked out before CloseKey, which clears the two members it is built from.
  const std::string path = (relative && current_key_ != 0) ? current_path_ + "\\" + sub_key : sub_key;
  CloseKey();
  current_key_ = opened;
  current_path_ = path;
  return true;
}

bool TRegistry::OpenKey(const std::string& key, bool can_create) { return OpenWith(key, can_create, access_); }

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const REGSAM view = access_ & KEY_WOW64_RES;
  for (const REGSAM mask : {KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, KEY_QUERY_VALUE}) {
    if (OpenWith(key, false, mask | view)) {
      access_ = mask | view;
      return true;
    }
  }
  // access_ changes only on success, so after three refusals the object keeps its earlier rights.
  return false;
}

bool TRegistry::DeleteValue(const std::string& name) { return RegDeleteValue(current_key_, name) == ERROR_SUCCESS; }

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) {
  info = TRegDataInfo();
  std::uint32_t type = REG_NONE, size = 0;
  if (RegQueryValueEx(current_key_, name, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  info.RegData = DataTypeOf(type);
  info.DataSize = static_cast<int>(size);
  return true;
}

int TRegistry::GetDataSize(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

bool TRegistry::ValueExists(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  const std::string bytes = RegStringBytes(value);
  if (RegSetValueEx(current_key_, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size())) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + name + "'");
}

std::string TRegistry::ReadString(const std::string& name) {
  // Sizes -1 (cannot be queried) and 0 (empty) both end here, before the type is looked at, so an
  // empty value of any type reads as "" and does not raise.
  if (GetDataSize(name) <= 0) return {};
  std::uint32_t type = REG_NONE;
  std::u16string text;
  long rc = ERROR_SUCCESS;
  try {
    std::uint8_t buffer[kReadBufferBytes] = {};
    std::uint32_t size = sizeof buffer;
    rc = RegQueryValueEx(current_key_, name, &type, buffer, &size);
    if (rc == ERROR_SUCCESS) {
      // Two bytes make one unit, low byte first: 0x41 0x00 gives "A". An odd last byte is ignored,
      // and the first zero unit ends the text.
      for (std::uint32_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
      }
    }
  } catch (...) {
    return kRegistryReadErrorText;
  }
  // A value too long for the buffer still reports its type.
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return {};
  // After ERROR_MORE_DATA the text is still empty, so an overlong string gives "" here, while an
  // overlong binary value raises.
  const TRegDataType kind = DataTypeOf(type);
  if (kind != TRegDataType::rdString && kind != TRegDataType::rdExpandString)
    throw ERegistryException("Invalid data type for '" + name + "'");
  return Utf16ToUtf8(text);
}

void TRegistry::GetKeyNames(std::vector<std::string>& names) {
  names.clear();
  if (current_key_ != 0) RegEnumKeyNames(current_key_, names);
}
