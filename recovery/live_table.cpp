/*
 * Reads a table's rows through a SQL statement and, once SQLite reports damage or the caller has
 * set TreeDamaged, from the table's pages through a TParserInfo engine. Both paths wrap their
 * source in a TLiveRow, so the callback sees the same columns in the same order whichever one
 * served the row. The row ids handed out by the statement are carried over to the page pass, which
 * leaves them out. Damage gathers what went wrong on either path. Rows hold references to the
 * reader's local data, so a callback must copy whatever it wants to keep.
 */
#include "recovery/live_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "recovery/carved_record.h"
#include "recovery/parser_info.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_database.h"
#include "recovery/schema_sql.h"
#include "recovery/unread_reason.h"

namespace {

// These are SQLite's built-in names for the row id, which a table answers to without declaring
// them.
bool IsRowIdName(std::string_view name) {
  return SameText(name, "rowid") || SameText(name, "_rowid_") || SameText(name, "oid");
}

// A real as SQLite writes it: fifteen significant digits, and ".0" when it looks whole.
std::string RealText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text = buffer;
  // The test for a point, an exponent or an "n" finds texts made of digits alone: 3.0 prints as
  // "3" and becomes "3.0", while 2.5 stays as it is.
  if (std::isfinite(value) && text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Where a result column's value comes from in a record read from the pages.
struct TColumnSource {
  // Default is the starting state and stays in place for a column that the schema does not have.
  enum class TFrom { RowId, Column, Default } from = TFrom::Default;
  int column = 0;
  TColumnDefault fallback;  // for a column the record does not have
  bool known = true;        // false: the table has no such column
};

// A column as a statement names it: a row id's name as it is (a quoted one could name a
// column), any other quoted.
std::string ColumnSql(std::string_view name) {
  return IsRowIdName(name) ? std::string(name) : QuoteSQLiteIdentifier(name);
}

// A row of a statement that names NULL in place of the columns the table lacks: those are
// unknown.
class TKnownColumnsRow final : public TLiveRow {
 public:
  // Both arguments are kept by reference, so the row and the vector must outlive this wrapper;
  // Read builds it anew for each row.
  TKnownColumnsRow(const TLiveRow& row, const std::vector<bool>& known) : row_(row), known_(known) {}
  TSQLiteFieldType FieldType(int index) const override { return row_.FieldType(index); }
  std::int64_t FieldAsInteger(int index) const override { return row_.FieldAsInteger(index); }
  double FieldAsDouble(int index) const override { return row_.FieldAsDouble(index); }
  std::string FieldAsString(int index) const override { return row_.FieldAsString(index); }
  std::vector<std::uint8_t> FieldAsBlob(int index) const override { return row_.FieldAsBlob(index); }
  std::span<const std::uint8_t> FieldAsBytes(int index) const override { return row_.FieldAsBytes(index); }
  bool FieldKnown(int index) const override {
    // An index beyond the list counts as known, so only a column explicitly marked false is
    // reported as unknown.
    return index < 0 || static_cast<std::size_t>(index) >= known_.size() || known_[static_cast<std::size_t>(index)];
  }

 private:
  const TLiveRow& row_;
  const std::vector<bool>& known_;
};

// A record read from the table's pages, as a live row of the asked columns.
class TRecordRow final : public TLiveRow {
 public:
  TRecordRow(const TCarvedRecord& record, std::int64_t row_id, const std::vector<TColumnSource>& sources)
      : record_(record), row_id_(row_id), sources_(sources) {}

  // The other reads switch on this result first, so it decides which member of the record or the
  // fallback they may touch. An index out of range gives Null here, which is why they use
  // Source(index) without a null check once the type is something else.
  TSQLiteFieldType FieldType(int index) const override {
    const TColumnSource* source = Source(index);
    if (source == nullptr) return TSQLiteFieldType::Null;
    switch (source->from) {
      case TColumnSource::TFrom::RowId: return TSQLiteFieldType::Integer;
      case TColumnSource::TFrom::Default: return DefaultType(source->fallback);
      case TColumnSource::TFrom::Column: break;
    }
    const int column = source->column;
    // A record can be shorter than the schema: with five columns declared and three stored,
    // columns 3 and 4 take their declared defaults.
    if (column >= record_.Count()) return DefaultType(source->fallback);
    if (!record_.Complete(column)) return TSQLiteFieldType::Null;  // its bytes could not be read
    const std::int64_t type = record_.Type(column);
    if (type == 0) return TSQLiteFieldType::Null;
    // The codes are SQLite's serial types. 7 must be tested before the range below 12, which
    // otherwise holds integers; from 12 on parity decides, so 23 is a text and 24 a blob.
    if (type == 7) return TSQLiteFieldType::Float;
    if (type < 12) return TSQLiteFieldType::Integer;
    return type % 2 == 1 ? TSQLiteFieldType::Text : TSQLiteFieldType::Blob;
  }

  std::int64_t FieldAsInteger(int index) const override {
    switch (FieldType(index)) {
      case TSQLiteFieldType::Integer: return Integer(index);
      case TSQLiteFieldType::Float: {
        const double value = FieldAsDouble(index);
        // A real too large for 64 bits gives 0, since the cast would be undefined.
        return std::isfinite(value) && std::fabs(value) < 9.2e18 ? static_cast<std::int64_t>(value) : 0;
      }
      case TSQLiteFieldType::Text:
      // Takes the leading digits and ignores the rest, so "12abc" gives 12 and "abc" gives 0;
      // LiveInteger's own parsing of text is stricter.
      case TSQLiteFieldType::Blob: return std::strtoll(FieldAsString(index).c_str(), nullptr, 10);
      case TSQLiteFieldType::Null: break;
    }
    return 0;
  }

  double FieldAsDouble(int index) const override {
    switch (FieldType(index)) {
      case TSQLiteFieldType::Integer: return static_cast<double>(Integer(index));
      case TSQLiteFieldType::Float: {
        const TColumnSource* source = Source(index);
        // A Float comes either from the record or from the column's default, never from the row
        // id, so these two cases are enough.
        return source->from == TColumnSource::TFrom::Column && source->column < record_.Count()
                   ? record_.Real(source->column)
                   : source->fallback.real;
      }
      case TSQLiteFieldType::Text:
      case TSQLiteFieldType::Blob: return std::strtod(FieldAsString(index).c_str(), nullptr);
      case TSQLiteFieldType::Null: break;
    }
    return 0;
  }

  std::string FieldAsString(int index) const override {
    switch (FieldType(index)) {
      case TSQLiteFieldType::Integer: return std::to_string(Integer(index));
      case TSQLiteFieldType::Float: return RealText(FieldAsDouble(index));
      case TSQLiteFieldType::Text:
      case TSQLiteFieldType::Blob: {
        const auto bytes = FieldAsBytes(index);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      }
      case TSQLiteFieldType::Null: break;
    }
    return {};
  }

  std::vector<std::uint8_t> FieldAsBlob(int index) const override {
    // Going through the text means that a number gives the characters of its decimal form: 42
    // becomes the two bytes of "42".
    const std::string text = FieldAsString(index);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }

  std::span<const std::uint8_t> FieldAsBytes(int index) const override {
    const TSQLiteFieldType type = FieldType(index);
    if (type != TSQLiteFieldType::Text && type != TSQLiteFieldType::Blob) return {};
    const TColumnSource* source = Source(index);
    if (source->from != TColumnSource::TFrom::Column || source->column >= record_.Count()) {
      // The span points into the fallback text held by sources_, not into a copy, so it is valid
      // only as long as that vector is unchanged.
      const std::string& text = source->fallback.text;
      return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    return record_.ColumnBytes(source->column);
  }

  bool FieldKnown(int index) const override {
    const TColumnSource* source = Source(index);
    if (source == nullptr || !source->known) return false;
    // A column past the record's end is known, because its default is its real value; one that is
    // stored but incomplete reads as NULL and is unknown.
    return source->from != TColumnSource::TFrom::Column || source->column >= record_.Count() ||
           record_.Complete(source->column);
  }

 private:
  static TSQLiteFieldType DefaultType(const TColumnDefault& fallback) {
    switch (fallback.kind) {
      case TColumnDefault::TKind::Integer: return TSQLiteFieldType::Integer;
      case TColumnDefault::TKind::Real: return TSQLiteFieldType::Float;
      case TColumnDefault::TKind::Text: return TSQLiteFieldType::Text;
      case TColumnDefault::TKind::Null: break;
    }
    return TSQLiteFieldType::Null;
  }

  const TColumnSource* Source(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < sources_.size() ? &sources_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
  }

  std::int64_t Integer(int index) const {
    const TColumnSource* source = Source(index);
    // The row id is not in the record's columns, so it is answered before the record is consulted.
    if (source->from == TColumnSource::TFrom::RowId) return row_id_;
    if (source->from == TColumnSource::TFrom::Column && source->column < record_.Count())
      return record_.Integer(source->column);
    return source->fallback.integer;
  }

  // The record and the sources are borrowed: a TRecordRow is valid only during the callback that
  // receives it.
  const TCarvedRecord& record_;
  std::int64_t row_id_;
  const std::vector<TColumnSource>& sources_;
};

// A row with no row id and nothing in any asked column (NULL, or only the 0 or "" a column's
// default gives a record without columns): what a cell read out of bytes that hold no record
// gives (a page whose type byte says leaf though it is none), never a row.
bool IsEmptyRow(std::int64_t row_id, const TLiveRow& row, std::size_t columns) {
  // A nonzero row id is enough to keep the row. With row id 0, the values NULL, 0 and "" together
  // are dropped, while a single 7 or "a" among them keeps the row.
  if (row_id != 0) return false;
  for (std::size_t i = 0; i < columns; ++i) {
    const int index = static_cast<int>(i);
    switch (row.FieldType(index)) {
      case TSQLiteFieldType::Null: break;
      case TSQLiteFieldType::Integer:
      case TSQLiteFieldType::Float:
        if (row.FieldAsDouble(index) != 0) return false;
        break;
      case TSQLiteFieldType::Text:
      case TSQLiteFieldType::Blob:
        if (!row.FieldAsString(index).empty()) return false;
        break;
    }
  }
  return true;
}

}  // namespace

TLiveTableReader::TLiveTableReader(std::string path, TBudgetAccount* budget) : path_(std::move(path)), budget_(budget) {}

// The caller keeps ownership of the database, which must outlive the reader; db_ is set from the
// start, so Database() opens nothing.
TLiveTableReader::TLiveTableReader(TSQLiteDatabase& db, TBudgetAccount* budget)
    : path_(db.FileName()), budget_(budget), db_(&db) {}

TLiveTableReader::~TLiveTableReader() = default;

TSQLiteDatabase& TLiveTableReader::Database() {
  // The file is opened at first use rather than in the constructor. In Read that falls inside the
  // try block, so an ESQLiteException from opening is handled like one from reading.
  if (db_ == nullptr) {
    own_db_ = std::make_unique<TSQLiteDatabase>(path_, ScanInterrupt());
    db_ = own_db_.get();
  }
  return *db_;
}

void TLiveTableReader::Read(std::string_view table, std::span<const TLiveColumn> columns,
                            const std::function<void(const TLiveRow&)>& row, const TLivePagesSetup& setup,
                            TParserInfo* pages) {
  // Row ids already handed to the callback. It stays empty when TreeDamaged skips the statement,
  // so the page pass then leaves nothing out.
  std::vector<std::int64_t> read;
  if (TreeDamaged) {
    WriteLog("The table " + std::string(table) + " of " + path_ + " is damaged: its rows are read from its pages");
    Damage.Note("the table's b-tree is damaged");
  } else {
    try {
      // The statement names the columns the table has; the others are unknown in every row.
      const std::optional<std::vector<std::string>> present = TableColumns(table);
      // A missing table ends the read here, before a statement naming it could fail with an error
      // that is not about damage.
      if (!present) {
        WriteLog("The database " + path_ + " has no table " + std::string(table) + ": it is skipped");
        Damage.NoteUnread(kMissingTableReason);
        return;
      }
      std::string sql = "select ROWID";
      std::vector<bool> known;
      for (const TLiveColumn& column : columns) {
        const bool has =
            IsRowIdName(column.name) || std::any_of(present->begin(), present->end(),
                                                    [&](const auto& name) { return SameText(name, column.name); });
        known.push_back(has);
        // NULL holds the place of a missing column so that later ones keep their index: for a and
        // b with b missing, the list is ROWID, a, NULL.
        sql += "," + (has ? ColumnSql(column.name) : std::string("NULL"));
        if (has || column.may_lack) continue;
        WriteLog("The table " + std::string(table) + " of " + path_ + " has no column " + std::string(column.name) +
                 ": its values are unknown");
        Damage.NoteUnread(kMissingColumnReason);
      }
      // The table itself is read, never an index that happens to hold the columns: its pages
      // are what a damaged file is checked for (and what the pages are read from where SQLite
      // refuses).
      sql += " from " + QuoteSQLiteIdentifier(table) + " NOT INDEXED";
      for (auto rows = Database().GetTable(sql); !rows->Eof() && !ScanAborted(); rows->Next()) {
        // Column 0 of the statement is the ROWID added above, so the caller's index 0 is column 1.
        const TSQLiteRow live(*rows, 1);
        const TKnownColumnsRow checked(live, known);
        const std::int64_t row_id = rows->FieldAsInteger(0);
        if (IsEmptyRow(row_id, checked, columns.size())) continue;
        // The id is noted before the callback runs; if SQLite fails on a later row, the page pass
        // will not hand this one out again.
        read.push_back(row_id);
        row(checked);
      }
      return;
    } catch (const ESQLiteException& e) {
      // Only damage leads to the pages. Other SQLite errors go to the caller, since reading pages
      // would hide a faulty statement.
      if (!IsDamagedDatabaseError(e)) throw;
      WriteLog("The database " + path_ + " is damaged (" + e.Message() + "): the rows of " + std::string(table) +
               " are read from its pages");
      Damage.Note(e.Message());
    }
  }
  if (ScanAborted()) return;
  // An engine supplied by the caller is used as it is, without the budget charge or the setup call
  // below.
  if (pages != nullptr) {
    pages->SetDamaged(Damage.Text);
    ReadFromPages(*pages, columns, row, read);
    return;
  }
  // The file's pages are read in for the table while its rows are read from them.
  const TBudgetCharge read_in = ChargeFileTo(budget_, path_, "reading in the pages of " + ExtractFileName(path_));
  TParserInfo engine(path_, std::string(table));
  engine.SetDamaged(Damage.Text);
  // The setup has to run before the records are read, and an empty std::function must not be
  // called.
  if (setup) setup(engine);
  ReadFromPages(engine, columns, row, read);
}

std::optional<std::vector<std::string>> TLiveTableReader::TableColumns(std::string_view table) {
  std::vector<std::string> names;
  for (auto info = Database().GetTable("PRAGMA table_info(" + QuoteSQLiteIdentifier(table) + ")"); !info->Eof();
       info->Next())
    names.push_back(info->FieldAsString(1));
  if (names.empty()) return std::nullopt;
  return names;
}

// Looks at declared columns only: unlike in Read, "rowid" is found here only if the table declares
// a column of that name.
bool TLiveTableReader::HasColumn(std::string_view table, std::string_view column) {
  try {
    const auto names = TableColumns(table);
    return names && std::any_of(names->begin(), names->end(), [&](const auto& name) { return SameText(name, column); });
  } catch (const ESQLiteException& e) {
    if (!IsDamagedDatabaseError(e)) throw;
    WriteLog("The database " + path_ + " is damaged (" + e.Message() + ")");
    Damage.Note(e.Message());
    // Answering true lets the caller go on to Read, which can still try the pages.
    return true;
  }
}

bool TLiveTableReader::HasTable(std::string_view table) {
  try {
    return Database().TableExists(std::string(table));
  } catch (const ESQLiteException& e) {
    if (!IsDamagedDatabaseError(e)) throw;
    WriteLog("The database " + path_ + " is damaged (" + e.Message() + ")");
    Damage.Note(e.Message());
    return true;
  }
}

// First resolves each asked column to a source, then hands the engine's records to the callback as
// rows over those sources. The sources follow the order of the columns, so a row's index is the
// position in the caller's list.
void TLiveTableReader::ReadFromPages(TParserInfo& engine, std::span<const TLiveColumn> columns,
                                     const std::function<void(const TLiveRow&)>& row,
                                     const std::vector<std::int64_t>& skip) {
  // Columns by name in the schema's statement, or by the layout's index without it.
  const TTableColumns schema = ParseCreateTable(engine.TableSql());
  std::vector<TColumnSource> sources;
  for (const TLiveColumn& column : columns) {
    TColumnSource source;
    if (!schema.names.empty()) {
      const int index = schema.IndexOf(column.name);
      // An INTEGER PRIMARY KEY column is another name for the row id, and SQLite stores NULL for
      // it in the record. It must be caught before the ordinary column case, or its values would
      // read as NULL.
      if (index >= 0 && index == schema.row_id_alias) {
        source.from = TColumnSource::TFrom::RowId;
      } else if (index >= 0) {
        source.from = TColumnSource::TFrom::Column;
        source.column = index;
        source.fallback = schema.defaults[static_cast<std::size_t>(index)];
      } else if (IsRowIdName(column.name)) {
        source.from = TColumnSource::TFrom::RowId;
      } else {
        source.known = false;
        if (!column.may_lack) {
          WriteLog("The table " + engine.TableName + " of " + path_ + " has no column " + std::string(column.name) +
                   ": its values are unknown");
          Damage.NoteUnread(kMissingColumnReason);
        }
      }
    } else if (column.layout_index == TLiveColumn::kRowIdColumn) {
      source.from = TColumnSource::TFrom::RowId;
    } else {
      source.from = TColumnSource::TFrom::Column;
      source.column = column.layout_index;
    }
    sources.push_back(std::move(source));
  }
  // binary_search needs ascending ids, and the caller's list is const, so a copy is sorted.
  std::vector<std::int64_t> sorted_skip = skip;
  std::sort(sorted_skip.begin(), sorted_skip.end());
  engine.ReadLiveRecords([&](std::int64_t row_id, const TCarvedRecord& record) {
    if (std::binary_search(sorted_skip.begin(), sorted_skip.end(), row_id)) return;
    const TRecordRow live(record, row_id, sources);
    // Bytes that merely look like a cell can yield an empty record, which is dropped here as in
    // the statement's loop.
    if (!IsEmptyRow(row_id, live, sources.size())) row(live);
  });
  // Merged after the pass, so that damage the engine noted while reading the records is included.
  Damage.Merge(engine.Damage());
}
