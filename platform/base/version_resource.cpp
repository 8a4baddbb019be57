/*
 * Finds the version block inside an ELF image and turns it into fixed words and a key/value table.
 * ReadVersionResource maps a file and hands its bytes to ParseVersionResource, which checks the
 * ELF header, locates the section-name table, then walks the section headers until a name matches.
 * Numeric fields go through Reader, so a truncated file gives nullopt instead of a read past the
 * end. The result owns copies of its strings and may outlive the bytes it was parsed from.
 */
#include "platform/base/version_resource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

constexpr char kSectionName[] = ".tvversion";
constexpr char kMagic[] = "TVVERINF";
constexpr size_t kFixedWords = 13;
constexpr size_t kMaxSections = 65535;

// Little-endian reads that answer nullopt past the end of the span.
struct Reader {
  std::span<const std::uint8_t> bytes;

  std::optional<std::uint64_t> Get(std::uint64_t offset, int size) const {
    // Compares against the room left instead of adding offset and size, because a huge 64-bit
    // offset from the file could wrap the sum round to a small number.
    if (offset > bytes.size() || static_cast<std::uint64_t>(size) > bytes.size() - offset) return std::nullopt;
    std::uint64_t value = 0;
    // Starts at the highest byte, so the bytes 34 12 (hex) give 0x1234.
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[offset + i];
    return value;
  }
};

struct Section {
  std::uint64_t name = 0, offset = 0, size = 0;
};

std::optional<Section> ReadSectionHeader(const Reader& r, bool is64, std::uint64_t at) {
  Section s;
  const auto name = r.Get(at, 4);
  const auto offset = is64 ? r.Get(at + 24, 8) : r.Get(at + 16, 4);
  const auto size = is64 ? r.Get(at + 32, 8) : r.Get(at + 20, 4);
  if (!name || !offset || !size) return std::nullopt;
  s.name = *name, s.offset = *offset, s.size = *size;
  return s;
}

}  // namespace

std::optional<TVersionResource> ParseVersionResource(std::span<const std::uint8_t> file) {
  const Reader r{file};
  // The 16-byte minimum also covers the direct reads of file[4] and file[5] below.
  if (file.size() < 16 || std::memcmp(file.data(), "\x7F" "ELF", 4) != 0) return std::nullopt;
  const bool is64 = file[4] == 2;
  if ((file[4] != 1 && file[4] != 2) || file[5] != 1) return std::nullopt;  // little-endian only
  const auto shoff = is64 ? r.Get(0x28, 8) : r.Get(0x20, 4);
  const auto shentsize = is64 ? r.Get(0x3A, 2) : r.Get(0x2E, 2);
  const auto shnum = is64 ? r.Get(0x3C, 2) : r.Get(0x30, 2);
  const auto shstrndx = is64 ? r.Get(0x3E, 2) : r.Get(0x32, 2);
  if (!shoff || !shentsize || !shnum || !shstrndx) return std::nullopt;
  if (*shoff > file.size()) return std::nullopt;
  // Entries larger than the header fields need are accepted, since the walk steps by the file's
  // own entry size.
  if (*shentsize < (is64 ? 64u : 40u) || *shnum == 0 || *shnum > kMaxSections || *shstrndx >= *shnum)
    return std::nullopt;
  const auto names = ReadSectionHeader(r, is64, *shoff + *shstrndx * *shentsize);
  if (!names || names->offset > file.size() || names->size > file.size() - names->offset) return std::nullopt;

  for (std::uint64_t i = 0; i < *shnum; ++i) {
    const auto section = ReadSectionHeader(r, is64, *shoff + i * *shentsize);
    if (!section) return std::nullopt;
    // A name outside the table skips just this section, whereas an unreadable header above ends
    // the whole parse.
    if (section->name >= names->size) continue;
    const char* name = reinterpret_cast<const char*>(file.data() + names->offset + section->name);
    const size_t room = names->size - section->name;
    // The length must match exactly, so a longer name that merely begins with these 10 characters
    // is passed over.
    if (strnlen(name, room) != sizeof kSectionName - 1 || std::memcmp(name, kSectionName, sizeof kSectionName - 1) != 0)
      continue;
    if (section->offset > file.size() || section->size > file.size() - section->offset) return std::nullopt;
    const auto block = file.subspan(section->offset, section->size);
    // At least 8 + 4 * 13 = 60 bytes are required, which is why the word reads below can
    // dereference without a check: the last covers bytes 56 to 59.
    if (block.size() < 8 + 4 * kFixedWords || std::memcmp(block.data(), kMagic, 8) != 0) return std::nullopt;
    TVersionResource resource;
    const Reader br{block};
    for (size_t w = 0; w < kFixedWords; ++w) resource.fixed[w] = static_cast<std::uint32_t>(*br.Get(8 + 4 * w, 4));
    const std::string_view strings(reinterpret_cast<const char*>(block.data()) + 8 + 4 * kFixedWords,
                                   block.size() - 8 - 4 * kFixedWords);
    size_t at = 0;
    // Strings come as key, zero, value, zero. An empty key ends the list, an unterminated pair is
    // dropped, and a repeated key keeps its last value.
    while (at < strings.size()) {
      const size_t key_end = strings.find('\0', at);
      if (key_end == std::string_view::npos || key_end == at) break;
      const size_t value_end = strings.find('\0', key_end + 1);
      if (value_end == std::string_view::npos) break;
      resource.strings[std::string(strings.substr(at, key_end - at))] =
          std::string(strings.substr(key_end + 1, value_end - key_end - 1));
      at = value_end + 1;
    }
    return resource;
  }
  return std::nullopt;
}

std::optional<TVersionResource> ReadVersionResource(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // An empty file is turned away here because mmap refuses a length of zero.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return std::nullopt;
  }
  void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (map == MAP_FAILED) return std::nullopt;
  auto result = ParseVersionResource({static_cast<const std::uint8_t*>(map), static_cast<size_t>(st.st_size)});
  munmap(map, static_cast<size_t>(st.st_size));
  return result;
}
