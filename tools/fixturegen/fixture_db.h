#pragma once
// A database the fixture generator writes: a fresh file set up so that deleted rows stay
// in the file (secure_delete off, no auto-vacuum, no VACUUM) with 4096-byte pages, and the
// small statement helpers the schemas insert and delete with.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One column value: NULL, integer, real, text or blob.
using TFixtureBlob = std::vector<std::uint8_t>;
using TFixtureValue = std::variant<std::monostate, std::int64_t, double, std::string, TFixtureBlob>;

class TFixtureStatement {
 public:
  TFixtureStatement(sqlite3* db, std::string_view sql);
  ~TFixtureStatement();
  TFixtureStatement(const TFixtureStatement&) = delete;
  TFixtureStatement& operator=(const TFixtureStatement&) = delete;

  void Bind(int index, const TFixtureValue& value);  // 1-based
  void BindAll(const std::vector<TFixtureValue>& values);
  // Steps once; true while a row is current.
  bool Step();
  void Reset();
  std::int64_t ColumnInt(int index) const;
  std::string ColumnText(int index) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class TFixtureDb {
 public:
  // Creates the file anew (an old one is removed) with the given page size.
  explicit TFixtureDb(const std::string& path, int page_size = 4096);
  ~TFixtureDb();
  TFixtureDb(const TFixtureDb&) = delete;
  TFixtureDb& operator=(const TFixtureDb&) = delete;

  void Exec(std::string_view sql);
  std::int64_t QueryInt(std::string_view sql);
  void Begin() { Exec("BEGIN"); }
  void Commit() { Exec("COMMIT"); }
  // Inserts one row; the values in column order, NULL for an INTEGER PRIMARY KEY that takes
  // the row id. Returns the row id.
  std::int64_t Insert(const std::string& table, const std::vector<TFixtureValue>& values);
  void DeleteRow(const std::string& table, std::int64_t row_id);
  void Close();

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

// Appends a SQLite varint (values of up to 56 bits, all the fixtures need).
void AppendSqliteVarint(std::vector<std::uint8_t>& out, std::uint64_t value);

// The SQLite record of the values (header and body), encoded as SQLite writes it with file
// format 4: the smallest integer width, 8 and 9 for 0 and 1, reals as 8-byte doubles.
std::vector<std::uint8_t> EncodeSqliteRecord(const std::vector<TFixtureValue>& values);
