/*
 * Keeps the ordered list of content categories, built on the first call and then shared by
 * reference, and runs it against one builder. WriteWholeBackup calls Write() last, so an exception
 * from a category leaves before the builder is told to write.
 */
#include "tools/backupcontent/backup_content.h"

const std::vector<TBackupContent>& BackupContents() {
  static const std::vector<TBackupContent> kContents = {
      {"basic", AddBasicContent},
      {"photos", AddPhotoContent},
      {"notes", AddNotesContent},
      {"contacts", AddContactsContent},
      {"safari", AddSafariContent},
      {"messages", AddMessagesContent},
      {"calendar", AddCalendarContent},
      {"calls", AddCallHistoryContent},
      {"whatsapp", AddWhatsappContent},
  };
  return kContents;
}

void AddAllBackupContent(TBackupBuilder& builder) {
  for (const TBackupContent& content : BackupContents()) content.add(builder);
}

void WriteWholeBackup(const std::string& folder, TManifestKind kind) {
  TBackupBuilder builder(folder, kind);
  AddAllBackupContent(builder);
  builder.Write();
}
