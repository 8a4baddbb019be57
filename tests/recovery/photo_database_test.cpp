#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/temp_folder.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/database_damage.h"
#include "recovery/photo_database.h"
#include "recovery/unread_reason.h"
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

// Numbers of the asset table are read from what a library holds: integers, reals without a
// fraction, and texts that are numbers; anything else is unknown, and the row is said unreadable
// (only where the reader needs that value).
TEST(PhotoLibrary, NumbersAreReadFromWhatTheColumnHoldsAndTheRestIsUnknown) {
  struct Case {
    TFixtureValue value;
    std::optional<std::int64_t> read;
    bool unreadable;
  };
  const Case cases[] = {
      {std::int64_t{4}, 4, false},  {4.0, 4, false},          {4.5, std::nullopt, true},
      {std::string("4"), 4, false}, {std::string(" 4 "), 4, false}, {std::string("+4"), 4, false},
      {std::string("-1"), -1, false}, {std::string("four"), std::nullopt, true},
      {std::string(""), std::nullopt, true}, {std::string("4x"), std::nullopt, true},
      {std::string("99999999999999999999"), std::nullopt, true},
      {TFixtureBlob{{0x04}}, std::nullopt, true},
      {std::monostate{}, std::nullopt, false},
  };
  const ScopedTempFolder dir;
  {
    TFixtureDb db(dir.Path() + "Photos.sqlite");
    // Columns without a type keep every value as it was written.
    db.Exec("CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZKIND, ZTHUMBNAILINDEX, ZTRASHEDSTATE, ZDIRECTORY, "
            "ZFILENAME)");
    std::int64_t pk = 0;
    for (const Case& c : cases)
      db.Insert("ZASSET", {++pk, std::int64_t{0}, c.value, std::int64_t{0}, std::string("DCIM"), std::to_string(pk)});
  }
  TSQLiteDatabase database(dir.Path() + "Photos.sqlite");
  TDatabaseDamage damage;
  std::vector<TPhotoAsset> read;
  using C = TPhotoAssetColumn;
  ASSERT_TRUE(ReadPhotoAssets(database, {C::FileName, C::ThumbnailIndex, C::Kind}, damage,
                              [&](const TPhotoAsset& asset) { read.push_back(asset); }));
  ASSERT_EQ(read.size(), std::size(cases));
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].ThumbnailIndex, cases[i].read);
    EXPECT_EQ(read[i].Unreadable, cases[i].unreadable);
    EXPECT_EQ(read[i].Kind, std::optional<std::int64_t>(0));
  }
  EXPECT_EQ(damage.Unread, std::vector<std::string>{kUnreadableValuesReason});
}
