#pragma once
// Why a part of a category's data could not be read, said in the user's words: the texts the
// results page names a category with when its data was not read whole. The technical details
// (paths, SQLite's and the system's messages) go to the log where the failure happens.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "recovery/database_damage.h"

// A size for people: "812 bytes", "4.0 KB", "1.2 MB", "3.5 GB".
std::string SizeText(std::uint64_t bytes);

// "the temporary folder is full: 1.2 MB free of 4.0 MB needed" (where it claims the room but
// refused to write: "the temporary folder is full: its disk refused the 4.0 MB needed").
std::string TempFolderFullText(std::uint64_t free_bytes, std::uint64_t needed_bytes);
// Whether a reason is one of those: another temporary folder would mend it.
bool IsTempFolderFullText(const std::string& reason);

// The reason for a copy or read that failed with a system error number; `needed` is what the
// copy needed in the private temporary folder (for a full folder).
std::string UnreadReasonOfError(int error_code, std::uint64_t needed = 0);

// Why a working copy failed: no room in the temporary folder (what it needed there), or another
// reason in the user's words.
struct TCopyFailure {
  bool failed = false;
  std::uint64_t room_needed = 0;  // not 0: the folder had no room
  std::string reason;             // otherwise

  // Notes it as a part not read.
  void NoteIn(TDatabaseDamage& damage) const;
};
TCopyFailure CopyFailureOfError(int error_code, std::uint64_t needed);
TCopyFailure CopyFailureOf(std::exception_ptr error, std::uint64_t needed);

// Every reason a damage record gives for its parts not read: the full temporary folder once, with
// its free room now and all that its copies needed, then the others.
std::vector<std::string> UnreadReasons(const TDatabaseDamage& damage);

// The reason for an exception that ended the reading of a part: a system error, a database
// SQLite refused (damaged, missing a table or column, or a query it would not run), the scan's
// budget spent, anything else.
std::string UnreadReasonOf(std::exception_ptr error);

// Said of a category read from a damaged database.
inline constexpr char kDamagedReason[] = "its database is damaged";
// Said of a table a category reads that its database lacks, and of a column.
inline constexpr char kMissingTableReason[] = "part of its database is missing";
inline constexpr char kMissingColumnReason[] = "some details are missing from its database";
// Said of records whose values are not what their columns hold (text where a number belongs):
// what they name is listed, what they do not tell is unknown.
inline constexpr char kUnreadableValuesReason[] = "some of its records hold values that cannot be read";
