#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/temp_folder.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_damage.h"
#include "recovery/photo_database.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/mediagen/photos_db.h"

namespace {

TMediaAsset Asset(const char* name, int kind, std::int64_t index, bool deleted) {
  TMediaAsset asset;
  asset.FileName = name;
  asset.Kind = kind;
  asset.ThumbnailIndex = index;
  asset.Deleted = deleted;
  return asset;
}

// Each asset read: file name -> "kind/trashed/index" ("-" for an absent value).
std::map<std::string, std::string> ReadAll(const std::string& path, TDatabaseDamage& damage, std::string& table) {
  TSQLiteDatabase database(path);
  table = PhotoAssetTable(database);
  std::map<std::string, std::string> read;
  const auto text = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  using C = TPhotoAssetColumn;
  EXPECT_TRUE(ReadPhotoAssets(database, {C::Directory, C::FileName, C::Kind, C::TrashedState}, damage,
                              [&](const TPhotoAsset& asset) {
                                EXPECT_EQ(asset.Directory, "DCIM/100APPLE");
                                read[asset.FileName] =
                                    text(asset.Kind) + "/" + text(asset.TrashedState) + "/" + text(asset.ThumbnailIndex);
                              }));
  return read;
}

}  // namespace

// The asset table is the one the database has, whatever the system version says; a table or a
// column the reading relies on that is missing is said as a part not read.
TEST(PhotoLibrary, AssetsReadFromTheTableTheDatabaseHas) {
  const std::vector<TMediaAsset> assets = {Asset("IMG_0001.JPG", 0, 0, false), Asset("IMG_0002.JPG", 0, -1, true),
                                           Asset("IMG_0003.MOV", 1, 2, true)};
  const std::map<std::string, std::string> trashed = {
      {"IMG_0001.JPG", "0/0/0"}, {"IMG_0002.JPG", "0/1/-"}, {"IMG_0003.MOV", "1/1/2"}};
  struct Case {
    const char* layout;  // the version the generator writes the library of
    const char* table;
    std::map<std::string, std::string> read;
    bool read_in_part;
  };
  const Case cases[] = {
      {"9.3.5", "ZGENERICASSET", trashed, false},
      {"13.7", "ZGENERICASSET", trashed, false},
      {"14.3", "ZASSET", trashed, false},
      {"17.3", "ZASSET", trashed, false},
      // Before iOS 8 the table has no ZTRASHEDSTATE: asked for, it is absent and said.
      {"7.1.2", "ZGENERICASSET", {{"IMG_0001.JPG", "0/-/0"}, {"IMG_0002.JPG", "0/-/-"}, {"IMG_0003.MOV", "1/-/2"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const ScopedTempFolder dir;
    WritePhotosDb(dir.Path() + "Photos.sqlite", c.layout, assets);
    TDatabaseDamage damage;
    std::string table;
    EXPECT_EQ(ReadAll(dir.Path() + "Photos.sqlite", damage, table), c.read);
    EXPECT_EQ(table, c.table);
    EXPECT_EQ(damage.AnyUnread(), c.read_in_part);
  }
}

TEST(PhotoLibrary, ADatabaseWithoutAnAssetTableGivesNoRowsAndIsSaid) {
  const ScopedTempFolder dir;
  {
    TFixtureDb db(dir.Path() + "Photos.sqlite");
    db.Exec("CREATE TABLE ZALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR)");
    // A view of the name is no table.
    db.Exec("CREATE VIEW ZASSET AS SELECT Z_PK AS ZKIND FROM ZALBUM");
  }
  TDatabaseDamage damage;
  std::string table = "?";
  EXPECT_TRUE(ReadAll(dir.Path() + "Photos.sqlite", damage, table).empty());
  EXPECT_EQ(table, "");
  EXPECT_TRUE(damage.AnyUnread());
}
