/*
 * Turns a list of assets into an SQLite photo library in the shape of a given system version.
 * WritePhotosDb creates the table in a scratch database, then passes twice over the assets: first
 * for rows that belong in the database file, then for those that must stay in the write-ahead log.
 * InsertAsset binds a row of the newer table and AssetRow lays out one of the older, both taking
 * numbers through Number. The scratch files are copied to their final names before the connection
 * closes, then removed.
 */
#include "tools/mediagen/photos_db.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "platform/base/files.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

constexpr double kCreated = 600000000.0;  // Apple absolute time, 2020-01-06
constexpr double kTrashed = 600086400.0;

// ZASSET of iOS 14 and later, its columns in the order a phone's Core Data store has them:
// integers, then references, dates and reals, then texts and blobs. Those a test reads are
// filled; the others take the values a phone's camera roll shows (NULL where unset).
constexpr const char* kAssetTable =
    "CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZAVALANCHEKIND INTEGER, "
    "ZAVALANCHEPICKTYPE INTEGER, ZBUNDLESCOPE INTEGER, ZCAMERAPROCESSINGADJUSTMENTSTATE INTEGER, "
    "ZCLOUDDELETESTATE INTEGER, ZCLOUDDOWNLOADREQUESTS INTEGER, ZCLOUDHASCOMMENTSBYME INTEGER, "
    "ZCLOUDISDELETABLE INTEGER, ZCLOUDISMYASSET INTEGER, ZCLOUDLOCALSTATE INTEGER, ZCLOUDPLACEHOLDERKIND INTEGER, "
    "ZCOMPLETE INTEGER, ZDEFERREDPROCESSINGNEEDED INTEGER, ZDEPTHTYPE INTEGER, ZDUPLICATEASSETVISIBILITYSTATE "
    "INTEGER, ZFAVORITE INTEGER, ZHASADJUSTMENTS INTEGER, ZHDRTYPE INTEGER, ZHEIGHT INTEGER, ZHIDDEN INTEGER, "
    "ZKIND INTEGER, ZKINDSUBTYPE INTEGER, ZORIENTATION INTEGER, ZPLAYBACKSTYLE INTEGER, ZPLAYBACKVARIATION INTEGER, "
    "ZSAVEDASSETTYPE INTEGER, ZSEARCHINDEXREBUILDSTATE INTEGER, ZSYNDICATIONSTATE INTEGER, ZTHUMBNAILINDEX INTEGER, "
    "ZTRASHEDSTATE INTEGER, ZVIDEOCPDURATIONVALUE INTEGER, ZVIDEOCPVISIBILITYSTATE INTEGER, ZVISIBILITYSTATE "
    "INTEGER, ZWIDTH INTEGER, ZADDITIONALATTRIBUTES INTEGER, ZCOMPUTEDATTRIBUTES INTEGER, ZEXTENDEDATTRIBUTES "
    "INTEGER, ZMASTER INTEGER, ZMEDIAANALYSISATTRIBUTES INTEGER, ZMOMENT INTEGER, ZADDEDDATE TIMESTAMP, "
    "ZANALYSISSTATEMODIFICATIONDATE TIMESTAMP, ZCLOUDBATCHPUBLISHDATE TIMESTAMP, ZCURATIONSCORE FLOAT, "
    "ZDATECREATED TIMESTAMP, ZDURATION FLOAT, ZHDRGAIN FLOAT, ZLASTSHAREDDATE TIMESTAMP, ZLATITUDE FLOAT, "
    "ZLONGITUDE FLOAT, ZMODIFICATIONDATE TIMESTAMP, ZSORTTOKEN FLOAT, ZTRASHEDDATE TIMESTAMP, ZAVALANCHEUUID "
    "VARCHAR, ZCLOUDASSETGUID VARCHAR, ZDIRECTORY VARCHAR, ZFILENAME VARCHAR, ZMEDIAGROUPUUID VARCHAR, "
    "ZORIGINALCOLORSPACE VARCHAR, ZUNIFORMTYPEIDENTIFIER VARCHAR, ZUUID VARCHAR, ZIMAGEREQUESTHINTS BLOB, "
    "ZLOCATIONDATA BLOB)";
constexpr const char* kAssetInsert =
    "INSERT INTO ZASSET (Z_PK, Z_ENT, Z_OPT, ZCOMPLETE, ZFAVORITE, ZHIDDEN, ZKIND, ZKINDSUBTYPE, ZSAVEDASSETTYPE, "
    "ZTHUMBNAILINDEX, ZTRASHEDSTATE, ZVISIBILITYSTATE, ZWIDTH, ZHEIGHT, ZADDEDDATE, ZDATECREATED, "
    "ZMODIFICATIONDATE, ZTRASHEDDATE, ZDURATION, ZDIRECTORY, ZFILENAME, ZUNIFORMTYPEIDENTIFIER, ZUUID) "
    "VALUES (?1, 3, 4, 1, 0, 0, ?2, 0, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

// A number of an asset's row as its row holds it.
TFixtureValue Number(const TMediaAsset& asset, std::int64_t value) {
  // An INTEGER column would turn the text "4" back into the number 4, so Text works only with a
  // table that went through Untyped. "number 4" stays text in either table.
  switch (asset.Numbers) {
    case TMediaAsset::TNumbers::Text: return std::to_string(value);
    case TMediaAsset::TNumbers::Words: return "number " + std::to_string(value);
    default: return value;
  }
}

// The table's statement with its number columns declared without a type (the key stays one).
std::string Untyped(std::string statement) {
  // "ZKIND INTEGER," becomes "ZKIND,": the erase takes one character less than the match to keep
  // the separator, and the search resumes at the same place because the rest has moved up. "Z_PK
  // INTEGER PRIMARY KEY" does not match, since a space follows its type.
  for (const std::string type : {" INTEGER,", " INTEGER)"}) {
    for (std::size_t at = statement.find(type); at != std::string::npos; at = statement.find(type, at)) {
      if (statement.compare(at - 4, 4, "Z_PK") == 0) {
        at += type.size();
        continue;
      }
      statement.erase(at, type.size() - 1);
    }
  }
  return statement;
}

// An empty version counts as older here and in IsVersion11OrLater, but as newer in
// IsVersion8OrLater. It therefore yields ZGENERICASSET with the trash columns and without
// ZUNIFORMTYPEIDENTIFIER.
bool IsVersion14OrLater(const std::string& version) {
  return !version.empty() && std::atoi(version.c_str()) >= 14;
}

bool IsVersion11OrLater(const std::string& version) {
  return !version.empty() && std::atoi(version.c_str()) >= 11;
}

void InsertAsset(TFixtureDb& db, const TMediaAsset& asset, std::int64_t pk) {
  const std::int64_t trashed = asset.TrashedState.value_or(asset.Deleted ? 1 : 0);
  const double created = kCreated + static_cast<double>(pk) * 60;
  char uuid[40];
  // The key alone determines the UUID, so repeated runs give the same one: key 1 ends in
  // 000000001EEF (7919 in hex).
  std::snprintf(uuid, sizeof uuid, "5A0E%04X-1C2D-4E5F-8A9B-%012llX", static_cast<unsigned>(pk),
                static_cast<unsigned long long>(pk) * 7919);
  TFixtureStatement insert(db.Handle(), kAssetInsert);
  // The order must follow ?1 to ?15. A negative thumbnail index becomes NULL, and so does the
  // trash date for any state but 1.
  insert.BindAll({pk, Number(asset, asset.Kind), Number(asset, asset.SavedAssetType.value_or(3)),
                  asset.ThumbnailIndex >= 0 ? Number(asset, asset.ThumbnailIndex) : TFixtureValue{std::monostate{}},
                  Number(asset, trashed), Number(asset, asset.VisibilityState.value_or(0)),
                  std::int64_t{asset.Kind == 0 ? 4032 : 1920},
                  std::int64_t{asset.Kind == 0 ? 3024 : 1080}, created,
                  trashed == 1 ? TFixtureValue{kTrashed} : TFixtureValue{std::monostate{}}, asset.Kind == 0 ? 0.0 : 8.5,
                  asset.Directory, asset.FileName, AssetTypeIdentifier(asset), std::string(uuid)});
  insert.Step();
}

// The values carry no column names, so their order and the two version switches must match the
// CREATE TABLE text in WritePhotosDb; a column added there needs its value at the same place here.
std::vector<TFixtureValue> AssetRow(const TMediaAsset& asset, std::int64_t pk, bool version8, bool version11) {
  const std::int64_t trashed = asset.TrashedState.value_or(asset.Deleted ? 1 : 0);
  // Without a trash column a deletion has to show in these two values: 0 and 1 instead of 3 and 0,
  // unless the asset sets them itself.
  const std::int64_t saved = asset.SavedAssetType.value_or(!version8 && asset.Deleted ? 0 : 3);
  const std::int64_t visibility = asset.VisibilityState.value_or(!version8 && asset.Deleted ? 1 : 0);
  const TFixtureValue index =
      asset.ThumbnailIndex >= 0 ? Number(asset, asset.ThumbnailIndex) : TFixtureValue{std::monostate{}};
  std::vector<TFixtureValue> row = {pk, std::int64_t{33}, std::int64_t{1}, Number(asset, asset.Kind)};
  if (version8) row.push_back(Number(asset, trashed));
  row.insert(row.end(), {Number(asset, saved), Number(asset, visibility), index, asset.Directory, asset.FileName});
  if (version8) row.push_back(trashed == 1 ? TFixtureValue{kTrashed} : TFixtureValue{std::monostate{}});
  row.push_back(kCreated + static_cast<double>(pk) * 60);
  if (version11) row.push_back(AssetTypeIdentifier(asset));
  return row;
}

}  // namespace

std::string AssetTypeIdentifier(const TMediaAsset& asset) {
  if (!asset.TypeIdentifier.empty()) return asset.TypeIdentifier;
  if (asset.Kind != 0) return "com.apple.quicktime-movie";
  std::string extension = ExtractFileExt(asset.FileName);
  // "IMG_0001.HEIC" has to match ".heic". The cast matters because tolower is undefined for
  // negative char values other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return "public.png";
  if (extension == ".gif") return "com.compuserve.gif";
  if (extension == ".heic") return "public.heic";
  if (extension == ".heif" || extension == ".hif") return "public.heif";
  return "public.jpeg";
}

bool IsVersion8OrLater(const std::string& version) {
  return version.empty() || std::atoi(version.c_str()) >= 8;
}

void WritePhotosDb(const std::string& path, const std::string& version, const std::vector<TMediaAsset>& assets) {
  const bool version8 = IsVersion8OrLater(version);
  // Built under another name and copied out while the writer is still open, so that a -wal
  // keeps the frames that closing would fold back into the database.
  const std::string work = path + ".build";
  unlink(path.c_str());
  // An old log must not stay beside the new database: a run without RowInWal assets writes none
  // that would replace it.
  unlink((path + "-wal").c_str());
  {
    TFixtureDb db(work);
    const bool version14 = IsVersion14OrLater(version);
    // One asset with Text numbers is enough to drop the types for the whole table; integers of the
    // other rows remain integers there.
    const bool untyped = std::any_of(assets.begin(), assets.end(),
                                     [](const TMediaAsset& a) { return a.Numbers == TMediaAsset::TNumbers::Text; });
    const auto table = [untyped](const std::string& statement) { return untyped ? Untyped(statement) : statement; };
    if (version14) {
      db.Exec(table(kAssetTable));
      db.Exec("CREATE INDEX ZASSET_ZTHUMBNAILINDEX ON ZASSET (ZTHUMBNAILINDEX)");
      db.Exec("CREATE INDEX ZASSET_ZTRASHEDSTATE_ZTRASHEDDATE ON ZASSET (ZTRASHEDSTATE, ZTRASHEDDATE)");
    } else {
      db.Exec(table(std::string("CREATE TABLE ZGENERICASSET (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                                "ZKIND INTEGER, ") +
                    (version8 ? "ZTRASHEDSTATE INTEGER, " : "") +
                    "ZSAVEDASSETTYPE INTEGER, ZVISIBILITYSTATE INTEGER, ZTHUMBNAILINDEX INTEGER, ZDIRECTORY VARCHAR, "
                    "ZFILENAME VARCHAR, " +
                    (version8 ? "ZTRASHEDDATE TIMESTAMP, " : "") + "ZDATECREATED TIMESTAMP" +
                    (IsVersion11OrLater(version) ? ", ZUNIFORMTYPEIDENTIFIER VARCHAR)" : ")")));
      db.Exec("CREATE INDEX ZGENERICASSET_ZTHUMBNAILINDEX ON ZGENERICASSET (ZTHUMBNAILINDEX)");
    }
    // The key runs on through both passes and also counts skipped assets, so no two rows share
    // one. With three assets of which the second is RowInWal, the first pass writes keys 1 and 3
    // and the second writes key 5.
    std::int64_t pk = 0;
    bool wal = false;
    for (const bool in_wal : {false, true}) {
      for (const TMediaAsset& asset : assets) {
        ++pk;
        if (!asset.HasRow || asset.RowInWal != in_wal) continue;
        if (in_wal && !wal) {
          // The switch comes after the first pass, whose rows are then already in the database
          // file. With automatic checkpoints off, later rows stay in the log however many there
          // are.
          db.Exec("PRAGMA journal_mode=WAL");
          db.Exec("PRAGMA wal_autocheckpoint=0");
          wal = true;
        }
        if (version14) {
          InsertAsset(db, asset, pk);
        } else {
          db.Insert("ZGENERICASSET", AssetRow(asset, pk, version8, IsVersion11OrLater(version)));
        }
      }
    }
    WriteStringToFile(path, ReadFileToString(work));
    // SQLite finds the log by the database's name plus "-wal", so the copy has to be named after
    // path.
    if (wal) WriteStringToFile(path + "-wal", ReadFileToString(work + "-wal"));
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((work + suffix).c_str());
}
