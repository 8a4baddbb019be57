#pragma once
// One registry hive as a tree of keys and values, and the text file it is kept in.
//
// File format (UTF-8, one item a line, like a .reg export):
//
//   ; comment
//   [SOFTWARE\Apple Inc.\Apple Mobile Device Support]
//   "InstallDir"=sz:"/opt/apple/Mobile Device Support/"
//   @=sz:"the key's default value"
//   "Count"=dword:0000002a
//   "Path"=expand_sz:"$HOME/x"
//   "Blob"=binary:0a0b0c
//   "Other"=hex(7):410000000000
//
// - "[path]" names a key by its path from the hive's root, components separated by "\";
//   the key and all its parents exist. "[]" is the root itself.
// - A value line belongs to the key above it: "@" is the default (unnamed) value, any other
//   name is quoted. Quoted texts escape "\" as \\, a quote as \", and control bytes as \n,
//   \r, \t or \xHH.
// - Types: sz (REG_SZ) and expand_sz (REG_EXPAND_SZ) hold text, stored as UTF-16 with its
//   terminating zero; dword (REG_DWORD) holds up to eight hexadecimal digits; binary
//   (REG_BINARY) and hex(N) (any type N, raw bytes) hold pairs of hexadecimal digits.
// - Blank lines and lines beginning with ";" are ignored, and so is a line that does not parse.
// - Names are compared without regard to ASCII case and keep the spelling they were created with.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;

// Limits of the Windows registry, kept here as well.
constexpr size_t kMaxRegKeyNameLength = 255;
constexpr size_t kMaxRegKeyDepth = 512;
constexpr size_t kMaxRegValueNameLength = 16383;
constexpr size_t kMaxRegValueBytes = 1u << 20;

struct TRegValueData {
  std::string name;
  std::uint32_t type = REG_NONE;
  std::string data;  // the raw bytes, as a query returns them
};

struct TRegKeyNode {
  std::string name;
  std::vector<TRegValueData> values;  // in the order they were set
  std::vector<TRegKeyNode> keys;

  TRegKeyNode* FindKey(std::string_view key_name);
  const TRegKeyNode* FindKey(std::string_view key_name) const;
  TRegKeyNode& FindOrAddKey(std::string_view key_name);
  TRegValueData* FindValue(std::string_view value_name);
  const TRegValueData* FindValue(std::string_view value_name) const;
};

// Raw bytes of a REG_SZ / REG_EXPAND_SZ value: UTF-16LE and a terminating zero.
std::string RegStringBytes(std::string_view text);

TRegKeyNode ParseRegistryHive(std::string_view text);
std::string SerializeRegistryHive(const TRegKeyNode& root);
