#pragma once
// Readers of the tables around the messages of iOS 5's message database: the members of each
// conversation (group_member, by msg_group's row id) and the attachments of iMessages
// (madrid_attachment, by message id). Each reads its whole table when it is made, from a
// database the caller opened and keeps; a table the database lacks (one of iOS 4 has no
// iMessage attachments) gives nothing and is no damage.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/tobject.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/attachment.h"
#include "recovery/database_damage.h"
#include "recovery/key_table.h"

class TBudgetAccount;

struct TGroupMember {
  std::int64_t GroupId = 0;
  std::string Address;
};

// "select group_id,address from group_member"
class TParserGroupMember : public TObject {
 public:
  explicit TParserGroupMember(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
  std::vector<TGroupMember> Items;
  // The members of one conversation, in table order.
  std::span<const TGroupMember> MembersOf(std::int64_t group_id) const;

 private:
  std::vector<TGroupMember> by_group_;
  TKeyTable first_of_group_;
};

// "select ROWID,filename,message_id from madrid_attachment": each attachment's path fragment
// is the last two components of its file's path (its folder, named for its guid, and its name).
class TParserMadridAttachment : public TObject {
 public:
  explicit TParserMadridAttachment(TSQLiteDatabase& db, TDatabaseDamage* damage = nullptr,
                                   TBudgetAccount* budget = nullptr);
  std::vector<TAttachment> Items;
  // The attachments of one message, in table order.
  std::vector<const TAttachment*> AttachmentsOf(std::int64_t message_id) const;

 private:
  std::vector<std::int64_t> message_ids_;  // one per item
  std::unordered_multimap<std::int64_t, std::size_t> by_message_;
};
