#pragma once
// A thin wrapper over SQLite: open a database, run a query, step through its rows and read
// the columns by index or by name, typed by their storage class.
//
// Databases are opened read-only. A file of a device backup is outside data: it is opened once
// as a checked file (no link followed, no FIFO or device, a size cap), and SQLite reads that
// descriptor through a file system of our own, so it never opens the path itself and never
// writes, locks or journals the file. A private copy of a database (made in the process's
// private temporary folder) may be opened so that its -wal companion is read too; its path is
// opened refusing links.
//
// Every connection distrusts its schema: views and triggers are off (a table the parsers read
// must be a table), the schema is not trusted to call functions, defensive mode is on, and a
// progress handler stops a statement that runs too long or that the caller's stop test ends.
// A database is used by one thread at a time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/errors.h"

struct sqlite3;
struct sqlite3_stmt;

// An SQLite failure; Code() is SQLite's result code.
class ESQLiteException : public Exception {
 public:
  ESQLiteException(const std::string& message, int code) : Exception(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The storage class of one value of a row.
enum class TSQLiteFieldType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

// An identifier quoted for SQL ("name" with inner quotes doubled), so that a table or
// column name can never change what a statement does.
std::string QuoteSQLiteIdentifier(std::string_view name);

// The "file:" URI that opens a path read-only and immutable.
std::string SQLiteReadOnlyUri(std::string_view path);

// How a database file is opened; always read-only.
enum class TSQLiteOpenMode {
  // immutable=1: no lock, no journal, no -wal or -shm file is read or made. For files in a backup.
  Immutable,
  // Committed transactions still in the -wal file beside it are read as well; SQLite may make
  // a -shm file beside the database. Only for a private copy, never for a file of a backup.
  ReadOnlyWithWal,
};

// The longest time one statement may spend inside SQLite, all its steps together, unless the
// caller says otherwise.
inline constexpr std::chrono::milliseconds kSQLiteStatementTimeLimit{5 * 60 * 1000};

// When a running statement is stopped (it then fails with SQLITE_INTERRUPT).
struct TSQLiteInterrupt {
  // Asked every few thousand steps of SQLite's machine; true stops the statement.
  std::function<bool()> Stop;
  // The time one statement may spend inside SQLite (its steps together, not the caller's work
  // between them).
  std::chrono::milliseconds TimeLimit = kSQLiteStatementTimeLimit;
};

class TSQLiteTable;
struct TSQLiteGuard;
class TCheckedFile;

class TSQLiteDatabase {
 public:
  // Opens the file read-only (immutable unless told otherwise). Raises ESQLiteException when
  // the file is missing, refused (a link, no regular file, larger than kMaxDatabaseFileBytes) or
  // cannot be opened. (SQLite checks the file's header when the first statement runs.)
  explicit TSQLiteDatabase(const std::string& file_name, TSQLiteOpenMode mode = TSQLiteOpenMode::Immutable,
                           TSQLiteInterrupt interrupt = {});
  TSQLiteDatabase(const std::string& file_name, TSQLiteInterrupt interrupt)
      : TSQLiteDatabase(file_name, TSQLiteOpenMode::Immutable, std::move(interrupt)) {}
  ~TSQLiteDatabase();
  TSQLiteDatabase(const TSQLiteDatabase&) = delete;
  TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

  // Prepares the query and steps to its first row. Raises ESQLiteException on an error.
  std::unique_ptr<TSQLiteTable> GetTable(const std::string& sql);
  // The same with integers bound to the parameters ?1, ?2 ... in order. Values read from a
  // database reach a statement only this way, never as part of its text.
  std::unique_ptr<TSQLiteTable> GetTable(const std::string& sql, std::initializer_list<std::int64_t> parameters);
  // True when the schema holds a table of that name (case-insensitive); a view of that name
  // is no table.
  bool TableExists(const std::string& table_name);

  const std::string& FileName() const { return file_name_; }
  sqlite3* Handle() const { return db_; }

 private:
  std::unique_ptr<TSQLiteTable> Prepare(const std::string& sql);
  void Configure();

  std::string file_name_;
  sqlite3* db_ = nullptr;
  // The backup's file SQLite reads; it outlives the connection.
  std::unique_ptr<TCheckedFile> file_;
  std::unique_ptr<TSQLiteGuard> guard_;
};

// The rows of one query, read one at a time: Eof() tells whether a row is current; Next()
// steps to the following row. The database must outlive the table.
class TSQLiteTable {
 public:
  ~TSQLiteTable();
  TSQLiteTable(const TSQLiteTable&) = delete;
  TSQLiteTable& operator=(const TSQLiteTable&) = delete;

  int ColCount() const { return static_cast<int>(columns_.size()); }
  // The result column's name; "" for an index out of range.
  const std::string& Columns(int index) const;
  // The index of a result column by name (case-insensitive); raises ESQLiteException when the
  // query has no such column.
  int FieldIndex(std::string_view name) const;

  bool Eof() const { return eof_; }
  // Steps to the next row; raises ESQLiteException on an error.
  void Next();

  // Reads of the current row. With no current row, or an index out of range, every column
  // reads as NULL.
  TSQLiteFieldType FieldType(int index) const;
  bool FieldIsNull(int index) const { return FieldType(index) == TSQLiteFieldType::Null; }
  // The value as SQLite converts it (text that is no number gives 0; a real is truncated).
  std::int64_t FieldAsInteger(int index) const;
  // The same, but `null_value` for NULL.
  std::int64_t FieldAsInteger(int index, std::int64_t null_value) const;
  double FieldAsDouble(int index) const;
  double FieldAsDouble(int index, double null_value) const;
  std::string FieldAsString(int index) const;  // UTF-8 text; "" for NULL
  // The same without a copy: valid until the next step or read of this column.
  std::string_view FieldAsText(int index) const;
  std::vector<std::uint8_t> FieldAsBlob(int index) const;
  // A blob's or a text's bytes as stored, without a copy: valid until the next step or read of
  // this column.
  std::span<const std::uint8_t> FieldAsBytes(int index) const;

  TSQLiteFieldType FieldType(std::string_view name) const { return FieldType(FieldIndex(name)); }
  bool FieldIsNull(std::string_view name) const { return FieldIsNull(FieldIndex(name)); }
  std::int64_t FieldAsInteger(std::string_view name) const { return FieldAsInteger(FieldIndex(name)); }
  double FieldAsDouble(std::string_view name) const { return FieldAsDouble(FieldIndex(name)); }
  std::string FieldAsString(std::string_view name) const { return FieldAsString(FieldIndex(name)); }
  std::vector<std::uint8_t> FieldAsBlob(std::string_view name) const { return FieldAsBlob(FieldIndex(name)); }

 private:
  friend class TSQLiteDatabase;
  TSQLiteTable(sqlite3* db, TSQLiteGuard* guard, sqlite3_stmt* statement);
  bool HasField(int index) const { return !eof_ && index >= 0 && index < ColCount(); }

  sqlite3* db_;
  TSQLiteGuard* guard_;
  sqlite3_stmt* statement_;
  // Time this statement has spent inside SQLite so far.
  std::chrono::nanoseconds spent_{};
  std::vector<std::string> columns_;
  bool eof_ = true;
};
