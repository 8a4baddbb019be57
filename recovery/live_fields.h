#pragma once
// Reads of one column of a live row, by the value's storage class: an integer as a 64-bit
// integer, a real as a double, a text as the number it spells, and NULL (or anything that is
// no number) as the caller's default. Dates stored as reals keep their fractions, dates in
// nanoseconds keep all their digits, and a NULL never stops a read.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_table.h"

// One live row; the same reads as TSQLiteTable, by result column index.
class TLiveRow {
 public:
  virtual ~TLiveRow() = default;
  virtual TSQLiteFieldType FieldType(int index) const = 0;
  virtual std::int64_t FieldAsInteger(int index) const = 0;  // as SQLite converts
  virtual double FieldAsDouble(int index) const = 0;
  virtual std::string FieldAsString(int index) const = 0;  // "" for NULL
  virtual std::vector<std::uint8_t> FieldAsBlob(int index) const = 0;
  // A text's or a blob's bytes as stored, without a copy: valid while the row is current. Empty
  // for any other value.
  virtual std::span<const std::uint8_t> FieldAsBytes(int index) const = 0;
  bool FieldIsNull(int index) const { return FieldType(index) == TSQLiteFieldType::Null; }
  // False where the value is unknown: the table has no such column, or the record's bytes of it
  // are lost. Such a value reads as NULL, and a reader shows it as unknown, never as the
  // default it reads as.
  virtual bool FieldKnown(int /*index*/) const { return true; }
};

// The current row of a query.
class TSQLiteRow final : public TLiveRow {
 public:
  // `first` is the query's column that is index 0 here.
  explicit TSQLiteRow(const TSQLiteTable& table, int first = 0) : table_(table), first_(first) {}
  TSQLiteFieldType FieldType(int index) const override { return table_.FieldType(index + first_); }
  std::int64_t FieldAsInteger(int index) const override { return table_.FieldAsInteger(index + first_); }
  double FieldAsDouble(int index) const override { return table_.FieldAsDouble(index + first_); }
  std::string FieldAsString(int index) const override { return table_.FieldAsString(index + first_); }
  std::vector<std::uint8_t> FieldAsBlob(int index) const override { return table_.FieldAsBlob(index + first_); }
  std::span<const std::uint8_t> FieldAsBytes(int index) const override {
    const TSQLiteFieldType type = FieldType(index);
    return type == TSQLiteFieldType::Text || type == TSQLiteFieldType::Blob ? table_.FieldAsBytes(index + first_)
                                                                            : std::span<const std::uint8_t>();
  }

 private:
  const TSQLiteTable& table_;
  int first_;
};

// The bits of the row's unknown columns: for each pair of a column index and a bit, the bit when
// the row does not know that column (TLiveRow::FieldKnown).
std::uint32_t LiveUnknownBits(const TLiveRow& row, std::initializer_list<std::pair<int, std::uint32_t>> columns);

std::int64_t LiveInteger(const TLiveRow& row, int index, std::int64_t default_value);
double LiveReal(const TLiveRow& row, int index, double default_value);
// Text as stored; a blob's bytes read as UTF-8 text; a number as SQLite writes it; "" for
// NULL. Broken UTF-8 becomes U+FFFD.
std::string LiveText(const TLiveRow& row, int index);
// LiveText without blanks and control characters at its ends.
std::string LiveTrimmedText(const TLiveRow& row, int index);

// The same for the current row of a query.
inline std::int64_t LiveInteger(const TSQLiteTable& table, int index, std::int64_t default_value) {
  return LiveInteger(TSQLiteRow(table), index, default_value);
}
inline double LiveReal(const TSQLiteTable& table, int index, double default_value) {
  return LiveReal(TSQLiteRow(table), index, default_value);
}
inline std::string LiveText(const TSQLiteTable& table, int index) { return LiveText(TSQLiteRow(table), index); }
