#pragma once
// The messages of a device's message database (sms.db): the deleted rows of table "message"
// carved out of the file, then the existing rows read with SQL. The tables that turn messages
// into shown rows (chats, handles, attachments and their joins) are read by the readers of
// sms_readers.h.
//
// The table grew over the system versions by columns added at its end: 36 columns in iOS 6,
// 38 in iOS 7, 51 from iOS 8, more later. Rows written before a column was added keep their
// shorter record, so a carved record of any of these lengths is read, and the columns the
// messages page shows all lie within the first 36.
//
// From iOS 15/16 on the phone often leaves message.text NULL or "" and keeps the words only in
// message.attributedBody (attributed_body.h): a message whose text holds no words has those of its
// body, kept and carved alike; where both hold words, the text stands. A body that cannot be read
// leaves such a message's text unknown (kTextUnknown), and where the body is whole says so
// (kTextUnreadable); one a carved record holds only the start of gives the start of its words,
// marked as a fragment (kTextCut). A carved record whose body gives no words (it cannot be read,
// or what is left of it ends before them) is a message whose words cannot be read
// (kTextUnreadable) where its other columns say it is a message's row (a guid of a message's form,
// and a date or a body that begins as a message's archive), and no message at all elsewhere.
//
// Before iOS 6 the database had another layout (parser_sms_ios5.h): each message names its
// other party's address itself, in conversations of msg_group; SMS are dated in seconds since
// 1970, iMessages (the madrid_* columns) in seconds since 2001; an MMS keeps its parts in
// msg_pieces. Its messages are read into the same TMessage, dated in seconds since 2001.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_record.h"
#include "recovery/database_damage.h"
#include "recovery/parser_info.h"

// One message row, carved or existing.
struct TMessage {
  // The values a carved record cannot give: their bytes were overwritten or lie beyond the
  // record's bytes, or (dates) they hold no time these devices can have written. Such a value
  // reads 0 or "". A text cut off keeps its start and ends with "…" (kTextCut).
  enum : std::uint32_t {
    kGuidUnknown = 1 << 0,
    kTextUnknown = 1 << 1,
    kTextCut = 1 << 2,
    kHandleUnknown = 1 << 3,
    kServiceUnknown = 1 << 4,
    kDateUnknown = 1 << 5,
    kDateReadUnknown = 1 << 6,
    kFromMeUnknown = 1 << 7,
    kAttachmentsUnknown = 1 << 8,
    kRoomNamesUnknown = 1 << 9,
    kAddressUnknown = 1 << 10,
    kGroupUnknown = 1 << 11,
    // The attributed body is there but gives no string that can be read (a hostile or damaged
    // archive; of a carved record, also one cut before its string) and the text has none: the
    // message is listed as one whose text cannot be read.
    kTextUnreadable = 1 << 12,
  };

  std::int64_t RowId = 0;  // carved: the engine's row id (0 unknown, -1 on its retry)
  std::string Guid;        // carved rows, and the existing iMessages of iOS 5 (madrid_guid)
  std::string Text;  // the text's words, else the attributed body's
  std::int64_t HandleId = 0;  // -1 for an existing row whose handle_id is NULL
  std::string Service;
  std::int64_t Date = 0;      // Apple absolute seconds
  std::int64_t DateRead = 0;  // Apple absolute seconds
  std::int32_t IsFromMe = 0;
  std::int32_t HasAttachments = 0;
  std::string RoomNames;
  // The layout of iOS 5: the other party's address as the message names it (an iMessage's
  // handle), and the conversation it belongs to (msg_group's row id, 0 none).
  std::string Address;
  std::int64_t GroupId = 0;
  bool Deleted = false;  // carved
  std::uint32_t Unknown = 0;
};

// Message dates: seconds since 2001-01-01 UTC up to iOS 10, nanoseconds from iOS 11 on. A
// value too large to be seconds is taken as nanoseconds and brought to seconds.
std::int64_t MessageTimeToAppleSeconds(std::int64_t value);

// The start finder and record parser of the message table, bound to an engine; carved
// messages are appended to `items`. `live_column_count` is the table's column count now.
// A record's serial types are taken from the engine where it read them as the record parser
// reads them, else read anew; `take_engine_types` false reads each anew (the same messages).
class TMessageCarver {
 public:
  TMessageCarver(TParserInfo& engine, std::vector<TMessage>& items, std::int32_t live_column_count,
                 bool take_engine_types = true);

  // The pair 0x00 0x55: the serial type of the row-id column (NULL) and that of a 36-byte
  // text (the guid).
  std::int32_t MessageStartFinder(TRecordStream& stream);
  // The record parsers for a table of 38 columns and for one of 51 or more.
  std::int32_t ParseMessageRecord38(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);
  std::int32_t ParseMessageRecord51(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  // For each message added: whether its record was cut off by the end of its free area.
  std::vector<bool> Truncated;

 private:
  std::int32_t Parse(TRecordStream& stream, std::int64_t row_id, std::int32_t layout_columns, bool from_freeblock);
  bool ReadHeader(TRecordStream& stream, std::int32_t layout_columns, bool from_freeblock);
  // Whether the serial types read fit a message's: the kinds of its columns, its guid and text
  // texts (the guid without control characters) within the record's part on its page, to which
  // the record is kept.
  bool HeaderFits();
  // Takes the candidate's serial types as the engine read them, when they are what reading
  // them by the header size before `start` gives.
  bool TakeEngineTypes(const TRecordStream& stream, std::int64_t start, std::int32_t layout_columns);
  std::int32_t Refuse(TRecordStream& stream, std::int64_t start, std::int32_t result);

  TParserInfo& engine_;
  std::vector<TMessage>& items_;
  std::int32_t live_columns_;
  bool take_engine_types_;
  std::int64_t refused_at_ = -1;  // where the record the last call refused began (-1: none)
  TCarvedRecord record_;
};

// The layouts of the message database: the handle and chat tables of iOS 6 on, or the
// addresses on the messages of iOS 5 and before.
enum class TMessageLayout { Handles, Addresses };

// The layout of a message table by its CREATE statement: Addresses where it has the column
// "address" and no "handle_id" (a statement that cannot be read says Handles).
TMessageLayout MessageLayoutOf(std::string_view create_table_sql);

class TParserSMS : public TObject {
 public:
  // Does the whole read: carves the table (a missing file carves nothing), reads the existing
  // messages, drops carved messages whose guid (or row id) an existing message has, then
  // appends the existing messages in query order. A damaged file is read as far as its pages
  // allow (Damage says so); other SQLite errors while counting the table's columns reach the
  // caller, errors later on end that step with what it has. The table is carved on
  // `carve_threads` threads (0: as many as the file's size gains from), with the same result.
  explicit TParserSMS(const std::string& database_path, int carve_threads = 0);
  ~TParserSMS() override;

  std::string DatabasePath;
  TMessageLayout Layout = TMessageLayout::Handles;
  std::vector<TMessage> Items;  // carved messages first, in the order found, then existing ones
  TDatabaseDamage Damage;
  // What the carve did (the engine itself is freed, with its mapping of the file, as soon as
  // it has carved).
  const TCarveStats& CarveStats() const { return carve_stats_; }

 private:
  void RemoveCarvedDuplicates(const std::vector<bool>& truncated, const std::vector<TMessage>& existing,
                              const std::vector<std::string>& existing_guids);
  void ReadExistingRows(std::vector<TMessage>& existing, std::vector<std::string>& guids);
  void ReadExistingIos5Rows(std::vector<TMessage>& existing, std::vector<std::string>& guids);

  TCarveStats carve_stats_;
};
