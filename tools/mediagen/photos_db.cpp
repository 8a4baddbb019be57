#include "tools/mediagen/photos_db.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/base/files.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

constexpr double kCreated = 600000000.0;  // Apple absolute time, 2020-01-06
constexpr double kTrashed = 600086400.0;

std::vector<TFixtureValue> AssetRow(const TMediaAsset& asset, std::int64_t pk, bool version8) {
  const std::int64_t trashed = asset.TrashedState.value_or(asset.Deleted ? 1 : 0);
  const std::int64_t saved = asset.SavedAssetType.value_or(!version8 && asset.Deleted ? 0 : 3);
  const std::int64_t visibility = asset.VisibilityState.value_or(!version8 && asset.Deleted ? 1 : 0);
  const TFixtureValue index =
      asset.ThumbnailIndex >= 0 ? TFixtureValue{asset.ThumbnailIndex} : TFixtureValue{std::monostate{}};
  std::vector<TFixtureValue> row = {pk, std::int64_t{33}, std::int64_t{1}, std::int64_t{asset.Kind}};
  if (version8) row.push_back(trashed);
  row.insert(row.end(), {saved, visibility, index, asset.Directory, asset.FileName});
  if (version8) row.push_back(trashed == 1 ? TFixtureValue{kTrashed} : TFixtureValue{std::monostate{}});
  row.push_back(kCreated + static_cast<double>(pk) * 60);
  return row;
}

}  // namespace

bool IsVersion8OrLater(const std::string& version) {
  return version.empty() || std::atoi(version.c_str()) >= 8;
}

void WritePhotosDb(const std::string& path, const std::string& version, const std::vector<TMediaAsset>& assets) {
  const bool version8 = IsVersion8OrLater(version);
  // Built under another name and copied out while the writer is still open, so that a -wal
  // keeps the frames that closing would fold back into the database.
  const std::string work = path + ".build";
  unlink(path.c_str());
  unlink((path + "-wal").c_str());
  {
    TFixtureDb db(work);
    db.Exec(std::string("CREATE TABLE ZGENERICASSET (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                        "ZKIND INTEGER, ") +
            (version8 ? "ZTRASHEDSTATE INTEGER, " : "") +
            "ZSAVEDASSETTYPE INTEGER, ZVISIBILITYSTATE INTEGER, ZTHUMBNAILINDEX INTEGER, ZDIRECTORY VARCHAR, "
            "ZFILENAME VARCHAR, " +
            (version8 ? "ZTRASHEDDATE TIMESTAMP, " : "") + "ZDATECREATED TIMESTAMP)");
    db.Exec("CREATE INDEX ZGENERICASSET_ZTHUMBNAILINDEX ON ZGENERICASSET (ZTHUMBNAILINDEX)");
    std::int64_t pk = 0;
    bool wal = false;
    for (const bool in_wal : {false, true}) {
      for (const TMediaAsset& asset : assets) {
        ++pk;
        if (!asset.HasRow || asset.RowInWal != in_wal) continue;
        if (in_wal && !wal) {
          db.Exec("PRAGMA journal_mode=WAL");
          db.Exec("PRAGMA wal_autocheckpoint=0");
          wal = true;
        }
        db.Insert("ZGENERICASSET", AssetRow(asset, pk, version8));
      }
    }
    WriteStringToFile(path, ReadFileToString(work));
    if (wal) WriteStringToFile(path + "-wal", ReadFileToString(work + "-wal"));
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((work + suffix).c_str());
}
