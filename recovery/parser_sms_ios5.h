#pragma once
// The message table of iOS 5 (and of iOS 4, whose 17 columns it begins with): each message
// names its other party's address itself. An SMS or MMS stores the address in `address`, its
// date in seconds since 1970 and its direction in `flags` (bit 0: sent); an iMessage (is_madrid
// 1) stores the address in madrid_handle, its date in seconds since 2001, its direction in
// madrid_flags (bit 2: from me), its guid, read date, service and chat room in madrid_* columns.
// A message belongs to the conversation of msg_group that group_id names. Both kinds are read
// into TMessage: dates in seconds since 2001, the address in Address, the service "SMS" or the
// iMessage's own.
#include <cstdint>
#include <string>
#include <vector>

#include "recovery/carved_record.h"
#include "recovery/parser_info.h"
#include "recovery/parser_sms.h"

// The values of one row of the table, as read. The unknown bits are TMessage's: `Unknown` of
// the columns every message has, `SmsUnknown` of `flags`, `MadridUnknown` of the iMessage
// columns (madrid_handle's is kAddressUnknown); each kind takes its own.
struct TIos5MessageValues {
  std::string Address;
  std::int64_t Date = 0;
  std::string Text;
  std::int64_t Flags = 0;
  std::int64_t GroupId = 0;
  std::int64_t IsMadrid = 0;
  bool IsMadridKnown = true;  // false where the bytes of is_madrid are gone
  std::string MadridHandle;
  std::int64_t MadridFlags = 0;
  std::string MadridGuid;
  std::int64_t MadridDateRead = 0;
  std::string MadridService;
  std::string MadridRoomName;
  std::uint32_t Unknown = 0;
  std::uint32_t SmsUnknown = 0;
  std::uint32_t MadridUnknown = 0;
};

// The message of a row. Where is_madrid is unknown, the kind is told by the date: the count
// (since 1970 or since 2001) in which it is a time these devices can have written.
TMessage Ios5Message(const TIos5MessageValues& values);

// The start finder and record parser of the table, bound to an engine; carved messages are
// appended to `items`.
class TMessageCarverIos5 {
 public:
  TMessageCarverIos5(TParserInfo& engine, std::vector<TMessage>& items, std::int32_t live_column_count);

  // The row id's NULL, the address's type (NULL or a text) and the date's (an integer of
  // four to eight bytes), followed by the text's type (NULL or a text) and the flags' (an
  // integer).
  std::int32_t MessageStartFinder(TRecordStream& stream);
  std::int32_t ParseMessageRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  std::vector<bool> Truncated;

 private:
  bool ReadHeader(TRecordStream& stream, bool overwritten_first);

  TParserInfo& engine_;
  std::vector<TMessage>& items_;
  std::int32_t layout_columns_;
  TCarvedRecord record_;
};
