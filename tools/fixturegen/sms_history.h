#pragma once
// Message databases with the histories users' deletions leave behind (sms.db, 51-column
// message table, chats, handles, attachments): messages deleted here and there, whole
// conversations, deletions followed by new messages and read receipts that reuse the space,
// long messages whose overflow pages went to newer ones, runs of messages whose pages were
// emptied onto the freelist, edited texts, texts in other scripts and emoji, and files with
// one damaged page (an interior page of the message table, its root page, page 1's schema, or
// page 1 with the file header). Each row's fate is decided before it is written, so its
// marker ("L" stays, "D" goes) is right from the start, and each deleted row's record is read
// from the file just before it goes, for the oracle.
#include <cstdint>
#include <string>

#include "tools/fixturegen/fixture_build.h"
#include "tools/fixturegen/fixture_damage.h"
#include "tools/fixturegen/schemas.h"

// ForeignCell: scattered deletions among long texts, then in a few deleted records' texts a
// later cell that was freed in turn (a freeblock's header on its head, the block's tail given
// to a cell after it), as the free space of a busy page holds them.
enum class TSmsHistory { Scattered, Conversations, Reuse, Overflow, Freelist, Edited, Unicode, ForeignCell };


// The rows and chats of the message table every history starts from (all 51 columns).
TFixtureRecipe SmsHistoryRecipe(const TFixtureOptions& options, int rows);

// Writes the history's database (replacing the file); with damage, one page is overwritten
// after the oracle was made (it is in the build).
TFixtureBuild BuildSmsHistory(const TFixtureRecipe& recipe, const std::string& path, TSmsHistory history,
                              TPageDamage damage, std::uint64_t seed);
