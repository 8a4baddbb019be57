/*
 * Loads the tables around the messages of sms.db into vectors and indexes them for joining. Each
 * constructor gives ReadRows a table, its columns and a callback that appends one item per row; a
 * column's place in that list is the index the callback reads it by. After the rows are in, the
 * constructor builds a key table of positions, not pointers: positions in Items itself or, where
 * pairs are looked up as a group, in a sorted copy. The vector behind an index must therefore keep
 * its order once the constructor has run.
 */
#include "recovery/sms_readers.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "platform/base/text.h"
#include "recovery/live_table.h"
#include "recovery/manifest_helpers.h"

namespace {

// Reads the columns of every row of the table and hands each row to `read`, until the end or
// an abort (from the table's pages where SQLite refuses the file as damaged: reading them in is
// charged to the budget).
template <typename TRead>
void ReadRows(TSQLiteDatabase& db, std::string_view table, std::initializer_list<TLiveColumn> columns, TRead read,
              TDatabaseDamage* damage, TBudgetAccount* budget) {
  TLiveTableReader reader(db, budget);
  reader.Read(table, std::span<const TLiveColumn>(columns.begin(), columns.size()), read);
  if (damage != nullptr) damage->Merge(reader.Damage);
}

// The cast gives every id a key of its own, negative ones too: -1 becomes 2^64 - 1. Storing and
// looking up must both go through it.
std::uint64_t Key(std::int64_t id) {
  return static_cast<std::uint64_t>(id);
}

// Indexes the items by an id: the first item of each id wins.
template <typename TItem, typename TId>
void IndexFirst(const std::vector<TItem>& items, TKeyTable& index, TId id) {
  index.Reserve(items.size());
  // Insert leaves the entry of a key that is already there, so items 0 and 2 with the same id
  // leave position 0.
  for (std::size_t i = 0; i < items.size(); ++i) index.Insert(Key(id(items[i])), static_cast<std::int64_t>(i));
}

// The pointer leads into the vector itself, so it holds only until that vector reallocates or
// loses the item. An id that was not indexed gives nullptr.
template <typename TItem>
const TItem* FindIn(const std::vector<TItem>& items, const TKeyTable& index, std::int64_t id) {
  const std::int64_t* at = index.Find(Key(id));
  return at != nullptr ? &items[static_cast<std::size_t>(*at)] : nullptr;
}

// A copy of the pairs grouped by one id (table order kept within a group), and the index of
// each group's first pair.
template <typename TPair, typename TId>
void Group(const std::vector<TPair>& items, std::vector<TPair>& grouped, TKeyTable& first, TId id) {
  grouped = items;
  // The sort has to be stable, or the pairs of one id could lose their table order. It also puts
  // equal ids side by side, which GroupOf relies on.
  std::stable_sort(grouped.begin(), grouped.end(), [&](const TPair& a, const TPair& b) { return id(a) < id(b); });
  first.Reserve(grouped.size());
  // Ids 7, 3, 7 are now 3, 7, 7: position 0 is noted for 3 and position 1 for 7, and the pair at 2
  // is passed over because the one before it has the same id.
  for (std::size_t i = 0; i < grouped.size(); ++i)
    if (i == 0 || id(grouped[i - 1]) != id(grouped[i])) first.Insert(Key(id(grouped[i])), static_cast<std::int64_t>(i));
}

// Works only on a list and index that Group made with the same id function. The span points into
// the list without copying, so it must not outlive the reader that owns it.
template <typename TPair, typename TId>
std::span<const TPair> GroupOf(const std::vector<TPair>& grouped, const TKeyTable& first, std::int64_t value, TId id) {
  const std::int64_t* at = first.Find(Key(value));
  if (at == nullptr) return {};
  // Only the start of a group is indexed; its end is found by walking on while the id stays the
  // same. For id 7 in 3, 7, 7 the walk goes from 1 to 3 and the span has two pairs.
  std::size_t end = static_cast<std::size_t>(*at);
  while (end < grouped.size() && id(grouped[end]) == value) ++end;
  return std::span<const TPair>(grouped).subspan(static_cast<std::size_t>(*at), end - static_cast<std::size_t>(*at));
}

}  // namespace

TParsercaht_message_join::TParsercaht_message_join(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  ReadRows(
      db, "chat_message_join", {{"chat_id", 0}, {"message_id", 1}},
      [&](const TLiveRow& t) { Items.push_back({LiveInteger(t, 0, 0), LiveInteger(t, 1, 0)}); }, damage, budget);
  last_of_message_.Reserve(Items.size());
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    // Here a later pair takes over, unlike in IndexFirst: Insert fails on a key already there and
    // Assign then replaces its position. A message in pairs 0 and 3 ends up with 3.
    if (!last_of_message_.Insert(Key(Items[i].MessageId), index))
      last_of_message_.Assign(Key(Items[i].MessageId), index);
  }
}

const TChatMessagePair* TParsercaht_message_join::LastPairOfMessage(std::int64_t message_id) const {
  return FindIn(Items, last_of_message_, message_id);
}

TParserChat::TParserChat(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  ReadRows(
      db, "chat", {{"Rowid", TLiveColumn::kRowIdColumn}, {"chat_identifier", 6}, {"room_name", 8}},
      [&](const TLiveRow& t) { Items.push_back({LiveInteger(t, 0, 0), LiveTrimmedText(t, 1), LiveTrimmedText(t, 2)}); },
      damage, budget);
  IndexFirst(Items, by_row_id_, [](const TChat& c) { return c.RowId; });
}

TChat* TParserChat::Find(std::int64_t row_id) {
  // as_const selects the const overload; without it this method would call itself without end.
  // Casting the const away is allowed because the item belongs to a reader that is not const here.
  return const_cast<TChat*>(std::as_const(*this).Find(row_id));
}

const TChat* TParserChat::Find(std::int64_t row_id) const {
  return FindIn(Items, by_row_id_, row_id);
}

TParserAttach::TParserAttach(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  ReadRows(
      db, "attachment",
      {{"Rowid", TLiveColumn::kRowIdColumn}, {"guid", 1}, {"filename", 4}, {"transfer_name", 10, true}},
      [&](const TLiveRow& t) {
        TAttachment attachment;
        attachment.RowId = LiveInteger(t, 0, 0);
        // iOS 6 has no transfer name (nor does a row that never got one): the file's path ends
        // with the same two components. Names and paths keep their blanks: a file's name may
        // begin or end with one, and the backup's file is found by the name as it is.
        const std::string transfer_name = LiveText(t, 3);
        const std::string from_path = AttachmentPathFragment(LiveText(t, 2));
        // A transfer name of blanks alone counts as missing, but only if the path yields a
        // fragment to use instead. With the guid "G1" and the name "a.jpg" the result is
        // "G1/a.jpg"; with neither a name nor a path it is "G1/", and the row is still kept.
        attachment.PathFragment = Trim(transfer_name).empty() && !from_path.empty()
                                      ? from_path
                                      : LiveTrimmedText(t, 1) + "/" + transfer_name;
        Items.push_back(std::move(attachment));
      },
      damage, budget);
  IndexFirst(Items, by_row_id_, [](const TAttachment& a) { return a.RowId; });
}

TAttachment* TParserAttach::Find(std::int64_t row_id) {
  return const_cast<TAttachment*>(std::as_const(*this).Find(row_id));
}

const TAttachment* TParserAttach::Find(std::int64_t row_id) const {
  return FindIn(Items, by_row_id_, row_id);
}

TParser_message_attach_join::TParser_message_attach_join(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  // The attachment id is listed first and so read by index 0, while the pair takes the message id
  // first. Changing one order without the other would swap the two ids, and the compiler would not
  // notice, as both are integers.
  ReadRows(
      db, "message_attachment_join", {{"attachment_id", 1}, {"message_id", 0}},
      [&](const TLiveRow& t) { Items.push_back({LiveInteger(t, 1, 0), LiveInteger(t, 0, 0)}); }, damage, budget);
  // Items stays in table order; the positions in first_of_message_ count in by_message_ alone.
  Group(Items, by_message_, first_of_message_, [](const TMessageAttachmentPair& p) { return p.MessageId; });
}

std::span<const TMessageAttachmentPair> TParser_message_attach_join::PairsOfMessage(std::int64_t message_id) const {
  return GroupOf(by_message_, first_of_message_, message_id,
                 [](const TMessageAttachmentPair& p) { return p.MessageId; });
}

TParserHandle::TParserHandle(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  // The address keeps the blanks it was stored with, whereas the chat's identifier is trimmed.
  ReadRows(
      db, "handle", {{"Rowid", TLiveColumn::kRowIdColumn}, {"id", 1}},
      [&](const TLiveRow& t) { Items.push_back({LiveInteger(t, 0, 0), LiveText(t, 1)}); }, damage, budget);
  IndexFirst(Items, by_row_id_, [](const TMSMHandle& h) { return h.RowId; });
}

const TMSMHandle* TParserHandle::Find(std::int64_t row_id) const {
  return FindIn(Items, by_row_id_, row_id);
}

TParserChat_Handle_join::TParserChat_Handle_join(TSQLiteDatabase& db, TDatabaseDamage* damage, TBudgetAccount* budget) {
  ReadRows(
      db, "chat_handle_join", {{"chat_id", 0}, {"handle_id", 1}},
      [&](const TLiveRow& t) { Items.push_back({LiveInteger(t, 0, 0), LiveInteger(t, 1, 0)}); }, damage, budget);
  // Grouped by chat, since a chat may have several handles; the index does not serve a search by
  // handle.
  Group(Items, by_chat_, first_of_chat_, [](const TChatHandlePair& p) { return p.ChatId; });
}

std::span<const TChatHandlePair> TParserChat_Handle_join::PairsOfChat(std::int64_t chat_id) const {
  return GroupOf(by_chat_, first_of_chat_, chat_id, [](const TChatHandlePair& p) { return p.ChatId; });
}
