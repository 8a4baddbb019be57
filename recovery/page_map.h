#pragma once
// The pages of one database image as the carve sees them: the page size and freelist head that
// the header gives (or the page size the pages themselves show when the header is damaged),
// each page's bytes, and what each page is known to be. A map is filled on one thread; the
// carve's workers only read it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recovery/btree_page.h"

// What a page is known to be; a page of a damaged file may be several things at once.
enum TPageKind : std::uint8_t {
  kUnknown = 0,
  kLiveTree = 1,
  kFreelistTrunk = 2,
  kFreelistLeaf = 4,
  kCarved = 8,
  kOtherTree = 16,  // a page of another table's or index's b-tree (damaged files only)
  kRetyped = 32,    // a page of the table's tree whose type byte contradicts its cells
};

class TPageMap {
 public:
  TPageMap() = default;
  explicit TPageMap(std::span<const std::uint8_t> image) : image_(image) {}

  // Reads the database header; false (and no pages) when its page size cannot be one.
  bool ReadHeader();
  // Takes the page size the pages show (the header is damaged); false when none fits.
  // `aborted` is asked between pages.
  template <typename TAborted>
  bool InferPageSize(TAborted&& aborted);
  // Whether the image begins with the format's magic text.
  bool HasMagic() const;

  bool HeaderOk() const { return header_ok_; }
  bool HeaderInferred() const { return header_inferred_; }
  const std::array<std::uint8_t, kDatabaseHeaderSize>& Header() const { return header_; }
  std::uint32_t PageSize() const { return page_size_; }             // 1 in the header means 65536
  std::uint32_t FirstFreelistTrunk() const { return first_trunk_; }  // a file page number
  std::uint32_t UsableSize() const { return usable_size_; }
  std::uint32_t PageCount() const { return page_count_; }
  std::span<const std::uint8_t> Image() const { return image_; }

  // Page numbers are 0-based (file page N is page N - 1).
  std::span<const std::uint8_t> PageBytes(std::uint32_t page) const;
  std::int64_t PageOffset(std::uint32_t page) const { return static_cast<std::int64_t>(page) * page_size_; }
  // Where the page's b-tree header begins: after the database header on the first page.
  static std::uint32_t HeaderOffset(std::uint32_t page) { return page == 0 ? kDatabaseHeaderSize : 0; }
  // Whether a file page number (1-based, as pages name each other) lies in the file.
  bool ValidPageNumber(std::uint32_t file_page) const { return file_page >= 1 && file_page <= page_count_; }
  // The end of the bytes cells may use on a page (the reserved tail is no cell's).
  std::int64_t UsableEnd(std::span<const std::uint8_t> page) const {
    return std::min<std::int64_t>(usable_size_, static_cast<std::int64_t>(page.size()));
  }

  // Reads the b-tree header of a page of the table's tree as its cells show it: a page marked
  // kRetyped is read as the other kind of table page. False when the bytes are not there.
  bool ReadTablePageHeader(std::uint32_t page, TBTreePageHeader& header) const;

  std::uint8_t Kind(std::uint32_t page) const { return kinds_[page]; }
  bool HasKind(std::uint32_t page, std::uint8_t kinds) const { return (kinds_[page] & kinds) != 0; }
  void Mark(std::uint32_t page, std::uint8_t kind) { kinds_[page] |= kind; }
  std::size_t KindCount() const { return kinds_.size(); }

 private:
  void SetPages(std::uint32_t page_size);

  std::span<const std::uint8_t> image_;
  std::array<std::uint8_t, kDatabaseHeaderSize> header_{};
  std::uint32_t page_size_ = 0;
  std::uint32_t first_trunk_ = 0;
  std::uint32_t usable_size_ = 0;
  std::uint32_t page_count_ = 0;
  bool header_ok_ = false;
  bool header_inferred_ = false;
  std::vector<std::uint8_t> kinds_;
};

// Whether the page at that offset of the image holds a b-tree page header whose cell pointers
// and content start fit a page of `size` bytes (the page-size guess).
bool LooksLikeBTreePage(std::span<const std::uint8_t> page, std::uint32_t size);

template <typename TAborted>
bool TPageMap::InferPageSize(TAborted&& aborted) {
  // Each size is scored by the pages at its multiples that look like b-tree pages; of equal
  // scores the larger size wins (a smaller one sees the same pages at its multiples, but their
  // cells beyond its end). At most this many pages are looked at per size.
  constexpr std::uint64_t kMaxPagesToGuessFrom = 1 << 16;
  std::uint32_t best = 0;
  std::uint64_t best_score = 0;
  for (std::uint32_t size = kMinPageSize; size <= kMaxPageSize; size *= 2) {
    const std::uint64_t pages = std::min<std::uint64_t>(image_.size() / size, kMaxPagesToGuessFrom);
    std::uint64_t score = 0;
    for (std::uint64_t p = 1; p < pages && !aborted(); ++p)
      if (LooksLikeBTreePage(image_.subspan(static_cast<std::size_t>(p * size), size), size)) ++score;
    if (score >= best_score && score > 0) {
      best = size;
      best_score = score;
    }
  }
  if (best == 0) return false;
  first_trunk_ = 0;  // the header that named it is gone
  header_inferred_ = true;
  SetPages(best);
  usable_size_ = best;
  return true;
}
