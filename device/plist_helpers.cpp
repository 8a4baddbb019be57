/*
 * Turns property list bytes or files into node trees and reads single values out of them with
 * defaults. The file readers go through PlistFromFileCut, which has ReadPlistFile fetch the
 * content, with strings shortened if asked, and passes it to PlistFromBytes, where size and
 * nesting are checked before the parser runs. A true result says that the bytes were obtained, not
 * that they parsed, so callers must test the node for null. The caller owns the tree it receives
 * and has to free it, for which TPlistPtr serves.
 */
#include "device/plist_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "device/backup_file.h"
#include "foundation/log.h"
#include "platform/base/binary_plist.h"
#include "platform/base/files.h"
#include "platform/base/plist_text_cut.h"
#include "platform/base/utf.h"

namespace {

// A text the library handed out, freed on every path.
struct TLibraryText {
  char* text = nullptr;
  ~TLibraryText() { cdlapi_memory_free(text); }
};

std::string ValidUtf8(std::string text) {
  // Valid text skips both conversions; for the rest, the trip through UTF-16 and back replaces
  // what cannot be decoded.
  if (IsValidUtf8(text)) return text;
  return Utf16ToUtf8(Utf8ToUtf16(text));
}

}  // namespace

bool PlistFromBytes(cdl_plist_t& node, std::span<const std::uint8_t> bytes) {
  // Cleared first so that each early return leaves null. A tree the variable held before is not
  // freed here; the caller must have released it.
  node = nullptr;
  // The parser takes a 32-bit length. Without the upper bound, 4,294,967,306 bytes would be cast
  // to a length of 10 and a fragment parsed.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return true;
  // Has to stay ahead of both parse calls, since the limits are meant to keep such a list from the
  // parser.
  if (const std::string refused = CheckPlistNesting(bytes); !refused.empty()) {
    WriteLog("Property list refused: " + refused);
    return true;
  }
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (IsBinaryPlist(bytes)) {
    cdlapi_plist_from_bin(data, length, &node);
  } else {
    cdlapi_plist_from_xml(data, length, &node);
  }
  return true;
}

bool PlistFromBytes(cdl_plist_t& node, std::string_view bytes) {
  return PlistFromBytes(node, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

constexpr std::size_t kReadPieceBytes = std::size_t{64} << 10;

// The bytes of a property list file, every string cut after max_text_bytes bytes (none cut
// when it is SIZE_MAX): nullopt when the file cannot be read. A property list of a backup is
// outside data: opened once, no link followed, capped. An XML list to be cut is read in pieces,
// so only what is kept of it is ever held.
std::optional<std::string> ReadPlistFile(const std::string& file_name, std::size_t max_text_bytes) {
  const TCheckedFile file = OpenBackupFile(file_name, kMaxPropertyListFileBytes);
  if (!file.Ok()) return std::nullopt;
  // One piece is enough to recognise the signature, and a file of up to 64 KiB fits in it whole.
  std::string piece(std::min<std::uint64_t>(file.Size(), kReadPieceBytes), '\0');
  std::size_t got = 0;
  if (ReadAllFromDescriptorAt(file.Descriptor(), piece.data(), piece.size(), 0, got) != 0) return std::nullopt;
  piece.resize(got);
  const bool binary = IsBinaryPlist(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
  // A binary list refers to its objects by offset, so it is cut in place in one complete buffer
  // and not piece by piece.
  if (max_text_bytes == SIZE_MAX || binary) {
    std::string content;
    try {
      // A failed read becomes nullopt here, so the callers return false instead of raising.
      content = file.ReadAll();
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (max_text_bytes != SIZE_MAX) {
      CutBinaryPlistStrings(std::span(reinterpret_cast<std::uint8_t*>(content.data()), content.size()), max_text_bytes);
    }
    return content;
  }
  TXmlPlistTextCutter cutter(max_text_bytes);
  std::uint64_t at = 0;
  // With full reads, a file of 150,000 bytes is fed as 65,536, 65,536 and 18,928 bytes; the next
  // read gets 0 and ends the loop. An empty file never enters it.
  while (!piece.empty()) {
    cutter.Feed(piece);
    at += piece.size();
    // Back to full size, because the buffer was shrunk to what the last read delivered.
    piece.resize(kReadPieceBytes);
    if (ReadAllFromDescriptorAt(file.Descriptor(), piece.data(), piece.size(), at, got) != 0) return std::nullopt;
    piece.resize(got);
  }
  return std::move(cutter.Out());
}

bool PlistFromFileCut(cdl_plist_t& node, const std::string& file_name, std::size_t max_text_bytes) {
  node = nullptr;
  if (file_name.empty()) return false;
  const std::optional<std::string> content = ReadPlistFile(file_name, max_text_bytes);
  if (!content) return false;
  return PlistFromBytes(node, std::string_view(*content));
}

}  // namespace

bool PlistFromFile(cdl_plist_t& node, const std::string& file_name) {
  return PlistFromFileCut(node, file_name, SIZE_MAX);
}

bool PlistFromFileShown(cdl_plist_t& node, const std::string& file_name) {
  return PlistFromFileCut(node, file_name, kMaxShownPlistTextBytes);
}

int PlistSaveToXmlFile(cdl_plist_t node, const std::string& file_name) {
  TLibraryText xml;
  std::uint32_t length = 0;
  cdlapi_plist_to_xml(node, &xml.text, &length);
  if (xml.text == nullptr || length == 0) return -1;
  // The view borrows the library's buffer, which xml frees only when the function returns, after
  // the write.
  WriteFileAtomic(file_name, std::string_view(xml.text, length));
  return 0;
}

void PlistGetString(cdl_plist_t node, const std::string& fallback, std::string& text) {
  TLibraryText value;
  cdlapi_plist_get_string_val(node, &value.text);
  text = value.text != nullptr ? ValidUtf8(value.text) : fallback;
}

void PlistDictGetString(cdl_plist_t dict, const std::string& key, const std::string& fallback, std::string& text) {
  // Set first, so a missing key needs no further step. PlistGetString gets the default as well,
  // for a value that holds no string.
  text = fallback;
  const cdl_plist_t value = cdlapi_plist_dict_get_item(dict, key.c_str());
  if (value != nullptr) PlistGetString(value, fallback, text);
}

bool PlistDictGetBool(cdl_plist_t dict, const std::string& key, bool fallback) {
  const cdl_plist_t value = cdlapi_plist_dict_get_item(dict, key.c_str());
  if (value == nullptr) return fallback;
  // Starts at 0, so a value of another type reads as false. The fallback serves a missing key
  // only: with fallback true, a string under the key still gives false.
  std::uint8_t flag = 0;
  cdlapi_plist_get_bool_val(value, &flag);
  return flag != 0;
}

std::int64_t PlistDictGetDate(cdl_plist_t dict, const std::string& key, std::int64_t fallback) {
  const cdl_plist_t value = cdlapi_plist_dict_get_item(dict, key.c_str());
  if (value == nullptr) return fallback;
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;
  // The microseconds are fetched because the call asks for them, then dropped: 1 second and
  // 900,000 microseconds gives 1.
  cdlapi_plist_get_date_val64(value, &seconds, &microseconds);
  return seconds;
}
