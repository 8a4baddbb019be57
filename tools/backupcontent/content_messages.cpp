#include <sqlite3.h>

#include <cstdlib>
#include <vector>

#include "platform/base/temp_folder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "tools/mediagen/image_files.h"

namespace {

int MajorVersion(const std::string& version) {
  return std::atoi(version.c_str());
}

// The device paths of the attachments the message database names ("~/Library/SMS/..."): the
// attachment table's, or in the layout of iOS 5 the iMessage attachments' and the places of
// the MMS parts that are no text.
std::vector<std::string> AttachmentPaths(const std::string& database) {
  std::vector<std::string> paths;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (const char* sql :
         {"select filename from attachment order by ROWID", "select filename from madrid_attachment order by ROWID",
          "select CAST(data AS TEXT) from msg_pieces where content_type not like 'text/%' and content_type <> "
          "'application/smil' order by ROWID"}) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
          const unsigned char* text = sqlite3_column_text(statement, 0);
          if (text) paths.emplace_back(reinterpret_cast<const char*>(text));
        }
      }
      sqlite3_finalize(statement);
    }
  }
  sqlite3_close(db);
  return paths;
}

}  // namespace

std::string MessagesSchemaFor(const std::string& version) {
  const int major = MajorVersion(version);
  if (major > 0 && major < 6) return "sms-ios5";
  return major < 8 ? "sms-38" : "sms-51";
}

std::string CalendarSchemaFor(const std::string& version) {
  const int major = MajorVersion(version);
  if (major <= 7) return "calendar-7";
  if (major == 8) return "calendar-8";
  if (major == 9) return "calendar-9";
  return "calendar-10";
}

std::string CallsSchemaFor(const std::string& version) {
  const int major = MajorVersion(version);
  if (major < 8) return "calls-7";
  if (major == 8) return "calls-8";
  return "calls-9";
}

TBackupFileSpot CallHistorySpotFor(const std::string& version) {
  return MajorVersion(version) < 8 ? kCallHistoryBelow8Spot : kCallHistorySpot;
}

std::string AttachmentContent(const std::string& device_path) {
  // A HEIC photo is a real one (a camera's, with its own thumbnail), for a page to show.
  if (device_path.ends_with(".HEIC"))
    return MakePatternHeic(640, 480, static_cast<std::uint32_t>(device_path.size() * 31 + device_path.back()), 320);
  return "attachment " + device_path + "\n";
}

void AddMessagesDatabase(TBackupBuilder& b, const std::string& database) {
  b.AddFolder("HomeDomain", "Library/SMS");
  b.AddFileFrom(kMessagesSpot.domain, kMessagesSpot.path, database);
  b.AddFolder(kAttachmentsSpot.domain, kAttachmentsSpot.path);
  for (const std::string& path : AttachmentPaths(database)) {
    if (path.rfind("~/", 0) != 0) continue;
    const std::string relative = path.substr(2);
    b.AddFile(kAttachmentsSpot.domain, relative, AttachmentContent(relative));
  }
}

// The message database with a file for every attachment it names.
void AddMessagesContent(TBackupBuilder& b) {
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "sms.db";
  WriteFixtureDatabase(MessagesSchemaFor(b.ProductVersion()), database);
  AddMessagesDatabase(b, database);
}

// Calendar items and reminders in the table layout of the backup's system.
void AddCalendarContent(TBackupBuilder& b) {
  const ScopedTempFolder dir;
  b.AddFolder("HomeDomain", "Library/Calendar");
  const std::string database = dir.Path() + "Calendar.sqlitedb";
  WriteFixtureDatabase(CalendarSchemaFor(b.ProductVersion()), database);
  b.AddFileFrom(kCalendarSpot.domain, kCalendarSpot.path, database);
}

// The call history where the backup's system keeps it.
void AddCallHistoryContent(TBackupBuilder& b) {
  const ScopedTempFolder dir;
  const TBackupFileSpot spot = CallHistorySpotFor(b.ProductVersion());
  const std::string database = dir.Path() + "calls.db";
  WriteFixtureDatabase(CallsSchemaFor(b.ProductVersion()), database);
  b.AddFileFrom(spot.domain, spot.path, database);
}

TFixtureBuild AddWhatsappDatabase(TBackupBuilder& b, const TBackupFileSpot& spot, const TFixtureOptions& options) {
  const ScopedTempFolder dir;
  const std::string database = dir.Path() + "ChatStorage.sqlite";
  TFixtureBuild build = WriteFixtureDatabase("whatsapp", database, options);
  b.AddFileFrom(spot.domain, spot.path, database);
  return build;
}

// WhatsApp's chat storage.
void AddWhatsappContent(TBackupBuilder& b) { AddWhatsappDatabase(b, kWhatsappSpot); }
