/*
 * A thin layer over the SQLite C API that creates fresh database files whose deleted content stays
 * in place, and an encoder that builds a row's record bytes without SQLite. TFixtureDb owns the
 * connection and runs its queries, inserts and deletes through short-lived TFixtureStatement
 * objects, which finalize themselves. Result codes from preparing, binding and stepping pass
 * through Check, which turns errors into exceptions. Statements must be gone before the connection
 * closes.
 */
#include "tools/fixturegen/fixture_db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <stdexcept>

namespace {

// Row and done are normal results of a step, so they pass as well as OK. Without a connection the
// message comes from the result code alone.
void Check(sqlite3* db, int rc, std::string_view what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw std::runtime_error(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

}  // namespace

void AppendSqliteVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  std::uint8_t bytes[10];
  int n = 0;
  if (value > 0x00FFFFFFFFFFFFFFULL) {
    out.push_back(0);  // not needed by the fixtures
    return;
  }
  // Takes 7 bits at a time from the low end, then writes the groups in reverse, so the highest
  // comes first. Each byte but the last written has its top bit set: 300 becomes 0x82 0x2C.
  do {
    bytes[n++] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
    value >>= 7;
  } while (value != 0);
  bytes[0] &= 0x7F;
  for (int i = n - 1; i >= 0; --i) out.push_back(bytes[i]);
}

namespace {

int VarintLength(std::uint64_t value) {
  std::vector<std::uint8_t> bytes;
  AppendSqliteVarint(bytes, value);
  return static_cast<int>(bytes.size());
}

}  // namespace

TFixtureStatement::TFixtureStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // A failed prepare leaves the statement null, so nothing is leaked although the destructor does
  // not run after a throw here.
  Check(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr), sql);
}

TFixtureStatement::~TFixtureStatement() { sqlite3_finalize(statement_); }

void TFixtureStatement::Bind(int index, const TFixtureValue& value) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(statement_, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(statement_, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may go away before the step.
    rc = sqlite3_bind_text(statement_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else if (const auto* b = std::get_if<TFixtureBlob>(&value)) {
    rc = sqlite3_bind_blob(statement_, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_null(statement_, index);
  }
  Check(db_, rc, "bind");
}

void TFixtureStatement::BindAll(const std::vector<TFixtureValue>& values) {
  // SQLite numbers parameters from 1, the vector from 0.
  for (std::size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i + 1), values[i]);
}

bool TFixtureStatement::Step() {
  const int rc = sqlite3_step(statement_);
  Check(db_, rc, "step");
  return rc == SQLITE_ROW;
}

void TFixtureStatement::Reset() {
  // The result is ignored because sqlite3_reset only repeats an error that Step has already
  // thrown. Clearing the bindings makes parameters not bound again NULL rather than the previous
  // row's values.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t TFixtureStatement::ColumnInt(int index) const { return sqlite3_column_int64(statement_, index); }

std::string TFixtureStatement::ColumnText(int index) const {
  const auto* text = sqlite3_column_text(statement_, index);
  // The length is asked for after the text, so it counts the UTF-8 bytes returned, and zero bytes
  // inside the text survive. NULL comes back as an empty string.
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)))
                         : std::string();
}

TFixtureDb::TFixtureDb(const std::string& path, int page_size) : path_(path) {
  unlink(path.c_str());
  // A journal left from an earlier run could be rolled back into the new file. A missing file is
  // no error here.
  unlink((path + "-journal").c_str());
  Check(nullptr, sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), path);
  // Debian's SQLite wipes deleted content by default; the fixtures need it left in place.
  Exec("PRAGMA secure_delete=OFF");
  // Auto-vacuum and the page size have to be set before the first table is created. Without
  // auto-vacuum, freed pages stay in the file on the freelist instead of being cut off at commit.
  Exec("PRAGMA auto_vacuum=NONE");
  Exec("PRAGMA page_size=" + std::to_string(page_size));
  Exec("PRAGMA journal_mode=DELETE");
  if (QueryInt("PRAGMA secure_delete") != 0) throw std::runtime_error("secure_delete stays on");
}

TFixtureDb::~TFixtureDb() { Close(); }

void TFixtureDb::Close() {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

void TFixtureDb::Exec(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a zero-terminated string, which a string_view does not promise. Its error
  // text is copied and freed before the throw.
  const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw std::runtime_error(std::string(sql) + ": " + message);
  }
}

std::int64_t TFixtureDb::QueryInt(std::string_view sql) {
  TFixtureStatement statement(db_, sql);
  // No row and a NULL value both read as 0.
  return statement.Step() ? statement.ColumnInt(0) : 0;
}

std::int64_t TFixtureDb::Insert(const std::string& table, const std::vector<TFixtureValue>& values) {
  std::string sql = "INSERT INTO " + table + " VALUES(";
  // One placeholder per value, so three values give VALUES(?,?,?); the vector must cover the
  // table's columns in their order.
  for (std::size_t i = 0; i < values.size(); ++i) sql += i == 0 ? "?" : ",?";
  TFixtureStatement statement(db_, sql + ")");
  statement.BindAll(values);
  statement.Step();
  return sqlite3_last_insert_rowid(db_);
}

void TFixtureDb::DeleteRow(const std::string& table, std::int64_t row_id) {
  TFixtureStatement statement(db_, "DELETE FROM " + table + " WHERE rowid=?");
  statement.Bind(1, row_id);
  statement.Step();
}

// Builds the record as a header (its own size, then one serial type per column) followed by the
// column bodies. The values 1 and "ab" give 03 09 11 61 62: a 3-byte header, the constant 1, a
// text of 2 bytes, then the text.
std::vector<std::uint8_t> EncodeSqliteRecord(const std::vector<TFixtureValue>& values) {
  std::vector<std::uint8_t> serials;
  std::vector<std::uint8_t> body;
  for (const TFixtureValue& value : values) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
      const std::int64_t v = *i;
      const auto u = static_cast<std::uint64_t>(v);
      int width = 0;
      std::uint64_t serial = 0;
      // Integers take the smallest form that holds them, and 0 and 1 live in the serial type with
      // no body. From serial 5 on, the type is no longer the width: 5 means 6 bytes and 6 means 8.
      if (v == 0) {
        serial = 8;
      } else if (v == 1) {
        serial = 9;
      } else if (v >= -128 && v <= 127) {
        serial = 1, width = 1;
      } else if (v >= -32768 && v <= 32767) {
        serial = 2, width = 2;
      } else if (v >= -8388608 && v <= 8388607) {
        serial = 3, width = 3;
      } else if (v >= -2147483648LL && v <= 2147483647LL) {
        serial = 4, width = 4;
      } else if (v >= -140737488355328LL && v <= 140737488355327LL) {
        serial = 5, width = 6;
      } else {
        serial = 6, width = 8;
      }
      AppendSqliteVarint(serials, serial);
      for (int b = width - 1; b >= 0; --b) body.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    } else if (const auto* d = std::get_if<double>(&value)) {
      AppendSqliteVarint(serials, 7);
      const auto bits = std::bit_cast<std::uint64_t>(*d);
      for (int b = 7; b >= 0; --b) body.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      // Length and kind share one number, odd for text and even for blobs: 3 bytes give 19 as text
      // and 18 as a blob.
      AppendSqliteVarint(serials, s->size() * 2 + 13);
      body.insert(body.end(), s->begin(), s->end());
    } else if (const auto* b = std::get_if<TFixtureBlob>(&value)) {
      AppendSqliteVarint(serials, b->size() * 2 + 12);
      body.insert(body.end(), b->begin(), b->end());
    } else {
      serials.push_back(0);
    }
  }
  std::uint64_t header_size = serials.size() + 1;
  // The header size counts its own varint. 126 serial bytes give 127, which fits one byte; 127
  // give 128, which needs two, so the size becomes 129.
  if (VarintLength(header_size) > 1) ++header_size;
  std::vector<std::uint8_t> record;
  AppendSqliteVarint(record, header_size);
  record.insert(record.end(), serials.begin(), serials.end());
  record.insert(record.end(), body.begin(), body.end());
  return record;
}
