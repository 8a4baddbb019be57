// The results page over a generated backup whose sms.db holds 100,000 messages with their
// attachments: scan, check every message, RECOVER to a folder. The saved "Messages.html" must
// hold exactly the checked messages. Beside it the exporter alone saves the same records.
// Goals: the recovery takes at most twice the exporter alone and at most 10 s; its peak memory
// stays within 1.5 times what the process held with the scanned page; the window's thread never
// stalls for more than 100 ms meanwhile (the progress reaches the screen a few times a second).
//   bench_results_recover [--db PATH]   (without --db the database is generated; repeat with
//   --benchmark_repetitions=N)
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_form.h"
#include "bench/bench_main.h"
#include "bench/message_backup.h"
#include "bench/peak_memory.h"
#include "device/backup_folder.h"
#include "foundation/flags.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "ui/category_records.h"
#include "ui/message_export_save.h"
#include "ui/msg_box.h"
#include "ui/results_page.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_database;
// Owns the queued answers to the result's message box.
const int kAnswerOwner = 0;

const TBenchBackup& Backup() { return MessagesBackup(g_database); }

void Pump() {
  WaitAndPumpMainThreadQueue(1);
  Application().ProcessMessages();
}

template <class Done>
void PumpUntil(Done done) {
  while (!done()) Pump();
}

// Answers the next message box that opens with OK.
void AnswerNextBox() {
  QueueOnMainThread([] {
    const auto boxes = OpenMsgBoxes();
    if (boxes.empty() || !boxes.back()->Visible()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      AnswerNextBox();
      return;
    }
    PostMessage(boxes.back()->Handle(), WM_MSGBOX_OK, 0, 0);
  }, &kAnswerOwner);
}

// How long calls handed to the window's thread wait before they run: a probe every 10 ms, the
// longest wait is the longest time the window could not repaint.
class TStallProbe {
 public:
  TStallProbe() : thread_([this] { Run(); }) {}
  ~TStallProbe() {
    stop_ = true;
    thread_.join();
    RemoveQueuedCalls(this);
  }
  TStallProbe(const TStallProbe&) = delete;
  TStallProbe& operator=(const TStallProbe&) = delete;
  double LongestMs() const { return longest_us_.load() / 1000.0; }

 private:
  void Run() {
    while (!stop_) {
      const Clock::time_point sent = Clock::now();
      QueueOnMainThread([this, sent] {
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
        if (waited > longest_us_) longest_us_ = waited;
      }, this);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> longest_us_{0};
  std::thread thread_;
};

int CountOf(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

int FilesIn(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Every message the page saved is one bubble of the page.
int SavedMessages(const std::string& html) { return CountOf(html, "class=\"triangle-isosceles"); }

void BM_RecoverEveryCheckedMessage(benchmark::State& state) {
  const TBenchBackup& backup = Backup();
  TForm* form = ShowBenchForm(898, 589);
  auto* page = MakeComponent<TFrameHoardexShowForm>(form);
  page->SetParent(form);
  Application().ProcessMessages();
  page->Scan(backup.folder, false);
  PumpUntil([&] { return page->ShowsResults(); });
  TSaveFrameItem& messages = *page->FindCategory(dcMessage);
  for (auto& item : page->Categories())
    if (item->Frame != nullptr) item->Frame->CheckAll(true);
  Pump();
  const int checked = messages.Frame->GetCheckedCount();
  // The same records in the order the page saves them, for the exporter alone.
  std::vector<const TDisplaySMSRecord*> rows;
  TSkListView* list = messages.Frame->GetListView();
  for (int i = 0; i < list->AllItems.GetCount(); ++i) {
    TkListItem* item = list->AllItems.GetItem(i);
    if (!item->GroupItem && item->Data() != nullptr && GetItemChecked(item))
      rows.push_back(static_cast<const TDisplaySMSRecord*>(item->Data()));
  }
  std::string device_name;
  ReadBackupSummary(backup.folder, device_name, nullptr, nullptr, nullptr);

  double recover_s = 0, exporter_s = 0, stall_ms = 0, peak_ratio = 0, scanned_mb = 0, peak_mb = 0;
  int saved = 0, attachments = 0;
  std::uint64_t presents = 0;
  for (auto _ : state) {
    {
      // The exporter alone.
      const ScopedTempFolder out("tl_bench_alone_");
      const Clock::time_point start = Clock::now();
      SaveMessagesHtml(out.Path(), device_name, rows);
      exporter_s = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const ScopedTempFolder out("tl_bench_out_");
    ResetPeakMemory();
    const std::int64_t scanned = StatusBytes("VmRSS:");
    const std::uint64_t presents_before = TCopyingBackend::Presents();
    const Clock::time_point start = Clock::now();
    {
      const TStallProbe probe;
      AnswerNextBox();
      page->RecoverToComputer(out.Path() + "chosen");
      PumpUntil([&] { return !page->Recovering() && page->RecoveryMode() == rmNone && !page->pnlRestore->Visible(); });
      recover_s = std::chrono::duration<double>(Clock::now() - start).count();
      stall_ms = probe.LongestMs();
    }
    RemoveQueuedCalls(&kAnswerOwner);
    state.SetIterationTime(recover_s);
    presents = TCopyingBackend::Presents() - presents_before;
    const std::int64_t peak = StatusBytes("VmHWM:");
    scanned_mb = scanned / 1e6;
    peak_mb = peak / 1e6;
    peak_ratio = static_cast<double>(peak) / static_cast<double>(std::max<std::int64_t>(1, scanned));
    const std::string html = ReadFileToString(page->TargetFolder() + "Messages.html");
    saved = SavedMessages(html);
    attachments = FilesIn(page->TargetFolder() + "Messages");
    if (saved != checked) {
      state.SkipWithError(("saved " + std::to_string(saved) + " of " + std::to_string(checked) + " checked").c_str());
      break;
    }
  }
  state.counters["checked"] = checked;
  state.counters["saved"] = saved;
  state.counters["attachment_files"] = attachments;
  state.counters["recover_s"] = recover_s;
  state.counters["exporter_alone_s"] = exporter_s;
  state.counters["x_exporter"] = exporter_s > 0 ? recover_s / exporter_s : 0;
  state.counters["longest_stall_ms"] = stall_ms;
  state.counters["frames"] = static_cast<double>(presents);
  state.counters["scanned_MB"] = scanned_mb;
  state.counters["peak_MB"] = peak_mb;
  state.counters["peak_x_scanned"] = peak_ratio;
  form->Free();
  Application().ProcessMessages();
}
BENCHMARK(BM_RecoverEveryCheckedMessage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ScanAbortFlag = 0;
  return RunDatabaseBenchmarks(argc, argv, g_database);
}
