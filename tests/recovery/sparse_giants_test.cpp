// Sparse giants in a backup: files that claim hundreds of megabytes or gigabytes and take a
// few pages on disk. A scan must cost what they take, not what they claim: its copies keep the
// holes, nothing is read whole or cut into a file per slot, and everything it copies, reads in
// or decodes is charged to one budget, which the scan never passes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/calendar_scan.h"
#include "recovery/call_scan.h"
#include "recovery/ithmb_cache.h"
#include "recovery/manifest_helpers.h"
#include "recovery/message_scan.h"
#include "recovery/photo_recovery.h"
#include "recovery/photo_thumbnails.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_thread.h"
#include "recovery/video_recovery.h"
#include "recovery/whatsapp_scan.h"
#include "tests/recovery/support/media_backup.h"
#include "tests/support/hostile_files.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/mediagen/ithmb_files.h"

namespace {

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// What the files under a folder take on disk.
std::uint64_t DiskBytesUnder(const std::string& folder) {
  std::uint64_t bytes = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)(); it.increment(ec))
    if (it->is_regular_file(ec)) bytes += AllocatedBytesOf(it->path().string());
  return bytes;
}

TMediaAsset TrashedPhoto(const std::string& name, std::int64_t thumbnail_index) {
  TMediaAsset asset;
  asset.FileName = name;
  asset.Deleted = true;
  asset.ThumbnailIndex = thumbnail_index;
  return asset;
}

}  // namespace

TEST(ScanBudget, TakesWhatFitsGivesBackAndRemembersItsPeak) {
  TScanBudget budget(100);
  struct Step {
    bool take;  // else give
    std::uint64_t bytes;
    bool taken;
    std::uint64_t used;
  } steps[] = {
      {true, 60, true, 60},  {true, 41, false, 60}, {true, 40, true, 100}, {true, 1, false, 100},
      {false, 70, true, 30}, {true, 70, true, 100}, {false, 500, true, 0}, {true, ~std::uint64_t{0}, false, 0},
  };
  for (const Step& s : steps) {
    if (s.take) {
      EXPECT_EQ(budget.TryTake(s.bytes), s.taken) << s.bytes;
    } else {
      budget.Give(s.bytes);
    }
    EXPECT_EQ(budget.Used(), s.used);
  }
  EXPECT_EQ(budget.Peak(), 100u);

  // An account stops its category at the first refusal; its charges give back when they go.
  auto shared = std::make_shared<TScanBudget>(100);
  TBudgetAccount messages(shared, "Messages");
  TBudgetAccount photos(shared, "Photos");
  {
    TBudgetCharge copy = messages.Charge(80, "a copy");
    EXPECT_THROW(photos.Charge(30, "a picture"), EScanBudgetSpent);
    EXPECT_TRUE(photos.Spent());
    EXPECT_FALSE(messages.Spent());
  }
  EXPECT_EQ(shared->Used(), 0u);
  EXPECT_THROW(photos.Charge(1, "anything"), EScanBudgetSpent) << "a stopped category stays stopped";
  messages.Charge(60, "records").Keep();
  EXPECT_EQ(shared->Used(), 60u) << "kept for the scan's results";
}

TEST(ScanBudget, ABackupIsMeasuredByWhatItsFilesTakeOnDisk) {
  // Giants of gigabytes that take nothing, a link to a large file outside, and a file one
  // folder too deep do not count; the files of the backup and of its fan-out folders do.
  const ScopedTempFolder dir;
  const std::string backup = dir.Path() + "backup/";
  ForceDirectories(backup + "ab/deeper");
  MakeSparseFile(backup + "Manifest.db", std::uint64_t{3} << 30, {{0, std::string(8192, 'm')}});
  MakeSparseFile(backup + "ab/ab00000000000000000000000000000000000000", std::uint64_t{2} << 30,
                 {{4096, std::string(4096, 'x')}});
  MakeSparseFile(backup + "ab/ab11111111111111111111111111111111111111", 0, {{0, std::string(kMB, 'd')}});
  MakeSparseFile(backup + "ab/deeper/file", 0, {{0, std::string(kMB, 'z')}});
  MakeSparseFile(dir.Path() + "outside", 0, {{0, std::string(4 * kMB, 'o')}});
  ASSERT_EQ(symlink((dir.Path() + "outside").c_str(), (backup + "link").c_str()), 0);

  const std::uint64_t counted = AllocatedBytesOf(backup + "Manifest.db") +
                                AllocatedBytesOf(backup + "ab/ab00000000000000000000000000000000000000") +
                                AllocatedBytesOf(backup + "ab/ab11111111111111111111111111111111111111");
  EXPECT_EQ(BackupDiskBytes(backup), counted);
  EXPECT_LT(counted, 2 * kMB);
  EXPECT_EQ(TScanBudget::ForBackup(backup)->Limit(), TScanBudget::kLeastBytes);
  EXPECT_EQ(BackupDiskBytes(dir.Path() + "missing/"), 0u);
}

TEST(SparseGiants, EachStaysWithinItsCap) {
  // A photo library whose files are giants: seven trashed photos of 250 MB, a thumbnail cache
  // of 256 MB that is one hole, one of 3319 slots with two pictures far apart, and a
  // Photos.sqlite with a sparse tail of 2 GB. The scan runs against a budget far below what
  // the giants claim, ends, lists every photo, and never passes the budget.
  ScanAbortFlag = 0;
  TCameraRollPlan plan;
  // Their slots (1 to 7) lie in holes: empty, never pictures.
  for (int i = 1; i <= 7; ++i) plan.Assets.push_back(TrashedPhoto("IMG_10" + std::to_string(10 + i) + ".JPG", i));
  // Two trashed photos whose files are gone name the two pictures of the large cache.
  for (const auto& [name, index] : {std::pair{"IMG_2000.JPG", 0}, std::pair{"IMG_2001.JPG", 4321}}) {
    plan.Assets.push_back(TrashedPhoto(name, index));
    plan.Assets.back().FileInBackup = false;
  }
  plan.CacheFiles = {"3303.ithmb", "3319.ithmb"};
  plan.CacheSlots = 2;
  plan.WithOtherVideos = false;
  const TMediaBackup backup(TManifestKind::ManifestDb, plan);
  const auto file_of = [&](const std::string& relative) {
    const TMFFileNode* node = backup.Manifest().FindFile("CameraRollDomain", relative);
    return node == nullptr ? std::string() : std::string(node->BackupFileName);
  };
  for (const TMediaAsset& asset : plan.Assets) {
    if (!asset.FileInBackup) continue;
    const std::string path = file_of("Media/DCIM/100APPLE/" + asset.FileName);
    ASSERT_FALSE(path.empty()) << asset.FileName;
    MakeSparseFile(path, 250 * kMB, {{0, "\xFF\xD8\xFF\xE0"}});
  }
  const std::string small_cache = file_of("Media/PhotoData/Thumbnails/3303.ithmb");
  const std::string large_cache = file_of("Media/PhotoData/Thumbnails/3319.ithmb");
  ASSERT_FALSE(small_cache.empty());
  ASSERT_FALSE(large_cache.empty());
  MakeSparseFile(small_cache, 256 * kMB);
  const std::uint64_t record = 50240 + kIthmbTrailerSize;
  const auto slot = [](int index) {
    const std::vector<std::uint8_t> bytes = MakeIthmbSlot(index, 160, 157, 50240);
    return std::string(bytes.begin(), bytes.end());
  };
  MakeSparseFile(large_cache, 5000 * record, {{0, slot(0)}, {4321 * record, slot(4321)}});
  const std::string database = file_of("Media/PhotoData/Photos.sqlite");
  ASSERT_FALSE(database.empty());
  ASSERT_EQ(truncate(database.c_str(), static_cast<off_t>(std::uint64_t{2} << 30)), 0);

  const std::uint64_t limit = 128 * kMB;
  auto budget = std::make_shared<TScanBudget>(limit);
  const std::uint64_t temp_before = DiskBytesUnder(PrivateTempDir());
  std::uint64_t temp_during = 0;
  {
    TRecover_Photo finder;
    finder.Budget = std::make_shared<TBudgetAccount>(budget, "Photos");
    EXPECT_EQ(finder.Scan(backup.Manifest(), backup.Folder()), 0);
    // The work copies of the caches stay while the finder lives: they keep their holes.
    temp_during = DiskBytesUnder(PrivateTempDir());
    EXPECT_FALSE(finder.Budget->Spent());

    std::set<std::string> trashed, from_cache;
    for (const auto& photo : finder.Items) {
      if (photo->FromThumbnailCache) {
        from_cache.insert(photo->FileName);
        EXPECT_EQ(photo->Data.size(), 50240u + kThumbBmpHeaderSize);
      } else if (photo->Deleted) {
        trashed.insert(photo->FileName);
        EXPECT_TRUE(photo->HasOwnFile) << photo->FileName;
        EXPECT_TRUE(photo->Data.empty()) << photo->FileName << " was read into memory";
      }
    }
    EXPECT_EQ(trashed.size(), 7u);
    // The two pictures of the large cache are named by their photos' rows; every slot in a hole
    // is empty.
    EXPECT_EQ(from_cache, (std::set<std::string>{"IMG_2000.JPG", "IMG_2001.JPG"}));

    // A giant saved keeps its holes too.
    const ScopedTempFolder out;
    const auto giant = std::find_if(finder.Items.begin(), finder.Items.end(),
                                    [](const auto& p) { return p->Deleted && !p->FromThumbnailCache; });
    ASSERT_NE(giant, finder.Items.end());
    ASSERT_EQ((*giant)->SaveToFolder(out.Path()), 0);
    EXPECT_EQ(FileSizeOf(out.Path() + (*giant)->FileName).value_or(0), static_cast<std::int64_t>(250 * kMB));
    EXPECT_LT(AllocatedBytesOf(out.Path() + (*giant)->FileName), kMB);
  }
  EXPECT_LE(budget->Peak(), limit);
  EXPECT_LT(temp_during, temp_before + 4 * kMB) << "a copy was made dense or slots went to files";

  // The same library against a budget that the slot records alone pass: the photo scan stops
  // and says so, the photos found before stay.
  auto tight = std::make_shared<TScanBudget>(8 * kMB);
  TRecover_Photo finder;
  finder.Budget = std::make_shared<TBudgetAccount>(tight, "Photos");
  EXPECT_EQ(finder.Scan(backup.Manifest(), backup.Folder()), 0);
  EXPECT_TRUE(finder.Budget->Spent());
  EXPECT_LE(tight->Peak(), 8 * kMB);
  int trashed = 0;
  for (const auto& photo : finder.Items) trashed += photo->Deleted && !photo->FromThumbnailCache ? 1 : 0;
  EXPECT_EQ(trashed, 7);

  // The video finder copies the same Photos.sqlite: its copy fits any budget, for it takes on
  // disk what the database takes in the backup.
  auto small = std::make_shared<TScanBudget>(16 * kMB);
  TRecover_Video videos;
  videos.Budget = std::make_shared<TBudgetAccount>(small, "Videos");
  EXPECT_EQ(videos.Scan(backup.Manifest(), backup.Folder()), 0);
  EXPECT_FALSE(videos.Budget->Spent());
  EXPECT_GT(small->Peak(), 0u);
  EXPECT_LE(small->Peak(), 16 * kMB);
}

TEST(SparseGiants, EveryTableCategoryIsChargedForWhatItReadsInAndCopies) {
  // The databases of messages, calendar, call history and WhatsApp each with a sparse tail of
  // 2 GB. Each scan charges what it reads in and copies, which is what the file takes on disk
  // (the messages read the file in and copy it for their joins; the others hold one at a time),
  // gives it all back at its end, and, against a budget one byte short of that, stops before
  // what does not fit is read or copied, leaving no working copy behind.
  ScanAbortFlag = 0;
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "backup/";
  std::string version;
  {
    TBackupBuilder builder(folder, TManifestKind::ManifestDb);
    version = builder.ProductVersion();
    AddMessagesContent(builder);
    AddCalendarContent(builder);
    AddCallHistoryContent(builder);
    AddWhatsappContent(builder);
    builder.Write();
  }
  TManifestFile manifest;
  manifest.LoadFromManifestDb(folder + "Manifest.db");

  using TScan = std::function<std::size_t(const std::string& database, TBudgetAccount& account)>;
  struct Case {
    const char* category;
    const char* fragment;
    std::uint64_t copies;  // what the scan holds at most, in files of the database's disk size
    TScan scan;            // the records it lists
  } cases[] = {
      {"Messages", "SMS/sms.db", 2,
       [&](const std::string& database, TBudgetAccount& account) {
         TDisplaySMSList records;
         ScanMessageRecords(manifest, database, records, nullptr, &account);
         return records.size();
       }},
      {"Calendar", "Calendar/Calendar.sqlitedb", 1,
       [&](const std::string& database, TBudgetAccount& account) {
         TDisplayCalendarList records;
         ScanCalendarRecords(database, version, records, nullptr, &account);
         return records.size();
       }},
      {"Call history", "CallHistoryDB/CallHistory.storedata", 1,
       [&](const std::string& database, TBudgetAccount& account) {
         TDisplayCallHistoryList records;
         ScanCallRecords(database, version, records, nullptr, &account);
         return records.size();
       }},
      {"WhatsApp", "ChatStorage.sqlite", 1,
       [&](const std::string& database, TBudgetAccount& account) {
         TDisplayWhatsappList records;
         ScanWhatsappRecords(database, records, nullptr, &account);
         return records.size();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    const std::string database = FindManifestFile(manifest, c.fragment);
    ASSERT_FALSE(database.empty());
    ASSERT_EQ(truncate(database.c_str(), static_cast<off_t>(std::uint64_t{2} << 30)), 0);
    const std::uint64_t cost = c.copies * FileDiskBytes(database);
    ASSERT_GT(cost, 0u);
    ASSERT_LT(cost, 4 * kMB);

    auto budget = std::make_shared<TScanBudget>(64 * kMB);
    TBudgetAccount account(budget, c.category);
    EXPECT_GT(c.scan(database, account), 0u);
    EXPECT_FALSE(account.Spent());
    EXPECT_EQ(budget->Peak(), cost) << "each read-in and copy is charged by what the file takes on disk";
    EXPECT_EQ(budget->Used(), 0u) << "and given back at the scan's end";

    const std::uint64_t temp_before = DiskBytesUnder(PrivateTempDir());
    auto short_budget = std::make_shared<TScanBudget>(cost - 1);
    TBudgetAccount stopped(short_budget, c.category);
    EXPECT_THROW(c.scan(database, stopped), EScanBudgetSpent);
    EXPECT_TRUE(stopped.Spent());
    EXPECT_LE(short_budget->Peak(), cost - 1);
    EXPECT_EQ(short_budget->Used(), 0u);
    EXPECT_LE(DiskBytesUnder(PrivateTempDir()), temp_before) << "a stopped scan leaves no working copy";
  }
}
