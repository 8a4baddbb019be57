#pragma once
// The base of the small table carvers (notes, note bodies, address-book persons, their
// multi-values and entries, Safari bookmarks): each owns one carving engine over one table and
// the records it recovered. A carver adds only what belongs to its table: the pairs of
// serial-type bytes that begin its records, its tuning offsets, and how a decoded record maps
// onto its own record type. Constructing a carver carves the whole table.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_record.h"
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

// Whether two bytes could be the size of a freeblock (its high byte first) of a file of this
// page size: at least 4 and at most a page.
bool IsFreeblockSize(int high, int low, std::uint32_t page_size);

// Where a carved record was found: its page (0-based), the free area, and the file offset of
// its first serial type.
struct TCarvedPlace {
  std::uint32_t page = 0;
  TCarveArea area = TCarveArea::PageGap;
  std::int64_t offset = 0;
};

// Decodes the carved records of a small table for the engine they come from, keeping what it
// read between records so that decoding does not allocate anew. Each thread of a carve has a
// reader of its own, bound to that thread's engine.
class TRecordReader {
 public:
  explicit TRecordReader(const TParserInfo& engine) : engine_(engine) {}

  // The number of columns of the table's live records.
  std::int32_t ColumnCount() const { return engine_.ColumnCount; }
  // Where the candidate being decoded was found.
  TCarvedPlace Place() const {
    const TCarveCandidate& candidate = engine_.CurrentCandidate();
    return {candidate.page, candidate.area, candidate.file_offset};
  }
  // Reads the header of `count` serial types (see ReadRecordSerialTypes), checks each serial
  // type against the kind of its column, and reads the values of the record; false when the
  // header does not fit. `kinds` has one letter a column (columns beyond it may hold anything):
  //   N  the row id (an INTEGER PRIMARY KEY, stored as NULL): serial type 0, or, in a small
  //      record whose cell was freed, the byte that the freeblock's header wrote over it;
  //   I  NULL or a number;  T  NULL or a text;  S  a text;  B  anything.
  // A table's declared types decide what its columns can hold, so a header that breaks them
  // is no record of the table (mostly bytes of other records, read out of step).
  // `from_freeblock`: the record lies at the start of a freeblock, whose header may have
  // overwritten its first bytes.
  bool DecodeRecord(TRecordStream& stream, int count, int byte_limit, std::string_view kinds, bool from_freeblock);
  // Reads a record whose cell a freeblock's header took up to its first serial type (payload
  // size, row id and header size of one byte each, and the first column's type, an integer of
  // 1 to 4 bytes: a row id of another table): the stream begins right after that header and
  // ends with the freeblock. The other `count` − 1 types are read from the start; the first
  // column's width is what the block leaves for it where the block holds the cell alone, else
  // the one width of 1 to 4 bytes whose values `plausible` takes (none when several are).
  bool DecodeRecordAfterLostIntegerType(TRecordStream& stream, int count, std::string_view kinds,
                                        const std::function<bool(const TRecordReader&)>& plausible);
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
  std::uint64_t CutColumns() const {
    return cut_column_ >= 0 && cut_column_ < 64 ? std::uint64_t{1} << cut_column_ : 0;
  }

 private:
  const TParserInfo& engine_;
  std::vector<std::int64_t> serial_types_;
  std::vector<TCarvedValue> values_;
  int known_columns_ = 0;
  int cut_column_ = -1;
};

class TParserBase : public TObject {
 public:
  // Creates the engine for the table of the database file. A missing file, or a table that
  // cannot be read there, is logged and carves nothing. `threads`: how many threads carve
  // (0: as many as the file's size gains from, see CarveThreads).
  TParserBase(std::string database_path, const std::string& table_name, int threads = 0);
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
  // parser of the carver on the engine, sets its offsets and carves the table. Called at the
  // end of each carver's constructor.
  void Carve(std::vector<TSerialTypePair> pairs, std::int32_t row_id_end_offset, std::int32_t start_back_offset,
             bool scan_freelist = true);
  // The same with a start finder of the carver's own (called on several threads at once).
  void Carve(TStartFinderEvent finder, std::int32_t row_id_end_offset, std::int32_t start_back_offset,
             bool scan_freelist = true);
  // Runs the engine with the finder and the carver's record parser bound to it.
  virtual void CarveRecords(const TStartFinderEvent& finder, int threads) = 0;

  // The number of columns of the table's live records (0 without an engine).
  std::int32_t ColumnCount() const { return engine_ ? engine_->ColumnCount : 0; }
  // Gives the engine the column count of the carver's layout when it could not count the
  // table's columns (a damaged file). Called before Carve.
  void UseLayoutColumns(std::int32_t count) {
    if (engine_ && !engine_->ColumnCountKnown()) engine_->ColumnCount = count;
  }
  // Whether two bytes could be the size of a freeblock of this file.
  bool IsFreeblockSize(int high, int low) const { return engine_ && ::IsFreeblockSize(high, low, engine_->PageSize()); }

 private:
  std::string database_path_;
  std::unique_ptr<TParserInfo> engine_;
  std::vector<TSerialTypePair> pairs_;
  int threads_ = 0;
};

// A carver whose records are of one type, kept in the order the engine found them, on as
// many threads as the carve takes.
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
  // Decodes one record at the stream (its first serial type) with the reader and adds it to
  // `records`; 0 when it was taken. Called on several threads at once, each with a reader and
  // a list of its own.
  virtual std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                   bool from_freeblock, std::vector<TRecord>& records) const = 0;

  void CarveRecords(const TStartFinderEvent& finder, int threads) override {
    CarveTable<TCarver>(*Engine(), threads, records_, static_cast<const TTableCarver*>(this), finder);
  }

  std::vector<TRecord> records_;

 private:
  // The carver of one thread: the table carver's finder and record parser with a reader and a
  // list of its own.
  class TCarver {
   public:
    TCarver(TParserInfo& engine, std::vector<TRecord>& records, const TTableCarver* parser,
            const TStartFinderEvent& finder)
        : reader_(engine), records_(records), parser_(parser) {
      engine.SetStartFinder(finder);
      engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
        const std::int32_t result = parser_->ParseRecord(reader_, stream, row_id, from_freeblock, records_);
        Truncated.resize(records_.size(), false);  // a flag for each record added
        return result;
      });
    }
    std::vector<bool> Truncated;

   private:
    TRecordReader reader_;
    std::vector<TRecord>& records_;
    const TTableCarver* parser_;
  };
};
