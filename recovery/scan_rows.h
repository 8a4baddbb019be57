#pragma once
// What the category scans share when they turn a table parser's rows into display rows: keys
// for the repeat checks, contact names looked up once each, and the test that a database file
// is there at all.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

// A key of several values for the repeat checks: the values' bytes one after the other, each
// text with its length in front, so no two different lists of values give one key.
class TRepeatKey {
 public:
  TRepeatKey& Add(std::string_view text) {
    Add(static_cast<std::uint64_t>(text.size()));
    key_.append(text);
    return *this;
  }
  TRepeatKey& Add(std::uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key_.append(bytes, sizeof bytes);
    return *this;
  }
  TRepeatKey& Add(double value) { return Add(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value)); }
  TRepeatKey& Add(std::int32_t value) { return Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
  std::string Take() { return std::move(key_); }

 private:
  std::string key_;
};

// Contact names by address, looked up once each per scan (through the contact-name hook).
class TNameCache {
 public:
  const std::string& Name(const std::string& address);

 private:
  std::unordered_map<std::string, std::string> names_;
};

// Whether a database path was given and its file is there; a scan of a missing one reads
// nothing.
bool IsExistingFile(const std::string& path);
