// Pictures that are slow to decode or that claim gigabytes, side by side with the plain sample
// backup, as the photos and contacts pages meet them:
//   BM_PhotosLoad/plain   the photos page's load (the finder's walk and the photo check) over
//                         the sample's photo library;
//   BM_PhotosLoad/slow    the same with five more camera-roll photos, each a progressive JPEG of
//                         8000 x 4000 followed by 30,000 empty scans (513 kB);
//   BM_Thumbnail/plain    one grid thumbnail of a sample photo, and /slow of such a photo (given
//                         up at its budget: "cannot be shown");
//   BM_ContactsLoad/plain the contacts page's load and the card of every contact with a picture
//                         (each read and decoded when its card shows), over the sample's address
//                         book; /large over an image database of 110 pictures of 24 MB each
//                         (168 MB on disk: past the 16 MB a contact's picture may have, each is said
//                         too large and not decoded); /large:2 over 110 pictures of 12 MB each
//                         (each read in full and decoded when its card shows).
//   BM_PhotosFill/crafted the photos page's load and its first screen of thumbnails (every one
//                         decoded or given up) over the sample's photo library with seven crafted
//                         grids in the camera roll (28 x 28 noise tiles of 256, 7168 x 7168, each
//                         cut and turned); /roll12 over a roll of 100 photos of 12 megapixels as
//                         the generator writes them (4032 x 3024, one coded picture each, no
//                         thumbnail of its own: decoded whole, the most a real photo of that size
//                         holds while it is decoded). allowance_MB is the most the thumbnail
//                         decodes held together (kThumbnailDecodesBytes bounds it), waits how many
//                         decodes waited for others to give back.
// Counters: rows (photos or contacts), pictures shown, peak resident memory in MB above what the
// process held before (the backup generated outside the measure).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_page.h"
#include "bench/peak_memory.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "recovery/contact_object.h"
#include "recovery/photo_recovery.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/mediagen/camera_roll.h"
#include "tools/mediagen/image_files.h"
#include "tools/picturegen/x265_leak.h"
#include "ui/contact_page.h"
#include "ui/photos_page.h"


namespace {

constexpr int kSlowPhotos = 5;
constexpr int kCraftedGrids = 7;
constexpr int kRollPhotos = 100;
constexpr int kLargePictures = 110;
constexpr std::uint64_t kLargePictureBytes = std::uint64_t{24} << 20;
constexpr std::uint64_t kShownLargePictureBytes = std::uint64_t{12} << 20;

struct TBenchBackup {
  ScopedTempFolder dir{"tl_bench_"};
  std::string folder;
  std::shared_ptr<const TManifestFile> manifest;
};

using TAddContent = void (*)(TBackupBuilder& builder);

std::unique_ptr<TBenchBackup> MakeBackup(const char* what, TAddContent add) {
  std::fprintf(stderr, "generating the %s backup ...\n", what);
  auto backup = std::make_unique<TBenchBackup>();
  backup->folder = backup->dir.Path() + "backup/";
  TBackupBuilder builder(backup->folder, TManifestKind::ManifestDb);
  if (add != nullptr) add(builder);
  builder.Write();
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(backup->folder + "Manifest.db");
  backup->manifest = manifest;
  return backup;
}

// The backups, made once each: 0 photos plain, 1 photos slow, 2 contacts plain, 3 contacts of
// pictures past the bound, 4 contacts of large pictures within it, 5 photos with crafted grids,
// 6 a roll of 12-megapixel photos.
const TBenchBackup& BackupOf(int which) {
  static std::map<int, std::unique_ptr<TBenchBackup>> made;
  auto& backup = made[which];
  if (backup) return *backup;
  switch (which) {
    case 0:
      backup = MakeBackup("plain photos", [](TBackupBuilder& b) {
        AddBasicContent(b);
        AddCameraRoll(b, StandardCameraRollPlan(b.ProductVersion()));
      });
      break;
    case 1:
      backup = MakeBackup("slow photos", [](TBackupBuilder& b) {
        AddBasicContent(b);
        TCameraRollPlan plan = StandardCameraRollPlan(b.ProductVersion());
        plan.SlowPhotos = kSlowPhotos;
        AddCameraRoll(b, plan);
      });
      break;
    case 2:
      backup = MakeBackup("plain contacts", [](TBackupBuilder& b) {
        AddBasicContent(b);
        AddContactsContent(b);
      });
      break;
    case 3:
      backup = MakeBackup("large contact pictures", [](TBackupBuilder& b) {
        AddBasicContent(b);
        AddLargeContactPictures(b, kLargePictures, kLargePictureBytes);
      });
      break;
    case 4:
      backup = MakeBackup("large contact pictures within the bound", [](TBackupBuilder& b) {
        AddBasicContent(b);
        AddLargeContactPictures(b, kLargePictures, kShownLargePictureBytes);
      });
      break;
    case 5:
      backup = MakeBackup("crafted grids", [](TBackupBuilder& b) {
        AddBasicContent(b);
        TCameraRollPlan plan = StandardCameraRollPlan(b.ProductVersion());
        plan.CraftedGrids = kCraftedGrids;
        AddCameraRoll(b, plan);
      });
      break;
    default:
      backup = MakeBackup("12-megapixel roll", [](TBackupBuilder& b) {
        AddBasicContent(b);
        // Photos of one picture each (coded once): decoding each costs as much as any other's.
        const std::string photo = MakePatternHeic(4032, 3024, 7, 0);
        for (int i = 0; i < kRollPhotos; ++i) {
          char name[64];
          std::snprintf(name, sizeof name, "Media/DCIM/100APPLE/IMG_%04d.HEIC", 5000 + i);
          b.AddFile("CameraRollDomain", name, photo);
        }
      });
      break;
  }
  return *backup;
}

void BM_PhotosLoad(benchmark::State& state) {
  const TBenchBackup& backup = BackupOf(static_cast<int>(state.range(0)));
  TBenchPage<TFrameRePhoto> page;
  const TPeakFromHere peak;
  for (auto _ : state) page.Load(backup.folder, backup.manifest);
  state.counters["rows"] = page->GetItemCount();
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_PhotosLoad)->ArgName("slow")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PhotosFill(benchmark::State& state) {
  const TBenchBackup& backup = BackupOf(5 + static_cast<int>(state.range(0)));
  TBenchPage<TFrameRePhoto> page;
  const TPeakFromHere peak;
  int shown = 0;
  int unshown = 0;
  for (auto _ : state) {
    page.Load(backup.folder, backup.manifest);
    // Every thumbnail asked for (the first screen's) shown or given up, and none asked since.
    for (int quiet = 0; quiet < 3; ++quiet) {
      page.PumpUntil([&] { return page->PendingThumbnails() == 0; });
      Application().ProcessMessages();
    }
    shown = 0;
    unshown = 0;
    TSkListView* list = page->GetListView();
    for (int i = 0; i < list->Items()->Count(); ++i) {
      const int index = list->Items()->Item(i)->ImageIndex();
      shown += index > kNotCheckedTile ? 1 : 0;
      unshown += index == kCannotBeShownTile ? 1 : 0;
    }
  }
  state.counters["rows"] = page->GetItemCount();
  state.counters["asked"] = page->RequestedThumbnails();
  state.counters["shown"] = shown;
  state.counters["cannot_be_shown"] = unshown;
  state.counters["allowance_MB"] = static_cast<double>(page->DecodesAllowance().Peak()) / 1e6;
  state.counters["waits"] = static_cast<double>(page->DecodesAllowance().Waits());
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_PhotosFill)->ArgName("roll12")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Thumbnail(benchmark::State& state) {
  const bool slow = state.range(0) != 0;
  const TBenchBackup& backup = BackupOf(slow ? 1 : 0);
  const TMFFileNode* node = backup.manifest->FindFile(
      "CameraRollDomain", slow ? "Media/DCIM/100APPLE/IMG_2000.JPG" : "Media/DCIM/100APPLE/IMG_0001.JPG");
  const std::string file = node != nullptr ? std::string(node->BackupFileName) : std::string();
  const TPeakFromHere peak;
  bool shown = false;
  for (auto _ : state)
    shown = TThumbnailGridPage::DecodeThumbnailPicture(file, {}, nullptr, TThumbnailGridPage::ThumbnailRequest(1))
                .Outcome == TPictureOutcome::Shown;
  state.counters["shown"] = shown ? 1 : 0;
  state.counters["file_kB"] = static_cast<double>(FileSizeOf(file).value_or(0)) / 1e3;
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_Thumbnail)->ArgName("slow")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactsLoad(benchmark::State& state) {
  const TBenchBackup& backup = BackupOf(2 + static_cast<int>(state.range(0)));
  TBenchPage<TFormContactFrame> page;
  const TPeakFromHere peak;
  int pictured = 0;
  int shown = 0;
  for (auto _ : state) {
    page.Load(backup.folder, backup.manifest);
    // The card of every contact with a picture, one after the other, each until its picture shows.
    pictured = 0;
    shown = 0;
    TSkListView* list = page->lv;
    for (int i = 0; i < list->Items()->Count(); ++i) {
      const auto* contact = static_cast<const TContactObject*>(list->Items()->Item(i)->Data());
      if (contact == nullptr || contact->Photo.empty()) continue;
      ++pictured;
      list->SetSelected(list->Items()->Item(i));
      page->lvClick(list);
      page.PumpUntil([&] { return page->PhotosPending() == 0; });
      shown += page->CardPhoto() == TFormContactFrame::TCardPhoto::Shown ? 1 : 0;
    }
  }
  state.counters["rows"] = page->GetItemCount();
  state.counters["pictured"] = pictured;
  state.counters["shown"] = shown;
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_ContactsLoad)->ArgName("large")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return RunPageBenchmarks(argc, argv); }
