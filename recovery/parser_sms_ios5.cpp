#include "recovery/parser_sms_ios5.h"

#include <algorithm>
#include <array>

#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "recovery/record_decoders.h"

namespace {

constexpr std::int32_t kIos4Columns = 17;  // up to `read`: the table before iMessage
constexpr std::int32_t kIos5Columns = 33;

enum : int {
  kAddress = 1,
  kDate = 2,
  kText = 3,
  kFlags = 4,
  kGroupId = 7,
  kMadridHandle = 18,
  kMadridGuid = 20,
  kMadridRoomName = 22,
  kMadridService = 23,
  kMadridFlags = 26,
  kIsMadrid = 30,
  kMadridDateRead = 31,
};

using K = TColumnKind;
constexpr K A = K::Any, I = K::Integer, T = K::Text;  // NOLINT: one letter per column
// Row id, address, date, text, flags, replace, service centre, group, association, height,
// UI flags, version, subject, country, headers, recipients, read; then the iMessage columns:
// attributed body, handle, version, guid, type, room name, service, account, account guid,
// flags, attachment info, URL, error, is_madrid, date read, date delivered. The blobs (whose
// contents a phone may have written as text) are Any.
constexpr std::array<K, kIos5Columns> kKinds = {A, T, I, T, I, I, T, I, I, I, I, I, T, T, A, A, I,
                                                A, T, I, T, I, T, T, T, T, I, A, T, I, I, I, I};

constexpr std::int64_t kSentSms = 1;       // flags
constexpr std::int64_t kFromMeMadrid = 4;  // madrid_flags

std::int64_t FirstVarint(const TRecordStream& stream) {
  int length = 0;
  return DecodeVarint(stream.Bytes(), stream.Position(), length);
}

bool IsTextOrNullType(std::int64_t type) {
  return type == 0 || (type >= 13 && type % 2 == 1);
}

}  // namespace

TMessage Ios5Message(const TIos5MessageValues& v) {
  TMessage m;
  m.HandleId = -1;
  m.GroupId = v.GroupId;
  m.Text = v.Text;
  m.Unknown = v.Unknown;
  const bool madrid = v.IsMadridKnown ? v.IsMadrid == 1
                                      : !IsPlausibleRecordTime(static_cast<double>(UnixToAppleSeconds(v.Date))) &&
                                            IsPlausibleRecordTime(static_cast<double>(v.Date));
  if (madrid) {
    m.Unknown = (m.Unknown & ~TMessage::kAddressUnknown) | v.MadridUnknown;
    m.Address = v.MadridHandle;
    m.Date = v.Date;
    m.DateRead = v.MadridDateRead;
    m.IsFromMe = (v.MadridFlags & kFromMeMadrid) != 0 ? 1 : 0;
    // A service left NULL is iMessage, the service of every such message of these systems.
    m.Service = v.MadridService.empty() && (v.MadridUnknown & TMessage::kServiceUnknown) == 0 ? std::string("iMessage")
                                                                                              : v.MadridService;
    m.Guid = v.MadridGuid;
    m.RoomNames = v.MadridRoomName;
  } else {
    // An SMS or MMS: the address of its own, dated in seconds since 1970.
    m.Unknown |= v.SmsUnknown;
    m.Address = v.Address;
    m.Date = v.Date != 0 ? UnixToAppleSeconds(v.Date) : 0;
    m.IsFromMe = (v.Flags & kSentSms) != 0 ? 1 : 0;
    m.Service = "SMS";
  }
  // A count of seconds beyond any date is none.
  if (!WholeDateSeconds(static_cast<double>(m.Date))) {
    m.Date = 0;
    m.Unknown |= TMessage::kDateUnknown;
  }
  return m;
}

TMessageCarverIos5::TMessageCarverIos5(TParserInfo& engine, std::vector<TMessage>& items,
                                       std::int32_t live_column_count)
    : engine_(engine), items_(items), layout_columns_(std::clamp(live_column_count, kIos4Columns, kIos5Columns)) {
  engine.SetStartFinder([this](TRecordStream& stream) { return MessageStartFinder(stream); });
  engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
    return ParseMessageRecord(stream, row_id, from_freeblock);
  });
  engine.RowIdEndOffset = -1;
  // The finder stops after the address's type: the record begins one byte before it.
  engine.StartBackOffset = 0;
  engine.RecordColumnCounts = {kIos4Columns, kIos5Columns, live_column_count};
}

std::int32_t TMessageCarverIos5::MessageStartFinder(TRecordStream& stream) {
  const std::int64_t begin = stream.Position();
  const std::int64_t end = std::min(stream.Size(), begin + 20);
  const std::span<const std::uint8_t> bytes = stream.Bytes();
  for (std::int64_t i = begin; i < end; ++i) {
    if (stream.ByteAt(i) != 0) continue;
    const int address = stream.ByteAt(i + 1);
    const int date = stream.ByteAt(i + 2);
    if (address < 0 || address >= 0x80 || !IsTextOrNullType(address) || date < 4 || date > 6) continue;
    int length = 0;
    const std::int64_t text = DecodeVarint(bytes, i + 3, length);
    if (length == 0 || length > 3 || !IsTextOrNullType(text)) continue;
    const int flags = stream.ByteAt(i + 3 + length);
    if (flags < 0 || flags > 9 || flags == 7) continue;
    stream.Seek(i + 2);
    return static_cast<std::int32_t>(i + 1 - begin);
  }
  stream.Seek(end);
  return -1;
}

bool TMessageCarverIos5::ReadHeader(TRecordStream& stream, bool overwritten_first) {
  const std::int64_t start = stream.Position();
  // By the header size: any length the table has had (it grew at its end).
  if (!overwritten_first && ReadTypesByHeaderSize(record_, stream, start, layout_columns_) &&
      record_.Count() >= kIos4Columns && record_.KindsMatch(kKinds))
    return true;
  // Without it: the lengths the table has had, longest first.
  for (const std::int32_t columns : {layout_columns_, kIos4Columns}) {
    record_.Reset(stream, start);
    const bool read = overwritten_first ? record_.ReadTypesAfterFreedHead(columns) : record_.ReadTypeCount(columns);
    if (read && record_.KindsMatch(kKinds)) return true;
  }
  return false;
}

std::int32_t TMessageCarverIos5::ParseMessageRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  // In a freeblock the row id's NULL was overwritten unless the candidate starts with it.
  const bool overwritten = from_freeblock && FirstVarint(stream) != 0;
  const auto refuse = [&](std::int32_t result) {
    stream.Seek(start);
    return result;
  };
  if (!ReadHeader(stream, overwritten) || record_.Type(0) != 0 || record_.AllNull()) return refuse(3);
  KeepRecordToPage(record_, engine_);
  // Bytes that are no text where the addresses and the text should be: no message.
  for (const int column : {kAddress, kMadridHandle})
    if (!record_.ValidText(column) || record_.HasControlCharacters(column)) return refuse(3);
  if (!record_.ValidText(kText)) return refuse(3);
  TIos5MessageValues v;
  v.Address = record_.Known(kAddress) ? Trim(record_.Text(kAddress)) : std::string();
  if (!record_.Known(kAddress)) v.Unknown |= TMessage::kAddressUnknown;
  v.Date = record_.KnownInteger(kDate, v.Unknown, TMessage::kDateUnknown);
  v.Text = record_.KnownText(kText, v.Unknown, TMessage::kTextUnknown, TMessage::kTextCut);
  v.GroupId = record_.KnownInteger(kGroupId, v.Unknown, TMessage::kGroupUnknown);
  v.Flags = record_.KnownInteger(kFlags, v.SmsUnknown, TMessage::kFromMeUnknown);
  // A record of the table before iMessage has no such columns: an SMS.
  v.IsMadridKnown = record_.Known(kIsMadrid);
  v.IsMadrid = record_.Integer(kIsMadrid);
  v.MadridHandle = record_.Known(kMadridHandle) ? Trim(record_.Text(kMadridHandle)) : std::string();
  if (!record_.Known(kMadridHandle)) v.MadridUnknown |= TMessage::kAddressUnknown;
  v.MadridFlags = record_.KnownInteger(kMadridFlags, v.MadridUnknown, TMessage::kFromMeUnknown);
  if (!record_.HasControlCharacters(kMadridGuid))
    v.MadridGuid = record_.KnownText(kMadridGuid, v.MadridUnknown, TMessage::kGuidUnknown);
  v.MadridDateRead = record_.KnownInteger(kMadridDateRead, v.MadridUnknown, TMessage::kDateReadUnknown);
  v.MadridService = record_.KnownText(kMadridService, v.MadridUnknown, TMessage::kServiceUnknown);
  v.MadridRoomName = record_.KnownText(kMadridRoomName, v.MadridUnknown, TMessage::kRoomNamesUnknown);
  TMessage message = Ios5Message(v);
  message.Deleted = true;
  message.RowId = row_id;
  // A time no device of these can have written is no date of this message.
  if (!IsPlausibleRecordTime(static_cast<double>(message.Date))) {
    message.Date = 0;
    message.Unknown |= TMessage::kDateUnknown;
  }
  if (message.DateRead != 0 && !IsPlausibleRecordTime(static_cast<double>(message.DateRead))) {
    message.DateRead = 0;
    message.Unknown |= TMessage::kDateReadUnknown;
  }
  stream.Seek(record_.End());
  // A record cut off before its text holds nothing to show.
  if (record_.Truncated() && message.Text.empty()) return 0;
  items_.push_back(std::move(message));
  Truncated.push_back(record_.Truncated());
  return 0;
}
