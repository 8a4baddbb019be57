// What the tree walk does where the file is damaged: a page whose type byte contradicts its
// cells is read as what its cells are, and leaves that no readable tree reaches are taken as
// the table's when its start finder recognises their records.
#include <algorithm>
#include <limits>

#include "foundation/log.h"
#include "recovery/btree_page.h"
#include "recovery/record_decoders.h"
#include "recovery/table_tree.h"

namespace {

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

}  // namespace

std::string TTableTree::CheckPageType(std::uint32_t p, const TBTreePageHeader& header) {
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

bool TTableTree::CellMatchesTable(std::span<const std::uint8_t> page, std::int64_t offset) {
  TTableLeafCell cell;
  const std::int64_t usable_end = pages_.UsableEnd(page);
  if (!DecodeTableLeafCell(page, offset, usable_end, pages_.UsableSize(), cell)) return false;
  const std::int64_t first_serial = cell.header_pos + cell.header_varint_length;
  int length = 0;
  const std::int64_t header_end = cell.header_pos + DecodeVarint(page, cell.header_pos, length);
  TRecordHeaderInfo info;
  const auto record = page.first(static_cast<std::size_t>(std::min(cell.local_end, usable_end)));
  if (!ScanRecordHeader(record, first_serial, header_end, info) || info.serial_count > table_.column_count) return false;
  if (!table_.layouts.empty() && !table_.IsLayoutColumnCount(info.serial_count)) return false;
  // The table's own start finder must see a record begin at the first serial type.
  TRecordStream stream(record);
  std::int64_t pos = std::max(offset, first_serial - 2);
  while (pos <= first_serial + 1) {
    stream.Seek(pos);
    const std::int32_t found = table_.finder(stream);
    const std::int64_t after = std::max(stream.Position(), pos + 1);
    if (found >= 0) {
      const std::int64_t start = after - 2 - table_.start_back_offset;
      if (start == first_serial) return true;
      if (start > first_serial) return false;
    }
    pos = after;
  }
  return false;
}

void TTableTree::AdoptOrphanLeaves() {
  // Leaves that no readable tree reaches, on no freelist and in no other b-tree: those whose
  // records the table's start finder recognises (most of them) are the table's live pages
  // that a damaged page cut off.
  if (!table_.finder || !pages_.HeaderOk()) return;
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
    orphan_leaves_ += adopted;
    std::stable_sort(live_leaves_.begin(), live_leaves_.end());
    WriteLog("Table " + table_name_ + " of " + file_path_ + ": " + std::to_string(orphan_leaves_) +
             " leaves outside its readable b-tree taken as its own");
  }
}
