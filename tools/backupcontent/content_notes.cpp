#include "platform/base/temp_folder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/personal_schemas.h"

// The old notes database (kept by devices that once ran an older system) and the note store.
void AddNotesContent(TBackupBuilder& b) {
  const ScopedTempFolder dir;
  b.AddFolder("HomeDomain", "Library/Notes");
  const TFixtureBuild notes = BuildFixture(NotesFixture({}), dir.Path() + "notes.sqlite");
  b.AddFileFrom(kNotesDatabaseSpot.domain, kNotesDatabaseSpot.path, notes.path);
  const TFixtureBuild note_store = BuildFixture(NoteStoreFixture({}), dir.Path() + "NoteStore.sqlite");
  b.AddFileFrom(kNoteStoreSpot.domain, kNoteStoreSpot.path, note_store.path);
}
