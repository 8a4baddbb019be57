#pragma once
// The base of the small table carvers (notes, note bodies, address-book persons, their
// multi-values and entries, Safari bookmarks): each owns one carving engine over one table and
// the records it recovered. A carver adds only what belongs to its table: the pairs of
// serial-type bytes that begin its records, its tuning offsets, and how a decoded record maps
// onto its own record type. Constructing a carver carves the whole table.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/parser_info.h"
#include "recovery/start_finders.h"

// One column value of a carved record, as its serial type stored it.
using TCarvedValue = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

// Conversions for the column kinds of a record layout. A value of another storage class is
// converted as SQLite would (a number read as text gives its decimal form); what cannot be
// converted gives 0, "" or no blob.
std::int64_t CarvedInteger(const TCarvedValue& value);
double CarvedReal(const TCarvedValue& value);
std::string CarvedText(const TCarvedValue& value);
std::optional<std::vector<std::uint8_t>> CarvedBlob(const TCarvedValue& value);

// Reads the serial types of a record header from the stream's position: exactly `count`
// varints, where the last one must begin before `byte_limit` + 10 bytes and end at or after
// `byte_limit` bytes (so serial types of more than one byte are taken as long as the extra
// bytes fit into ten more). Reserved serial types (10, 11) refuse the header. On success the
// stream stands after the last serial type.
bool ReadRecordSerialTypes(TRecordStream& stream, int count, int byte_limit, std::vector<std::int64_t>& serial_types);

// Reads the body of a record: one value per serial type, each consuming exactly its bytes (a
// value cut off by the end of the stream reads as NULL and ends the record). `known` (when
// given) receives the number of values read whole; with `keep_cut_text`, a text cut off keeps
// the part that is there, ending with the fragment mark ("…").
void ReadRecordValues(TRecordStream& stream, std::span<const std::int64_t> serial_types,
                      std::vector<TCarvedValue>& values, int* known = nullptr, bool keep_cut_text = false);

class TParserBase : public TObject {
 public:
  // Creates the engine for the table of the database file. A missing file, or a table that
  // cannot be read there, is logged and carves nothing.
  TParserBase(std::string database_path, const std::string& table_name);
  // Carves a database image held in memory whose table has `column_count` columns.
  TParserBase(std::vector<std::uint8_t> image, const std::string& table_name, std::int32_t column_count);
  ~TParserBase() override;
  TParserBase(const TParserBase&) = delete;
  TParserBase& operator=(const TParserBase&) = delete;

  virtual int GetCount() const = 0;
  const std::string& DatabasePath() const { return database_path_; }
  // The engine; nullptr when the table could not be read. After carving it knows the table's
  // pages, also those of a damaged file, and reads their live records (TLiveTableReader).
  const TParserInfo* Engine() const { return engine_.get(); }
  TParserInfo* Engine() { return engine_.get(); }
  // What the engine found damaged in the file (nothing without an engine).
  TDatabaseDamage Damage() const { return engine_ ? engine_->Damage() : TDatabaseDamage(); }

 protected:
  // Registers the start finder (the accepted pairs, 20 bytes of look-ahead) and the record
  // parser (ParseRecord) on the engine, sets its offsets and carves the table. Called at the
  // end of each carver's constructor.
  void Carve(std::vector<TSerialTypePair> pairs, std::int32_t row_id_end_offset, std::int32_t start_back_offset,
             bool scan_freelist = true);
  // The same with a start finder of the carver's own.
  void Carve(TStartFinderEvent finder, std::int32_t row_id_end_offset, std::int32_t start_back_offset,
             bool scan_freelist = true);
  // Decodes one record at the stream (its first serial type); 0 when it was taken.
  // `from_freeblock`: the record lies at the start of a freeblock, whose header may have
  // overwritten its first bytes.
  virtual std::int32_t ParseRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) = 0;

  // The number of columns of the table's live records (0 without an engine).
  std::int32_t ColumnCount() const { return engine_ ? engine_->ColumnCount : 0; }
  // Gives the engine the column count of the carver's layout when it could not count the
  // table's columns (a damaged file). Called before Carve.
  void UseLayoutColumns(std::int32_t count) {
    if (engine_ && !engine_->ColumnCountKnown()) engine_->ColumnCount = count;
  }
  // Whether two bytes could be the size of a freeblock (its high byte first) of this file:
  // at least 4 and at most a page.
  bool IsFreeblockSize(int high, int low) const;

  // Reads the header of `count` serial types (see ReadRecordSerialTypes), checks each serial
  // type against the kind of its column, and reads the values of the record; false when the
  // header does not fit. `kinds` has one letter a column (columns beyond it may hold anything):
  //   N  the row id (an INTEGER PRIMARY KEY, stored as NULL): serial type 0, or, in a small
  //      record whose cell was freed, the byte that the freeblock's header wrote over it;
  //   I  NULL or a number;  T  NULL or a text;  S  a text;  B  anything.
  // A table's declared types decide what its columns can hold, so a header that breaks them
  // is no record of the table (mostly bytes of other records, read out of step).
  bool DecodeRecord(TRecordStream& stream, int count, int byte_limit, std::string_view kinds, bool from_freeblock);
  // A value of the record DecodeRecord read; NULL for a column the record does not have.
  // The record's bytes end where the engine says they end: a column past that end is unknown
  // (NULL here), a text cut there holds the part that is there and ends with "…".
  const TCarvedValue& Value(int column) const;
  // Whether the record tells the column's value (it is whole, or the record has no such
  // column); a cut text is not known whole.
  bool Known(int column) const;
  bool Cut(int column) const { return column >= 0 && column == cut_column_; }
  // The columns (below 64) that are not known, and those of them that are cut texts.
  std::uint64_t UnknownColumns() const;
  std::uint64_t CutColumns() const { return cut_column_ >= 0 && cut_column_ < 64 ? std::uint64_t{1} << cut_column_ : 0; }
  // What DecodeRecord read, kept between calls so that decoding does not allocate anew.
  std::vector<std::int64_t> serial_types_;
  std::vector<TCarvedValue> values_;
  int known_columns_ = 0;
  int cut_column_ = -1;

 private:
  std::string database_path_;
  std::unique_ptr<TParserInfo> engine_;
  std::vector<TSerialTypePair> pairs_;
};

// A carver whose records are of one type, kept in the order the engine found them.
template <typename TRecord>
class TTableCarver : public TParserBase {
 public:
  using TParserBase::TParserBase;

  int GetCount() const override { return static_cast<int>(records_.size()); }
  // The record, or nullptr when the index is outside 0 .. GetCount() − 1.
  TRecord* GetItem(int index) {
    return index >= 0 && index < GetCount() ? &records_[static_cast<std::size_t>(index)] : nullptr;
  }
  const TRecord* GetItem(int index) const {
    return index >= 0 && index < GetCount() ? &records_[static_cast<std::size_t>(index)] : nullptr;
  }
  std::vector<TRecord>& Records() { return records_; }
  const std::vector<TRecord>& Records() const { return records_; }

 protected:
  std::vector<TRecord> records_;
};
