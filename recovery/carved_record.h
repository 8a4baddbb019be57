#pragma once
// One carved record as a table parser reads it: its serial types, where each column's value
// lies, and typed reads of the values. Every value is read at its own column's offset, so a
// column stored with another type than the parser expects never shifts the columns after it.
//
// A record's serial types are read in one of two ways:
//  - by its header size, when the header-size varint just before the first serial type
//    survived: the types must end exactly where the header says;
//  - by count, when it did not (a freeblock's header overwrote it): exactly the layout's
//    number of serial types is read, the first ones within a few bytes of one byte each.
// Nothing here allocates: the types and offsets live in fixed arrays that a parser reuses.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recovery/parser_info.h"
#include "recovery/table_carve.h"
#include "recovery/record_stream.h"

// What a table's column normally holds. A record read with the wrong layout (or bytes that
// are no record) shows serial types that contradict it.
enum class TColumnKind : std::uint8_t { Any, Integer, Real, Text, Blob };

// Whether a serial type fits the kind: NULL fits every kind; integers fit Integer and Real,
// doubles fit Real; texts fit Text; blobs fit Blob.
bool SerialTypeFits(std::int64_t serial_type, TColumnKind kind);

// The header-size varint (one or two bytes) that ends just before `start` in the stream's
// bytes, with its length; -1 when the bytes before the start cannot be one.
std::int64_t HeaderSizeBefore(const TRecordStream& stream, std::int64_t start, int& varint_length);

class TCarvedRecord;

// Whether the candidate is the first byte after a freeblock's header (the engine hands a
// freeblock over from there) and no NULL stands there: the header took the row id column's
// NULL (see TCarvedRecord::ReadTypesAfterFreedHead).
bool StartsAfterFreedHead(const TRecordStream& stream, bool from_freeblock);

// Reads a candidate's serial types by the header-size varint just before `start`, when the
// bytes there can be one and the types end exactly where it says, no more than `max_count` of
// them. False (record reset) when not.
bool ReadTypesByHeaderSize(TCarvedRecord& record, const TRecordStream& stream, std::int64_t start, int max_count);

class TCarvedRecord {
 public:
  static constexpr int kMaxColumns = 256;

  // Starts a record whose first serial type is at `start` of the stream's bytes.
  void Reset(const TRecordStream& stream, std::int64_t start);
  // Puts a serial type before the ones still to be read (a column whose type byte a
  // freeblock header overwrote).
  void PushType(std::int64_t serial_type);
  // Reads serial types up to `header_end`; true when they end exactly there and each is a
  // valid type. Lays the columns out.
  bool ReadTypesTo(std::int64_t header_end);
  // Reads serial types until `count` are listed (pushed ones included); true when that many
  // were read before the end of the bytes, each valid, the first ones taking fewer than the
  // number read plus `spare_bytes` bytes. Lays the columns out.
  bool ReadTypeCount(int count, int spare_bytes = 10);
  // Reads the serial types of a record whose cell a freeblock's header took the head of: its
  // payload size, row id and header size (one byte each: a record of under 128 bytes, a row
  // id under 128) and the row id column's NULL. The NULL is put first and the other `count`
  // − 1 types are read from the start; the header size they imply (one byte, the NULL's and
  // theirs) and the body must add up to under 128 bytes, and the record must end within its
  // freeblock: within the bytes there, and, where the freeblock's size still stands just
  // before the start (a block found inside other free space), within that size. False
  // (record reset) when not. Lays the columns out.
  bool ReadTypesAfterFreedHead(int count);
  // Takes serial types read already (the engine's) as ReadTypesTo(`header_end`) reads them
  // when they are the varints from the record's start to there. False (nothing taken) when
  // more than kMaxColumns, or when the record holds types already.
  bool TakeTypes(std::span<const std::int64_t> types, std::int64_t header_end);

  // For a record handed over without its overflow pages: only the part of the payload that a
  // page of this usable size keeps is the record's (the next four bytes name the first
  // overflow page, and what follows belongs to others).
  void KeepToPage(std::uint32_t usable_size);

  int Count() const { return count_; }
  // True when no column has a value of its own: every one NULL, 0, 1 or an empty text or
  // blob (a run of zero bytes, or of small numbers, looks like that). No record to show.
  bool AllNull() const;
  // Whether the column's bytes all lie within the record's bytes that are there.
  bool Complete(int column) const { return column >= 0 && column < count_ && offsets_[column + 1] <= limit_; }
  // Whether the record tells the column's value: its bytes are all there, or the record has
  // no such column (a record written before the column was added: NULL). A column whose bytes
  // were overwritten or lie beyond the record's bytes (unknown) does not.
  bool Known(int column) const { return column >= count_ || Complete(column); }
  // Whether a text column begins within the record's bytes but runs past their end: only the
  // start of it is there (a fragment).
  bool TextCut(int column) const;
  std::int64_t Type(int column) const { return column >= 0 && column < count_ ? types_[column] : 0; }
  // True when every listed column's type fits the kind at its index (extra kinds are ignored;
  // columns beyond the kinds must not be there).
  bool KindsMatch(std::span<const TColumnKind> kinds) const;

  // Values by column; a column that is not there, or whose bytes run past the end of the
  // stream, reads as 0, "" or no buffer, except a text, which gives the part of it that is
  // there (the rest of the record was overwritten or lies outside the free area), without a
  // character cut off at its end.
  std::int64_t Integer(int column) const;  // integers; a double is truncated
  double Real(int column) const;           // doubles and integers
  std::string Text(int column) const;      // texts (UTF-8, U+0000 removed, capped at 64 KiB)
  // At most `max_bytes` of the text (the part of it that lies within a freeblock).
  std::string Text(int column, std::int64_t max_bytes) const;
  std::optional<std::vector<std::uint8_t>> Blob(int column) const;

  // The values of a carved record with what it does not know: a column whose bytes are gone
  // sets `unknown_bit` in `unknown` and gives 0 or ""; a text cut off gives the part that is
  // there with the fragment mark ("…") and sets `cut_bit` instead.
  std::int64_t KnownInteger(int column, std::uint32_t& unknown, std::uint32_t unknown_bit) const;
  double KnownReal(int column, std::uint32_t& unknown, std::uint32_t unknown_bit) const;
  std::string KnownText(int column, std::uint32_t& unknown, std::uint32_t unknown_bit,
                        std::uint32_t cut_bit = 0) const;
  // Whether the text (or blob) column holds a control character (0 to 31): addresses and
  // identifiers never do.
  bool HasControlCharacters(int column) const;
  // Whether the text (or blob) column's bytes that are there are UTF-8 (a character cut off at
  // the end of a cut-off value aside). Bytes that are no text at all rarely are; other types
  // count as valid.
  bool ValidText(int column) const;
  // A blob's bytes read as UTF-8 text (addresses that newer layouts store as blobs).
  std::string BlobText(int column) const;
  // The bytes of a text or blob column that are there (all of them for a complete column).
  std::span<const std::uint8_t> ColumnBytes(int column) const;

  // Whether the record runs past the end of the stream (its last columns are not all there).
  bool Truncated() const { return End() > limit_; }
  std::int64_t ColumnOffset(int column) const;  // stream position of the column's value
  std::int64_t BodyStart() const { return offsets_[0]; }
  std::int64_t End() const { return offsets_[count_]; }  // may lie beyond the stream

 private:
  bool ReadOneType();
  bool LayOut();

  std::span<const std::uint8_t> Bytes() const { return bytes_.first(static_cast<std::size_t>(limit_)); }

  std::span<const std::uint8_t> bytes_;
  std::int64_t limit_ = 0;  // the record's bytes end here at the latest
  std::int64_t start_ = 0;
  std::int64_t position_ = 0;  // of the next serial type
  int pushed_ = 0;
  int count_ = 0;
  std::array<std::int64_t, kMaxColumns> types_{};
  std::array<std::int64_t, kMaxColumns + 1> offsets_{};
};

// Keeps a record that the engine hands over without its overflow pages to the part of it that
// lies on its page.
void KeepRecordToPage(TCarvedRecord& record, const TParserInfo& engine);

// Runs the engine once with a table's carver bound to it (made from the engine and `args`),
// on `threads` threads (0: as many as the file's size gains from, see CarveThreads), unbinds
// it, and returns the carver's cut-off flags of the records it added.
template <typename TCarver, typename... TArgs>
std::vector<bool> CarveTable(TParserInfo& engine, int threads, TArgs&&... args) {
  return TTableCarve<TCarver, std::remove_cvref_t<TArgs>...>::Run(engine, threads, std::forward<TArgs>(args)...);
}
