// Backup folders for the results-page benchmarks: a Manifest.db backup whose sms.db is the
// database named (generated as "sms-bench" when none is), one whose WhatsApp chat database
// holds many chats, and Safari's bookmarks with and without many open tabs; each written once
// per program.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/base/temp_folder.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"

struct TBenchBackup {
  ScopedTempFolder dir{"tl_bench_"};
  std::string folder;
};

// `database` is the --db path, or empty: then it becomes the generated file's path.
inline const TBenchBackup& MessagesBackup(std::string& database) {
  static const std::unique_ptr<TBenchBackup> backup = [&database] {
    auto owned = std::make_unique<TBenchBackup>();
    if (database.empty()) {
      database = owned->dir.Path() + "sms.db";
      std::fprintf(stderr, "generating %s ...\n", database.c_str());
      WriteFixtureDatabase("sms-bench", database);
    }
    owned->folder = owned->dir.Path() + "backup/";
    TBackupBuilder builder(owned->folder, TManifestKind::ManifestDb);
    AddMessagesDatabase(builder, database);
    builder.Write();
    return owned;
  }();
  return *backup;
}

// A backup whose only database is WhatsApp's, its `messages` messages spread over `chats` chats
// (the first call decides).
inline const TBenchBackup& WhatsappBackup(int chats, int messages) {
  static const std::unique_ptr<TBenchBackup> backup = [chats, messages] {
    auto owned = std::make_unique<TBenchBackup>();
    std::fprintf(stderr, "generating a chat database of %d chats, %d messages ...\n", chats, messages);
    owned->folder = owned->dir.Path() + "backup/";
    TBackupBuilder builder(owned->folder, TManifestKind::ManifestDb);
    TFixtureOptions options;
    options.rows = messages;
    options.chats = chats;
    AddWhatsappDatabase(builder, kWhatsappSpot, options);
    builder.Write();
    return owned;
  }();
  return *backup;
}

// A backup of the messages of MessagesBackup whose Safari keeps its bookmarks and `tabs` open tabs
// (BrowserState.db; none: the bookmarks alone), one for each count asked.
inline const TBenchBackup& SafariBackup(std::string& database, int tabs) {
  static std::map<int, std::unique_ptr<TBenchBackup>> backups;
  MessagesBackup(database);
  std::unique_ptr<TBenchBackup>& backup = backups[tabs];
  if (backup) return *backup;
  backup = std::make_unique<TBenchBackup>();
  std::fprintf(stderr, "generating a Safari of %d open tabs ...\n", tabs);
  backup->folder = backup->dir.Path() + "backup/";
  TBackupBuilder builder(backup->folder, TManifestKind::ManifestDb);
  AddMessagesDatabase(builder, database);
  const std::string bookmarks = backup->dir.Path() + "Bookmarks.db";
  WriteFixtureDatabase("bookmarks", bookmarks);
  builder.AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path, bookmarks);
  if (tabs > 0) {
    const std::string state = backup->dir.Path() + "BrowserState.db";
    TFixtureOptions options;
    options.rows = tabs;
    WriteFixtureDatabase("safari-browserstate", state, options);
    builder.AddFileFrom(kBrowserStateSpot.domain, kBrowserStateSpot.path, state);
  }
  builder.Write();
  return *backup;
}

