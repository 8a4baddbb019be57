// The table's place in the file: the database header (or the page size the pages show), the
// schema's entry of the table, the freelist, and the schema's other b-trees.
#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "platform/base/utf.h"
#include "recovery/btree_page.h"
#include "recovery/carved_record.h"
#include "recovery/record_decoders.h"
#include "recovery/table_tree.h"

namespace {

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

}  // namespace

std::uint32_t TTableTree::FindTableRootPage(const std::string& name) {
  if (!pages_.HeaderOk() && !pages_.ReadHeader()) return 0;
  WalkSchema(name);
  return live_root_;
}

bool TTableTree::PrepareSchema() {
  const int state = damage_.Damaged ? 2 : 1;
  if (schema_state_ >= state) return pages_.HeaderOk();
  schema_state_ = state;
  if (!pages_.HeaderOk()) pages_.ReadHeader();
  if (damage_.Damaged && (!pages_.HeaderOk() || !pages_.HasMagic())) {
    // The header itself is damaged: what it says of the pages cannot be trusted.
    live_root_ = 0;
    stale_roots_.clear();
    if (!pages_.InferPageSize([this] { return Aborted(); })) return false;
    WriteLog("The header of " + file_path_ + " is damaged; its pages show a page size of " +
             std::to_string(pages_.PageSize()));
  }
  if (!pages_.HeaderOk()) return false;
  if (live_root_ < 2) WalkSchema(table_name_);
  if (live_root_ < 2 && damage_.Damaged) FindSchemaEntryAnywhere(table_name_);
  return true;
}

const std::string& TTableTree::TableSql() {
  PrepareSchema();
  return table_sql_;
}

void TTableTree::WalkSchema(const std::string& name) {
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

void TTableTree::FindSchemaEntryAnywhere(const std::string& name) {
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
      WriteLog("The schema of " + file_path_ + " is damaged; the table " + name + " was found on page " +
               std::to_string(p + 1));
      break;
    }
  }
  std::erase(stale_roots_, live_root_);
}

std::int64_t TTableTree::ParseMasterRecord(std::uint32_t p, std::int64_t cell, const std::string& name,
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

void TTableTree::CollectFreelistPages() {
  freelist_trunks_.clear();
  freelist_leaves_.clear();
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
    freelist_trunks_.push_back(index);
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
    freelist_leaves_.insert(freelist_leaves_.end(), leaves.begin() + static_cast<std::ptrdiff_t>(*it),
                             leaves.begin() + static_cast<std::ptrdiff_t>(end));
    end = *it;
  }
}

void TTableTree::FindFreelistTrunks() {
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
    freelist_trunks_.push_back(p);
    for (const std::uint32_t leaf : leaves) {
      pages_.Mark(leaf, kFreelistLeaf);
      freelist_leaves_.push_back(leaf);
    }
  }
}

bool TTableTree::PopUnclassifiedTreePage(std::vector<std::uint32_t>& stack, std::uint32_t& p,
                                         TBTreePageHeader& header) {
  while (!stack.empty() && !Aborted()) {
    p = stack.back();
    stack.pop_back();
    if (p >= pages_.PageCount() || pages_.Kind(p) != kUnknown) continue;
    if (ReadBTreePageHeader(pages_.PageBytes(p), TPageMap::HeaderOffset(p), header)) return true;
  }
  return false;
}

void TTableTree::MarkOtherTrees() {
  // The schema's own pages, and every b-tree its readable entries name besides the table's.
  std::vector<std::uint32_t> roots;
  std::vector<std::uint32_t> stack{0};
  std::uint32_t p = 0;
  TBTreePageHeader header;
  while (PopUnclassifiedTreePage(stack, p, header)) {
    const auto page = pages_.PageBytes(p);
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
    while (PopUnclassifiedTreePage(stack, p, header)) {
      const auto page = pages_.PageBytes(p);
      const bool interior = header.type == kTableInteriorPage || header.type == kIndexInteriorPage;
      if (!interior && header.type != kTableLeafPage && header.type != kIndexLeafPage) continue;
      pages_.Mark(p, kOtherTree);
      if (!interior) continue;
      const std::int64_t usable_end = pages_.UsableEnd(page);
      cells_.ReadLive(pages_, page, header.size, header.cell_count, usable_end, false);
      cells_.PushChildren(pages_, page, header.right_child, usable_end, stack);
    }
  }
}
