/*
 * Puts an address book and its image database into a backup, either as small fixtures or with
 * pictures of a size the caller chooses. Both ways build the databases in a temporary folder and
 * hand them to the builder by path, with the width of the person table taken from the backup's
 * kind. For the chosen sizes the image database is written row by row, and after each picture the
 * blocks of zeros just added are turned into holes, so the file has its full length but takes far
 * less space.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "platform/base/temp_folder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/fixture_media.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

// Makes the blocks of zeros of the file from `from` on holes; answers where the file ends.
std::uint64_t PunchZeroBlocks(const std::string& path, std::uint64_t from) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  constexpr std::size_t kBlock = 4096;
  std::vector<char> chunk(std::size_t{1} << 20);
  static const std::vector<char> zeros(kBlock, 0);
  // Rounded down to the start of a block, because only whole blocks can be given back: from =
  // 10000 gives 10000 / 4096 * 4096 = 8192.
  std::uint64_t at = from / kBlock * kBlock;
  for (;;) {
    const ssize_t got = pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
    if (got <= 0) break;
    // A tail shorter than a block is left as it is. A hole reads back as zeros and KEEP_SIZE
    // leaves the length alone, so the database keeps its content and only its space on disk
    // shrinks.
    for (std::size_t block = 0; block + kBlock <= static_cast<std::size_t>(got); block += kBlock) {
      if (std::memcmp(chunk.data() + block, zeros.data(), kBlock) == 0)
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at + block),
                  static_cast<off_t>(kBlock));
    }
    at += static_cast<std::uint64_t>(got);
  }
  close(fd);
  return at;
}

}  // namespace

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

void WriteContactPicturesDb(const std::string& path, const std::vector<TContactPicture>& pictures) {
  // Pages of 64 KiB: each overflow page of a picture begins with the number of the next one, so
  // only larger pages leave whole blocks of zeros to be holes (15 of each 16).
  TFixtureDb db(path, 65536);
  // Without a journal there is no rollback, which suits a file built once from nothing. The tables
  // are created unconditionally, so the path must not already hold this database.
  db.Exec("PRAGMA journal_mode=OFF");
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec("CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, identifier TEXT, "
          "crop_x INTEGER, crop_y INTEGER, crop_width INTEGER, data BLOB)");
  db.Exec("CREATE INDEX ABFullSizeImageRecordIDIndex ON ABFullSizeImage(record_id)");
  // Where the last scan ended. The next one starts there, so each picture costs a scan of the
  // bytes it added and not of the whole file.
  std::uint64_t punched = 0;
  for (const TContactPicture& picture : pictures) {
    // The row's blob is made exactly Size bytes long and a blob handle cannot lengthen it, so the
    // head has to fit. Equal sizes are allowed: no zeros follow then.
    if (picture.Head.size() > picture.Size) throw std::invalid_argument("a picture's head is longer than the picture");
    // The picture of zeros first, its head written into it: SQLite never holds the whole.
    TFixtureStatement insert(db.Handle(),
                             "INSERT INTO ABFullSizeImage (record_id, identifier, crop_x, crop_y, crop_width, data) "
                             "VALUES (?1, ?2, 0, 0, 320, zeroblob(?3))");
    insert.BindAll({picture.RecordId, "picture-" + std::to_string(picture.RecordId),
                    static_cast<std::int64_t>(picture.Size)});
    insert.Step();
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db.Handle(), "main", "ABFullSizeImage", "data", sqlite3_last_insert_rowid(db.Handle()), 1,
                          &blob) != SQLITE_OK ||
        sqlite3_blob_write(blob, picture.Head.data(), static_cast<int>(picture.Head.size()), 0) != SQLITE_OK) {
      // Closing a null handle does nothing, so this line serves a failed open as well as a failed
      // write.
      sqlite3_blob_close(blob);
      throw std::runtime_error(std::string("cannot write a contact picture: ") + sqlite3_errmsg(db.Handle()));
    }
    sqlite3_blob_close(blob);
    // The zeros written go back to the disk as holes, picture by picture.
    punched = PunchZeroBlocks(path, punched);
  }
}

void AddLargeContactPictures(TBackupBuilder& b, int count, std::uint64_t bytes) {
  const ScopedTempFolder dir;
  b.AddFolder("HomeDomain", "Library/AddressBook");
  const TFixtureBuild address_book =
      BuildFixture(AddressBookFixture({}, BackupPersonColumns(b.Kind())), dir.Path() + "AddressBook.sqlitedb");
  b.AddFileFrom(kAddressBookSpot.domain, kAddressBookSpot.path, address_book.path);
  std::vector<TContactPicture> pictures;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> jpeg = MakeFixtureJpeg(640, 480, static_cast<std::uint32_t>(i) + 1);
    // The size never falls below the JPEG's own length, which keeps the head check of
    // WriteContactPicturesDb satisfied: with bytes = 0 the picture is just the JPEG.
    pictures.push_back({FixturePersonRowId(i), std::string(jpeg.begin(), jpeg.end()), std::max<std::uint64_t>(bytes, jpeg.size())});
  }
  WriteContactPicturesDb(dir.Path() + "AddressBookImages.sqlitedb", pictures);
  b.AddFileFrom(kAddressBookImagesSpot.domain, kAddressBookImagesSpot.path, dir.Path() + "AddressBookImages.sqlitedb");
}
