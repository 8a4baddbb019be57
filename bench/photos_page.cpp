// The photos page over a generated backup with 10,000 camera-roll pictures: from the end of its
// load (the grid filled with default pictures) until the first screen of thumbnails shows, and
// paging down the grid. Goals: the first screen within 0.5 s; a page down takes at most 16 ms
// (thumbnails are decoded on the pool thread, never while the grid paints). The same first
// screen over a current phone's camera roll: 2,000 HEIC photos of 12 megapixels each with its
// own thumbnail (as a phone writes them), and 50 without one (each decoded whole); the load's
// time (which checks that every photo is a picture) is a counter of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <memory>
#include <string>

#include "bench/bench_page.h"
#include "foundation/flags.h"
#include "device/manifest_file.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/base/files.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/heif_image.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/mediagen/image_files.h"
#include "tools/picturegen/x265_leak.h"
#include "ui/photos_page.h"

namespace {

constexpr int kPictures = 10000;
// A 12-megapixel HEIC photo takes 400 KB: fewer of them keep the backup small.
constexpr int kHeicPictures = 2000;
constexpr int kWholeHeicPictures = 50;

struct TBenchBackup {
  ScopedTempFolder dir{"tl_bench_"};
  std::string folder;
  std::shared_ptr<const TManifestFile> manifest;
};

enum class TPictures { Jpeg, HeicWithThumbnails, HeicWhole };

// `count` pictures, each made by `picture`, with `extension`.
std::unique_ptr<TBenchBackup> MakeBackup(int count, const char* extension,
                                         const std::function<std::string(int)>& picture) {
  auto owned = std::make_unique<TBenchBackup>();
  std::fprintf(stderr, "generating %d pictures ...\n", count);
  owned->folder = owned->dir.Path() + "backup/";
  TBackupBuilder builder(owned->folder, TManifestKind::ManifestDb);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Media/DCIM/%03dAPPLE/IMG_%05d%s", 100 + i / 1000, i, extension);
    builder.AddFile("CameraRollDomain", name, picture(i));
  }
  builder.Write();
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(owned->folder + "Manifest.db");
  owned->manifest = manifest;
  return owned;
}

const TBenchBackup& Backup(TPictures pictures = TPictures::Jpeg) {
  // A phone's HEIC photo: 4032 x 3024, its own thumbnail 320 x 240. Every file holds the same one
  // (decoding costs the same), which is written once.
  static const auto heic = [](bool thumbnail) {
    return MakePatternHeic(4032, 3024, 7, thumbnail ? 320 : 0);
  };
  switch (pictures) {
    case TPictures::HeicWithThumbnails: {
      static const std::unique_ptr<TBenchBackup> backup =
          MakeBackup(kHeicPictures, ".HEIC", [photo = heic(true)](int) { return photo; });
      return *backup;
    }
    case TPictures::HeicWhole: {
      static const std::unique_ptr<TBenchBackup> backup =
          MakeBackup(kWholeHeicPictures, ".HEIC", [photo = heic(false)](int) { return photo; });
      return *backup;
    }
    case TPictures::Jpeg:
      break;
  }
  static const std::unique_ptr<TBenchBackup> backup = MakeBackup(
      kPictures, ".JPG", [](int i) { return MakePatternJpeg(640, 480, static_cast<std::uint32_t>(i)); });
  return *backup;
}

using TBenchPhotosPage = TBenchPage<TFrameRePhoto>;

// Whether every row of the first screen shows its own thumbnail.
bool FirstScreenShown(const TBenchPhotosPage& bench) {
  TSkListView* list = bench->GetListView();
  const int rows = std::min(list->Items()->Count(), kFirstThumbnails);
  for (int i = 0; i < rows; ++i)
    if (list->Items()->Item(i)->ImageIndex() <= 0) return false;
  return rows > 0;
}

void Load(TBenchPhotosPage& bench, TPictures pictures = TPictures::Jpeg) {
  const TBenchBackup& backup = Backup(pictures);
  bench.Load(backup.folder, backup.manifest);
}

void FirstScreen(benchmark::State& state, TPictures pictures) {
  Backup(pictures);  // written before the first load is timed
  TBenchPhotosPage bench;
  int rows = 0;
  double load_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    Load(bench, pictures);
    load_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rows = bench->GetListView()->Items()->Count();
    state.ResumeTiming();
    // Load end: the grid holds every row with the default picture; the thumbnails follow.
    bench.PumpUntil([&] { return FirstScreenShown(bench); });
  }
  state.counters["rows"] = rows;
  state.counters["load_ms"] = benchmark::Counter(load_ms, benchmark::Counter::kAvgIterations);
}

void BM_FirstScreenOfThumbnails(benchmark::State& state) { FirstScreen(state, TPictures::Jpeg); }
BENCHMARK(BM_FirstScreenOfThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FirstScreenOfHeicThumbnails(benchmark::State& state) { FirstScreen(state, TPictures::HeicWithThumbnails); }
BENCHMARK(BM_FirstScreenOfHeicThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FirstScreenOfWholeHeicPictures(benchmark::State& state) { FirstScreen(state, TPictures::HeicWhole); }
BENCHMARK(BM_FirstScreenOfWholeHeicPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One 12-megapixel HEIC photo to a grid cell's thumbnail (argument 1: the file has its own
// thumbnail), and its decode alone.
void BM_HeicCellThumbnail(benchmark::State& state) {
  const ScopedTempFolder dir("tl_bench_");
  const std::string file = dir.Path() + "IMG_0001.HEIC";
  WriteStringToFile(file, MakePatternHeic(4032, 3024, 7, state.range(0) != 0 ? 320 : 0));
  for (auto _ : state) benchmark::DoNotOptimize(TThumbnailGridPage::DecodeThumbnail(file, {}));
}
BENCHMARK(BM_HeicCellThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeicDecode(benchmark::State& state) {
  const std::string bytes = MakePatternHeic(4032, 3024, 7, 0);
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (auto _ : state) {
    TBitmap out;
    DecodeHeif(span, 0, out);
  }
}
BENCHMARK(BM_HeicDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageDown(benchmark::State& state) {
  TBenchPhotosPage bench;
  Load(bench);
  TSkListView* list = bench->GetListView();
  const int rows = list->Items()->Count();
  const auto top = [list] {
    TListItem* item = list->Items()->Item(0);
    item->SetSelected(true);
    item->SetFocused(true);
    item->MakeVisible(false);
    list->SetFocus();
    Application().ProcessMessages();
  };
  top();
  int pages = 0;
  std::int64_t moved = 0;
  const int page = list->ClientHeight();
  for (auto _ : state) {
    const int before = list->Items()->Item(0)->DisplayRect(drBounds).Top;
    // A page down the grid, painted at once (not at the next idle moment).
    list->Scroll(0, page);
    Application().ProcessMessages();
    list->Update();
    moved += list->Items()->Item(0)->DisplayRect(drBounds).Top != before ? 1 : 0;
    if (++pages == 400) {
      state.PauseTiming();
      top();
      pages = 0;
      state.ResumeTiming();
    }
  }
  state.counters["rows"] = rows;
  // The share of pages that moved the grid on (the rest met the end of the grid).
  state.counters["moved"] = benchmark::Counter(static_cast<double>(moved), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunPageBenchmarks(argc, argv); }
