#pragma once
// The fill of a list whose rows stand in groups (a conversation's messages, a chat's), a slice at
// a time: the groups' members are looked at in order, a group gets its list group when the first
// of its members that shows comes, and a slice ends between two rows once its time has passed.
// The fill keeps where it stands, so that the next slice goes on from there and a stop knows which
// members the list reached.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "listview/items_bracket.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "ui/page_template.h"

// A fill of grouped rows under way: what it shows, and how far it has come (the group and the
// member of it that come next, the group's list group once it has one, the first row).
struct TGroupedFill {
  std::uint8_t mode = kFilterAll;
  std::string search;
  std::size_t group = 0;
  std::size_t member = 0;
  TkListGroup* list_group = nullptr;
  TListItem* first = nullptr;
  bool first_shown = false;
};

// A grouped fill looks at the clock every so many members.
inline constexpr int kMembersBetweenLooks = 16;
// Rows the update bracket of a grouped fill's slice prepares for.
inline constexpr int kGroupedFillPreparedRows = 5000;

// Adds the rows of `fill` to the list until every group's members were looked at (true) or
// `until` has passed (false), within one update bracket.
// `members(g)` answers how many members group g has; `add_row(g, m, group)` adds the row of
// member m of group g when it shows (answering it, else null), the row going into `group()`,
// the list group that `add_group(g, expanded)` makes for g on the first call (the first group
// with a row expanded, the others collapsed).
template <class Members, class AddRow, class AddGroup>
bool FillGroupedRows(TSkListView& lv, TGroupedFill& fill, std::size_t groups, std::chrono::steady_clock::time_point until,
                     Members members, AddRow add_row, AddGroup add_group) {
  bool done = false;
  int looked_at = 0;
  const auto group = [&]() -> TkListGroup& {
    if (fill.list_group == nullptr) fill.list_group = add_group(fill.group, fill.first == nullptr);
    return *fill.list_group;
  };
  InItemsBracket(
      lv.Items(),
      [&] {
        for (; fill.group < groups; ++fill.group, fill.member = 0, fill.list_group = nullptr) {
          const std::size_t count = members(fill.group);
          for (; fill.member < count; ++fill.member) {
            // Whole rows only: a slice ends between two of them.
            if (++looked_at % kMembersBetweenLooks == 0 && std::chrono::steady_clock::now() >= until) return;
            TListItem* row = add_row(fill.group, fill.member, group);
            if (row != nullptr && fill.first == nullptr) fill.first = row;
          }
        }
        done = true;
      },
      kGroupedFillPreparedRows);
  return done;
}
