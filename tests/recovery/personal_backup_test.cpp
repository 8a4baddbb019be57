// Notes, contacts (with photos), bookmarks and history out of generated backups of both
// layouts, found the way the data pages find them: live records once, deleted ones recovered,
// nothing live marked deleted.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/bookmarks_source.h"
#include "recovery/contacts_source.h"
#include "recovery/data_category.h"
#include "recovery/manifest_helpers.h"
#include "recovery/notes_source.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

// A backup file by its name, where a backup of the system version keeps it.
std::string BackupFile(const std::string& folder, const std::string& id) {
  // With the newer layout "ab12" becomes "ab/ab12", otherwise it stays "ab12". The choice follows
  // the process-wide flag, so the flag must be set for this backup first, and folder must end with
  // a slash.
  return folder + (IsIOS10OrLater ? id.substr(0, 2) + "/" : "") + id;
}

// Restores the process-wide version flag.
struct TVersionFlagGuard {
  // As a destructor it also runs when a failed ASSERT leaves the test early, so the flag does not
  // carry over into later tests of the same process.
  ~TVersionFlagGuard() { SetIOSVersionFlag(""); }
};

}  // namespace

TEST(PersonalBackup, ContentIsListedByCategory) {
  std::vector<std::string> names;
  for (const TBackupContent& content : BackupContents()) names.push_back(content.name);
  // Looks for these three names only, so further contents can be added without touching the test.
  for (const char* name : {"notes", "contacts", "safari"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(PersonalBackup, EverySourceInBothLayouts) {
  const TVersionFlagGuard guard;
  for (const TManifestKind kind : {TManifestKind::Mbdb, TManifestKind::ManifestDb}) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db");
    // A new folder for each layout, so files of the first backup cannot be found while reading the
    // second.
    const ScopedTempFolder dir;
    const std::string folder = dir.Path() + "backup/";
    {
      TBackupBuilder builder(folder, kind);
      AddNotesContent(builder);
      AddContactsContent(builder);
      AddSafariContent(builder);
      // Comes after the three Add calls, which fill the builder with the content to be written.
      builder.Write();
    }
    TManifestFile manifest;
    if (kind == TManifestKind::Mbdb) {
      ASSERT_GT(manifest.LoadFromMbdb(folder + "Manifest.mbdb"), 0);
    } else {
      ASSERT_GT(manifest.LoadFromManifestDb(folder + "Manifest.db"), 0);
    }
    // Must come before the first BackupFile call below, which picks the path by this flag.
    SetIOSVersionFlag(GetManifestProductVersion(folder + "Manifest.plist"));
    // The backup is only read.
    std::vector<std::pair<std::string, std::string>> before;
    // Read before any source opens the files, to be compared again at the end of the round.
    for (const char* id : {SourceOf(dcNotes).FileId, SourceOf(dcNotes).CompanionFileId, SourceOf(dcContact).FileId,
                           SourceOf(dcContact).CompanionFileId, SourceOf(dcBookmark).FileId})
      before.emplace_back(BackupFile(folder, id), ReadFileToString(BackupFile(folder, id)));
    EXPECT_EQ(IsIOS10OrLater.load(), kind == TManifestKind::ManifestDb);

    // Notes: the old database's live notes, its deleted ones, the note store's notes.
    TNotesParase notes;
    EXPECT_GT(notes.LoadFromFile(BackupFile(folder, SourceOf(dcNotes).FileId),
                                 BackupFile(folder, SourceOf(dcNotes).CompanionFileId)),
              400);
    int carved_notes = 0, store_notes = 0;
    for (const auto& note : notes.Notes()) {
      const TFoundMarker old_marker = FindMarker(note->Title, "note");
      const TFoundMarker store_marker = FindMarker(note->Title, "store");
      // A negative number means that the title has no such marker, and the note is then left out
      // of this check.
      if (old_marker.number >= 0) {
        // Checked both ways: a live note marked deleted fails just like a deleted one shown as
        // live.
        EXPECT_EQ(note->Deleted, old_marker.letter == 'D') << note->Title;
        carved_notes += note->Deleted ? 1 : 0;
      }
      if (store_marker.number >= 0) {
        // Notes of the store all come from live rows; their Deleted state follows the store's own
        // deletion mark instead of carving.
        EXPECT_EQ(store_marker.letter, 'L') << note->Title;
        ++store_notes;
        EXPECT_EQ(note->Deleted, FixtureNoteStoreMarkedForDeletion(store_marker.number)) << note->Title;
      }
    }
    // These limits are floors, so the test holds if more notes are recovered.
    EXPECT_GT(carved_notes, 30);
    EXPECT_GT(store_notes, 250);

    // Contacts with their photos, and the deleted ones.
    TContactParase contacts;
    EXPECT_GT(contacts.LoadFromFile(BackupFile(folder, SourceOf(dcContact).FileId),
                                    BackupFile(folder, SourceOf(dcContact).CompanionFileId)),
              300);
    EXPECT_EQ(contacts.VersionText, kind == TManifestKind::Mbdb ? "9.0" : "10.0");
    int photos = 0, carved_persons = 0;
    for (const auto& contact : contacts.Contacts) {
      const TFoundMarker marker = FindMarker(contact->Organization, "person");
      if (marker.number >= 0) {
        EXPECT_EQ(contact->Deleted, marker.letter == 'D') << contact->Organization;
      }
      carved_persons += contact->Deleted && marker.number >= 0 ? 1 : 0;
      // Only live contacts count here, so photos on recovered ones cannot make up for missing live
      // photos.
      photos += !contact->Deleted && !contact->Photo.empty() ? 1 : 0;
    }
    EXPECT_GT(carved_persons, 30);
    EXPECT_GT(photos, 80);

    // Bookmarks, history and open tabs; the deleted bookmarks.
    TBookmarkParase bookmarks;
    // Takes the loaded manifest as well as the bookmark file, so the manifest must be read first.
    EXPECT_GT(bookmarks.LoadFromFile(BackupFile(folder, SourceOf(dcBookmark).FileId), manifest), 300);
    int visits = 0, tabs = 0, carved_bookmarks = 0;
    for (const auto& item : bookmarks.Bookmarks) {
      const TFoundMarker bookmark = FindMarker(item->URL, "bookmark");
      const TFoundMarker visit = FindMarker(item->URL, "visit");
      if (bookmark.number >= 0) {
        EXPECT_EQ(item->Deleted, bookmark.letter == 'D') << item->URL;
      }
      if (visit.number >= 0) {
        // History is expected from live rows only, so a visit with another letter or shown as
        // deleted fails.
        EXPECT_EQ(visit.letter, 'L') << item->URL;
        EXPECT_FALSE(item->Deleted);
        ++visits;
      }
      tabs += item->URL.starts_with("https://tabs.example.com/") ? 1 : 0;
      carved_bookmarks += item->Deleted ? 1 : 0;
    }
    EXPECT_GT(visits, 250);
    // An exact count, so listing the page that is already a bookmark a second time would give 4
    // and fail.
    EXPECT_EQ(tabs, 3);  // the fourth open page is a bookmark already
    EXPECT_GT(carved_bookmarks, 30);

    // Equal bytes show that loading changed nothing, and a leftover journal or WAL file would show
    // that SQLite had opened the database for more than plain reading.
    for (const auto& [path, content] : before) {
      EXPECT_EQ(ReadFileToString(path), content) << path;
      EXPECT_FALSE(PathExists(path + "-journal")) << path;
      EXPECT_FALSE(PathExists(path + "-wal")) << path;
    }
  }
}
