#pragma once
// The pieces of the SQLite file format that the carving engine reads: b-tree page headers,
// table-leaf cells and record headers. Everything works on bounded spans and checks each
// offset against them; malformed bytes give `false`, never a read outside the span.
#include <cstddef>
#include <cstdint>
#include <span>

// The database header: the file's first bytes; the first page's b-tree header follows it.
constexpr std::size_t kDatabaseHeaderSize = 100;
constexpr std::size_t kPageSizeField = 16;         // 2 bytes; the value 1 means 65536
constexpr std::size_t kReservedBytesField = 20;    // 1 byte: bytes at each page's end that no cell uses
constexpr std::size_t kFreelistTrunkField = 32;    // 4 bytes: the first freelist trunk's page number
constexpr std::uint32_t kMinPageSize = 512;        // a page size is a power of two in [512, 65536]
constexpr std::uint32_t kMaxPageSize = 65536;
constexpr std::uint32_t kMinUsableSize = 480;      // the reserved bytes leave a page at least this many

// Page types: the first byte of a b-tree page's header.
constexpr std::uint8_t kIndexInteriorPage = 2;
constexpr std::uint8_t kTableInteriorPage = 5;
constexpr std::uint8_t kIndexLeafPage = 10;
constexpr std::uint8_t kTableLeafPage = 13;
// A leaf's page header is 8 bytes; an interior page's 12, the right-most child's page number
// (4 bytes) at its byte 8.
constexpr std::uint32_t kLeafHeaderSize = 8;
constexpr std::uint32_t kInteriorHeaderSize = 12;
constexpr std::uint32_t kRightChildField = 8;
// The cell-pointer array follows the page header: a 2-byte offset in the page per cell.
constexpr std::uint32_t kCellPointerSize = 2;
// A page number, as cells, overflow pages and freelist trunks hold it: 4 bytes, big-endian.
// An interior table cell is a child's page number followed by a row-id varint; an overflow
// page begins with the next overflow page's number.
constexpr std::uint32_t kPageNumberSize = 4;
// A freeblock begins with the next block's offset and its own size, 2 bytes each.
constexpr std::uint32_t kFreeblockHeaderSize = 4;
// A freelist trunk page: the next trunk's page number, its leaf count, then a page number per
// leaf.
constexpr std::uint32_t kTrunkCountField = 4;
constexpr std::uint32_t kTrunkLeavesField = 8;

struct TBTreePageHeader {
  std::uint8_t type = 0;
  std::uint32_t first_freeblock = 0;
  std::uint32_t cell_count = 0;
  std::uint32_t content_start = 0;  // 0 in the file means 65536
  std::uint32_t right_child = 0;    // interior pages only (a file page number)
  std::uint32_t size = 0;           // 8 for leaves, 12 for interior pages
};

// Reads the header that starts at `offset` (100 on the first page). False when the bytes
// are not there.
bool ReadBTreePageHeader(std::span<const std::uint8_t> page, std::size_t offset, TBTreePageHeader& header);

// Bytes of a table-leaf payload of `payload_size` bytes that stay on the page, the rest going
// to overflow pages, for pages of `usable_size` usable bytes.
std::int64_t TableLeafLocalSize(std::int64_t payload_size, std::uint32_t usable_size);

// A record header: the serial types that run from `first_serial` to `header_end`.
struct TRecordHeaderInfo {
  std::int64_t serial_count = 0;
  std::int64_t content_size = 0;  // bytes of the record body
  // Where the serial types are kept as they are read (the first types.size() of them; none
  // when empty), so that a reader of the record need not decode them again.
  std::span<std::int64_t> types;
};
// Reads the serial types from `first_serial` up to exactly `header_end`; false when a varint
// does not end there, leaves the bytes, or is a reserved type. Keeps them in `info.types`.
bool ScanRecordHeader(std::span<const std::uint8_t> bytes, std::int64_t first_serial, std::int64_t header_end,
                      TRecordHeaderInfo& info);
// Reads `count` serial types from `first_serial`; `header_end` receives where they end. With
// `max_record_bytes` (not negative), false as soon as the types read and the body they name
// take more bytes than that.
bool ScanSerialTypes(std::span<const std::uint8_t> bytes, std::int64_t first_serial, std::int64_t count,
                     std::int64_t& header_end, TRecordHeaderInfo& info, std::int64_t max_record_bytes = -1);

// A table-leaf cell read forward from its start.
struct TTableLeafCell {
  std::int64_t payload_size = 0;
  std::int64_t row_id = 0;
  std::int64_t header_pos = 0;    // where the record's header-size varint starts
  int header_varint_length = 0;   // bytes of that varint
  std::int64_t local_size = 0;    // payload bytes on this page
  std::int64_t local_end = 0;     // header_pos + local_size
  std::int64_t cell_end = 0;      // after the overflow page number, when there is one
  bool overflows = false;
};
// Decodes the cell at `offset`, all of it lying below `limit`, and checks that its record
// header agrees with the payload size. False for anything that is not such a cell.
bool DecodeTableLeafCell(std::span<const std::uint8_t> page, std::int64_t offset, std::int64_t limit,
                         std::uint32_t usable_size, TTableLeafCell& cell);

// A 64-bit fingerprint of a run of bytes (the record bytes that tell copies of one row apart).
std::uint64_t FingerprintBytes(std::span<const std::uint8_t> bytes);

// The fingerprint of a record's serial types (from `first_serial` to `header_end`) and first
// body bytes (up to 64 of `content_size`); 0 when those bytes are not all there. A carved
// record with a live record's key is a copy of that row (left behind by b-tree balancing,
// perhaps with an overwritten tail) or an older version of it.
std::uint64_t RecordCopyKey(std::span<const std::uint8_t> bytes, std::int64_t first_serial, std::int64_t header_end,
                            std::int64_t content_size);
