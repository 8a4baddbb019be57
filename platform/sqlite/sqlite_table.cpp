#include "platform/sqlite/sqlite_table.h"

#include <sqlite3.h>

#include <time.h>

#include <cerrno>

#include "platform/base/checked_file.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/checked_vfs.h"

namespace {

// The time a statement spends is taken at every step, so per row: from the coarse monotonic
// clock, which the system keeps in memory (a few nanoseconds a read, to a few milliseconds
// exact), well enough for limits of a second and more.
struct TStepClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<TStepClock, duration>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

}  // namespace

// What the progress handler of one connection looks at.
struct TSQLiteGuard {
  TSQLiteInterrupt interrupt;
  // The statement being stepped: when its step began and what it had spent before.
  bool stepping = false;
  TStepClock::time_point step_start{};
  TStepClock::duration spent_before{};
  bool timed_out = false;
};

namespace {

// SQLite calls the handler after this many steps of its machine (well under a millisecond).
constexpr int kProgressSteps = 4096;

int OnProgress(void* context) {
  TSQLiteGuard& guard = *static_cast<TSQLiteGuard*>(context);
  if (guard.interrupt.Stop && guard.interrupt.Stop()) return 1;
  if (guard.stepping &&
      TStepClock::now() - guard.step_start + guard.spent_before > guard.interrupt.TimeLimit) {
    guard.timed_out = true;
    return 1;
  }
  return 0;
}

// Steps a statement with its time counted: `spent` holds what it has spent inside SQLite.
int TimedStep(TSQLiteGuard& guard, sqlite3_stmt* statement, std::chrono::nanoseconds& spent) {
  guard.stepping = true;
  guard.timed_out = false;
  guard.spent_before = spent;
  guard.step_start = TStepClock::now();
  const int rc = sqlite3_step(statement);
  spent += TStepClock::now() - guard.step_start;
  guard.stepping = false;
  return rc;
}


[[noreturn]] void RaiseSQLiteError(sqlite3* db, int code, const std::string& what,
                                   const TSQLiteGuard* guard = nullptr) {
  if (guard != nullptr && guard->timed_out && code == SQLITE_INTERRUPT) {
    throw ESQLiteException(what + ": the statement ran longer than " +
                               std::to_string(guard->interrupt.TimeLimit.count()) + " ms",
                           code);
  }
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw ESQLiteException(what + ": " + (message != nullptr ? message : "unknown error"), code);
}

bool IsUnreservedUriChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/';
}

}  // namespace

std::string QuoteSQLiteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

std::string FileUri(std::string_view path, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreservedUriChar(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + std::string(query);
}

// A connection is used by one thread at a time, so SQLite need not lock it on every call.
constexpr int kOneThreadAtATime = SQLITE_OPEN_NOMUTEX;

}  // namespace

std::string SQLiteReadOnlyUri(std::string_view path) { return FileUri(path, "?mode=ro&immutable=1"); }

TSQLiteDatabase::TSQLiteDatabase(const std::string& file_name, TSQLiteOpenMode mode, TSQLiteInterrupt interrupt)
    : file_name_(file_name), guard_(std::make_unique<TSQLiteGuard>()) {
  guard_->interrupt = std::move(interrupt);
  // SQLite would treat an empty name as a temporary database and a missing file as an error
  // only at the first statement; both are refused here so the caller learns it at once. The
  // file is opened once, as a checked file; a link, a FIFO, a device or a folder is refused.
  TCheckedFile file(file_name, kMaxDatabaseFileBytes);
  if (!file.Ok()) {
    throw ESQLiteException(file.ErrorCode() == ENOENT ? "Database file not found: " + file_name
                                                      : "Cannot open database: " + file.Error(),
                           SQLITE_CANTOPEN);
  }
  int rc;
  if (mode == TSQLiteOpenMode::Immutable) {
    // SQLite reads the checked descriptor and never opens the path itself.
    file_ = std::make_unique<TCheckedFile>(std::move(file));
    rc = sqlite3_open_v2(CheckedDescriptorUri(file_->Descriptor()).c_str(), &db_,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kOneThreadAtATime, nullptr);
  } else {
    rc = sqlite3_open_v2(FileUri(file_name, "?mode=ro").c_str(), &db_,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | kOneThreadAtATime, nullptr);
  }
  if (rc != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw ESQLiteException("Cannot open database " + file_name + ": " + message, rc);
  }
  Configure();
}

void TSQLiteDatabase::Configure() {
  // A crafted schema must not steer what a read does: no view or trigger runs, functions are
  // not called from the schema, the connection cannot change the file, and long statements end.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
  sqlite3_progress_handler(db_, kProgressSteps, OnProgress, guard_.get());
}

TSQLiteDatabase::~TSQLiteDatabase() { sqlite3_close(db_); }

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const std::string& sql) {
  std::unique_ptr<TSQLiteTable> table = Prepare(sql);
  table->Next();
  return table;
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const std::string& sql,
                                                        std::initializer_list<std::int64_t> parameters) {
  std::unique_ptr<TSQLiteTable> table = Prepare(sql);
  sqlite3_stmt* statement = table->statement_;
  if (static_cast<int>(parameters.size()) != sqlite3_bind_parameter_count(statement))
    throw ESQLiteException("Wrong number of parameters for: " + sql, SQLITE_RANGE);
  int index = 1;
  for (const std::int64_t value : parameters) {
    const int rc = sqlite3_bind_int64(statement, index++, value);
    if (rc != SQLITE_OK) RaiseSQLiteError(db_, rc, "Cannot bind a parameter");
  }
  table->Next();
  return table;
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    RaiseSQLiteError(db_, rc, "Cannot prepare statement");
  }
  if (statement == nullptr) throw ESQLiteException("Empty statement", SQLITE_MISUSE);
  return std::unique_ptr<TSQLiteTable>(new TSQLiteTable(db_, guard_.get(), statement));
}

bool TSQLiteDatabase::TableExists(const std::string& table_name) {
  sqlite3_stmt* statement = nullptr;
  const char* sql = "select count(*) from sqlite_master where type='table' and name=?1 collate nocase";
  int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    RaiseSQLiteError(db_, rc, "Cannot read the schema");
  }
  sqlite3_bind_text(statement, 1, table_name.data(), static_cast<int>(table_name.size()), SQLITE_TRANSIENT);
  std::chrono::nanoseconds spent{};
  rc = TimedStep(*guard_, statement, spent);
  const bool exists = rc == SQLITE_ROW && sqlite3_column_int64(statement, 0) > 0;
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW) RaiseSQLiteError(db_, rc, "Cannot read the schema", guard_.get());
  return exists;
}

TSQLiteTable::TSQLiteTable(sqlite3* db, TSQLiteGuard* guard, sqlite3_stmt* statement)
    : db_(db), guard_(guard), statement_(statement) {
  const int count = sqlite3_column_count(statement_);
  columns_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(statement_, i);
    columns_.emplace_back(name != nullptr ? name : "");
  }
}

TSQLiteTable::~TSQLiteTable() { sqlite3_finalize(statement_); }

const std::string& TSQLiteTable::Columns(int index) const {
  static const std::string kNone;
  return index >= 0 && index < ColCount() ? columns_[static_cast<std::size_t>(index)] : kNone;
}

int TSQLiteTable::FieldIndex(std::string_view name) const {
  for (int i = 0; i < ColCount(); ++i) {
    const std::string& column = columns_[static_cast<std::size_t>(i)];
    if (column.size() == name.size() && StartsText(name, column)) return i;
  }
  throw ESQLiteException("Field not found in dataset: " + std::string(name), SQLITE_ERROR);
}

void TSQLiteTable::Next() {
  const int rc = TimedStep(*guard_, statement_, spent_);
  if (rc == SQLITE_ROW) {
    eof_ = false;
  } else {
    eof_ = true;
    if (rc != SQLITE_DONE) RaiseSQLiteError(db_, rc, "Cannot read the next row", guard_);
  }
}

TSQLiteFieldType TSQLiteTable::FieldType(int index) const {
  if (!HasField(index)) return TSQLiteFieldType::Null;
  return static_cast<TSQLiteFieldType>(sqlite3_column_type(statement_, index));
}

std::int64_t TSQLiteTable::FieldAsInteger(int index) const {
  return HasField(index) ? sqlite3_column_int64(statement_, index) : 0;
}

std::int64_t TSQLiteTable::FieldAsInteger(int index, std::int64_t null_value) const {
  return FieldIsNull(index) ? null_value : FieldAsInteger(index);
}

double TSQLiteTable::FieldAsDouble(int index) const {
  return HasField(index) ? sqlite3_column_double(statement_, index) : 0.0;
}

double TSQLiteTable::FieldAsDouble(int index, double null_value) const {
  return FieldIsNull(index) ? null_value : FieldAsDouble(index);
}

std::string TSQLiteTable::FieldAsString(int index) const {
  if (!HasField(index)) return {};
  const auto* text = sqlite3_column_text(statement_, index);
  const int size = sqlite3_column_bytes(statement_, index);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                         : std::string();
}

std::string_view TSQLiteTable::FieldAsText(int index) const {
  if (!HasField(index)) return {};
  const auto* text = sqlite3_column_text(statement_, index);
  const int size = sqlite3_column_bytes(statement_, index);
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                         : std::string_view();
}

std::span<const std::uint8_t> TSQLiteTable::FieldAsBytes(int index) const {
  if (!HasField(index)) return {};
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
  const int size = sqlite3_column_bytes(statement_, index);
  return data != nullptr ? std::span<const std::uint8_t>(data, static_cast<std::size_t>(size))
                         : std::span<const std::uint8_t>();
}

std::vector<std::uint8_t> TSQLiteTable::FieldAsBlob(int index) const {
  const std::span<const std::uint8_t> bytes = FieldAsBytes(index);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
