#pragma once
// Hand-built database images for the engine's edge cases: every page laid out byte by byte.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/fixturegen/fixture_db.h"

class TTestImage {
 public:
  TTestImage(std::uint32_t page_size, std::uint32_t page_count);

  std::size_t PageOffset(std::uint32_t file_page) const { return static_cast<std::size_t>(file_page - 1) * page_size; }
  void Put8(std::uint32_t file_page, std::size_t offset, std::uint8_t value);
  void Put16(std::uint32_t file_page, std::size_t offset, std::uint32_t value);
  void Put32(std::uint32_t file_page, std::size_t offset, std::uint32_t value);
  // A b-tree page header at the page (at byte 100 on page 1): type 13 or 5.
  void PageHeader(std::uint32_t file_page, std::uint8_t type, std::uint32_t first_freeblock, std::uint32_t cell_count,
                  std::uint32_t content_start, std::uint32_t right_child = 0);
  void CellPointer(std::uint32_t file_page, std::uint32_t index, std::uint32_t offset, bool interior = false);
  // Writes a table-leaf cell at the offset; returns its size.
  std::size_t PutCell(std::uint32_t file_page, std::size_t offset, std::int64_t row_id,
                      const std::vector<TFixtureValue>& values);
  // Turns the cell at the offset into a freeblock of `size` bytes (its first four bytes overwritten).
  void MakeFreeblock(std::uint32_t file_page, std::size_t offset, std::uint32_t next, std::uint32_t size);
  void SetFreelist(std::uint32_t first_trunk, std::uint32_t count);
  // Page 1 as a schema leaf with one live entry per table (name, root page).
  void Schema(const std::vector<std::pair<std::string, std::uint32_t>>& tables);

  std::uint32_t page_size;
  std::vector<std::uint8_t> bytes;
};

// A row of the 8-column "items" table of the carving fixture, carrying the marker.
std::vector<TFixtureValue> ItemValues(const std::string& marker, int n, std::size_t body_length = 60);
// Size of the cell PutCell writes for these values and row id.
std::size_t CellSize(std::int64_t row_id, const std::vector<TFixtureValue>& values);
