#include "recovery/message_scan.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_text.h"
#include "recovery/database_copy.h"
#include "recovery/database_damage.h"
#include "recovery/manifest_helpers.h"
#include "recovery/parser_helpers.h"
#include "recovery/parser_sms.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_database.h"
#include "recovery/scan_rows.h"
#include "recovery/sms_readers.h"

namespace {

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

// The texts of a carved message that read as text; a service name that does not is unknown.
// False when none is left.
bool KeepCarvedTexts(TDisplaySMSRecord& row) {
  const bool had_service = !row.Service.empty();
  if (!KeepReadableTexts({&row.Text, &row.Service})) return false;
  if (had_service && row.Service.empty()) row.Unknown |= kUnknownService;
  return true;
}

std::string MessageRepeatKey(const TDisplaySMSRecord& row) {
  return TRepeatKey().Add(row.Text).Add(row.IsFromMe).Add(row.Date).Take();
}

// Compares two conversation keys without regard to case: ASCII letters are folded, every other
// byte compares by its value, so texts in any script keep a stable order.
int CompareKeys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto fold = [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    const unsigned ca = fold(a[i]);
    const unsigned cb = fold(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

void ScanMessageRecords(const TManifestFile& manifest, const std::string& database_file, TDisplaySMSList& records,
                        TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  TDatabaseDamage found;
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in sms.db");
  const TParserSMS parser(database_file);
  found.Merge(parser.Damage);
  // The join tables are read from a working copy: the backup's file is never opened for them.
  const TDatabaseCopy copy(database_file, "tl_sms_", budget);
  // Without the copy no message can be put into its conversation: none is listed, and the
  // category says why.
  copy.Failure().NoteIn(found);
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
    if (row.Deleted && !KeepCarvedTexts(row)) continue;
    // Only a carved message is left out as a repeat: an existing one is always listed.
    std::string key = row.Deleted ? MessageRepeatKey(row) : std::string();
    if (row.Deleted && deleted_rows.contains(key)) continue;
    const bool has_text = HasTextBesideObjectReplacement(row.Text);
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

void SortMessagesForDisplay(TDisplaySMSList& records) {
  std::stable_sort(records.begin(), records.end(), [](const TDisplaySMSRecord& a, const TDisplaySMSRecord& b) {
    if (const int keys = CompareKeys(ConversationKey(a), ConversationKey(b)); keys != 0) return keys < 0;
    if (a.Deleted != b.Deleted) return a.Deleted;
    return a.Date < b.Date;
  });
}
