#pragma once
// The calls of a device's call-history database: the deleted rows carved out of the file,
// then the existing rows read with SQL. From iOS 8 on the calls live in table "ZCALLRECORD" of
// CallHistory.storedata (17 columns on iOS 8; 18 from iOS 9, whose upgrade rebuilt the table
// with the address as a blob in the last column); below iOS 8 in table "call" of
// call_history.db (14 columns).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_record.h"
#include "recovery/database_damage.h"
#include "recovery/parser_info.h"

// The values a carved call record cannot give (their bytes are gone, or a date holds no time
// these devices can have written); they read 0.
enum : std::uint32_t {
  kCallDateUnknown = 1 << 0,
  kCallDurationUnknown = 1 << 1,
  kCallAnsweredUnknown = 1 << 2,
  kCallDirectionUnknown = 1 << 3,
};

// One row of "ZCALLRECORD", carved or existing.
struct TZCallRecord {
  std::int64_t RowId = 0;  // carved: the engine's row id; existing rows: Z_PK
  std::int32_t Answered = 0;
  std::int32_t Originated = 0;  // nonzero: an outgoing call
  double ZDate = 0;             // Apple absolute seconds
  double ZDuration = 0;         // seconds
  std::string ZAddress;         // carved: as stored; existing: trimmed
  bool Deleted = false;         // carved
  std::uint32_t Unknown = 0;    // kCall*Unknown
};

// One row of "call" (below iOS 8), carved or existing.
struct TCall {
  std::int64_t RowId = 0;  // carved: the engine's row id; existing rows: ROWID
  std::string Address;
  std::int64_t CallDate = 0;  // Unix seconds
  double CallDuration = 0;    // seconds
  std::int32_t Answered = 0;
  bool Deleted = false;
  std::uint32_t Unknown = 0;  // kCall*Unknown
};

enum class TCallLayout { None, Ios7, Ios8, Ios9 };

// The layout of a device system version ("" selects the newest; below 7 none).
TCallLayout CallLayoutForVersion(const std::string& version);

// The start finder and record parser of one layout, bound to an engine: ZCALLRECORD rows go
// to `records`, "call" rows to `calls`.
class TCallCarver {
 public:
  TCallCarver(TParserInfo& engine, std::vector<TZCallRecord>& records, std::vector<TCall>& calls, TCallLayout layout);

  // iOS 7: the row id's NULL, the address's text type and the date's 4- or 6-byte integer type.
  std::int32_t CallStartFinder7(TRecordStream& stream);
  // iOS 8: the row id's NULL and the entity number's one-byte integer type (0x00 0x01).
  std::int32_t CallStartFinder8(TRecordStream& stream);
  // iOS 9: the row id's NULL, the entity number's type (0x01 or 0x09), and the unique id's
  // 36-byte text type as the seventeenth serial type.
  std::int32_t CallStartFinder9(TRecordStream& stream);

  std::int32_t ParseCallRecord7(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);
  std::int32_t ParseCallRecord8(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);
  std::int32_t ParseCallRecord9(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  // For each call added (to either list): whether its record was cut off by the end of its
  // free area.
  std::vector<bool> Truncated;

 private:
  // Reads the serial types; the count of the layout read, 0 when none fits.
  int ReadHeader(TRecordStream& stream, bool overwritten_first, std::initializer_list<int> counts);
  std::int32_t AddRecord(TRecordStream& stream, std::int64_t row_id, int address_column);

  TParserInfo& engine_;
  std::vector<TZCallRecord>& records_;
  std::vector<TCall>& calls_;
  TCarvedRecord record_;
};

class TParserCallHistory : public TObject {
 public:
  // Carves the table of the version's layout and reads its existing rows. A version below 7
  // gives no calls. A damaged file is read as far as its pages allow (Damage says so); other
  // SQLite errors reach the caller.
  TParserCallHistory(const std::string& database_path, const std::string& version);
  ~TParserCallHistory() override;

  std::string DatabasePath;
  TCallLayout Layout = TCallLayout::None;
  bool NewLayout = true;            // the calls are in Items (ZCALLRECORD), else in Calls ("call")
  std::vector<TZCallRecord> Items;  // carved calls first, then existing ones in query order
  std::vector<TCall> Calls;         // the same for "call"
  TDatabaseDamage Damage;
  const TCarveStats& CarveStats() const { return carve_stats_; }

 private:
  void ReadExistingRows(const std::vector<bool>& truncated);

  TCarveStats carve_stats_;
};
