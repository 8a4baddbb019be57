/*
 * Copies the photo database with its write-ahead log into a temporary folder, and turns the rows
 * of its asset table into TPhotoAsset values for a callback. A caller makes the copy first, opens
 * a database on its path, reads the assets, and can gather their paths in TAssetPaths sets to test
 * device paths against. A missing table or column and unreadable numbers are noted as damage
 * without ending the read, whereas SQLite errors leave as exceptions.
 */
#include "recovery/photo_database.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_copy.h"
#include "recovery/database_damage.h"
#include "recovery/scan_database.h"
#include "recovery/unread_reason.h"

namespace {

// The result is a view into the caller's characters and must not outlive them. "/DCIM/100APPLE/"
// gives "DCIM/100APPLE"; a text of slashes alone gives an empty view.
std::string_view TrimSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// The columns in the order of TPhotoAssetColumn.
constexpr std::array<const char*, 8> kAssetColumns = {
    "ZDIRECTORY",      "ZFILENAME",        "ZTHUMBNAILINDEX",       "ZKIND", "ZTRASHEDSTATE",
    "ZSAVEDASSETTYPE", "ZVISIBILITYSTATE", "ZUNIFORMTYPEIDENTIFIER"};

// A number's column as TPhotoAsset reads it; `unreadable` is set for a value that is no number.
std::optional<std::int64_t> AssetNumber(const TSQLiteTable& rows, int index, bool& unreadable) {
  // SQLite lets a column hold values of any type, so the choice goes by the value in this row.
  switch (rows.FieldType(index)) {
    case TSQLiteFieldType::Null: return std::nullopt;
    case TSQLiteFieldType::Integer: return rows.FieldAsInteger(index);
    case TSQLiteFieldType::Float: {
      const double value = rows.FieldAsDouble(index);
      // The limit 9.0e18 lies below 2^63 (about 9.22e18), which keeps the cast defined. 3.0 gives
      // 3, while 3.5, NaN and infinity are unreadable.
      if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.0e18)
        return static_cast<std::int64_t>(value);
      break;
    }
    case TSQLiteFieldType::Text: {
      std::string_view text = rows.FieldAsText(index);
      while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
      std::int64_t value = 0;
      const char* end = text.data() + text.size();
      // std::from_chars takes a minus sign but no plus, so a leading plus is skipped. The whole
      // text must be used up: " +4 " gives 4, while "4 x" and a number beyond 64 bits are
      // unreadable.
      const auto [at, error] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, value);
      if (!text.empty() && error == std::errc() && at == end) return value;
      break;
    }
    default: break;
  }
  unreadable = true;
  return std::nullopt;
}

}  // namespace

bool IsPhotoLibraryVersion8OrLater(const std::string& version) { return CompareVersionParts(version, "8.0", 1) >= 0; }

bool IsPhotoLibraryVersionBelow7(const std::string& version) { return CompareVersionParts(version, "7.0", 1) < 0; }

TPhotoDbCopy::TPhotoDbCopy(const std::string& database, const std::string& wal, TBudgetAccount* budget) {
  if (database.empty() || !FileExists(database)) return;
  if (budget != nullptr) {
    // The copies take on disk what the files take in the backup (holes are kept).
    charge_ = budget->Charge(FileDiskBytes(database) + FileDiskBytes(wal), "a copy of Photos.sqlite");
  }
  try {
    folder_ = std::make_unique<ScopedTempFolder>("photos-");
  } catch (const Exception& e) {
    WriteLog(std::string("Photos.sqlite copy: ") + e.what());
    failure_ = CopyFailureOf(std::current_exception(), 0);
    return;
  }
  const std::string copy = folder_->Path() + "Photos.sqlite";
  if (const int error = CopyToPrivateFile(database, copy, kMaxDatabaseFileBytes); error != 0) {
    WriteLog("Photos.sqlite copy failed: " + SysErrorMessage(error));
    // Removes the folder at once, with whatever part of the copy was written.
    folder_.reset();
    failure_ = CopyFailureOfError(error, FileDiskBytes(database) + FileDiskBytes(wal));
    return;
  }
  // SQLite looks for the log beside the database under the same name plus "-wal", so the copy must
  // be named this way. A failure here is only logged, and the database copy is still offered.
  if (!wal.empty() && FileExists(wal) && CopyToPrivateFile(wal, copy + "-wal", kMaxDatabaseFileBytes) != 0)
    WriteLog("Photos.sqlite-wal copy failed");
  // Set last: a path that is not empty means that the database itself was copied in full.
  path_ = copy;
}

std::string TAssetPaths::Key(std::string_view directory, std::string_view file_name) {
  const std::string_view file = TrimSlashes(file_name);
  if (file.empty()) return {};
  const std::string_view folder = TrimSlashes(directory);
  // "/DCIM/100APPLE/" and "IMG_0001.JPG" give "dcim/100apple/img_0001.jpg". Without a directory
  // the key is the bare file name, which then matches in any folder.
  return AsciiLower(folder.empty() ? std::string(file) : std::string(folder) + "/" + std::string(file));
}

void TAssetPaths::Add(std::string_view directory, std::string_view file_name) {
  std::string key = Key(directory, file_name);
  if (!key.empty()) paths_.insert(std::move(key));
}

bool TAssetPaths::Matches(std::string_view device_path) const {
  if (paths_.empty()) return false;
  bool found = false;
  // Each trailing part is looked up in the set, which spares a comparison with every asset.
  // "Media/DCIM/100APPLE/IMG_0001.JPG" is tried as "dcim/100apple/img_0001.jpg", then
  // "100apple/img_0001.jpg", then "img_0001.jpg". The walk cannot be stopped early, so `found`
  // only saves the remaining lookups.
  ForEachTrailingPart(device_path, [&](std::string_view part) {
    if (!found && paths_.count(std::string(part)) != 0) found = true;
  });
  return found;
}

std::string PhotoAssetTable(TSQLiteDatabase& database) {
  for (const char* table : {"ZASSET", "ZGENERICASSET"})
    if (database.TableExists(table)) return table;
  return {};
}

bool ReadPhotoAssets(TSQLiteDatabase& database, std::initializer_list<TPhotoAssetColumn> needed,
                     TDatabaseDamage& damage, const std::function<void(const TPhotoAsset&)>& asset) {
  const std::string table = PhotoAssetTable(database);
  if (table.empty()) {
    WriteLog("Photos.sqlite has no asset table (ZASSET or ZGENERICASSET)");
    damage.NoteUnread(kMissingTableReason);
    // Still true: false is kept for an aborted scan.
    return true;
  }
  std::vector<std::string> present;
  for (auto info = database.GetTable("PRAGMA table_info(" + QuoteSQLiteIdentifier(table) + ")"); !info->Eof();
       info->Next())
    present.push_back(info->FieldAsString(1));
  std::string sql = "select ";
  for (std::size_t i = 0; i < kAssetColumns.size(); ++i) {
    const char* column = kAssetColumns[i];
    const bool has =
        std::any_of(present.begin(), present.end(), [&](const std::string& name) { return SameText(name, column); });
    if (i != 0) sql += ",";
    // NULL stands in for a lacking column, so that result column i stays TPhotoAssetColumn i.
    // Without ZKIND, for example, position 3 reads as NULL and ZTRASHEDSTATE remains at 4.
    sql += has ? std::string(column) : std::string("NULL");
    // A lacking column is noted as damage only if the caller needs it.
    if (has || std::find(needed.begin(), needed.end(), static_cast<TPhotoAssetColumn>(i)) == needed.end()) continue;
    WriteLog("Photos.sqlite: the table " + table + " has no column " + column);
    damage.NoteUnread(kMissingColumnReason);
  }
  sql += " from " + table;
  WriteLog("Photos.sqlite: reading " + table);
  int unreadable_rows = 0;
  for (auto rows = database.GetTable(sql); !rows->Eof(); rows->Next()) {
    if (ScanAborted()) return false;
    TPhotoAsset row;
    // Names as they are (a number where a name belongs reads as its text).
    row.Directory = rows->FieldAsString(0);
    row.FileName = rows->FieldAsString(1);
    // The numbers the caller needs decide whether the row is unreadable.
    const auto number = [&](TPhotoAssetColumn column) {
      // Starts anew for each value, so a bad value in a column the caller does not need leaves the
      // row's flag alone.
      bool unreadable = false;
      std::optional<std::int64_t> value = AssetNumber(*rows, static_cast<int>(column), unreadable);
      if (unreadable && std::find(needed.begin(), needed.end(), column) != needed.end()) row.Unreadable = true;
      return value;
    };
    row.ThumbnailIndex = number(TPhotoAssetColumn::ThumbnailIndex);
    row.Kind = number(TPhotoAssetColumn::Kind);
    row.TrashedState = number(TPhotoAssetColumn::TrashedState);
    row.SavedAssetType = number(TPhotoAssetColumn::SavedAssetType);
    row.VisibilityState = number(TPhotoAssetColumn::VisibilityState);
    row.UniformTypeIdentifier = rows->FieldAsString(7);
    // Counts rows, not values: two bad numbers in one row add 1.
    if (row.Unreadable) ++unreadable_rows;
    asset(row);
  }
  if (unreadable_rows > 0) {
    WriteLog("Photos.sqlite: " + std::to_string(unreadable_rows) + " rows of " + table +
             " hold values that cannot be read");
    // Noted once after the last row, however many rows were affected; an aborted read returns
    // before this.
    damage.NoteUnread(kUnreadableValuesReason);
  }
  return true;
}
