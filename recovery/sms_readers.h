#pragma once
// Readers of the tables around the messages of sms.db: chats, handles (the other party's
// address), attachments and the three join tables. Each reads its whole table when it is
// made, from a database the caller opened and keeps; the lists are then only read. Where
// SQLite refuses the file as damaged, the rows are read from the table's pages and the damage
// is noted where the caller asks for it.
//
// Each reader also keeps an index by the id that the joins look up, so that joining every
// message with its chat, handle and attachments costs one hash look-up each instead of a walk
// over the whole table.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/tobject.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/attachment.h"
#include "recovery/database_damage.h"
#include "recovery/key_table.h"

class TBudgetAccount;

struct TChat {
  std::int64_t RowId = 0;
  std::string Identifier;  // chat_identifier, trimmed; the scan may replace it by a title
  std::string RoomName;    // room_name, trimmed
};

struct TMSMHandle {
  std::int64_t RowId = 0;
  std::string Id;  // the address: phone number or e-mail
};

struct TChatMessagePair {
  std::int64_t ChatId = 0;
  std::int64_t MessageId = 0;
};

struct TMessageAttachmentPair {
  std::int64_t MessageId = 0;
  std::int64_t AttachmentId = 0;
};

struct TChatHandlePair {
  std::int64_t ChatId = 0;
  std::int64_t HandleId = 0;
};

// "select chat_id,message_id from chat_message_join"
class TParsercaht_message_join : public TObject {
 public:
  explicit TParsercaht_message_join(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TChatMessagePair> Items;
  // The last pair in table order whose message id is this one, or nullptr.
  const TChatMessagePair* LastPairOfMessage(std::int64_t message_id) const;

 private:
  TKeyTable last_of_message_;
};

// "select Rowid,chat_identifier,room_name from chat"
class TParserChat : public TObject {
 public:
  explicit TParserChat(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TChat> Items;
  // The first chat with this row id, or nullptr.
  TChat* Find(std::int64_t row_id);
  const TChat* Find(std::int64_t row_id) const;

 private:
  TKeyTable by_row_id_;
};

// "select Rowid,guid,filename,transfer_name from attachment"; BackupFile is left empty for
// ResolveAttachmentFiles. Without a transfer name (iOS 6 has no such column) the fragment is
// the last two components of the file's path.
class TParserAttach : public TObject {
 public:
  explicit TParserAttach(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TAttachment> Items;
  TAttachment* Find(std::int64_t row_id);
  const TAttachment* Find(std::int64_t row_id) const;

 private:
  TKeyTable by_row_id_;
};

// "select attachment_id,message_id from message_attachment_join"
class TParser_message_attach_join : public TObject {
 public:
  explicit TParser_message_attach_join(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TMessageAttachmentPair> Items;
  // The pairs of one message, in table order.
  std::span<const TMessageAttachmentPair> PairsOfMessage(std::int64_t message_id) const;

 private:
  std::vector<TMessageAttachmentPair> by_message_;  // sorted by message id, table order kept
  TKeyTable first_of_message_;
};

// "select Rowid,id from handle"
class TParserHandle : public TObject {
 public:
  explicit TParserHandle(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TMSMHandle> Items;
  const TMSMHandle* Find(std::int64_t row_id) const;

 private:
  TKeyTable by_row_id_;
};

// "select chat_id,handle_id from chat_handle_join"
class TParserChat_Handle_join : public TObject {
 public:
  explicit TParserChat_Handle_join(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TChatHandlePair> Items;
  // The pairs of one chat, in table order.
  std::span<const TChatHandlePair> PairsOfChat(std::int64_t chat_id) const;

 private:
  std::vector<TChatHandlePair> by_chat_;
  TKeyTable first_of_chat_;
};
