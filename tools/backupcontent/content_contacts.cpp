#include "platform/base/temp_folder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/personal_schemas.h"

int BackupPersonColumns(TManifestKind kind) { return kind == TManifestKind::Mbdb ? 44 : 46; }

// The address book and its full-size pictures.
void AddContactsContent(TBackupBuilder& b) {
  const ScopedTempFolder dir;
  b.AddFolder("HomeDomain", "Library/AddressBook");
  const TFixtureBuild address_book =
      BuildFixture(AddressBookFixture({}, BackupPersonColumns(b.Kind())), dir.Path() + "AddressBook.sqlitedb");
  b.AddFileFrom(kAddressBookSpot.domain, kAddressBookSpot.path, address_book.path);
  const TFixtureBuild images = BuildFixture(AddressBookImagesFixture({}), dir.Path() + "AddressBookImages.sqlitedb");
  b.AddFileFrom(kAddressBookImagesSpot.domain, kAddressBookImagesSpot.path, images.path);
}
