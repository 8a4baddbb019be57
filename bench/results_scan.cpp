// The results page over a generated backup whose sms.db holds 100,000 messages: from the start
// of a scan until the messages page shows its list, and paging down that list of 100,000 rows.
// Goals: the list shows within 3 s; a page down takes at most 16 ms.
//   bench_results_scan [--db PATH]   (without --db the database is generated)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "bench/message_backup.h"
#include "bench/bench_form.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "platform/win/backend.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "ui/category_records.h"
#include "ui/results_page.h"

namespace {

std::string g_database;

const TBenchBackup& Backup() { return MessagesBackup(g_database); }

// The results page on a form of its own.
class TBenchPage {
 public:
  TBenchPage() {
    form_ = ShowBenchForm(898, 589);
    page_ = MakeComponent<TFrameHoardexShowForm>(form_);
    page_->SetParent(form_);
    Application().ProcessMessages();
  }
  ~TBenchPage() {
    form_->Free();
    Application().ProcessMessages();
  }
  TBenchPage(const TBenchPage&) = delete;
  TBenchPage& operator=(const TBenchPage&) = delete;

  TFrameHoardexShowForm* Page() const { return page_; }
  TSaveFrameItem& Messages() const { return *page_->FindCategory(dcMessage); }
  void PumpUntil(bool (*done)(TBenchPage&)) {
    while (!done(*this)) {
      WaitAndPumpMainThreadQueue(1);
      Application().ProcessMessages();
    }
  }

 private:
  TForm* form_ = nullptr;
  TFrameHoardexShowForm* page_ = nullptr;
};

void BM_ScanUntilMessagesList(benchmark::State& state) {
  const TBenchBackup& backup = Backup();
  TBenchPage bench;
  std::int64_t rows = 0;
  for (auto _ : state) {
    bench.Page()->Scan(backup.folder, false);
    bench.PumpUntil([](TBenchPage& b) { return b.Messages().Loaded && b.Messages().Frame->GetItemCount() > 0; });
    state.PauseTiming();
    rows = bench.Messages().Frame->GetItemCount();
    bench.PumpUntil([](TBenchPage& b) { return b.Page()->ShowsResults(); });
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScanUntilMessagesList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MessagesPageDown(benchmark::State& state) {
  const TBenchBackup& backup = Backup();
  TBenchPage bench;
  bench.Page()->Scan(backup.folder, false);
  bench.PumpUntil([](TBenchPage& b) { return b.Page()->ShowsResults(); });
  bench.Page()->lblMenuPhotoClick(reinterpret_cast<TObject*>(bench.Messages().MenuLabel));
  TSkListView* list = bench.Messages().Frame->GetListView();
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
  for (auto _ : state) {
    InjectKey(VK_NEXT, true);
    InjectKey(VK_NEXT, false);
    Application().ProcessMessages();
    if (++pages == 5000) {
      state.PauseTiming();
      top();
      pages = 0;
      state.ResumeTiming();
    }
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_MessagesPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ScanAbortFlag = 0;
  return RunDatabaseBenchmarks(argc, argv, g_database);
}
