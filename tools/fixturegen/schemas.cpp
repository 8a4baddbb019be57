#include "tools/fixturegen/schemas.h"

#include <stdexcept>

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
      {"sms-38", "sms.db of iOS 6/7: message with 38 columns, chats, handles, attachments, joins", SmsFixture38},
      {"sms-51", "sms.db of iOS 8-10: message grown from 38 to 51 columns (old rows keep 38)", SmsFixture51},
      {"sms-bench", "sms.db with 100,000 messages (about 20% deleted) in 5,000 chats (benchmark)", SmsBenchFixture},
      {"calendar-7", "Calendar.sqlitedb of iOS 7: CalendarItem with 52 columns, Calendar", CalendarFixture7},
      {"calendar-8", "Calendar.sqlitedb of iOS 8: CalendarItem rebuilt from 52 to 59 columns", CalendarFixture8},
      {"calendar-9", "Calendar.sqlitedb of iOS 9: CalendarItem rebuilt 52, 59, 61 columns", CalendarFixture9},
      {"calendar-10", "Calendar.sqlitedb of iOS 10: 52, 59, 61 rebuilt, then grown to 67 columns", CalendarFixture10},
      {"calls-7", "call_history.db of iOS 7: table call with 14 columns", CallsFixture7},
      {"calls-8", "CallHistory.storedata of iOS 8: ZCALLRECORD with 17 columns", CallsFixture8},
      {"calls-9", "CallHistory.storedata of iOS 9+: ZCALLRECORD rebuilt from 17 to 18 columns", CallsFixture9},
      {"whatsapp", "ChatStorage.sqlite: ZWAMESSAGE with 29 columns, ZWACHATSESSION", WhatsappFixture},
  };
  return kSchemas;
}

TFixtureBuild WriteFixtureDatabase(const std::string& schema, const std::string& path, const TFixtureOptions& options) {
  const TFixtureSchema* found = FindFixtureSchema(schema);
  if (found == nullptr) throw std::invalid_argument("no fixture schema " + schema);
  return BuildFixture(found->make(options), path);
}

const TFixtureSchema* FindFixtureSchema(const std::string& name) {
  for (const TFixtureSchema& schema : FixtureSchemas())
    if (schema.name == name) return &schema;
  return nullptr;
}
