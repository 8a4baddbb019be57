/*
 * Puts failures into short sentences a user can read. System error numbers are worded by
 * UnreadReasonOfError and exceptions by UnreadReasonOf, which hands the number of an EOSError to
 * the former. A copy that found no room keeps the bytes it needed instead of a text, so that
 * UnreadReasons can word it later with the room free at that moment.
 */
#include "recovery/unread_reason.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/temp_folder.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_damage.h"
#include "recovery/scan_budget.h"

// Divides by 1024 until the value is below 1024 or the unit is TB: 1536 bytes become 1.5 and print
// as "1.5 KB".
std::string SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  // The largest 64-bit size prints as "16777216.0 TB", 13 characters, so 32 are enough.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

namespace {
// TempFolderFullText and UnreadReasonOfError begin their texts with this and IsTempFolderFullText
// searches for it, so a new wording must be made here, not in one of them.
constexpr char kTempFolderFull[] = "the temporary folder is full: ";
}  // namespace

std::string TempFolderFullText(std::uint64_t free_bytes, std::uint64_t needed_bytes) {
  // A disk out of entries (or a user out of quota) refuses writes with room left on it.
  if (free_bytes >= needed_bytes)
    return std::string(kTempFolderFull) + "its disk refused the " + SizeText(needed_bytes) + " needed";
  return kTempFolderFull + SizeText(free_bytes) + " free of " + SizeText(needed_bytes) + " needed";
}

bool IsTempFolderFullText(const std::string& reason) {
  return reason.find(kTempFolderFull) != std::string::npos;
}

std::string UnreadReasonOfError(int error_code, std::uint64_t needed) {
  switch (error_code) {
    case ENOSPC:
    case EDQUOT:
      // A needed size of 0 means unknown, so only the free room is told; when that cannot be found
      // out either, it reads "0 bytes free".
      if (needed == 0) return kTempFolderFull + SizeText(PrivateTempFreeBytes().value_or(0)) + " free";
      return TempFolderFullText(PrivateTempFreeBytes().value_or(0), needed);
    case EIO: return "the disk reported a read or write error";
    case EACCES:
    case EPERM:
    case EROFS: return "the system refused access to a file";
    case EFBIG: return "a file of the backup is larger than a scan may read";
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EISDIR: return "a file of the backup is not a plain file";
    case ENOENT: return "a file of the backup is missing";
    case ENOMEM: return "there was not enough memory";
    default: break;
  }
  std::string text = SysErrorMessage(error_code);
  // The message goes inside a sentence, hence the small first letter. The cast matters because
  // tolower is undefined for a negative char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "a file could not be copied or read (" + text + ")";
}

void TCopyFailure::NoteIn(TDatabaseDamage& damage) const {
  if (!failed) return;
  if (room_needed != 0) {
    damage.NoteNoRoom(room_needed);
  } else {
    damage.NoteUnread(reason);
  }
}

TCopyFailure CopyFailureOfError(int error_code, std::uint64_t needed) {
  TCopyFailure failure;
  failure.failed = true;
  if (error_code == ENOSPC || error_code == EDQUOT) {
    // At least 1, because NoteIn takes 0 to mean that room was not the problem and would then note
    // the empty reason.
    failure.room_needed = std::max<std::uint64_t>(needed, 1);
  } else {
    failure.reason = UnreadReasonOfError(error_code, needed);
  }
  return failure;
}

// Only an EOSError carries a number that can show a full folder. Anything else is swallowed here
// and thrown again inside UnreadReasonOf to be worded; a null error still gives a failed result,
// with the general reason.
TCopyFailure CopyFailureOf(std::exception_ptr error, std::uint64_t needed) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EOSError& e) {
    return CopyFailureOfError(e.ErrorCode(), needed);
  } catch (...) {
  }
  TCopyFailure failure;
  failure.failed = true;
  failure.reason = UnreadReasonOf(error);
  return failure;
}

std::vector<std::string> UnreadReasons(const TDatabaseDamage& damage) {
  std::vector<std::string> reasons;
  if (damage.RoomNeeded != 0)
    reasons.push_back(TempFolderFullText(PrivateTempFreeBytes().value_or(0), damage.RoomNeeded));
  reasons.insert(reasons.end(), damage.Unread.begin(), damage.Unread.end());
  return reasons;
}

std::string UnreadReasonOf(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EScanBudgetSpent&) {
    return "it needs more temporary disk space and memory than a scan may use";
  } catch (const EOSError& e) {
    return UnreadReasonOfError(e.ErrorCode());
  } catch (const ESQLiteException& e) {
    if (IsDamagedDatabaseError(e)) return kDamagedReason;
    // SQLite reports a missing table and a missing column under the same general error code, so
    // only the message tells them apart.
    const std::string& message = e.Message();
    if (message.find("no such table") != std::string::npos) return kMissingTableReason;
    if (message.find("no such column") != std::string::npos) return kMissingColumnReason;
    return "its database could not be read";
  } catch (const std::bad_alloc&) {
    return "there was not enough memory";
  } catch (...) {
  }
  return "its data could not be read";
}
