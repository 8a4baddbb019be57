#pragma once
// Carvers of the two note tables of the old notes database: the notes (ZNOTE: title and
// author) and their bodies (ZNOTEBODY: the content, joined to its note by the owner column).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/parser_base.h"

// One carved note: 20 columns; column 0 (the primary key, stored as NULL) is not read.
struct TNoteRecord {
  std::int64_t RowId = 0;                   // 0 when the engine could not read it
  std::array<std::int64_t, 12> Integers{};  // columns 1 to 12
  double CreationDate = 0;                  // column 13, seconds since 2001-01-01
  double ModificationDate = 0;              // column 14
  std::string Author;                       // column 15
  std::array<std::string, 3> Texts;         // columns 16 to 18
  std::string Title;                        // column 19
  std::uint64_t UnknownColumns = 0;         // bit per column whose bytes are gone (a cut text ends with "…")
};

// One carved note body: 7 columns; column 0 is read and dropped.
struct TNoteBodyRecord {
  std::int64_t RowId = 0;
  std::int64_t Column1 = 0;
  std::int64_t Column2 = 0;
  std::int64_t Owner = 0;  // column 3: primary key of the note the body belongs to
  std::string Content;     // column 4
  std::string Column5;
  std::optional<std::vector<std::uint8_t>> Column6;
  bool Used = false;                 // set by the notes source once the body is merged
  std::uint64_t UnknownColumns = 0;  // bit per column whose bytes are gone (a cut text ends with "…")
};

class TParserNotes : public TTableCarver<TNoteRecord> {
 public:
  explicit TParserNotes(const std::string& database_path, int threads = 0);
  TParserNotes(std::vector<std::uint8_t> image, std::int32_t column_count);

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TNoteRecord>& records) const override;
  void Start();
};

class TParserNoteBody : public TTableCarver<TNoteBodyRecord> {
 public:
  explicit TParserNoteBody(const std::string& database_path, int threads = 0);
  TParserNoteBody(std::vector<std::uint8_t> image, std::int32_t column_count);

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TNoteBodyRecord>& records) const override;
  void Start();
};
