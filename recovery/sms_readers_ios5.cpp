/*
 * Loads the conversation members and iMessage attachments of iOS 5's message database and makes
 * them searchable by the id of their conversation or message. ReadOptionalRows feeds each row to a
 * constructor's callback, which skips rows without a usable address or path, and the index is
 * built only after the last row. Members are looked up in a sorted copy, attachments through a
 * multimap of positions in Items.
 */
#include "recovery/sms_readers_ios5.h"

#include <algorithm>
#include <initializer_list>

#include "platform/base/text.h"
#include "recovery/live_table.h"
#include "recovery/manifest_helpers.h"

namespace {

// Reads the columns of every row of the table, when the database has it, and hands each row to
// `read` (from the table's pages where SQLite refuses the file as damaged).
template <typename TRead>
void ReadOptionalRows(TSQLiteDatabase& db, std::string_view table, std::initializer_list<TLiveColumn> columns,
                      TRead read, TDatabaseDamage* damage, TBudgetAccount* budget) {
  TLiveTableReader reader(db, budget);
  // Asked before reading, so that a missing table leaves the list empty and adds nothing to the
  // caller's damage.
  if (!reader.HasTable(table)) return;
  reader.Read(table, std::span<const TLiveColumn>(columns.begin(), columns.size()), read);
  if (damage != nullptr) damage->Merge(reader.Damage);
}

}  // namespace

TParserGroupMember::TParserGroupMember(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  ReadOptionalRows(
      db, "group_member", {{"group_id", 1}, {"address", 2}},
      [&](const TLiveRow& t) {
        TGroupMember member{LiveInteger(t, 0, 0), LiveTrimmedText(t, 1)};
        // A member whose address is blank after trimming is dropped, so a conversation can have
        // fewer members here than rows in the table.
        if (!member.Address.empty()) Items.push_back(std::move(member));
      },
      damage, budget);
  by_group_ = Items;
  // Stable, so that members of one conversation stay in table order. Groups 2, 1, 2 become 1, 2,
  // 2, and the index then holds 0 for group 1 and 1 for group 2.
  std::stable_sort(by_group_.begin(), by_group_.end(),
                   [](const TGroupMember& a, const TGroupMember& b) { return a.GroupId < b.GroupId; });
  first_of_group_.Reserve(by_group_.size());
  for (std::size_t i = 0; i < by_group_.size(); ++i)
    if (i == 0 || by_group_[i - 1].GroupId != by_group_[i].GroupId)
      first_of_group_.Insert(static_cast<std::uint64_t>(by_group_[i].GroupId), static_cast<std::int64_t>(i));
}

std::span<const TGroupMember> TParserGroupMember::MembersOf(std::int64_t group_id) const {
  const std::int64_t* at = first_of_group_.Find(static_cast<std::uint64_t>(group_id));
  if (at == nullptr) return {};
  // Runs to the first member of another group; this finds the whole group only because the list is
  // sorted.
  std::size_t end = static_cast<std::size_t>(*at);
  while (end < by_group_.size() && by_group_[end].GroupId == group_id) ++end;
  return std::span<const TGroupMember>(by_group_).subspan(static_cast<std::size_t>(*at),
                                                          end - static_cast<std::size_t>(*at));
}

TParserMadridAttachment::TParserMadridAttachment(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  ReadOptionalRows(
      db, "madrid_attachment", {{"ROWID", TLiveColumn::kRowIdColumn}, {"filename", 4}, {"message_id", 9}},
      [&](const TLiveRow& t) {
        TAttachment attachment;
        attachment.RowId = LiveInteger(t, 0, 0);
        attachment.PathFragment = AttachmentPathFragment(LiveText(t, 1));  // blanks are part of a name
        // Leaves before either list grows: Items and message_ids_ must stay the same length, as
        // the index below pairs them by position.
        if (attachment.PathFragment.empty()) return;
        Items.push_back(std::move(attachment));
        message_ids_.push_back(LiveInteger(t, 2, 0));
      },
      damage, budget);
  for (std::size_t i = 0; i < Items.size(); ++i) by_message_.emplace(message_ids_[i], i);
}

std::vector<const TAttachment*> TParserMadridAttachment::AttachmentsOf(std::int64_t message_id) const {
  std::vector<std::size_t> at;
  const auto [first, last] = by_message_.equal_range(message_id);
  for (auto it = first; it != last; ++it) at.push_back(it->second);
  // The multimap promises no order among the entries of one key. Sorting the positions restores
  // table order: 4, 1 becomes 1, 4.
  std::sort(at.begin(), at.end());
  std::vector<const TAttachment*> found;
  // The pointers lead into Items and hold only while that vector is not changed.
  for (const std::size_t i : at) found.push_back(&Items[i]);
  return found;
}
