// Backup folders for the results-page benchmarks: a Manifest.db backup whose sms.db is the
// database named (generated as "sms-bench" when none is), and one whose WhatsApp chat database
// holds many chats; each written once per program.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/temp_folder.h"
#include "tools/backupbuilder/backup_builder.h"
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
