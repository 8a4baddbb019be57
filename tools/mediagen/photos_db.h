#pragma once
// Photos.sqlite of a generated backup, one row per asset: up to iOS 13 the table ZGENERICASSET with
// the columns of the system version (iOS 8 and later add ZTRASHEDSTATE and ZTRASHEDDATE, iOS 11
// and later ZUNIFORMTYPEIDENTIFIER); from iOS 14 on the table ZASSET with the columns a phone's
// library has.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMediaAsset {
  std::string Directory = "DCIM/100APPLE";
  std::string FileName;
  int Kind = 0;                     // 0 photo, 1 video
  std::int64_t ThumbnailIndex = -1;  // its slot in the thumbnail caches; -1: none (NULL)
  // Deleted by the user: in iOS 8 and later trashed (ZTRASHEDSTATE 1 with a ZTRASHEDDATE);
  // before, a saved asset type of 0 and a visibility state of 1.
  bool Deleted = false;
  // The values as written, when a test needs them set otherwise.
  std::optional<std::int64_t> TrashedState, SavedAssetType, VisibilityState;
  // ZUNIFORMTYPEIDENTIFIER, when not the one of the file name's kind ("public.heic" ...).
  std::string TypeIdentifier;

  // What the backup holds of it besides the row (used by the camera-roll generator).
  bool HasRow = true;        // false: the row is gone (a purged photo)
  bool RowInWal = false;     // the row was written after the database went to WAL mode
  bool FileInBackup = true;  // the file in DCIM
  bool V2Thumbnail = false;  // a 5005.jpg in Thumbnails/V2/<directory>/<file name>/
  bool SlotFilled = true;    // its cache slot holds its picture (false: all zero)
  // A Live Photo: its movie (the name with ".MOV") lies beside it, with no row of its own; the
  // manifest lists the movie with content the backup's folder lacks without LiveMovieInBackup.
  bool LiveMovie = false;
  bool LiveMovieInBackup = true;
  // A HEIC or HEIF picture: with its own thumbnail in the file, and stored turned (a photo taken
  // upright).
  bool PictureThumbnail = true;
  bool StoredTurned = false;
  // A HEIC photo as an iPhone on iOS 18 writes it: a grid of tiles, a gain map, a depth map.
  bool Ios18Shape = false;
  // A HEIC photo cut and turned after it was taken (a phone's edit in place): a grid of tiles
  // with its 'clap' and then its 'irot'.
  bool CutAndTurned = false;
  // Its file ends a little into its pictures' data (a copy cut short): its description of its
  // pictures is whole, no picture of it can be decoded.
  bool FileCut = false;

  // How its row holds its numbers (kind, states, thumbnail index), as a library another program
  // rebuilt, or a crafted one, holds them: as typed (integers), as text ("4"; the table's number
  // columns are then declared without a type, so the text stays text), or as words no column
  // turns into a number ("number 4").
  enum class TNumbers { Typed, Text, Words } Numbers = TNumbers::Typed;
};

// The uniform type identifier of the asset's kind: its TypeIdentifier, else the one its file
// name's extension tells ("public.heic", "public.jpeg", "com.compuserve.gif" ...).
std::string AssetTypeIdentifier(const TMediaAsset& asset);

bool IsVersion8OrLater(const std::string& version);

// Writes the database at `path` (replacing it). Assets with RowInWal are inserted after the
// switch to WAL mode; the file then comes with "<path>-wal", which holds them (and the database
// file does not). Assets without HasRow are left out.
void WritePhotosDb(const std::string& path, const std::string& version, const std::vector<TMediaAsset>& assets);
