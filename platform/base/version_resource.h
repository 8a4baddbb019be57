#pragma once
// Version blocks of our own binaries: the ELF section ".tvversion" that every program and
// shared library of ours carries (see version_block.cpp.in), read back the way a Windows
// program reads a file's version resource.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

struct TVersionResource {
  std::array<std::uint32_t, 13> fixed{};  // the fixed file information words
  std::map<std::string, std::string> strings;  // string table: key -> value
};

// From the bytes of a whole ELF file; nullopt when the file has no (valid) version block.
std::optional<TVersionResource> ParseVersionResource(std::span<const std::uint8_t> file);
// From a file on disk (mapped, not read whole).
std::optional<TVersionResource> ReadVersionResource(const std::string& path);
