// The photos page over a generated backup with 10,000 camera-roll pictures: from the end of its
// load (the grid filled with default pictures) until the first screen of thumbnails shows, and
// paging down the grid. Goals: the first screen within 0.5 s; a page down takes at most 16 ms
// (thumbnails are decoded on the pool thread, never while the grid paints).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_form.h"
#include "foundation/flags.h"
#include "device/manifest_file.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/mediagen/image_files.h"
#include "ui/photos_page.h"

namespace {

constexpr int kPictures = 10000;

struct TBenchBackup {
  ScopedTempFolder dir{"tl_bench_"};
  std::string folder;
  std::shared_ptr<const TManifestFile> manifest;
};

const TBenchBackup& Backup() {
  static const std::unique_ptr<TBenchBackup> backup = [] {
    auto owned = std::make_unique<TBenchBackup>();
    std::fprintf(stderr, "generating %d pictures ...\n", kPictures);
    owned->folder = owned->dir.Path() + "backup/";
    TBackupBuilder builder(owned->folder, TManifestKind::ManifestDb);
    for (int i = 0; i < kPictures; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Media/DCIM/%03dAPPLE/IMG_%05d.JPG", 100 + i / 1000, i);
      builder.AddFile("CameraRollDomain", name, MakePatternJpeg(640, 480, static_cast<std::uint32_t>(i)));
    }
    builder.Write();
    auto manifest = std::make_shared<TManifestFile>();
    manifest->LoadFromManifestDb(owned->folder + "Manifest.db");
    owned->manifest = manifest;
    return owned;
  }();
  return *backup;
}

class TBenchPage {
 public:
  TBenchPage() {
    form_ = ShowBenchForm(676, 455);
    page_ = MakeComponent<TFrameRePhoto>(form_);
    page_->SetParent(form_);
    page_->SetAlign(alClient);
    page_->SetEvents([](TObject*) {}, [this](TObject*, bool) { loaded_ = true; }, [](TObject*) {},
                     [](TObject*, const std::string&) {});
    Application().ProcessMessages();
  }
  ~TBenchPage() {
    form_->Free();
    Application().ProcessMessages();
  }
  TBenchPage(const TBenchPage&) = delete;
  TBenchPage& operator=(const TBenchPage&) = delete;

  TFrameRePhoto* Page() const { return page_; }
  bool loaded_ = false;
  template <class Done>
  void PumpUntil(Done done) {
    while (!done()) {
      WaitAndPumpMainThreadQueue(1);
      Application().ProcessMessages();
    }
  }
  // Whether every row of the first screen shows its own thumbnail.
  bool FirstScreenShown() const {
    TSkListView* list = page_->GetListView();
    const int rows = std::min(list->Items()->Count(), kFirstThumbnails);
    for (int i = 0; i < rows; ++i)
      if (list->Items()->Item(i)->ImageIndex() <= 0) return false;
    return rows > 0;
  }

 private:
  TForm* form_ = nullptr;
  TFrameRePhoto* page_ = nullptr;
};

void Load(TBenchPage& bench) {
  const TBenchBackup& backup = Backup();
  bench.loaded_ = false;
  bench.Page()->StartScan(backup.folder, backup.manifest);
  bench.PumpUntil([&] { return bench.loaded_; });
}

void BM_FirstScreenOfThumbnails(benchmark::State& state) {
  TBenchPage bench;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(bench);
    rows = bench.Page()->GetListView()->Items()->Count();
    state.ResumeTiming();
    // Load end: the grid holds every row with the default picture; the thumbnails follow.
    bench.PumpUntil([&] { return bench.FirstScreenShown(); });
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_FirstScreenOfThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PageDown(benchmark::State& state) {
  TBenchPage bench;
  Load(bench);
  TSkListView* list = bench.Page()->GetListView();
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

int main(int argc, char** argv) {
  ScanAbortFlag = 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
