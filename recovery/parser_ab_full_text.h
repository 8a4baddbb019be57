#pragma once
// Carver of the address book's full-text table (the rows of ABPersonFullTextSearch, kept in its
// content table): one row a person, its row id the person's, holding the person's names and
// texts and the texts of its values (numbers as stored and as digits, e-mail addresses, the
// parts of its addresses, its accounts). A deleted person's row ties its names to its values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/parser_base.h"

// One carved row: the person's row id (the docid, stored as NULL) and the texts by column.
struct TABFullTextRecord {
  std::int64_t RowId = 0;  // 0 when unknown
  std::vector<std::string> Texts;  // by column; column 0 (the docid) empty
  std::uint64_t UnknownColumns = 0;  // bit per column whose bytes are gone (a cut text ends with "…")
  TCarvedPlace Place;
};

class TParserABFullText : public TTableCarver<TABFullTextRecord> {
 public:
  static constexpr const char* kTableName = "ABPersonFullTextSearch_content";

  explicit TParserABFullText(const std::string& database_path, int threads = 0);
  TParserABFullText(std::vector<std::uint8_t> image, std::int32_t column_count);

  // The column of a text of the table ("First", "Last", "Phone" ...: the name the content table
  // gives it without its "c" and number), -1 when the table has none.
  int Column(std::string_view name) const;

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TABFullTextRecord>& records) const override;
  void Start();

  std::vector<std::string> names_;  // by column
  std::string kinds_;
};
