#include "tools/fixturegen/schemas.h"

#include "tools/fixturegen/personal_schemas.h"

const std::vector<TFixtureSchema>& FixtureSchemas() {
  static const std::vector<TFixtureSchema> kSchemas = {
      {"carving", "generic table with deleted rows in every free area (engine tests)", CarvingFixture},
      {"carving-bench", "large generic table, half its rows deleted (engine benchmark)", CarvingBenchFixture},
      {"notes", "notes.sqlite: notes and their bodies, deleted ones in every free area", NotesFixture},
      {"notestore", "NoteStore.sqlite: notes and folders with gzip bodies", NoteStoreFixture},
      {"addressbook", "AddressBook.sqlitedb (44-column persons) with multi-values and entries", AddressBookFixture44},
      {"addressbook-images", "AddressBookImages.sqlitedb: full-size JPEG pictures", AddressBookImagesFixture},
      {"bookmarks", "Bookmarks.db: Safari bookmarks and folders", BookmarksFixture},
      {"safari-history", "History.db: Safari history items and visits", SafariHistoryFixture},
  };
  return kSchemas;
}

const TFixtureSchema* FindFixtureSchema(const std::string& name) {
  for (const TFixtureSchema& schema : FixtureSchemas())
    if (schema.name == name) return &schema;
  return nullptr;
}
