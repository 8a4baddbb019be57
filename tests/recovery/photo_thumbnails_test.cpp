#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "foundation/flags.h"
#include "foundation/system_folders.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/ithmb_cache.h"
#include "recovery/photo_thumbnails.h"
#include "recovery/unread_reason.h"
#include "tools/mediagen/ithmb_files.h"
#include "tools/mediagen/photos_db.h"

namespace {

void WriteManifestPlist(const std::string& path, const std::string& version) {
  WriteStringToFile(path,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Lockdown</key>"
                    "<dict><key>ProductVersion</key><string>" +
                        version + "</string></dict></dict></plist>\n");
}

// Cache files written into a folder standing for the backup, and the analyser's input.
class TCacheSet {
 public:
  void Add(const std::string& name, const TIthmbFileLayout& layout) {
    const std::string path = dir_.Path() + "src-" + name;
    WriteStringToFile(path, MakeIthmbFile(layout));
    files_.push_back({path, name, "/var/mobile/Media/PhotoData/Thumbnails/" + name});
  }
  void AddRaw(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Path() + "src-" + name;
    WriteStringToFile(path, bytes);
    files_.push_back({path, name, "/var/mobile/Media/PhotoData/Thumbnails/" + name});
  }
  // A private copy of a database the analyser may delete, with the assets and a Manifest.plist.
  void SetDatabase(const std::string& version, const std::vector<TMediaAsset>& assets) {
    db_ = dir_.Path() + "copy/Photos.sqlite";
    ForceDirectories(dir_.Path() + "copy");
    WritePhotosDb(db_, version, assets);
  }
  void SetVersion(const std::string& version) { WriteManifestPlist(dir_.Path() + "Manifest.plist", version); }

  std::unique_ptr<TAnalys_PhotoThum> Run() const {
    auto analyser = std::make_unique<TAnalys_PhotoThum>();
    analyser->IthmbFiles = files_;
    analyser->PhotoDbPath = db_;
    analyser->ManifestPath = dir_.Path() + "Manifest.plist";
    analyser->CopyIthmbFiles();
    analyser->ReadAllIthmb();
    analyser->ConvertThumbs();
    return analyser;
  }
  const std::string& Database() const { return db_; }

 private:
  ScopedTempFolder dir_;
  std::vector<TThmbInfo> files_;
  std::string db_;
};

TMediaAsset Row(const char* name, int kind, std::int64_t index, bool deleted) {
  TMediaAsset asset;
  asset.FileName = name;
  asset.Kind = kind;
  asset.ThumbnailIndex = index;
  asset.Deleted = deleted;
  return asset;
}

// The matched slots of one cache file: index -> file name.
std::map<int, std::string> MatchedSlots(const TAnalys_PhotoThum& analyser, const std::string& file) {
  std::map<int, std::string> matched;
  for (const auto& info : analyser.Thumbs)
    if (info->IthmbName == file && info->Matched) matched[info->Index] = info->FileName;
  return matched;
}

}  // namespace

TEST(PhotoThumbnails, SlotsCutSavedAndNamedByPositionWithoutDatabase) {
  TCacheSet caches;
  TIthmbFileLayout small = IthmbLayoutFor("3309.ithmb", 5);
  small.Empty = {1};
  TIthmbFileLayout large = IthmbLayoutFor("3319.ithmb", 4);
  large.Empty = {2};
  large.Cut = TIthmbFileLayout::TCut::InTrailer;
  caches.Add("3319.ithmb", large);  // listed first, read second: the table's order holds
  caches.Add("3309.ithmb", small);
  caches.AddRaw("3305.ithmb", std::string(4095, '\x11'));  // under 4096 bytes: no records
  caches.AddRaw("9999.ithmb", std::string(8192, '\x11'));  // not a cache file the analyser knows

  const auto analyser = caches.Run();
  ASSERT_EQ(analyser->Thumbs.size(), 9u);
  EXPECT_FALSE(FileExists(analyser->WorkDir + "9999.ithmb"));
  for (std::size_t i = 0; i < analyser->Thumbs.size(); ++i) {
    const TThumInfo& info = *analyser->Thumbs[i];
    const bool large_file = i >= 5;
    EXPECT_EQ(info.IthmbName, large_file ? "3319.ithmb" : "3309.ithmb");
    EXPECT_EQ(info.IthmbPath, analyser->WorkDir + info.IthmbName);
    EXPECT_EQ(info.Index, static_cast<int>(large_file ? i - 5 : i));
    EXPECT_EQ(info.Offset, static_cast<std::uint64_t>(info.Index) * info.RecordSize);
    EXPECT_EQ(info.RecordSize, large_file ? 50268u : 8220u);
    EXPECT_EQ(info.Empty, (!large_file && info.Index == 1) || (large_file && info.Index == 2));
    // Without Photos.sqlite every non-empty slot stands for a deleted photo named by position.
    EXPECT_EQ(info.Matched, !info.Empty);
    EXPECT_TRUE(info.Named);
    EXPECT_EQ(info.FileName, std::to_string(i) + ".jpg");
    // Only the chosen file (3319 before 3309) gets pictures, each the right way round.
    EXPECT_EQ(!info.Bitmap.empty(), large_file && info.Matched);
    if (!info.Bitmap.empty()) {
      EXPECT_EQ(info.Bitmap.size(), 50240u + 54);
      EXPECT_EQ(DecodeIthmbPattern(std::span(info.Bitmap).subspan(54), 160, 157), info.Index);
    }
    EXPECT_TRUE(info.Data.empty());
  }
  // No slot went to a file of its own: the work folder holds the copies of the caches alone.
  std::set<std::string> work_files;
  for (const auto& entry : std::filesystem::directory_iterator(analyser->WorkDir))
    work_files.insert(entry.path().filename().string());
  EXPECT_EQ(work_files, (std::set<std::string>{"3305.ithmb", "3309.ithmb", "3319.ithmb"}));
}

TEST(PhotoThumbnails, SlotsNamedThroughThePhotoDatabaseByVersion) {
  struct Case {
    const char* version;
    std::map<int, std::string> matched;
  };
  // Slots 3 and 10 have no row (their photos' rows are gone, or the library changed its
  // indexes): nothing names them, so they are no photos.
  const Case cases[] = {
      {"9.3.5", {{1, "GONE.JPG"}, {8, "TRASH.JPG"}}},
      {"12.4", {{1, "GONE.JPG"}, {8, "TRASH.JPG"}}},
      {"14.3", {{1, "GONE.JPG"}, {8, "TRASH.JPG"}}},  // the table ZASSET
      {"16.1", {{1, "GONE.JPG"}, {8, "TRASH.JPG"}}},
      {"", {{1, "GONE.JPG"}, {8, "TRASH.JPG"}}},  // unknown: the iOS 8 layout
      {"7.1.2", {{1, "GONE.JPG"}, {6, "SAVED0.JPG"}}},
      {"6.1.3", {}},  // below 7: no slot is named by the database
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<TMediaAsset> rows = {
        Row("LIVE.JPG", 0, 0, false),   // a photo that exists: its slot is no deleted photo
        Row("GONE.JPG", 0, 1, true),    // a deleted photo
        Row("EMPTY.JPG", 0, 2, true),   // a deleted photo whose slot is all zero
        Row("CLIP.MOV", 1, 4, false),   // a video
        Row("OLD.MOV", 1, 5, true),     // a deleted video: not a photo
        Row("SAVED0.JPG", 0, 6, false), // saved asset type 0 (deleted below iOS 8 only)
        Row("NOINDEX.JPG", 0, -1, true),
        Row("TRASH.JPG", 0, 8, false),  // trashed (iOS 8 and later only)
        Row("REUSED.JPG", 0, 9, true),  // a deleted photo whose slot a live photo took over
        Row("TAKER.JPG", 0, 9, false),
    };
    rows[5].SavedAssetType = 0;
    rows[5].TrashedState = 0;
    rows[7].TrashedState = 1;
    TCacheSet caches;
    TIthmbFileLayout layout = IthmbLayoutFor("3319.ithmb", 11);
    layout.Empty = {2, 7};
    caches.Add("3319.ithmb", layout);
    caches.SetVersion(c.version);
    caches.SetDatabase(c.version, rows);
    const auto analyser = caches.Run();
    EXPECT_EQ(MatchedSlots(*analyser, "3319.ithmb"), c.matched);
    EXPECT_FALSE(analyser->Damage.AnyUnread());
    for (const auto& info : analyser->Thumbs) EXPECT_EQ(!info->Bitmap.empty(), info->Matched);
    // The copy of the database is deleted after use, with its companions.
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(PathExists(caches.Database() + suffix)) << suffix;
  }
}

TEST(PhotoThumbnails, OneRowMatchesItsSlotInEveryCacheButOnlyTheChosenGetsPictures) {
  TCacheSet caches;
  for (const char* name : {"3303.ithmb", "3309.ithmb", "4031.ithmb"}) caches.Add(name, IthmbLayoutFor(name, 7));
  caches.SetVersion("9.3.5");
  std::vector<TMediaAsset> rows;
  for (int i = 0; i < 7; ++i) rows.push_back(Row(("IMG_000" + std::to_string(i) + ".JPG").c_str(), 0, i, i == 5));
  caches.SetDatabase("9.3.5", rows);
  const auto analyser = caches.Run();
  for (const char* name : {"3303.ithmb", "3309.ithmb", "4031.ithmb"})
    EXPECT_EQ(MatchedSlots(*analyser, name), (std::map<int, std::string>{{5, "IMG_0005.JPG"}})) << name;
  int pictures = 0;
  for (const auto& info : analyser->Thumbs) {
    if (info->Bitmap.empty()) continue;
    ++pictures;
    EXPECT_EQ(info->IthmbName, "3309.ithmb");  // chosen before 4031
    EXPECT_EQ(info->Directory, "DCIM/100APPLE");
  }
  EXPECT_EQ(pictures, 1);

  // With 4031 alone, its slots are the pictures: 28854 bytes declaring 90 × 120 pixels.
  TCacheSet only4031;
  only4031.Add("4031.ithmb", IthmbLayoutFor("4031.ithmb", 3));
  const auto second = only4031.Run();
  ASSERT_EQ(second->Thumbs.size(), 3u);
  for (const auto& info : second->Thumbs) {
    ASSERT_EQ(info->Bitmap.size(), 28854u);
    EXPECT_EQ(info->Bitmap[18] | (info->Bitmap[19] << 8), 90);
    EXPECT_EQ(static_cast<std::int32_t>(info->Bitmap[22] | (info->Bitmap[23] << 8) | (info->Bitmap[24] << 16) |
                                        (static_cast<std::uint32_t>(info->Bitmap[25]) << 24)),
              -120);
    EXPECT_EQ(DecodeIthmbPattern(std::span(info->Bitmap).subspan(54), 90, 120), info->Index);
  }
}

TEST(PhotoThumbnails, OnlyWhatTheAnalyserMadeIsDeleted) {
  const std::string thumb = GetProgramWriteDir() + "Thumb/";
  const std::string foreign = thumb + "keep-" + std::to_string(getpid()) + ".txt";
  // Other test processes make and remove "Thumb" meanwhile (only when it is empty).
  for (int attempt = 0; attempt < 100 && !FileExists(foreign); ++attempt) {
    ForceDirectories(thumb);
    try {
      WriteStringToFile(foreign, "not the analyser's");
    } catch (const Exception&) {
    }
  }
  ASSERT_TRUE(FileExists(foreign));
  // A folder beside the work folder, as another program's six-letter folder would be.
  const std::string neighbour = PrivateTempDir() + "abcdef/";
  ForceDirectories(neighbour);
  WriteStringToFile(neighbour + "x", "y");

  std::string work;
  {
    TCacheSet caches;
    caches.Add("3305.ithmb", IthmbLayoutFor("3305.ithmb", 3));
    const auto analyser = caches.Run();
    work = analyser->WorkDir;
    EXPECT_TRUE(StartsText(PrivateTempDir(), work));
    EXPECT_TRUE(FileExists(work + "3305.ithmb"));
  }
  EXPECT_FALSE(PathExists(work));
  EXPECT_TRUE(FileExists(foreign));
  EXPECT_TRUE(FileExists(neighbour + "x"));
  unlink(foreign.c_str());
}

TEST(PhotoThumbnails, AbortEndsTheParse) {
  TAnalys_PhotoThum analyser;
  analyser.PrepareWorkDir(analyser.WorkDir);
  const std::string path = analyser.WorkDir + "3309.ithmb";
  WriteStringToFile(path, MakeIthmbFile(IthmbLayoutFor("3309.ithmb", 4)));
  ScanAbortFlag = 1;
  EXPECT_EQ(analyser.ParseIthmb(path, 8192, 64, 64), 0);
  ScanAbortFlag = 0;
  EXPECT_EQ(analyser.ParseIthmb(path, 8192, 64, 64), 4);
  EXPECT_EQ(analyser.ParseIthmb(analyser.WorkDir + "missing.ithmb", 8192, 64, 64), 0);
}

TEST(PhotoThumbnails, RowsOfTextAreReadByWhatTheyNameAndRowsOfWordsAreSaidUnreadable) {
  // A library rebuilt with its numbers as text, one of whose rows holds words where numbers
  // belong: a row of text names its slot as a typed row does; a row of words names no slot (its
  // index and state are unknown) and the library is said to be read in part.
  for (const char* version : {"9.3.5", "14.3"}) {
    SCOPED_TRACE(version);
    std::vector<TMediaAsset> rows = {Row("LIVE.JPG", 0, 0, false), Row("GONE.JPG", 0, 1, true),
                                     Row("WORDS.JPG", 0, 2, true), Row("TRASH.JPG", 0, 3, true)};
    for (TMediaAsset& row : rows) row.Numbers = TMediaAsset::TNumbers::Text;
    rows[2].Numbers = TMediaAsset::TNumbers::Words;
    TCacheSet caches;
    caches.Add("3319.ithmb", IthmbLayoutFor("3319.ithmb", 4));
    caches.SetVersion(version);
    caches.SetDatabase(version, rows);
    const auto analyser = caches.Run();
    EXPECT_EQ(MatchedSlots(*analyser, "3319.ithmb"), (std::map<int, std::string>{{1, "GONE.JPG"}, {3, "TRASH.JPG"}}));
    ASSERT_TRUE(analyser->Damage.AnyUnread());
    EXPECT_EQ(analyser->Damage.Unread, std::vector<std::string>{kUnreadableValuesReason});
  }
}

TEST(PhotoThumbnails, ASlotOfOneColourHoldsNoPicture) {
  // Slots the library names as deleted photos' whose bytes are one colour throughout (a cache
  // made ready, never drawn into) are no photos; those that hold a picture are.
  TCacheSet caches;
  TIthmbFileLayout layout = IthmbLayoutFor("3309.ithmb", 4);
  std::string bytes = MakeIthmbFile(layout);
  const std::size_t record = static_cast<std::size_t>(layout.Slot) + kIthmbTrailerSize;
  for (const int slot : {1, 2})
    for (std::size_t at = slot * record; at < slot * record + static_cast<std::size_t>(layout.Slot); at += 2) {
      bytes[at] = '\x1F';  // blue
      bytes[at + 1] = '\x00';
    }
  caches.AddRaw("3309.ithmb", bytes);
  caches.SetVersion("12.4");
  std::vector<TMediaAsset> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(Row(("IMG_000" + std::to_string(i) + ".JPG").c_str(), 0, i, true));
  caches.SetDatabase("12.4", rows);
  const auto analyser = caches.Run();
  EXPECT_EQ(MatchedSlots(*analyser, "3309.ithmb"), (std::map<int, std::string>{{0, "IMG_0000.JPG"}, {3, "IMG_0003.JPG"}}));
}
