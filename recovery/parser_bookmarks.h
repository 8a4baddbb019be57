#pragma once
// Carver of Safari's bookmarks table (Bookmarks.db): bookmarks and folders.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/parser_base.h"

// One carved bookmark: 29 columns; column 0 (the id, stored as NULL) is checked and dropped.
struct TBookMarksRecord {
  std::int64_t RowId = 0;  // the bookmark's id; 0 when the engine could not read it
  std::int64_t Column1 = 0;
  std::int64_t Parent = 0;       // column 2: the parent folder's id
  std::int64_t Type = 0;         // column 3: 0 bookmark, 1 folder
  std::string Title;             // column 4
  std::string Url;               // column 5
  std::int64_t NumChildren = 0;  // column 6
  // The other columns by number (index 0 to 28; the named ones above stay unset here): texts
  // in Texts, integers in Integers, reals in Reals, blobs in Blobs.
  std::array<std::int64_t, 29> Integers{};
  std::array<std::string, 29> Texts;
  double Real14 = 0;
  std::array<std::optional<std::vector<std::uint8_t>>, 29> Blobs;
  std::uint64_t UnknownColumns = 0;  // bit per column whose bytes are gone (a cut text ends with "…")
};

class TParserBookMarks : public TTableCarver<TBookMarksRecord> {
 public:
  explicit TParserBookMarks(const std::string& database_path, int threads = 0);
  TParserBookMarks(std::vector<std::uint8_t> image, std::int32_t column_count);

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TBookMarksRecord>& records) const override;
  void Start();
};
