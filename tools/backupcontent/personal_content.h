#pragma once
// Where the notes, contacts and Safari content put their files in a backup, and what the open
// tabs hold, for tests that hold the sources' findings against it. The databases are built by
// the fixture schemas of the same names: a row's marker tells whether it was deleted.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/backupbuilder/backup_builder.h"

// Where each file lies in a backup.
struct TBackupFileSpot {
  const char* domain;
  const char* path;
};
constexpr TBackupFileSpot kNotesDatabaseSpot = {"HomeDomain", "Library/Notes/notes.sqlite"};
constexpr TBackupFileSpot kNoteStoreSpot = {"AppDomainGroup-group.com.apple.notes", "NoteStore.sqlite"};
constexpr TBackupFileSpot kAddressBookSpot = {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb"};
constexpr TBackupFileSpot kAddressBookImagesSpot = {"HomeDomain", "Library/AddressBook/AddressBookImages.sqlitedb"};
constexpr TBackupFileSpot kBookmarksSpot = {"HomeDomain", "Library/Safari/Bookmarks.db"};
constexpr TBackupFileSpot kSafariHistorySpot = {"AppDomain-com.apple.mobilesafari", "Library/Safari/History.db"};
constexpr TBackupFileSpot kSuspendStateSpot = {"AppDomain-com.apple.mobilesafari", "Library/Safari/SuspendState.plist"};
// Where current systems keep Safari's history and open tabs: beside Bookmarks.db.
constexpr TBackupFileSpot kHomeSafariHistorySpot = {"HomeDomain", "Library/Safari/History.db"};
constexpr TBackupFileSpot kBrowserStateSpot = {"HomeDomain", "Library/Safari/BrowserState.db"};

// A picture of the address book's image database: the person's row id, the picture's first
// bytes, and its size (the bytes past the head are zeros, mostly kept as holes of the file: a
// picture of 24 MB takes 1.5 MB on disk).
struct TContactPicture {
  std::int64_t RecordId = 0;
  std::string Head;
  std::uint64_t Size = 0;
};
// Writes AddressBookImages.sqlitedb (the table ABFullSizeImage) with the pictures, at `path`.
void WriteContactPicturesDb(const std::string& path, const std::vector<TContactPicture>& pictures);
// The sample's address book, and an image database of `count` pictures of `bytes` each (a JPEG
// followed by zeros), one per person: a crafted backup whose pictures claim gigabytes.
void AddLargeContactPictures(TBackupBuilder& builder, int count, std::uint64_t bytes);

// The width of the person table in a backup of this kind: 44 columns for the older system of
// a Manifest.mbdb backup, 46 for a Manifest.db one.
int BackupPersonColumns(TManifestKind kind);

// The open tabs' pages that the SuspendState.plist of the content holds (title, URL); the
// last one repeats the title and URL of the given bookmark.
std::vector<std::pair<std::string, std::string>> SuspendStatePages(const std::string& bookmark_title,
                                                                   const std::string& bookmark_url);
std::string MakeSuspendStatePlist(const std::vector<std::pair<std::string, std::string>>& pages);

