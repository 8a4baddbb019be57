/*
 * Builds a small SQLite database in memory, byte by byte, so tests can lay out pages, cells and
 * freeblocks exactly. The constructor writes the file header; the other methods each patch one
 * structure and do not update related ones, so callers must keep pointers, counts and headers in
 * agreement.
 */
#include "tests/recovery/support/test_image.h"

#include <cstring>

#include "recovery/record_decoders.h"

namespace {

// A table leaf cell: payload size, row id, then the record, all of it in place with no overflow
// page.
std::vector<std::uint8_t> CellBytes(std::int64_t row_id, const std::vector<TFixtureValue>& values) {
  const std::vector<std::uint8_t> record = EncodeSqliteRecord(values);
  std::vector<std::uint8_t> cell;
  std::uint8_t varint[9];
  int n = EncodeVarint(record.size(), varint);
  cell.insert(cell.end(), varint, varint + n);
  n = EncodeVarint(static_cast<std::uint64_t>(row_id), varint);
  cell.insert(cell.end(), varint, varint + n);
  cell.insert(cell.end(), record.begin(), record.end());
  return cell;
}

}  // namespace

TTestImage::TTestImage(std::uint32_t page_size_, std::uint32_t page_count) : page_size(page_size_) {
  bytes.assign(static_cast<std::size_t>(page_size) * page_count, 0);
  // 16 bytes: the 15 characters and the closing zero.
  std::memcpy(bytes.data(), "SQLite format 3", 16);
  // 65536 does not fit in two bytes and is stored as 1; 4096 gives 0x10 0x00.
  bytes[16] = static_cast<std::uint8_t>(page_size == 65536 ? 0 : page_size >> 8);
  bytes[17] = static_cast<std::uint8_t>(page_size == 65536 ? 1 : page_size & 0xFF);
  bytes[18] = bytes[19] = 1;
  bytes[21] = 64;
  bytes[22] = bytes[23] = 32;
  Put32(1, 28, page_count);
  Put32(1, 44, 4);
  Put32(1, 56, 1);
}

void TTestImage::Put8(std::uint32_t file_page, std::size_t offset, std::uint8_t value) {
  bytes[PageOffset(file_page) + offset] = value;
}

void TTestImage::Put16(std::uint32_t file_page, std::size_t offset, std::uint32_t value) {
  Put8(file_page, offset, static_cast<std::uint8_t>(value >> 8));
  Put8(file_page, offset + 1, static_cast<std::uint8_t>(value));
}

void TTestImage::Put32(std::uint32_t file_page, std::size_t offset, std::uint32_t value) {
  Put16(file_page, offset, value >> 16);
  Put16(file_page, offset + 2, value & 0xFFFF);
}

void TTestImage::PageHeader(std::uint32_t file_page, std::uint8_t type, std::uint32_t first_freeblock,
                            std::uint32_t cell_count, std::uint32_t content_start, std::uint32_t right_child) {
  // Page 1 begins with the 100-byte file header.
  const std::size_t h = file_page == 1 ? 100 : 0;
  Put8(file_page, h, type);
  Put16(file_page, h + 1, first_freeblock);
  Put16(file_page, h + 3, cell_count);
  Put16(file_page, h + 5, content_start == 65536 ? 0 : content_start);
  if (type == 5) Put32(file_page, h + 8, right_child);
}

void TTestImage::CellPointer(std::uint32_t file_page, std::uint32_t index, std::uint32_t offset, bool interior) {
  // The array follows the page header, which is 4 bytes longer on interior pages for the right
  // child. Leaf entry 2 of page 1 is at 100 + 8 + 4 = 112.
  Put16(file_page, (file_page == 1 ? 100 : 0) + (interior ? 12 : 8) + 2 * index, offset);
}

std::size_t TTestImage::PutCell(std::uint32_t file_page, std::size_t offset, std::int64_t row_id,
                                const std::vector<TFixtureValue>& values) {
  const std::vector<std::uint8_t> cell = CellBytes(row_id, values);
  std::memcpy(bytes.data() + PageOffset(file_page) + offset, cell.data(), cell.size());
  return cell.size();
}

// Overwrites just four bytes, so the rest of an old cell stays there to be carved. Linking it into
// the page's chain is up to the caller.
void TTestImage::MakeFreeblock(std::uint32_t file_page, std::size_t offset, std::uint32_t next, std::uint32_t size) {
  Put16(file_page, offset, next);
  Put16(file_page, offset + 2, size);
}

void TTestImage::SetFreelist(std::uint32_t first_trunk, std::uint32_t count) {
  Put32(1, 32, first_trunk);
  Put32(1, 36, count);
}

void TTestImage::Schema(const std::vector<std::pair<std::string, std::uint32_t>>& tables) {
  std::size_t content = page_size;
  std::uint32_t index = 0;
  for (const auto& [name, root] : tables) {
    const std::vector<TFixtureValue> values{std::string("table"), name, name, static_cast<std::int64_t>(root),
                                            "CREATE TABLE " + name + "(x)"};
    // Cells fill the page from its end downwards while their pointers grow upwards, so both must
    // fit on page 1.
    content -= CellSize(index + 1, values);
    PutCell(1, content, index + 1, values);
    CellPointer(1, index++, static_cast<std::uint32_t>(content));
  }
  // Written last, when the cell count and lowest cell are known.
  PageHeader(1, 13, 0, index, static_cast<std::uint32_t>(content));
}

std::vector<TFixtureValue> ItemValues(const std::string& marker, int n, std::size_t body_length) {
  std::string guid = "00000000-1111-2222-3333-";
  // Adding n to a 12-digit number keeps the GUID at 36 characters, hence serial type 0x55 after
  // the leading NULL.
  guid += std::to_string(100000000000LL + n);
  return {std::monostate{},     guid, marker, static_cast<std::int64_t>(n * 7), n + 0.25, std::string(body_length, 'b'),
          TFixtureBlob{1, 2, 3}, marker};
}

// Encodes the cell to measure it, so the size agrees with what PutCell writes.
std::size_t CellSize(std::int64_t row_id, const std::vector<TFixtureValue>& values) {
  return CellBytes(row_id, values).size();
}
