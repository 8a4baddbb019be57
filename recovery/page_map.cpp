/*
 * Settles the page size of a database image and from it serves page bytes and b-tree headers by
 * 0-based page number. SetPages derives the page count and clears the page marks, so PageBytes
 * yields nothing until ReadHeader or InferPageSize has succeeded. LooksLikeBTreePage is the test
 * by which InferPageSize scores a size, and ReadTablePageHeader applies the kRetyped mark.
 */
#include "recovery/page_map.h"

#include <cstring>

#include "recovery/record_decoders.h"

namespace {

constexpr std::uint8_t kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};

}  // namespace

bool LooksLikeBTreePage(std::span<const std::uint8_t> page, std::uint32_t size) {
  TBTreePageHeader header;
  if (!ReadBTreePageHeader(page, 0, header)) return false;
  if (header.type != kIndexInteriorPage && header.type != kTableInteriorPage && header.type != kIndexLeafPage &&
      header.type != kTableLeafPage)
    return false;
  // With an 8-byte header and 10 cells the array ends at 28, so content may start anywhere from 28
  // to `size`.
  const std::uint64_t pointers_end = header.size + std::uint64_t{kCellPointerSize} * header.cell_count;
  if (pointers_end > size || header.content_start < pointers_end || header.content_start > size) return false;
  if (header.cell_count > 0) {
    const std::uint32_t first_cell = ReadBigEndian16(page, header.size);
    if (first_cell < header.content_start || first_cell >= size) return false;
  }
  return true;
}

bool TPageMap::ReadHeader() {
  header_ok_ = false;
  if (image_.size() < header_.size()) return false;
  std::memcpy(header_.data(), image_.data(), header_.size());
  page_size_ = ReadBigEndian16(header_, kPageSizeField);
  if (page_size_ == 1) page_size_ = kMaxPageSize;
  first_trunk_ = ReadBigEndian32(header_, kFreelistTrunkField);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0.
  if (page_size_ < kMinPageSize || page_size_ > kMaxPageSize || (page_size_ & (page_size_ - 1)) != 0) return false;
  usable_size_ = page_size_ - header_[kReservedBytesField];
  if (usable_size_ < kMinUsableSize) return false;
  SetPages(page_size_);
  header_ok_ = true;
  return true;
}

void TPageMap::SetPages(std::uint32_t page_size) {
  page_size_ = page_size;
  // Rounds up so that a cut last page counts: 10000 bytes at 4096 make 3 pages, the last holding
  // 1808.
  const std::uint64_t pages = (image_.size() + page_size - 1) / page_size;
  page_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(pages, 0xFFFFFFFEULL));
  kinds_.assign(page_count_, kUnknown);
  header_ok_ = true;
}

bool TPageMap::HasMagic() const {
  return image_.size() >= sizeof kSqliteMagic && std::memcmp(image_.data(), kSqliteMagic, sizeof kSqliteMagic) == 0;
}

std::span<const std::uint8_t> TPageMap::PageBytes(std::uint32_t page) const {
  // The product is taken in 64 bits, since a page number times the page size can pass 4 GiB.
  const std::uint64_t offset = static_cast<std::uint64_t>(page) * page_size_;
  if (page >= page_count_ || offset >= image_.size()) return {};
  const std::size_t length = std::min<std::uint64_t>(page_size_, image_.size() - offset);
  return image_.subspan(static_cast<std::size_t>(offset), length);
}

bool TPageMap::ReadTablePageHeader(std::uint32_t p, TBTreePageHeader& header) const {
  const auto page = PageBytes(p);
  const std::uint32_t offset = HeaderOffset(p);
  if (!ReadBTreePageHeader(page, offset, header)) return false;
  if (p >= kinds_.size() || (kinds_[p] & kRetyped) == 0) return true;
  if (header.type == kTableLeafPage) {
    // The leaf header read above is shorter than an interior one, so the room for the right child
    // is checked again.
    if (offset + kInteriorHeaderSize > page.size()) return false;
    header.type = kTableInteriorPage;
    header.right_child = ReadBigEndian32(page, offset + kRightChildField);
    header.size = kInteriorHeaderSize;
  } else if (header.type == kTableInteriorPage) {
    header.type = kTableLeafPage;
    header.right_child = 0;
    header.size = kLeafHeaderSize;
  }
  return true;
}
