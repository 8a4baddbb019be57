/*
 * Builds a binary property list in memory. Each object is encoded when it is added and stored in
 * objects_, where its index serves as its reference; Bytes then joins header, objects, offset
 * table and trailer. References are written as given, without a check that they exist, which is
 * what lets an object refer to itself.
 */
#include "tests/support/binary_plist.h"

namespace {

// Fixed widths, whatever the number of objects; the trailer states both so a reader can step
// through references and offsets.
constexpr int kRefBytes = 4;
constexpr int kOffsetBytes = 8;

// Most significant byte first: 0x0102 in 2 bytes gives 01 02.
void PutBig(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void TBinaryPlistWriter::PutCount(std::string& out, std::uint8_t type, std::size_t count) {
  // For type 5, a count of 14 fits the marker as 5E, while 15 becomes 5F 12 00 00 00 0F.
  if (count < 15) {
    out += static_cast<char>(type << 4 | count);
    return;
  }
  out += static_cast<char>(type << 4 | 0x0F);
  out += static_cast<char>(0x12);  // the count follows as a 4-byte integer
  PutBig(out, count, 4);
}

TBinaryPlistWriter::TRef TBinaryPlistWriter::Add(std::string encoded) {
  objects_.push_back(std::move(encoded));
  return static_cast<TRef>(objects_.size() - 1);
}

TBinaryPlistWriter::TRef TBinaryPlistWriter::String(std::string_view ascii) {
  std::string out;
  PutCount(out, 0x5, ascii.size());
  out += ascii;
  return Add(std::move(out));
}

TBinaryPlistWriter::TRef TBinaryPlistWriter::Utf16String(std::u16string_view units) {
  std::string out;
  // The count is in code units, not bytes: three units declare 3 and take six bytes.
  PutCount(out, 0x6, units.size());
  for (const char16_t unit : units) PutBig(out, unit, 2);
  return Add(std::move(out));
}

TBinaryPlistWriter::TRef TBinaryPlistWriter::Array(const std::vector<TRef>& items) {
  std::string out;
  PutCount(out, 0xA, items.size());
  for (const TRef item : items) PutBig(out, item, kRefBytes);
  return Add(std::move(out));
}

TBinaryPlistWriter::TRef TBinaryPlistWriter::Dict(const std::vector<std::pair<TRef, TRef>>& entries) {
  std::string out;
  PutCount(out, 0xD, entries.size());
  // All key references come first, then all values in the same order; the count is of pairs.
  for (const auto& entry : entries) PutBig(out, entry.first, kRefBytes);
  for (const auto& entry : entries) PutBig(out, entry.second, kRefBytes);
  return Add(std::move(out));
}

std::string TBinaryPlistWriter::Bytes(TRef top) const {
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (const std::string& object : objects_) {
    // Offsets count from the start of the list, so the first object lies at 8, after the header.
    offsets.push_back(out.size());
    out += object;
  }
  const std::uint64_t table = out.size();
  for (const std::uint64_t offset : offsets) PutBig(out, offset, kOffsetBytes);
  // The trailer is 32 bytes: 6 zeros, the two widths, then three 8-byte numbers.
  out.append(6, '\0');
  out += static_cast<char>(kOffsetBytes);
  out += static_cast<char>(kRefBytes);
  PutBig(out, objects_.size(), 8);
  PutBig(out, top, 8);
  PutBig(out, table, 8);
  return out;
}
