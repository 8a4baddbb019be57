#include "recovery/contact_photos.h"

#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/live_table.h"
#include "recovery/scan_database.h"
#include "recovery/unread_reason.h"

namespace {

constexpr char kTable[] = "ABFullSizeImage";
// The columns in the table's layout: ROWID, record_id, identifier, crop_x, crop_y, crop_width, data.
constexpr TLiveColumn kPhotoColumns[] = {{"rowid", TLiveColumn::kRowIdColumn}, {"record_id", 1}, {"data", 6}};

// Every row read from the pages or by SQLite through the table reader; each picture's bytes are
// there only while its row is handed on.
// A scan's load stops at ScanAbortFlag; one picture read to be shown does not.
void ReadThroughReader(const std::string& images_path, TDatabaseDamage& damage, bool stops_with_scan,
                       const std::function<void(std::int64_t, std::int64_t, const TLiveRow&)>& row) {
  TLiveTableReader reader(images_path);
  reader.Read(kTable, kPhotoColumns, [&](const TLiveRow& r) {
    if (stops_with_scan && ScanAborted()) return;
    row(r.FieldAsInteger(0), LiveInteger(r, 1, 0), r);
  });
  damage.Merge(reader.Damage);
}

}  // namespace

void ReadContactPhotoRows(const std::string& images_path, TDatabaseDamage& damage,
                          const std::function<void(std::int64_t record_id, const TContactPhoto& photo)>& photo) {
  if (!FileExists(images_path)) return;
  try {
    // SQLite tells a picture's size without reading it.
    TSQLiteDatabase database(images_path, ScanInterrupt());
    std::vector<std::pair<std::int64_t, TContactPhoto>> found;
    for (auto rows = database.GetTable("select rowid, record_id, typeof(data), length(data) from ABFullSizeImage");
         !rows->Eof(); rows->Next()) {
      if (ScanAborted()) break;
      if (rows->FieldAsString(2) != "blob") continue;
      const std::int64_t record_id = rows->FieldType(1) == TSQLiteFieldType::Integer ? rows->FieldAsInteger(1) : 0;
      found.push_back({record_id, {rows->FieldAsInteger(0), static_cast<std::uint64_t>(rows->FieldAsInteger(3))}});
    }
    for (const auto& [record_id, where] : found)
      if (!where.empty()) photo(record_id, where);
    return;
  } catch (const ESQLiteException& e) {
    // A damaged file, or a table without the columns the query names: the table reader reads
    // what it can and says what it could not.
    WriteLog("Contact pictures read from the table's pages: " + e.Message());
  }
  try {
    ReadThroughReader(images_path, damage, true, [&](std::int64_t row, std::int64_t record_id, const TLiveRow& r) {
      if (r.FieldType(2) != TSQLiteFieldType::Blob) return;
      const std::uint64_t size = r.FieldAsBlob(2).size();
      if (size > 0) photo(record_id, {row, size});
    });
  } catch (const ESQLiteException& e) {
    // Like a missing images file: the contacts stay, without the pictures not read.
    WriteLog("Cannot read the contact photos " + images_path + ": " + e.Message());
  }
}

TContactPhotoRead ReadContactPhoto(const std::string& images_path, const TContactPhoto& photo, std::uint64_t max_bytes,
                                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (photo.empty()) return TContactPhotoRead::Unreadable;
  if (photo.Size > max_bytes) return TContactPhotoRead::TooLarge;
  try {
    TSQLiteDatabase database(images_path);
    // Its size first: the file may have changed since the load.
    auto rows = database.GetTable("select length(data), typeof(data) from ABFullSizeImage where rowid = ?1",
                                  {photo.ImageRow});
    if (rows->Eof() || rows->FieldAsString(1) != "blob") return TContactPhotoRead::Unreadable;
    if (static_cast<std::uint64_t>(rows->FieldAsInteger(0)) > max_bytes) return TContactPhotoRead::TooLarge;
    rows = database.GetTable("select data from ABFullSizeImage where rowid = ?1", {photo.ImageRow});
    if (rows->Eof()) return TContactPhotoRead::Unreadable;
    bytes = rows->FieldAsBlob(0);
    return bytes.empty() ? TContactPhotoRead::Unreadable : TContactPhotoRead::Read;
  } catch (const ESQLiteException& e) {
    WriteLog("A contact picture read from the table's pages: " + e.Message());
  }
  // A damaged file: its pages are walked for the row; only that row's picture is kept.
  TContactPhotoRead answer = TContactPhotoRead::Unreadable;
  try {
    TDatabaseDamage damage;
    ReadThroughReader(images_path, damage, false, [&](std::int64_t row, std::int64_t, const TLiveRow& r) {
      if (row != photo.ImageRow || answer != TContactPhotoRead::Unreadable) return;
      if (r.FieldType(2) != TSQLiteFieldType::Blob) return;
      std::vector<std::uint8_t> found = r.FieldAsBlob(2);
      if (found.size() > max_bytes) {
        answer = TContactPhotoRead::TooLarge;
      } else if (!found.empty()) {
        bytes = std::move(found);
        answer = TContactPhotoRead::Read;
      }
    });
  } catch (const ESQLiteException& e) {
    WriteLog("Cannot read a contact picture of " + images_path + ": " + e.Message());
  }
  return answer;
}
