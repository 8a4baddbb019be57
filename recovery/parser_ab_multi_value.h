#pragma once
// Carvers of the address book's multi-valued properties: the values (ABMultiValue: a phone
// number, an e-mail address, a postal address ... of one person) and the entries of the
// structured ones (ABMultiValueEntry: street, city ... of a postal address).
#include <cstdint>
#include <string>
#include <vector>

#include "recovery/parser_base.h"

// One carved multi-value: 7 columns; column 0 (the UID, stored as NULL) is checked and dropped.
struct TABMultiValueRecord {
  std::int64_t UID = 0;              // the row id the engine read; 0 when unknown
  std::int64_t RecordId = 0;         // column 1: the person's row id
  std::int64_t Property = 0;         // column 2: 3 phone, 4 e-mail, 5 address, 12 date, 13 IM, 22 URL, 23 related name
  std::int64_t Identifier = 0;       // column 3
  std::int64_t Label = 0;            // column 4: number of the label (1-based row of the label table)
  std::string Value;                 // column 5
  std::string Guid;                  // column 6
  bool Used = false;                 // set by the contacts source once the value is merged
  std::uint64_t UnknownColumns = 0;  // bit per column whose bytes are gone (a cut text ends with "…")
  TCarvedPlace Place;
};

// One carved entry: 3 columns, no row id.
struct TABMultiValueEntryRecord {
  std::int64_t ParentId = 0;  // column 0: the multi-value's UID
  std::int64_t Key = 0;       // column 1: row id of the entry key (street, city ...)
  std::string Value;          // column 2
  // The parent's serial type was lost to a freeblock's header: its width, and so the parent,
  // was inferred from the bytes that follow.
  bool ParentInferred = false;
  bool Used = false;
  std::uint64_t UnknownColumns = 0;  // bit per column whose bytes are gone (a cut text ends with "…")
  TCarvedPlace Place;
};

class TParserABMultiValue : public TTableCarver<TABMultiValueRecord> {
 public:
  explicit TParserABMultiValue(const std::string& database_path, int threads = 0);
  TParserABMultiValue(std::vector<std::uint8_t> image, std::int32_t column_count);

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TABMultiValueRecord>& records) const override;
  void Start();
};

class TParserABMultiValueEntry : public TTableCarver<TABMultiValueEntryRecord> {
 public:
  explicit TParserABMultiValueEntry(const std::string& database_path, int threads = 0);
  TParserABMultiValueEntry(std::vector<std::uint8_t> image, std::int32_t column_count);

 private:
  std::int32_t ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id, bool from_freeblock,
                           std::vector<TABMultiValueEntryRecord>& records) const override;
  void Start();
};
