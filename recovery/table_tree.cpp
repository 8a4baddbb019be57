// The table's live b-tree: its pages walked from the root, each leaf's live rows (read on
// several threads for a large table), the live tables the carve checks candidates against,
// and the live records read without SQLite.
#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

#include "foundation/log.h"
#include "platform/base/thread.h"
#include "recovery/btree_page.h"
#include "recovery/carved_record.h"
#include "recovery/record_decoders.h"
#include "recovery/table_tree.h"

namespace {

// A live record read with its overflow pages is cut here.
constexpr std::int64_t kMaxLivePayload = 32 * 1024 * 1024;

struct TBoundedPage {
  std::uint32_t page;
  std::int64_t lower;  // the row ids below it lie above this
  std::int64_t upper;  // and at or below this
};

}  // namespace

void TTableTree::NoteTreeDamage(const std::string& reason) {
  if (!tree_damaged_) WriteLog("The table " + table_name_ + " of " + file_path_ + " is damaged: " + reason);
  tree_damaged_ = true;
  damage_.Note(reason);
}

bool TTableTree::Prepare(int threads) {
  if (!PrepareSchema()) return false;
  if (prepared_) return has_table_;
  prepared_ = true;
  if (live_root_ < 2 && stale_roots_.empty() && !damage_.Damaged) return false;
  CollectFreelistPages();
  if (live_root_ >= 2) CollectLiveTree(live_root_, threads);
  if (damage_.Damaged) AdoptOrphanLeaves();
  FinishLiveKeys();
  has_table_ = live_root_ >= 2 || !stale_roots_.empty() || !live_order_.empty();
  return has_table_;
}

void TTableTree::CollectLiveTree(std::uint32_t root, int threads) {
  live_order_.clear();
  live_leaves_.clear();
  if (!pages_.ValidPageNumber(root)) {
    NoteTreeDamage("its root page " + std::to_string(root) + " lies outside the file");
    return;
  }
  // The tree is walked first and its leaves' rows are read after it, on several threads for a
  // large table; then what the walk met (damage, interior pages, leaves) is taken in the walk's
  // order: everything comes out as from one walk that read each leaf as it met it.
  struct TLeafRead {
    std::uint32_t page;
    std::int64_t lower;
    std::int64_t upper;
    bool read = false;
    bool fits = false;
    std::int64_t first_row = 0;
    std::int64_t cell_bytes = 0;
    std::size_t part = 0;  // where its keys are
    std::size_t keys_begin = 0;
    std::size_t keys_end = 0;
  };
  struct TStep {
    std::string damage;       // a damage the walk found, or
    std::uint32_t page = 0;   // an interior page of the tree, or
    std::size_t leaf = 0;     // (with `is_leaf`) a leaf, its index in `leaves`
    bool is_leaf = false;
  };
  const std::size_t parts = static_cast<std::size_t>(std::max(threads, 1));
  std::vector<std::vector<TLiveKey>> keys(parts + 1);  // by thread, then those read during the walk
  std::vector<TLeafRead> leaves;
  std::vector<TStep> steps;
  std::vector<std::uint32_t> leaf_of(pages_.PageCount(), 0);  // the page's latest read, 1-based
  const auto read_leaf = [this, &keys](TLeafRead& leaf, std::size_t part) {
    leaf.part = part;
    leaf.keys_begin = keys[part].size();
    leaf.fits = ReadLeafKeys(leaf.page, leaf.lower, leaf.upper, keys[part], leaf.first_row, leaf.cell_bytes);
    leaf.keys_end = keys[part].size();
    leaf.read = true;
  };
  const auto note = [&steps](std::string damage) { steps.push_back({std::move(damage)}); };
  // Each page with the row ids its parent allows it: a page of another tree that a damaged
  // pointer names shows row ids outside them.
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
  std::vector<TBoundedPage> stack{{root - 1, kLowest, kHighest}};
  std::vector<TBoundedPage> children;
  while (!stack.empty() && !Aborted()) {
    const TBoundedPage at = stack.back();
    stack.pop_back();
    const std::uint32_t p = at.page;
    const auto where = [p] { return "page " + std::to_string(p + 1); };
    if ((pages_.Kind(p) & kLiveTree) != 0) {
      note(where() + " is reached twice");
      continue;
    }
    if (leaf_of[p] != 0) {
      // A leaf met again: whether it is one depends on its rows, read here and now.
      TLeafRead& met = leaves[leaf_of[p] - 1];
      if (!met.read) read_leaf(met, parts);
      if (met.fits) {
        note(where() + " is reached twice");
        continue;
      }
    }
    // A page the table's own tree reaches is the table's, whatever the freelist says: SQLite
    // reads its rows as live. The freelist entry is the damage (its page is not carved as free).
    if ((pages_.Kind(p) & (kFreelistTrunk | kFreelistLeaf)) != 0) note(where() + " of the table's b-tree is also on the freelist");
    const auto page = pages_.PageBytes(p);
    TBTreePageHeader header;
    if (!ReadBTreePageHeader(page, TPageMap::HeaderOffset(p), header) ||
        (header.type != kTableLeafPage && header.type != kTableInteriorPage)) {
      note(where() + " is no page of its b-tree");
      continue;
    }
    std::string retyped = CheckPageType(p, header);
    if (!retyped.empty()) note(std::move(retyped));
    pages_.ReadTablePageHeader(p, header);
    const std::int64_t usable_end = pages_.UsableEnd(page);
    if (header.type == kTableLeafPage) {
      leaves.push_back({p, at.lower, at.upper});
      leaf_of[p] = static_cast<std::uint32_t>(leaves.size());
      steps.push_back({{}, p, leaves.size() - 1, true});
      continue;
    }
    pages_.Mark(p, kLiveTree);
    steps.push_back({{}, p});
    cells_.ReadLive(pages_, page, TPageMap::HeaderOffset(p) + header.size, header.cell_count, usable_end, false);
    // The children with their keys, pushed so that they come off the stack in order.
    children.clear();
    std::int64_t lower = at.lower;
    bool broken = false;
    for (const std::int64_t cell : cells_.Live()) {
      int length = 0;
      const std::int64_t key =
          cell + kPageNumberSize <= usable_end
              ? DecodeVarint(page.first(static_cast<std::size_t>(usable_end)), cell + kPageNumberSize, length)
              : 0;
      const std::uint32_t child = length > 0 ? ReadBigEndian32(page, static_cast<std::size_t>(cell)) : 0;
      if (length == 0 || !pages_.ValidPageNumber(child) || key < lower || key > at.upper) {
        broken = true;
        continue;
      }
      children.push_back({child - 1, lower, key});
      lower = key;
    }
    if (pages_.ValidPageNumber(header.right_child)) {
      children.push_back({header.right_child - 1, lower, at.upper});
    } else {
      broken = true;
    }
    if (broken) note(where() + " names children that are no pages of the table");
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  // The leaves' rows, each thread a stretch of the leaves in the walk's order.
  constexpr std::size_t kLeavesPerThread = 64;
  const std::size_t used = std::clamp<std::size_t>(leaves.size() / kLeavesPerThread, 1, parts);
  const auto read_part = [&](std::size_t part) {
    const std::size_t end = leaves.size() * (part + 1) / used;
    for (std::size_t i = leaves.size() * part / used; i < end && !Aborted(); ++i)
      if (!leaves[i].read) read_leaf(leaves[i], part);
  };
  if (used == 1) {
    read_part(0);
  } else {
    std::vector<std::exception_ptr> errors(used);
    {
      std::vector<std::jthread> readers;
      for (std::size_t part = 0; part < used; ++part)
        readers.emplace_back([&, part] {
          try {
            read_part(part);
          } catch (...) {
            errors[part] = std::current_exception();
          }
        });
    }
    for (const std::exception_ptr& error : errors)
      if (error) std::rethrow_exception(error);
  }
  std::size_t key_count = live_keys_.size();
  for (const std::vector<TLiveKey>& part : keys) key_count += part.size();
  live_keys_.reserve(key_count);
  for (const TStep& step : steps) {
    if (!step.damage.empty()) {
      NoteTreeDamage(step.damage);
    } else if (!step.is_leaf) {
      live_order_.push_back(step.page);
    } else if (const TLeafRead& leaf = leaves[step.leaf]; leaf.read) {  // not read: stopped
      if (!leaf.fits) {
        NoteTreeDamage("page " + std::to_string(leaf.page + 1) + " holds records that are not the table's");
        continue;
      }
      const std::vector<TLiveKey>& part = keys[leaf.part];
      live_keys_.insert(live_keys_.end(), part.begin() + static_cast<std::ptrdiff_t>(leaf.keys_begin),
                        part.begin() + static_cast<std::ptrdiff_t>(leaf.keys_end));
      live_cell_bytes_ += leaf.cell_bytes;
      live_leaves_.push_back({leaf.first_row, leaf.page});
      pages_.Mark(leaf.page, kLiveTree);
      live_order_.push_back(leaf.page);
    }
  }
}

bool TTableTree::ReadLeafKeys(std::uint32_t p, std::int64_t lower, std::int64_t upper, std::vector<TLiveKey>& keys,
                               std::int64_t& first_row, std::int64_t& cell_bytes) const {
  first_row = std::numeric_limits<std::int64_t>::max();
  cell_bytes = 0;
  const auto page = pages_.PageBytes(p);
  TBTreePageHeader header;
  if (!pages_.ReadTablePageHeader(p, header)) return false;
  const std::int64_t usable_end = pages_.UsableEnd(page);
  const std::size_t mark = keys.size();
  bool fits = true;
  ForEachCellPointer(page, TPageMap::HeaderOffset(p) + header.size, header.cell_count, usable_end, [&](std::int64_t offset) {
    TTableLeafCell cell;
    if (!fits || !DecodeTableLeafCell(page, offset, usable_end, pages_.UsableSize(), cell)) return;
    const std::int64_t first_serial = cell.header_pos + cell.header_varint_length;
    int length = 0;
    const std::int64_t header_end = cell.header_pos + DecodeVarint(page, cell.header_pos, length);
    TRecordHeaderInfo info;
    if (!ScanRecordHeader(page, first_serial, header_end, info)) return;
    if (cell.row_id <= lower || cell.row_id > upper || (table_.column_count_known && info.serial_count > table_.column_count)) {
      fits = false;
      return;
    }
    first_row = std::min(first_row, cell.row_id);
    cell_bytes += cell.cell_end - offset;
    keys.push_back({static_cast<std::uint64_t>(cell.row_id),
                    RecordCopyKey(page.first(static_cast<std::size_t>(cell.local_end)), first_serial, header_end,
                                  info.content_size)});
  });
  if (!fits) keys.resize(mark);
  return fits;
}

bool TTableTree::RegisterLiveLeaf(std::uint32_t p, std::int64_t lower, std::int64_t upper) {
  std::int64_t first_row = 0, cell_bytes = 0;
  if (!ReadLeafKeys(p, lower, upper, live_keys_, first_row, cell_bytes)) return false;
  live_cell_bytes_ += cell_bytes;
  live_leaves_.push_back({first_row, p});
  return true;
}

std::size_t TTableTree::ExpectedCarvedRecords() const {
  // As many records as fit, at the live records' mean size, into the bytes the carve looks
  // at: the freelist's pages and what the table's leaves do not fill with live cells. Capped,
  // so that a file of tiny records reserves no more than a small part of its size.
  constexpr std::int64_t kMinRecordBytes = 16;
  const auto live = static_cast<std::int64_t>(live_keys_.size());
  const std::int64_t mean = live > 0 ? std::max(live_cell_bytes_ / live, kMinRecordBytes) : 256;
  const auto pages = static_cast<std::int64_t>(CarvedPageCount());
  const std::int64_t free_bytes = std::max<std::int64_t>(pages * pages_.UsableSize() - live_cell_bytes_ - 2 * live, 0);
  const auto cap = static_cast<std::int64_t>(pages_.Image().size() / 512);
  return static_cast<std::size_t>(std::min(free_bytes / mean, cap) + 64);
}

std::size_t TTableTree::CarvedPageCount() const {
  return freelist_leaves_.size() + freelist_trunks_.size() + live_leaves_.size();
}

void TTableTree::FinishLiveKeys() {
  // The tables are sized once for every live row, and for the records the carve expects; those
  // of a large table are filled side by side, the copy keys on a thread of their own. The row
  // ids come in the tree's order, ascending in a sound tree: their set is laid out in that order
  // (a bitmap over their range, mostly), so that the carve, which goes through the pages in
  // the same order and meets row ids near those of the page, finds them in the cache.
  expected_carved_ = ExpectedCarvedRecords();
  expected_pages_ = CarvedPageCount();
  constexpr std::size_t kKeysForThread = 16384;
  const auto fill_copies = [this] {
    live_copy_keys_.Reserve(live_keys_.size());
    for (const auto& [row_id, copy_key] : live_keys_)
      if (copy_key != 0) live_copy_keys_.Insert(copy_key);
  };
  std::exception_ptr error;
  {
    std::jthread copies;
    if (live_keys_.size() >= kKeysForThread && UsableProcessorCount() > 1) {
      copies = std::jthread([&] {
        try {
          fill_copies();
        } catch (...) {
          error = std::current_exception();
        }
      });
    } else {
      fill_copies();
    }
    std::vector<std::uint64_t> row_ids(live_keys_.size());
    std::transform(live_keys_.begin(), live_keys_.end(), row_ids.begin(), [](const auto& key) { return key.first; });
    live_row_ids_.Assign(row_ids);
  }
  if (error) std::rethrow_exception(error);
  live_keys_.clear();
  live_keys_.shrink_to_fit();
}

bool TTableTree::ReadLivePayload(std::uint32_t p, std::int64_t offset, std::int64_t& row_id,
                                  std::int64_t& first_serial, std::int64_t& header_end) {
  const auto page = pages_.PageBytes(p);
  TTableLeafCell cell;
  if (!DecodeTableLeafCell(page, offset, pages_.UsableEnd(page), pages_.UsableSize(), cell)) return false;
  row_id = cell.row_id;
  int length = 0;
  const std::int64_t header_size = DecodeVarint(page, cell.header_pos, length);
  first_serial = cell.header_varint_length;
  header_end = header_size;
  live_payload_.assign(page.begin() + static_cast<std::ptrdiff_t>(cell.header_pos),
                       page.begin() + static_cast<std::ptrdiff_t>(cell.local_end));
  if (!cell.overflows) return true;
  // The overflow chain, each page once, none of the table's b-tree or the freelist's trunks.
  chain_.Begin(pages_.PageCount());
  const std::int64_t wanted = std::min(cell.payload_size, kMaxLivePayload);
  std::uint32_t next = ReadBigEndian32(page, static_cast<std::size_t>(cell.local_end));
  while (next != 0 && static_cast<std::int64_t>(live_payload_.size()) < wanted && pages_.ValidPageNumber(next)) {
    const std::uint32_t index = next - 1;
    if (chain_.Visited(index) || (pages_.Kind(index) & (kLiveTree | kFreelistTrunk)) != 0) break;
    chain_.Visit(index);
    const auto overflow = pages_.PageBytes(index);
    const std::int64_t content_end = pages_.UsableEnd(overflow);
    // An overflow page: the next one's page number, then its share of the payload.
    if (content_end <= kPageNumberSize) break;
    const std::int64_t take =
        std::min(wanted - static_cast<std::int64_t>(live_payload_.size()), content_end - kPageNumberSize);
    live_payload_.insert(live_payload_.end(), overflow.begin() + kPageNumberSize,
                         overflow.begin() + kPageNumberSize + take);
    next = ReadBigEndian32(overflow, 0);
  }
  return true;
}

void TTableTree::ReadLiveRecords(const TLiveRecordEvent& row) {
  TKeyTable delivered;
  delivered.Reserve(live_row_ids_.Count());
  TCarvedRecord record;
  for (const auto& [first_row, p] : live_leaves_) {
    if (Aborted()) return;
    (void)first_row;
    const auto page = pages_.PageBytes(p);
    TBTreePageHeader header;
    if (!pages_.ReadTablePageHeader(p, header)) continue;
    cells_.ReadLive(pages_, page, TPageMap::HeaderOffset(p) + header.size, header.cell_count, pages_.UsableEnd(page), true);
    const std::vector<std::int64_t> cells = cells_.Live();
    for (const std::int64_t cell : cells) {
      std::int64_t row_id = 0, first_serial = 0, header_end = 0;
      if (!ReadLivePayload(p, cell, row_id, first_serial, header_end)) continue;
      if (!delivered.Insert(static_cast<std::uint64_t>(row_id))) continue;
      const TRecordStream stream(live_payload_);
      record.Reset(stream, first_serial);
      if (!record.ReadTypesTo(header_end)) continue;
      row(row_id, record);
    }
  }
}
