// The engine's view of the file's structure: the header, the schema, the freelist and the
// table's b-tree, with what it does when these are damaged (the page size the pages show, the
// schema entry found on any page, leaves no readable tree reaches), and the live records read
// from the table's pages without SQLite.
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#include "foundation/log.h"
#include "platform/base/thread.h"
#include "platform/base/utf.h"
#include "recovery/btree_page.h"
#include "recovery/carved_record.h"
#include "recovery/page_cells.h"
#include "recovery/parser_info.h"
#include "recovery/record_decoders.h"

namespace {

// A live record read with its overflow pages is cut here.
constexpr std::int64_t kMaxLivePayload = 32 * 1024 * 1024;
// Reads a column of a schema record as text; other types are skipped.
std::string ReadColumnText(std::int64_t serial_type, TRecordStream& stream) {
  if (serial_type >= 13 && serial_type % 2 == 1) return ReadSerialText(serial_type, stream);
  stream.Skip(std::max<std::int64_t>(SerialTypeContentSize(serial_type), 0));
  return {};
}

// The first four columns of a schema record (type, name, table name, root page), read leniently
// from the page: a stale entry may have lost its tail.
struct TSchemaEntry {
  std::string name;
  std::string table;
  std::int64_t root = 0;
};

bool ReadSchemaEntry(std::span<const std::uint8_t> page, std::int64_t cell, TSchemaEntry& entry) {
  if (cell < 0 || cell >= static_cast<std::int64_t>(page.size())) return false;
  TRecordStream stream(page, cell);
  ReadVarint(stream);  // payload size
  ReadVarint(stream);  // row id: a full varint (schemas of more than 127 entries are common)
  const std::int64_t header_pos = stream.Position();
  const std::int64_t header_size = ReadVarint(stream);
  if (header_size <= 1 || header_size > 1000) return false;
  std::int64_t serial_types[4];
  int count = 0;
  while (count < 4 && stream.Position() < header_pos + header_size && !stream.AtEnd())
    serial_types[count++] = ReadVarint(stream);
  if (count < 4) return false;
  stream.Seek(header_pos + header_size);
  ReadColumnText(serial_types[0], stream);  // type
  entry.name = ReadColumnText(serial_types[1], stream);
  entry.table = ReadColumnText(serial_types[2], stream);
  entry.root = ReadSerialInteger(serial_types[3], stream);
  return true;
}

// Whether the page's cells read as a table leaf's: each a whole cell whose record header
// agrees with its payload size, in rising row-id order.
bool LeafCellsFit(std::span<const std::uint8_t> page, std::uint32_t header_offset, std::uint32_t count,
                  std::int64_t usable_end, std::uint32_t usable_size) {
  const std::int64_t ptr_begin = header_offset + kLeafHeaderSize;
  const std::int64_t ptr_end = ptr_begin + kCellPointerSize * static_cast<std::int64_t>(count);
  if (ptr_end > usable_end) return false;
  std::int64_t last = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t cell = ReadBigEndian16(page, static_cast<std::size_t>(ptr_begin + kCellPointerSize * i));
    TTableLeafCell decoded;
    if (cell < ptr_end || !DecodeTableLeafCell(page, cell, usable_end, usable_size, decoded)) return false;
    if (i > 0 && decoded.row_id <= last) return false;
    last = decoded.row_id;
  }
  return true;
}

// Whether they read as a table interior page's: a right-most child and cells of a child page
// and a row id each, children pages of the file other than this one, row ids rising.
bool InteriorCellsFit(std::span<const std::uint8_t> page, std::uint32_t header_offset, std::uint32_t count,
                      std::int64_t usable_end, std::uint32_t page_count, std::uint32_t self) {
  const std::int64_t ptr_begin = header_offset + kInteriorHeaderSize;
  const std::int64_t ptr_end = ptr_begin + kCellPointerSize * static_cast<std::int64_t>(count);
  if (ptr_end > usable_end) return false;
  const auto is_child = [&](std::uint32_t child) { return child >= 1 && child <= page_count && child != self + 1; };
  if (!is_child(ReadBigEndian32(page, header_offset + kRightChildField))) return false;
  const auto bytes = page.first(static_cast<std::size_t>(usable_end));
  std::int64_t last = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t cell = ReadBigEndian16(page, static_cast<std::size_t>(ptr_begin + kCellPointerSize * i));
    // An interior cell: the child's page number and a row id of at least one byte.
    if (cell < ptr_end || cell + kPageNumberSize + 1 > usable_end ||
        !is_child(ReadBigEndian32(page, static_cast<std::size_t>(cell))))
      return false;
    int length = 0;
    const std::int64_t key = DecodeVarint(bytes, cell + kPageNumberSize, length);
    if (length == 0 || (i > 0 && key <= last)) return false;
    last = key;
  }
  return true;
}

struct TBoundedPage {
  std::uint32_t page;
  std::int64_t lower;  // the row ids below it lie above this
  std::int64_t upper;  // and at or below this
};

}  // namespace

std::uint32_t TParserInfo::FindTableRootPage(const std::string& name) {
  if (!pages_.HeaderOk() && !pages_.ReadHeader()) return 0;
  WalkSchema(name);
  return live_root_;
}

void TParserInfo::SetDamaged(const std::string& reason) { damage_.Note(reason); }

void TParserInfo::NoteTreeDamage(const std::string& reason) {
  if (!tree_damaged_) WriteLog("The table " + TableName + " of " + FilePath + " is damaged: " + reason);
  tree_damaged_ = true;
  damage_.Note(reason);
}

bool TParserInfo::PrepareSchema() {
  const int state = damage_.Damaged ? 2 : 1;
  if (schema_state_ >= state) return pages_.HeaderOk();
  schema_state_ = state;
  if (!pages_.HeaderOk()) pages_.ReadHeader();
  if (damage_.Damaged && (!pages_.HeaderOk() || !pages_.HasMagic())) {
    // The header itself is damaged: what it says of the pages cannot be trusted.
    live_root_ = 0;
    stale_roots_.clear();
    if (!pages_.InferPageSize([this] { return Aborted(); })) return false;
    WriteLog("The header of " + FilePath + " is damaged; its pages show a page size of " +
             std::to_string(pages_.PageSize()));
  }
  if (!pages_.HeaderOk()) return false;
  if (live_root_ < 2) WalkSchema(TableName);
  if (live_root_ < 2 && damage_.Damaged) FindSchemaEntryAnywhere(TableName);
  return true;
}

const std::string& TParserInfo::TableSql() {
  PrepareSchema();
  return table_sql_;
}

bool TParserInfo::PrepareTable() {
  if (!PrepareSchema()) return false;
  if (prepared_) return has_table_;
  prepared_ = true;
  if (live_root_ < 2 && stale_roots_.empty() && !damage_.Damaged) return false;
  CollectFreelistPages();
  if (live_root_ >= 2) CollectLiveTree(live_root_, prepare_threads_);
  if (damage_.Damaged) AdoptOrphanLeaves();
  FinishLiveKeys();
  has_table_ = live_root_ >= 2 || !stale_roots_.empty() || !live_order_.empty();
  return has_table_;
}

void TParserInfo::WalkSchema(const std::string& name) {
  live_root_ = 0;
  stale_roots_.clear();
  std::vector<std::uint8_t> seen(pages_.PageCount(), 0);
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty() && !Aborted()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    if (p >= pages_.PageCount() || seen[p] != 0) continue;
    seen[p] = 1;
    const auto page = pages_.PageBytes(p);
    TBTreePageHeader header;
    if (!ReadBTreePageHeader(page, TPageMap::HeaderOffset(p), header)) continue;
    const bool leaf = header.type == kTableLeafPage;
    if (!leaf && header.type != kTableInteriorPage) continue;
    const std::int64_t usable_end = pages_.UsableEnd(page);
    const std::int64_t ptr_begin = TPageMap::HeaderOffset(p) + header.size;
    cells_.ReadLive(pages_, page, static_cast<std::uint32_t>(ptr_begin), header.cell_count, usable_end, leaf);
    const std::int64_t ptr_end = ptr_begin + 2 * static_cast<std::int64_t>(cells_.Live().size());
    // Entries a stale pointer still names are extra sources, never a replacement of the live one.
    cells_.ReadStale(pages_, page, ptr_end, std::min<std::int64_t>(header.content_start, usable_end));
    for (const std::int64_t cell : cells_.Stale()) {
      const std::int64_t root = ParseMasterRecord(p, cell, name);
      if (root >= 2 && root <= 0xFFFFFFFF &&
          std::find(stale_roots_.begin(), stale_roots_.end(), static_cast<std::uint32_t>(root)) == stale_roots_.end())
        stale_roots_.push_back(static_cast<std::uint32_t>(root));
    }
    if (leaf) {
      const std::vector<std::int64_t> cells = cells_.Live();
      for (const std::int64_t cell : cells) {
        if (live_root_ != 0) break;
        std::string sql;
        const std::int64_t root = ParseMasterRecord(p, cell, name, &sql);
        if (root != 0 && root <= 0xFFFFFFFF) {
          live_root_ = static_cast<std::uint32_t>(root);
          table_sql_ = std::move(sql);
          schema_walked_ = true;
        }
      }
      continue;
    }
    cells_.PushChildren(pages_, page, header.right_child, usable_end, stack);
  }
  if (live_root_ < 2) live_root_ = 0;
  std::erase(stale_roots_, live_root_);
}

void TParserInfo::FindSchemaEntryAnywhere(const std::string& name) {
  // Page 1 (or the schema's other pages) cannot be walked: any table leaf of the file that is
  // not on the freelist may hold the schema's entry of the table.
  for (std::uint32_t p = 0; p < pages_.PageCount() && live_root_ == 0 && !Aborted(); ++p) {
    if ((pages_.Kind(p) & (kFreelistTrunk | kFreelistLeaf)) != 0) continue;
    const auto page = pages_.PageBytes(p);
    TBTreePageHeader header;
    if (!ReadBTreePageHeader(page, TPageMap::HeaderOffset(p), header) || header.type != kTableLeafPage) continue;
    cells_.ReadLive(pages_, page, TPageMap::HeaderOffset(p) + header.size, header.cell_count, pages_.UsableEnd(page), true);
    const std::vector<std::int64_t> cells = cells_.Live();
    for (const std::int64_t cell : cells) {
      std::string sql;
      const std::int64_t root = ParseMasterRecord(p, cell, name, &sql);
      if (root < 2 || root > 0xFFFFFFFF) continue;
      // Only an entry whose statement creates a table counts (a garbled copy does not).
      if (sql.empty()) continue;
      live_root_ = static_cast<std::uint32_t>(root);
      table_sql_ = std::move(sql);
      WriteLog("The schema of " + FilePath + " is damaged; the table " + name + " was found on page " +
               std::to_string(p + 1));
      break;
    }
  }
  std::erase(stale_roots_, live_root_);
}

std::int64_t TParserInfo::ParseMasterRecord(std::uint32_t p, std::int64_t cell, const std::string& name,
                                            std::string* sql) {
  const auto page = pages_.PageBytes(p);
  TSchemaEntry entry;
  if (!ReadSchemaEntry(page.first(static_cast<std::size_t>(pages_.UsableEnd(page))), cell, entry)) return 0;
  if (!SameText(entry.name, name) || !SameText(entry.table, name)) return 0;
  if (entry.root <= 0) return 0;
  if (sql != nullptr) {
    // The statement is the fifth column, read from the whole payload (it may continue on
    // overflow pages).
    std::int64_t row_id = 0, first_serial = 0, header_end = 0;
    if (ReadLivePayload(p, cell, row_id, first_serial, header_end)) {
      TRecordStream stream(live_payload_);
      TCarvedRecord record;
      record.Reset(stream, first_serial);
      if (record.ReadTypesTo(header_end) && record.Count() >= 5 && record.Complete(4))
        *sql = record.Text(4);
    }
  }
  return entry.root;
}

void TParserInfo::CollectFreelistPages() {
  FreelistTrunkPages.clear();
  FreelistLeafPages.clear();
  if (pages_.HeaderInferred()) {
    FindFreelistTrunks();
    return;
  }
  std::vector<std::uint32_t> leaves;
  std::vector<std::size_t> group_begin;
  const std::uint32_t max_leaves = (pages_.UsableSize() - kTrunkLeavesField) / kPageNumberSize;
  std::uint32_t trunk = pages_.FirstFreelistTrunk();
  while (trunk != 0 && !Aborted()) {
    if (!pages_.ValidPageNumber(trunk) || (pages_.Kind(trunk - 1) & kFreelistTrunk) != 0) break;
    const std::uint32_t index = trunk - 1;
    const auto page = pages_.PageBytes(index);
    if (page.size() < kTrunkLeavesField) break;
    pages_.Mark(index, kFreelistTrunk);
    FreelistTrunkPages.push_back(index);
    // The leaf count, cut to what the page can hold.
    const std::uint32_t count =
        std::min({ReadBigEndian32(page, kTrunkCountField), max_leaves,
                  static_cast<std::uint32_t>((page.size() - kTrunkLeavesField) / kPageNumberSize)});
    group_begin.push_back(leaves.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t leaf = ReadBigEndian32(page, kTrunkLeavesField + kPageNumberSize * static_cast<std::size_t>(i));
      if (!pages_.ValidPageNumber(leaf) || (pages_.Kind(leaf - 1) & (kFreelistLeaf | kFreelistTrunk)) != 0) continue;
      pages_.Mark(leaf - 1, kFreelistLeaf);
      leaves.push_back(leaf - 1);
    }
    trunk = ReadBigEndian32(page, 0);
  }
  // Leaves of the last trunk of the chain first.
  std::size_t end = leaves.size();
  for (auto it = group_begin.rbegin(); it != group_begin.rend(); ++it) {
    FreelistLeafPages.insert(FreelistLeafPages.end(), leaves.begin() + static_cast<std::ptrdiff_t>(*it),
                             leaves.begin() + static_cast<std::ptrdiff_t>(end));
    end = *it;
  }
}

void TParserInfo::FindFreelistTrunks() {
  // The header that named the first trunk is gone; the trunks are known by their shape: the
  // next trunk (or 0), a leaf count the page can hold, and that many distinct pages of the file
  // (no b-tree page begins so: its first byte, a page type, would make the next trunk's number
  // larger than any file's).
  const std::uint32_t max_leaves = (pages_.UsableSize() - kTrunkLeavesField) / kPageNumberSize;
  std::vector<std::uint32_t> leaves;
  for (std::uint32_t p = 1; p < pages_.PageCount() && !Aborted(); ++p) {
    if (pages_.Kind(p) != kUnknown) continue;
    const auto page = pages_.PageBytes(p);
    if (page.size() < kTrunkLeavesField) continue;
    const std::uint32_t next = ReadBigEndian32(page, 0);
    const std::uint32_t count = ReadBigEndian32(page, kTrunkCountField);
    if ((next != 0 && !pages_.ValidPageNumber(next)) || count == 0 || count > max_leaves ||
        kTrunkLeavesField + kPageNumberSize * count > page.size())
      continue;
    leaves.clear();
    bool shaped = true;
    for (std::uint32_t i = 0; i < count && shaped; ++i) {
      const std::uint32_t leaf = ReadBigEndian32(page, kTrunkLeavesField + kPageNumberSize * static_cast<std::size_t>(i));
      shaped = pages_.ValidPageNumber(leaf) && leaf != p + 1 && (pages_.Kind(leaf - 1) & (kFreelistTrunk | kFreelistLeaf)) == 0 &&
               std::find(leaves.begin(), leaves.end(), leaf - 1) == leaves.end();
      leaves.push_back(leaf - 1);
    }
    if (!shaped) continue;
    pages_.Mark(p, kFreelistTrunk);
    FreelistTrunkPages.push_back(p);
    for (const std::uint32_t leaf : leaves) {
      pages_.Mark(leaf, kFreelistLeaf);
      FreelistLeafPages.push_back(leaf);
    }
  }
}

void TParserInfo::CollectLiveTree(std::uint32_t root, int threads) {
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

std::string TParserInfo::CheckPageType(std::uint32_t p, const TBTreePageHeader& header) {
  if (header.cell_count == 0 || (header.type != kTableLeafPage && header.type != kTableInteriorPage)) return {};
  const auto page = pages_.PageBytes(p);
  const std::uint32_t offset = TPageMap::HeaderOffset(p);
  const std::int64_t usable_end = pages_.UsableEnd(page);
  const bool typed_leaf = header.type == kTableLeafPage;
  const auto leaf_fits = [&] { return LeafCellsFit(page, offset, header.cell_count, usable_end, pages_.UsableSize()); };
  const auto interior_fits = [&] {
    return offset + kInteriorHeaderSize <= page.size() && InteriorCellsFit(page, offset, header.cell_count, usable_end, pages_.PageCount(), p);
  };
  // The other kind's reading is tried first: on a page of the kind its type byte says, it
  // fails at once (a leaf's first cell pointers make no page number).
  if (typed_leaf ? !interior_fits() || leaf_fits() : !leaf_fits() || interior_fits()) return {};
  pages_.Mark(p, kRetyped);
  return "page " + std::to_string(p + 1) + " is typed " + (typed_leaf ? "a leaf" : "an interior page") +
         ", but its cells are those of " + (typed_leaf ? "an interior page" : "a leaf");
}

bool TParserInfo::ReadLeafKeys(std::uint32_t p, std::int64_t lower, std::int64_t upper, std::vector<TLiveKey>& keys,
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
    if (cell.row_id <= lower || cell.row_id > upper || (column_count_known_ && info.serial_count > ColumnCount)) {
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

bool TParserInfo::RegisterLiveLeaf(std::uint32_t p, std::int64_t lower, std::int64_t upper) {
  std::int64_t first_row = 0, cell_bytes = 0;
  if (!ReadLeafKeys(p, lower, upper, live_keys_, first_row, cell_bytes)) return false;
  live_cell_bytes_ += cell_bytes;
  live_leaves_.push_back({first_row, p});
  return true;
}

std::size_t TParserInfo::ExpectedCarvedRecords() const {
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

std::size_t TParserInfo::CarvedPageCount() const {
  return FreelistLeafPages.size() + FreelistTrunkPages.size() + live_leaves_.size();
}

void TParserInfo::FinishLiveKeys() {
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
    carver_.ReserveAccepted(expected_carved_);
  }
  if (error) std::rethrow_exception(error);
  live_keys_.clear();
  live_keys_.shrink_to_fit();
}

void TParserInfo::MarkOtherTrees() {
  // The schema's own pages, and every b-tree its readable entries name besides the table's.
  std::vector<std::uint32_t> roots;
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty() && !Aborted()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    if (p >= pages_.PageCount() || pages_.Kind(p) != kUnknown) continue;
    const auto page = pages_.PageBytes(p);
    TBTreePageHeader header;
    if (!ReadBTreePageHeader(page, TPageMap::HeaderOffset(p), header)) continue;
    if (header.type != kTableLeafPage && header.type != kTableInteriorPage) continue;
    pages_.Mark(p, kOtherTree);
    const std::int64_t usable_end = pages_.UsableEnd(page);
    cells_.ReadLive(pages_, page, TPageMap::HeaderOffset(p) + header.size, header.cell_count, usable_end, header.type == kTableLeafPage);
    if (header.type == kTableInteriorPage) {
      cells_.PushChildren(pages_, page, header.right_child, usable_end, stack);
      continue;
    }
    for (const std::int64_t cell : cells_.Live()) {
      TSchemaEntry entry;
      if (ReadSchemaEntry(page.first(static_cast<std::size_t>(usable_end)), cell, entry) && entry.root >= 2 &&
          entry.root <= pages_.PageCount() && static_cast<std::uint32_t>(entry.root) != live_root_)
        roots.push_back(static_cast<std::uint32_t>(entry.root));
    }
  }
  for (const std::uint32_t root : roots) {
    stack.assign(1, root - 1);
    while (!stack.empty() && !Aborted()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      if (p >= pages_.PageCount() || pages_.Kind(p) != kUnknown) continue;
      const auto page = pages_.PageBytes(p);
      TBTreePageHeader header;
      if (!ReadBTreePageHeader(page, TPageMap::HeaderOffset(p), header)) continue;
      const bool interior = header.type == kTableInteriorPage || header.type == 2;
      if (!interior && header.type != kTableLeafPage && header.type != 10) continue;
      pages_.Mark(p, kOtherTree);
      if (!interior) continue;
      const std::int64_t usable_end = pages_.UsableEnd(page);
      cells_.ReadLive(pages_, page, header.size, header.cell_count, usable_end, false);
      cells_.PushChildren(pages_, page, header.right_child, usable_end, stack);
    }
  }
}

bool TParserInfo::CellMatchesTable(std::span<const std::uint8_t> page, std::int64_t offset) {
  TTableLeafCell cell;
  const std::int64_t usable_end = pages_.UsableEnd(page);
  if (!DecodeTableLeafCell(page, offset, usable_end, pages_.UsableSize(), cell)) return false;
  const std::int64_t first_serial = cell.header_pos + cell.header_varint_length;
  int length = 0;
  const std::int64_t header_end = cell.header_pos + DecodeVarint(page, cell.header_pos, length);
  TRecordHeaderInfo info;
  const auto record = page.first(static_cast<std::size_t>(std::min(cell.local_end, usable_end)));
  if (!ScanRecordHeader(record, first_serial, header_end, info) || info.serial_count > ColumnCount) return false;
  if (!RecordColumnCounts.empty() && !carve_table_.IsLayoutColumnCount(info.serial_count)) return false;
  // The table's own start finder must see a record begin at the first serial type.
  TRecordStream stream(record);
  std::int64_t pos = std::max(offset, first_serial - 2);
  while (pos <= first_serial + 1) {
    stream.Seek(pos);
    const std::int32_t found = StartFinder(stream);
    const std::int64_t after = std::max(stream.Position(), pos + 1);
    if (found >= 0) {
      const std::int64_t start = after - 2 - StartBackOffset;
      if (start == first_serial) return true;
      if (start > first_serial) return false;
    }
    pos = after;
  }
  return false;
}

void TParserInfo::AdoptOrphanLeaves() {
  // Leaves that no readable tree reaches, on no freelist and in no other b-tree: those whose
  // records the table's start finder recognises (most of them) are the table's live pages
  // that a damaged page cut off.
  if (!StartFinder || !pages_.HeaderOk()) return;
  // The other b-trees are known only from a schema that could be walked (a damaged page 1 may
  // look like a b-tree page that names any page).
  if (schema_walked_) MarkOtherTrees();
  std::int64_t adopted = 0;
  for (std::uint32_t p = 1; p < pages_.PageCount() && !Aborted(); ++p) {
    if (pages_.Kind(p) != kUnknown) continue;
    const auto page = pages_.PageBytes(p);
    TBTreePageHeader header;
    if (!ReadBTreePageHeader(page, 0, header) || header.type != kTableLeafPage || header.cell_count == 0) continue;
    cells_.ReadLive(pages_, page, header.size, header.cell_count, pages_.UsableEnd(page), true);
    const std::vector<std::int64_t> cells = cells_.Live();
    int readable = 0;
    int matching = 0;
    for (const std::int64_t cell : cells) {
      TTableLeafCell decoded;
      if (!DecodeTableLeafCell(page, cell, pages_.UsableEnd(page), pages_.UsableSize(), decoded)) continue;
      ++readable;
      matching += CellMatchesTable(page, cell) ? 1 : 0;
    }
    if (matching == 0 || 2 * matching < readable) continue;
    if (!RegisterLiveLeaf(p, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
      continue;
    pages_.Mark(p, kLiveTree);
    live_order_.push_back(p);
    ++adopted;
  }
  if (adopted > 0) {
    TCarveStats orphans;
    orphans.orphan_leaves = adopted;
    carver_.AddStats(orphans);
    std::stable_sort(live_leaves_.begin(), live_leaves_.end());
    WriteLog("Table " + TableName + " of " + FilePath + ": " + std::to_string(carver_.Stats().orphan_leaves) +
             " leaves outside its readable b-tree taken as its own");
  }
}

bool TParserInfo::ReadLivePayload(std::uint32_t p, std::int64_t offset, std::int64_t& row_id,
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

void TParserInfo::ReadLiveRecords(const TLiveRecordEvent& row) {
  if (!PrepareTable()) return;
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
