#include "recovery/scan_thread.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/errors.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/data_category.h"
#include "recovery/database_copy.h"
#include "recovery/manifest_helpers.h"
#include "recovery/parser_calendar.h"
#include "recovery/parser_callhistory.h"
#include "recovery/parser_helpers.h"
#include "recovery/parser_sms.h"
#include "recovery/parser_whatsapp.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_database.h"
#include "recovery/sms_readers.h"
#include "recovery/source_helpers.h"

namespace {

// A key of several values for the repeat checks: the values' bytes one after the other, each
// text with its length in front, so no two different lists of values give one key.
class TRepeatKey {
 public:
  TRepeatKey& Add(std::string_view text) {
    Add(static_cast<std::uint64_t>(text.size()));
    key_.append(text);
    return *this;
  }
  TRepeatKey& Add(std::uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key_.append(bytes, sizeof bytes);
    return *this;
  }
  TRepeatKey& Add(double value) { return Add(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value)); }
  TRepeatKey& Add(std::int32_t value) { return Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
  std::string Take() { return std::move(key_); }

 private:
  std::string key_;
};

// Contact names by address, looked up once each per scan.
class TNameCache {
 public:
  const std::string& Name(const std::string& address) {
    auto it = names_.find(address);
    if (it == names_.end()) {
      std::string name;
      LookupContactName(nullptr, address, name);
      it = names_.emplace(address, std::move(name)).first;
    }
    return it->second;
  }

 private:
  std::unordered_map<std::string, std::string> names_;
};

// The file name at the end of an attachment's path ("guid/transfer name").
std::string AttachmentName(std::string_view path_fragment) {
  const std::size_t slash = path_fragment.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path_fragment : path_fragment.substr(slash + 1));
}

// Chats with room names (group chats) are titled with their members' names, joined by ", ";
// a chat whose members give no name keeps its room name.
void TitleGroupChats(TParserChat& chats, const TParserHandle& handles, const TParserChat_Handle_join& chat_handles,
                     TNameCache& names) {
  for (TChat& chat : chats.Items) {
    if (ScanAborted()) return;
    if (chat.RoomName.empty()) continue;
    chat.Identifier.clear();
    for (const TChatHandlePair& pair : chat_handles.PairsOfChat(chat.RowId)) {
      const TMSMHandle* handle = handles.Find(pair.HandleId);
      const std::string& name = names.Name(handle ? handle->Id : std::string());
      if (name.empty()) continue;
      if (!chat.Identifier.empty()) chat.Identifier += ", ";
      chat.Identifier += name;
    }
    if (chat.Identifier.empty()) chat.Identifier = chat.RoomName;
  }
}

struct TMessageTables {
  const TParsercaht_message_join& chat_messages;
  const TParserChat& chats;
  const TParserHandle& handles;
};

TDisplaySMSRecord MessageRow(const TMessage& message, const TMessageTables& tables, TNameCache& names) {
  TDisplaySMSRecord row;
  if (message.RowId != -1) {
    if (message.HandleId != -1) {
      if (const TMSMHandle* handle = tables.handles.Find(message.HandleId)) {
        row.ChatId = -1;
        row.Address = handle->Id;
        row.Name = names.Name(row.Address);
      }
    }
    if (!message.Deleted) {
      if (const TChatMessagePair* pair = tables.chat_messages.LastPairOfMessage(message.RowId)) {
        row.ChatId = pair->ChatId;
        if (!message.RoomNames.empty()) {
          const TChat* chat = tables.chats.Find(pair->ChatId);
          row.Name = chat ? chat->Identifier : std::string();
          row.IsGroup = true;
        }
      }
    }
  }
  row.Text = message.Text;
  row.IsFromMe = message.IsFromMe;
  row.Deleted = message.Deleted;
  row.Date = static_cast<double>(message.Date);
  row.Service = message.Service;
  row.Checked = true;
  if (message.Unknown & TMessage::kDateUnknown) row.Unknown |= kUnknownDate;
  if (message.Unknown & TMessage::kFromMeUnknown) row.Unknown |= kUnknownDirection;
  if (message.Unknown & TMessage::kServiceUnknown) row.Unknown |= kUnknownService;
  return row;
}

std::string MessageRepeatKey(const TDisplaySMSRecord& row) {
  return TRepeatKey().Add(row.Text).Add(row.IsFromMe).Add(row.Date).Take();
}

bool IsExistingFile(const std::string& path) {
  return !path.empty() && FileExists(path);
}

// A calendar date outside the range the pages can show is none.
double CalendarDate(double seconds) {
  return seconds > -1892160000.0 && seconds < 1892160000.0 ? seconds : 0;
}

std::string CalendarTitle(const TCalendarItem& item) {
  if (!item.Deleted) return Trim(RemoveObjectReplacementChar(item.Summary));
  return Trim(RemoveObjectReplacementChar(StripControlCharacters(item.Summary)));
}

std::string CalendarName(const TParserCalendar_& calendars, std::int64_t calendar_id) {
  const TCalendar* calendar = calendars.Find(calendar_id);
  if (!calendar) return "";
  if (SameText(calendar->Title, "DEFAULT_CALENDAR_NAME")) return "Calendar";
  if (SameText(calendar->Title, "DEFAULT_TASK_CALENDAR_NAME")) return "Reminders";
  return calendar->Title;
}

// The shown fields of a call that its carved record could not give; `direction_bit` is the
// record's bit of the value shown as the direction.
std::uint32_t CallUnknown(std::uint32_t unknown, std::uint32_t direction_bit) {
  std::uint32_t fields = 0;
  if (unknown & kCallDateUnknown) fields |= kUnknownDate;
  if (unknown & kCallDurationUnknown) fields |= kUnknownDuration;
  if (unknown & direction_bit) fields |= kUnknownDirection;
  return fields;
}

std::string CallRepeatKey(const TDisplayCallHistory& call) {
  return TRepeatKey().Add(call.Number).Add(call.Date).Add(call.Duration).Add(call.Outgoing).Take();
}

}  // namespace

std::string KeepDialChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c == ' ' || c == '#' || c == '*' || c == '+' || c == '-' || (c >= '0' && c <= '9')) out += c;
  return out;
}

void ScanMessageRecords(const TManifestFile& manifest, const std::string& database_file, TDisplaySMSList& records,
                        TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  TDatabaseDamage found;
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in sms.db");
  const TParserSMS parser(database_file);
  found.Merge(parser.Damage);
  // The join tables are read from a working copy: the backup's file is never opened for them.
  const TDatabaseCopy copy(database_file, "tl_sms_", budget);
  if (damage != nullptr) damage->Merge(found);
  if (!copy.Ok()) return;
  TSQLiteDatabase db(copy.Path(), ScanInterrupt());
  const TParsercaht_message_join chat_messages(db, &found, budget);
  TParserChat chats(db, &found, budget);
  const TParserHandle handles(db, &found, budget);
  const TParserChat_Handle_join chat_handles(db, &found, budget);
  const TParser_message_attach_join message_attachments(db, &found, budget);
  TParserAttach attachments(db, &found, budget);
  if (damage != nullptr) damage->Merge(found);
  ResolveAttachmentFiles(manifest, attachments.Items);

  TNameCache names;
  TitleGroupChats(chats, handles, chat_handles, names);
  const TMessageTables tables{chat_messages, chats, handles};
  // Deleted rows appended so far, by text, direction and date: a carved message that repeats
  // one of them is another copy of the same deleted message.
  std::unordered_set<std::string> deleted_rows;
  for (const TDisplaySMSRecord& row : records)
    if (row.Deleted) deleted_rows.insert(MessageRepeatKey(row));
  // A row for each message and for most of the attachments (a crafted join table cannot make
  // the room grow beyond twice the messages).
  records.reserve(records.size() + parser.Items.size() +
                  std::min(message_attachments.Items.size(), parser.Items.size()));
  for (const TMessage& message : parser.Items) {
    if (ScanAborted()) break;
    TDisplaySMSRecord row = MessageRow(message, tables, names);
    // Only a carved message is left out as a repeat: an existing one is always listed.
    std::string key = row.Deleted ? MessageRepeatKey(row) : std::string();
    if (row.Deleted && deleted_rows.contains(key)) continue;
    const bool has_text = HasTextBesideObjectReplacement(message.Text);
    if (message.HasAttachments == 1 && !message.Deleted) {
      for (const TMessageAttachmentPair& pair : message_attachments.PairsOfMessage(message.RowId)) {
        const TAttachment* attachment = attachments.Find(pair.AttachmentId);
        if (!attachment) continue;
        TDisplaySMSRecord attachment_row = row;
        attachment_row.IsText = false;
        attachment_row.AttachName = AttachmentName(attachment->PathFragment);
        attachment_row.AttachFile = attachment->BackupFile;
        records.push_back(std::move(attachment_row));
      }
      if (!has_text) continue;
    }
    if (!has_text && message.Deleted) continue;
    if (row.Deleted) deleted_rows.insert(std::move(key));
    records.push_back(std::move(row));
  }
}

void ScanCalendarRecords(const std::string& database_file, const std::string& version, TDisplayCalendarList& records,
                         TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  TParserCalendar parser(database_file, version, budget);
  if (damage != nullptr) damage->Merge(parser.Damage);
  const TParserCalendar_ calendars(database_file, budget);
  if (damage != nullptr) damage->Merge(calendars.Damage);
  TDisplayCalendarList found;
  found.reserve(parser.Items.size());
  // Walked from the last item to the first, each record going in front: the list keeps the
  // parser's order.
  for (auto it = parser.Items.rbegin(); it != parser.Items.rend(); ++it) {
    if (ScanAborted()) break;
    TCalendarItem& item = *it;
    item.Summary = CalendarTitle(item);
    if (item.Deleted && item.Summary.empty()) continue;
    TDisplayCalendar record;
    record.Title = item.Summary;
    record.StartDate = CalendarDate(item.StartDate);
    record.EndDate = CalendarDate(item.EndDate);
    record.EntityType = item.EntityType;
    record.CompletionDate = item.CompletionDate;
    record.Description = item.Description;
    record.CalendarId = item.CalendarId;
    record.AllDay = item.AllDay;
    record.Deleted = item.Deleted;
    record.CalendarName = CalendarName(calendars, item.CalendarId);
    if (item.Unknown & TCalendarItem::kStartUnknown) record.Unknown |= kUnknownDate;
    if (item.Unknown & TCalendarItem::kEndUnknown) record.Unknown |= kUnknownEndDate;
    if (item.Unknown & TCalendarItem::kCompletionUnknown) record.Unknown |= kUnknownCompletion;
    if (item.Unknown & TCalendarItem::kAllDayUnknown) record.Unknown |= kUnknownAllDay;
    if (item.Unknown & TCalendarItem::kCalendarUnknown) record.Unknown |= kUnknownCalendar;
    found.push_back(std::move(record));
  }
  records.insert(records.begin(), std::make_move_iterator(found.rbegin()), std::make_move_iterator(found.rend()));
}

void ScanCallRecords(const std::string& database_file, const std::string& version, TDisplayCallHistoryList& records,
                     TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in the call history");
  const TParserCallHistory parser(database_file, version);
  if (damage != nullptr) damage->Merge(parser.Damage);
  TNameCache names;
  std::unordered_set<std::string> seen;
  for (const TDisplayCallHistory& call : records) seen.insert(CallRepeatKey(call));
  // Walked from the end: the parser lists carved calls first, so the existing calls come first
  // and carved copies of them are then left out as repeats.
  auto add = [&](TDisplayCallHistory call, const std::string& lookup_number, const std::string& number) {
    call.Number = lookup_number;
    if (!seen.insert(CallRepeatKey(call)).second) return;
    call.Name = names.Name(lookup_number);
    call.Number = number;
    records.push_back(std::move(call));
  };
  if (parser.NewLayout) {
    for (auto it = parser.Items.rbegin(); it != parser.Items.rend(); ++it) {
      if (ScanAborted()) break;
      const std::string number = KeepDialChars(it->ZAddress);
      TDisplayCallHistory call;
      call.Date = it->ZDate;
      call.Duration = it->ZDuration;
      call.Outgoing = it->Originated;
      call.Deleted = it->Deleted;
      call.Unknown = CallUnknown(it->Unknown, kCallDirectionUnknown);
      add(std::move(call), number, it->Deleted ? number : it->ZAddress);
    }
  } else {
    for (auto it = parser.Calls.rbegin(); it != parser.Calls.rend(); ++it) {
      if (ScanAborted()) break;
      const std::string number = it->Deleted ? KeepDialChars(it->Address) : it->Address;
      TDisplayCallHistory call;
      call.Date = static_cast<double>(it->CallDate);
      call.Duration = it->CallDuration;
      call.Outgoing = it->Answered;
      call.Deleted = it->Deleted;
      call.Unknown = CallUnknown(it->Unknown, kCallAnsweredUnknown);
      add(std::move(call), number, number);
    }
  }
}

void ScanWhatsappRecords(const std::string& database_file, TDisplayWhatsappList& records, TDatabaseDamage* damage,
                         TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in ChatStorage.sqlite");
  const TParserWhatsapp parser(database_file);
  if (damage != nullptr) damage->Merge(parser.Damage);
  records.reserve(records.size() + parser.Items.size());
  for (const TZwamessage& message : parser.Items) {
    if (ScanAborted()) break;
    TDisplayWhatsapp record;
    record.Date = message.MessageDate;
    record.Partner = message.FromJid.empty() ? message.ToJid : message.FromJid;
    record.Text = message.Text;
    record.Deleted = message.Deleted;
    if (message.Unknown & TZwamessage::kMessageDateUnknown) record.Unknown |= kUnknownDate;
    records.push_back(std::move(record));
  }
}

TScanThread::TScanThread(bool create_suspended, std::string device_path_fragment)
    : TThread(create_suspended), DevicePathFragment(std::move(device_path_fragment)) {
  AfterConstruction();
}

TScanThread::~TScanThread() {
  // Execute reads this object's members: it must have ended before they go.
  if (Started()) WaitFor();
}

void TScanThread::Execute() {
  // Done is set on every way out, so that whoever polls it stops waiting.
  struct TDoneGuard {
    std::atomic<bool>& done;
    ~TDoneGuard() { done = true; }
  } done_guard{Done};
  try {
    DatabaseFile = Manifest ? FindManifestFile(*Manifest, DevicePathFragment) : std::string();
    if (DatabaseFile.empty()) WriteLog("The sqlite database not exist.");
    if (const TCategorySource* category = ScannedCategory(Flags); category != nullptr && category->Scan != nullptr)
      category->Scan(*this);
  } catch (...) {
    WriteLog("The scan of " + DevicePathFragment + " failed: " + CurrentExceptionMessage());
    throw;
  }
}
