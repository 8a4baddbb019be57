#pragma once
// Carver of the address book's persons (ABPerson). The table grew columns with the system
// versions: 36 below 8.0, 38 with 8.x, 44 from 9.0 on (and more later); the version text
// picks which columns are read by their meaning, the live table says how many columns each
// record has.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/parser_base.h"

// One carved person. Column 0 (the row id, stored as NULL) is checked and dropped.
struct TABPersonRecord {
  std::int64_t RowId = 0;  // 0 when the engine could not read it
  // Columns 1 to 43 by number (index 0 unused): the text columns in Texts, the integer
  // columns in Integers; column 26 is a blob.
  std::array<std::string, 44> Texts;
  std::array<std::int64_t, 44> Integers{};
  std::optional<std::vector<std::uint8_t>> Blob26;
  std::uint64_t UnknownColumns = 0;  // bit per column whose bytes are gone (a cut text ends with "…")
  TCarvedPlace Place;

  const std::string& FirstName() const { return Texts[1]; }
  const std::string& LastName() const { return Texts[2]; }
  const std::string& MiddleName() const { return Texts[3]; }
  const std::string& Organization() const { return Texts[7]; }
  const std::string& Department() const { return Texts[8]; }
  const std::string& Note() const { return Texts[9]; }
  const std::string& Birthday() const { return Texts[11]; }  // seconds since 2001-01-01, as text
  const std::string& JobTitle() const { return Texts[12]; }
  const std::string& Nickname() const { return Texts[13]; }
  const std::string& DisplayName() const { return Texts[25]; }
  std::int64_t CreationDate() const { return Integers[18]; }      // seconds since 2001
  std::int64_t ModificationDate() const { return Integers[19]; }  // seconds since 2001
  const std::string& ExternalUUID() const { return Texts[23]; }
  const std::string& Guid() const { return Texts[34]; }  // from the layout of iOS 7 on
};

// The number of person columns read by meaning for a system version text: 36 when its major
// number is below 8, 38 when it is 8, 44 from 9 on.
int PersonLayoutColumns(const std::string& version_text);
// The number of columns the person table has on a system version: 36 below 8, 38 with 8, 44
// with 9, 46 from 10 on (the columns a damaged file's records are taken to have when its schema
// cannot say).
int PersonTableColumns(const std::string& version_text);

class TParserAddressbook : public TTableCarver<TABPersonRecord> {
 public:
  TParserAddressbook(const std::string& database_path, const std::string& version_text, int threads = 0);
  TParserAddressbook(std::vector<std::uint8_t> image, std::int32_t column_count, const std::string& version_text);

  const std::string& VersionText() const { return version_text_; }

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TABPersonRecord>& records) const override;
  void Start();

  std::string version_text_;
  int layout_columns_ = 44;
};
