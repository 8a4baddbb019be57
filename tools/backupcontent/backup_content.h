#pragma once
// The content of a generated backup, category by category.
//
// Each category adds its files to a builder in one function of its own file
// (content_<category>.cpp), placed where a device of the builder's kind keeps them (older
// layouts for a Manifest.mbdb backup, newer ones for Manifest.db), and lists itself in
// BackupContents() (backup_contents.cpp).
#include <string>
#include <vector>

#include "tools/backupbuilder/backup_builder.h"

using TAddBackupContent = void (*)(TBackupBuilder& builder);

struct TBackupContent {
  std::string name;         // "basic", "messages", "photos" ...
  TAddBackupContent add;
};

const std::vector<TBackupContent>& BackupContents();

// Adds every category's content.
void AddAllBackupContent(TBackupBuilder& builder);

// Writes a whole backup (every category) of the given kind into a new folder.
void WriteWholeBackup(const std::string& folder, TManifestKind kind);

// The categories' content functions.
void AddBasicContent(TBackupBuilder& builder);
void AddPhotoContent(TBackupBuilder& builder);
void AddNotesContent(TBackupBuilder& builder);
void AddContactsContent(TBackupBuilder& builder);
void AddSafariContent(TBackupBuilder& builder);
void AddMessagesContent(TBackupBuilder& builder);
void AddCalendarContent(TBackupBuilder& builder);
void AddCallHistoryContent(TBackupBuilder& builder);
void AddWhatsappContent(TBackupBuilder& builder);
