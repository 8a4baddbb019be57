#include "recovery/message_scan.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_text.h"
#include "recovery/database_copy.h"
#include "recovery/database_damage.h"
#include "recovery/manifest_helpers.h"
#include "recovery/parser_helpers.h"
#include "recovery/mms_parts.h"
#include "recovery/parser_sms.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_database.h"
#include "recovery/scan_rows.h"
#include "recovery/sms_readers.h"
#include "recovery/sms_readers_ios5.h"
#include "recovery/unread_reason.h"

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

// What every row of a message has of it: its text, direction, date, service, and what of
// these its record could not give. The text is moved into the row (it may be megabytes); the
// message is not read for it again.
TDisplaySMSRecord RowOf(TMessage& message) {
  TDisplaySMSRecord row;
  row.Text = std::move(message.Text);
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

// A row whose text is still empty where the message's text is unknown says so.
// One whose body is there but cannot be read says that instead.
void NoteUnknownText(TDisplaySMSRecord& row, const TMessage& message) {
  if (!row.Text.empty()) return;
  if ((message.Unknown & TMessage::kTextUnreadable) != 0) {
    row.Unknown |= kUnreadableText;
  } else if ((message.Unknown & TMessage::kTextUnknown) != 0) {
    row.Unknown |= kUnknownText;
  }
}

struct TMessageTables {
  const TParsercaht_message_join& chat_messages;
  const TParserChat& chats;
  const TParserHandle& handles;
};

TDisplaySMSRecord MessageRow(TMessage& message, const TMessageTables& tables, TNameCache& names) {
  TDisplaySMSRecord row = RowOf(message);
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
  NoteUnknownText(row, message);
  return row;
}

// The title of a conversation with several members: their names (or addresses), joined by
// ", ", made once each.
class TGroupTitles {
 public:
  TGroupTitles(const TParserGroupMember& members, TNameCache& names) : members_(members), names_(names) {}
  const std::string& Title(std::int64_t group_id) {
    const auto [found, added] = titles_.try_emplace(group_id);
    if (!added) return found->second;
    for (const TGroupMember& member : members_.MembersOf(group_id)) {
      const std::string& name = names_.Name(member.Address);
      if (!found->second.empty()) found->second += ", ";
      found->second += name.empty() ? member.Address : name;
    }
    return found->second;
  }

 private:
  const TParserGroupMember& members_;
  TNameCache& names_;
  std::unordered_map<std::int64_t, std::string> titles_;
};

// The digits of a phone number.
std::string DigitsOf(std::string_view address) {
  std::string digits;
  for (const char c : address)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Whether two addresses name one party: e-mail addresses without regard to case; phone numbers
// by their digits, the one ending the other where both have seven or more (a number written with
// and without its country code, in any punctuation); shorter ones (short codes) as written.
bool SameParty(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const bool mail_a = a.find('@') != std::string_view::npos, mail_b = b.find('@') != std::string_view::npos;
  if (mail_a || mail_b) return mail_a && mail_b && AsciiLower(a) == AsciiLower(b);
  constexpr std::size_t kShortestNumber = 7;
  const std::string da = DigitsOf(a), db = DigitsOf(b);
  if (da.size() < kShortestNumber || db.size() < kShortestNumber) return false;
  return da.size() <= db.size() ? db.ends_with(da) : da.ends_with(db);
}

// The conversations of iOS 5's database are the phone's own: a message's group_id names its
// msg_group, whose members group_member holds, however each message writes the address. A
// group of one member is that party's conversation. A group whose members are gone (its
// conversation deleted whole) keeps its messages together where they all name one party, under
// the address the first of them writes; else each stands by its own address.
class TIos5Conversations {
 public:
  TIos5Conversations(const std::vector<TMessage>& messages, const TParserGroupMember& members) : members_(members) {
    for (const TMessage& message : messages) {
      if (!HasGroup(message) || !members.MembersOf(message.GroupId).empty() || message.Address.empty()) continue;
      TGone& gone = gone_[message.GroupId];
      if (gone.address.empty()) {
        gone.address = message.Address;
      } else if (!SameParty(gone.address, message.Address)) {
        gone.several = true;
      }
    }
  }

  std::span<const TGroupMember> MembersOf(const TMessage& message) const {
    return HasGroup(message) ? members_.MembersOf(message.GroupId) : std::span<const TGroupMember>();
  }

  // The address of the conversation of one party that the message's group is; nullptr where
  // the message's own address tells its conversation.
  const std::string* PartyOf(const TMessage& message) const {
    const std::span<const TGroupMember> members = MembersOf(message);
    if (members.size() == 1) return &members.front().Address;
    if (!members.empty() || !HasGroup(message)) return nullptr;
    const auto gone = gone_.find(message.GroupId);
    return gone != gone_.end() && !gone->second.several ? &gone->second.address : nullptr;
  }

 private:
  struct TGone {
    std::string address;
    bool several = false;  // its messages name more than one party
  };

  static bool HasGroup(const TMessage& message) {
    return message.GroupId > 0 && (message.Unknown & TMessage::kGroupUnknown) == 0;
  }

  const TParserGroupMember& members_;
  std::unordered_map<std::int64_t, TGone> gone_;
};

// The tables of iOS 5's message database around its messages.
struct TIos5Tables {
  const TIos5Conversations& conversations;
  const TParserMsgPieces& pieces;
};

// A message of iOS 5 stands in its group's conversation (TIos5Conversations); a conversation of
// several members is a group, titled with them; an MMS without a text of its own has the text
// of its text parts.
TDisplaySMSRecord Ios5MessageRow(TMessage& message, const TIos5Tables& tables, TNameCache& names,
                                 TGroupTitles& titles) {
  TDisplaySMSRecord row = RowOf(message);
  row.Address = message.Address;
  const TIos5Conversations& conversations = tables.conversations;
  if (conversations.MembersOf(message).size() > 1) {
    row.ChatId = message.GroupId;
    row.Name = titles.Title(message.GroupId);
    row.IsGroup = true;
  } else {
    const std::string* party = conversations.PartyOf(message);
    // A message that names no address stands in its party's conversation.
    if (row.Address.empty() && party != nullptr) row.Address = *party;
    if (party != nullptr) row.ChatId = message.GroupId;
    // Named by its conversation's party: where no contact names it, by that party's address as
    // the conversation writes it, so that every message of it stands under one heading.
    const std::string& conversation = party != nullptr ? *party : row.Address;
    row.Name = names.Name(conversation);
    if (row.Name.empty() && conversation != row.Address) row.Name = conversation;
    if (!message.RoomNames.empty() && row.Name.empty()) {
      row.Name = message.RoomNames;
      row.IsGroup = true;
    }
  }
  if (row.Text.empty() && message.RowId > 0) row.Text = tables.pieces.TextOf(message.RowId);
  NoteUnknownText(row, message);
  return row;
}

// The texts of a carved message that read as text; a service name that does not is unknown.
// False when none is left.
bool KeepCarvedTexts(TDisplaySMSRecord& row) {
  const bool had_service = !row.Service.empty();
  std::string text = row.Text;
  if (!KeepReadableTexts({&text, &row.Service})) return false;
  row.Text = std::move(text);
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

// One attachment of a message as its row shows it.
struct TRowAttachment {
  std::string name;
  std::string file;
};

// Appends the rows of the messages in their order: for an existing message a row for each of
// its attachments (`attachments_of`), then its text row; for a carved one its text row. A text
// row is left out where the message has no text but its attachments (or, carved, none at all);
// an existing message whose text is unknown (a table without its text column) is listed with
// what is known of it, and any message whose body cannot be read (kUnreadableText) is listed
// saying so. Each message's text is moved into its rows.
template <typename TRowOfMessage, typename TAttachmentsOf>
void AppendMessageRows(std::vector<TMessage>& messages, TDisplaySMSList& records, std::size_t attachment_room,
                       TRowOfMessage row_of, TAttachmentsOf attachments_of) {
  // Deleted rows appended so far, by text, direction and date: a carved message that repeats
  // one of them is another copy of the same deleted message.
  std::unordered_set<std::string> deleted_rows;
  for (const TDisplaySMSRecord& row : records)
    if (row.Deleted) deleted_rows.insert(MessageRepeatKey(row));
  // A row for each message and for most of the attachments (a crafted table cannot make the
  // room grow beyond twice the messages).
  records.reserve(records.size() + messages.size() + std::min(attachment_room, messages.size()));
  std::vector<TRowAttachment> attachments;
  for (TMessage& message : messages) {
    if (ScanAborted()) break;
    TDisplaySMSRecord row = row_of(message);
    if (row.Deleted && !KeepCarvedTexts(row)) continue;
    // Only a carved message is left out as a repeat: an existing one is always listed. One with
    // neither words nor a date names nothing a repeat could share (its copies, by guid, went
    // with the carve).
    const bool keyed = row.Deleted && !(row.Text.empty() && (row.Unknown & kUnknownDate) != 0);
    std::string key = keyed ? MessageRepeatKey(row) : std::string();
    if (keyed && deleted_rows.contains(key)) continue;
    const bool has_text = HasTextBesideObjectReplacement(row.Text);
    const bool unreadable = (row.Unknown & kUnreadableText) != 0;
    if (!message.Deleted) {
      attachments.clear();
      attachments_of(message, attachments);
      for (TRowAttachment& attachment : attachments) {
        TDisplaySMSRecord attachment_row = row;
        attachment_row.IsText = false;
        attachment_row.Unknown &= ~(kUnknownText | kUnreadableText);
        attachment_row.AttachName = std::move(attachment.name);
        attachment_row.AttachFile = std::move(attachment.file);
        records.push_back(std::move(attachment_row));
      }
      const bool unknown_text_alone = (row.Unknown & (kUnknownText | kUnreadableText)) != 0 && attachments.empty();
      if (!has_text && (message.HasAttachments == 1 || !attachments.empty()) && !unknown_text_alone) continue;
    }
    // A carved message whose body is whole but cannot be read is listed as such.
    if (!has_text && !unreadable && message.Deleted) continue;
    if (keyed) deleted_rows.insert(std::move(key));
    records.push_back(std::move(row));
  }
}

// The messages of the layout of iOS 6 on: parties by the handle table, conversations by the
// chat table, attachments through their join.
void AppendHandleMessages(TParserSMS& parser, TSQLiteDatabase& db, const TManifestFile& manifest,
                          TDatabaseDamage& found, TBudgetAccount* budget, TDisplaySMSList& records) {
  const TParsercaht_message_join chat_messages(db, &found, budget);
  TParserChat chats(db, &found, budget);
  const TParserHandle handles(db, &found, budget);
  const TParserChat_Handle_join chat_handles(db, &found, budget);
  const TParser_message_attach_join message_attachments(db, &found, budget);
  TParserAttach attachments(db, &found, budget);
  ResolveAttachmentFiles(manifest, attachments.Items);

  TNameCache names;
  TitleGroupChats(chats, handles, chat_handles, names);
  const TMessageTables tables{chat_messages, chats, handles};
  AppendMessageRows(
      parser.Items, records, message_attachments.Items.size(),
      [&](TMessage& message) { return MessageRow(message, tables, names); },
      [&](const TMessage& message, std::vector<TRowAttachment>& out) {
        // Where the table does not say whether a message has attachments, the join does.
        if (message.HasAttachments != 1 && (message.Unknown & TMessage::kAttachmentsUnknown) == 0) return;
        for (const TMessageAttachmentPair& pair : message_attachments.PairsOfMessage(message.RowId))
          if (const TAttachment* attachment = attachments.Find(pair.AttachmentId))
            out.push_back({AttachmentName(attachment->PathFragment), attachment->BackupFile});
      });
}

// The messages of the layout of iOS 5: parties and conversations on the messages themselves
// and in group_member, an MMS's text and files in its parts (carved and read from the working
// copy `copy_path`, which `db` has open), an iMessage's files in madrid_attachment.
void AppendAddressedMessages(TParserSMS& parser, TSQLiteDatabase& db, const std::string& copy_path,
                             const TManifestFile& manifest, TDatabaseDamage& found, TBudgetAccount* budget,
                             TDisplaySMSList& records) {
  const TParserGroupMember members(db, &found, budget);
  TParserMadridAttachment madrid_attachments(db, &found, budget);
  const TParserMsgPieces pieces(copy_path);
  found.Merge(pieces.Damage);
  // The files of the MMS parts, by the place each part names.
  std::vector<TAttachment> part_files;
  std::unordered_map<const TMsgPiece*, std::size_t> file_of_part;
  for (const TMsgPiece& piece : pieces.Items) {
    if (piece.Deleted || !IsAttachmentPiece(piece)) continue;
    file_of_part.emplace(&piece, part_files.size());
    part_files.push_back({piece.RowId, AttachmentPathFragment(piece.Data), {}});
  }
  ResolveAttachmentFiles(manifest, part_files);
  ResolveAttachmentFiles(manifest, madrid_attachments.Items);

  TNameCache names;
  TGroupTitles titles(members, names);
  const TIos5Conversations conversations(parser.Items, members);
  const TIos5Tables tables{conversations, pieces};
  AppendMessageRows(
      parser.Items, records, part_files.size() + madrid_attachments.Items.size(),
      [&](TMessage& message) { return Ios5MessageRow(message, tables, names, titles); },
      [&](const TMessage& message, std::vector<TRowAttachment>& out) {
        for (const TMsgPiece* piece : pieces.AttachmentsOf(message.RowId)) {
          const auto file = file_of_part.find(piece);
          const std::string& place = file != file_of_part.end() ? part_files[file->second].PathFragment : piece->Data;
          // Named as the message names the part, else as its file is named.
          std::string name = !piece->Location.empty() ? AttachmentName(piece->Location) : AttachmentName(place);
          if (name.empty()) continue;
          out.push_back({std::move(name), file != file_of_part.end() ? part_files[file->second].BackupFile : ""});
        }
        for (const TAttachment* attachment : madrid_attachments.AttachmentsOf(message.RowId))
          out.push_back({AttachmentName(attachment->PathFragment), attachment->BackupFile});
      });
}

}  // namespace

void ScanMessageRecords(const TManifestFile& manifest, const std::string& database_file, TDisplaySMSList& records,
                        TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  TDatabaseDamage found;
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in sms.db");
  TParserSMS parser(database_file);
  found.Merge(parser.Damage);
  // The join tables are read from a working copy: the backup's file is never opened for them.
  const TDatabaseCopy copy(database_file, "tl_sms_", budget);
  // Without the copy no message can be put into its conversation: none is listed, and the
  // category says why.
  copy.Failure().NoteIn(found);
  if (damage != nullptr) damage->Merge(found);
  if (!copy.Ok()) return;
  found = TDatabaseDamage();
  TSQLiteDatabase db(copy.Path(), ScanInterrupt());
  const std::size_t first_row = records.size();
  if (parser.Layout == TMessageLayout::Addresses) {
    AppendAddressedMessages(parser, db, copy.Path(), manifest, found, budget, records);
  } else {
    AppendHandleMessages(parser, db, manifest, found, budget, records);
  }
  // Messages listed whose words cannot be read leave the category read in part.
  const auto unreadable =
      std::count_if(records.begin() + static_cast<std::ptrdiff_t>(first_row), records.end(),
                    [](const TDisplaySMSRecord& row) { return (row.Unknown & kUnreadableText) != 0; });
  if (unreadable > 0) {
    WriteLog("Messages whose text cannot be read: " + std::to_string(unreadable));
    found.NoteUnread(kUnreadableValuesReason);
  }
  if (damage != nullptr) damage->Merge(found);
}

void SortMessagesForDisplay(TDisplaySMSList& records) {
  std::stable_sort(records.begin(), records.end(), [](const TDisplaySMSRecord& a, const TDisplaySMSRecord& b) {
    if (const int keys = CompareKeys(ConversationKey(a), ConversationKey(b)); keys != 0) return keys < 0;
    if (a.Deleted != b.Deleted) return a.Deleted;
    return a.Date < b.Date;
  });
}
