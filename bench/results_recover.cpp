// The results page over a generated backup whose sms.db holds 100,000 messages with their
// attachments: scan, check every message, RECOVER to a folder. The saved "Messages.html" must
// hold exactly the checked messages. Beside it the exporter alone saves the same records.
// Goals: the recovery takes at most twice the exporter alone and at most 10 s; its peak memory
// stays within 1.5 times what the process held with the scanned page; the window's thread never
// stalls for more than 100 ms meanwhile (the progress reaches the screen a few times a second),
// and a wheel step sent to the list while the recovery runs is on the screen within 16 ms
// (median and worst reported; wheel_cpu_* give the window's thread's own processor time from
// each step's send to its frame, the figure to judge by on a loaded machine). Every slice of the
// window's thread longer than 10 ms is named on the error output with what ran in it.
//   bench_results_recover [--db PATH]   (without --db the database is generated; repeat with
//   --benchmark_repetitions=N)
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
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
#include "foundation/target_folder.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/main_slices.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/list_view_messages.h"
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

// Slices of the window's thread longer than this are named on the error output.
constexpr std::chrono::milliseconds kSliceBound{10};

std::string g_database;

const TBenchBackup& Backup() { return MessagesBackup(g_database); }

void Pump() {
  WaitAndPumpMainThreadQueue(1);
  Application().ProcessMessages();
}

template <class Done>
void PumpUntil(Done done) {
  while (!done()) Pump();
}

// Answers the next message box that opens with OK: a thread asks the window's thread every 2 ms
// whether one is open, so the window's thread never waits for it.
class TBoxAnswerer {
 public:
  TBoxAnswerer() : thread_([this] { Run(); }) {}
  ~TBoxAnswerer() {
    stop_ = true;
    thread_.join();
    RemoveQueuedCalls(this);
  }
  TBoxAnswerer(const TBoxAnswerer&) = delete;
  TBoxAnswerer& operator=(const TBoxAnswerer&) = delete;

 private:
  void Run() {
    while (!stop_ && !answered_) {
      QueueOnMainThread([this] {
        if (answered_) return;
        const auto boxes = OpenMsgBoxes();
        if (boxes.empty() || !boxes.back()->Visible()) return;
        PostMessage(boxes.back()->Handle(), WM_MSGBOX_OK, 0, 0);
        answered_ = true;
      }, this);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

// A wheel step sent to the list every 50 ms while the recovery runs, and the time from sending it
// to the first frame presented after the list has scrolled: what a user turning the wheel waits
// for. Steps go down and up by turns; a step the list did not scroll by is not counted.
class TWheelProbe {
 public:
  // Made on the window's thread, whose processor time it reads.
  explicit TWheelProbe(HWND list) : list_(list), main_clock_(MainThreadClock()), thread_([this] { Run(); }) {}
  ~TWheelProbe() {
    stop_ = true;
    thread_.join();
    RemoveQueuedCalls(this);
  }
  TWheelProbe(const TWheelProbe&) = delete;
  TWheelProbe& operator=(const TWheelProbe&) = delete;
  // The waits in milliseconds, sorted.
  std::vector<double> Waits() const {
    std::vector<double> waits = waits_;
    std::sort(waits.begin(), waits.end());
    return waits;
  }
  int Unscrolled() const { return unscrolled_; }
  // The window's thread's processor time in milliseconds from each step's send to its frame, sorted.
  std::vector<double> ProcessorTimes() const {
    std::vector<double> times = processor_;
    std::sort(times.begin(), times.end());
    return times;
  }

 private:
  void Run() {
    int direction = -1;
    while (!stop_) {
      handled_ = false;
      const std::int64_t sent_processor = ProcessorNs(main_clock_);
      const Clock::time_point sent = Clock::now();
      QueueOnMainThread([this, direction] {
        const LRESULT top = SendMessage(list_, LVM_GETTOPINDEX, 0, 0);
        SendMessage(list_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(direction * WHEEL_DELTA)), 0);
        scrolled_ = SendMessage(list_, LVM_GETTOPINDEX, 0, 0) != top;
        presents_at_step_ = TCopyingBackend::Presents();
        handled_ = true;
      }, this);
      while (!stop_ && !(handled_ && TCopyingBackend::Presents() > presents_at_step_))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (stop_) break;
      if (scrolled_) {
        waits_.push_back(std::chrono::duration<double, std::milli>(TCopyingBackend::LastPresent() - sent).count());
        processor_.push_back(static_cast<double>(TCopyingBackend::LastPresentProcessorNs() - sent_processor) / 1e6);
        direction = -direction;
      } else {
        ++unscrolled_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  static clockid_t MainThreadClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
  }
  static std::int64_t ProcessorNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  HWND list_;
  clockid_t main_clock_;
  std::vector<double> processor_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> handled_{false};
  std::atomic<bool> scrolled_{false};
  std::atomic<std::uint64_t> presents_at_step_{0};
  std::vector<double> waits_;
  int unscrolled_ = 0;
  std::thread thread_;
};

double Percentile(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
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
  double longest_slice_ms = 0;
  std::vector<double> wheel_waits;
  std::vector<double> wheel_processor;
  int wheel_unscrolled = 0;
  int saved = 0, attachments = 0;
  std::uint64_t presents = 0;
  for (auto _ : state) {
    {
      // The exporter alone.
      const ScopedTempFolder out("tl_bench_alone_");
      const Clock::time_point start = Clock::now();
      SaveMessagesHtml(TTargetFolder::Open(out.Path()), device_name, rows);
      exporter_s = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const ScopedTempFolder out("tl_bench_out_");
    ResetPeakMemory();
    const std::int64_t scanned = StatusBytes("VmRSS:");
    const std::uint64_t presents_before = TCopyingBackend::Presents();
    const Clock::time_point start = Clock::now();
    std::vector<TMainSlice> slices;
    WatchMainSlices(kSliceBound, [&](const TMainSlice& slice) { slices.push_back(slice); });
    {
      const TStallProbe probe;
      const TWheelProbe wheel(list->Handle());
      const TBoxAnswerer answerer;
      {
        const TMainSliceUnit unit("RECOVER");
        page->RecoverToComputer(out.Path() + "chosen");
      }
      PumpUntil([&] { return !page->Recovering() && page->RecoveryMode() == rmNone && !page->pnlRestore->Visible(); });
      recover_s = std::chrono::duration<double>(Clock::now() - start).count();
      stall_ms = probe.LongestMs();
      wheel_waits = wheel.Waits();
      wheel_processor = wheel.ProcessorTimes();
      wheel_unscrolled = wheel.Unscrolled();
    }
    WatchMainSlices(std::chrono::microseconds(0), nullptr);
    longest_slice_ms = 0;
    for (const TMainSlice& slice : slices) longest_slice_ms = std::max(longest_slice_ms, slice.length.count() / 1e3);
    for (const TMainSlice& slice : slices)
      std::fprintf(stderr, "slice %.1f ms (processor %.1f ms): began in [%s], ended in [%s], longest [%s] %.1f ms\n",
                   slice.length.count() / 1e3, slice.processor.count() / 1e3, slice.began_in.c_str(),
                   slice.ended_in.c_str(), slice.longest.c_str(), slice.longest_length.count() / 1e3);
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
  state.counters["longest_slice_ms"] = longest_slice_ms;
  state.counters["wheel_steps"] = static_cast<double>(wheel_waits.size());
  state.counters["wheel_unscrolled"] = wheel_unscrolled;
  state.counters["wheel_median_ms"] = Percentile(wheel_waits, 0.5);
  state.counters["wheel_worst_ms"] = wheel_waits.empty() ? 0 : wheel_waits.back();
  state.counters["wheel_cpu_median_ms"] = Percentile(wheel_processor, 0.5);
  state.counters["wheel_cpu_worst_ms"] = wheel_processor.empty() ? 0 : wheel_processor.back();
  state.counters["frames"] = static_cast<double>(presents);
  state.counters["scanned_MB"] = scanned_mb;
  state.counters["peak_MB"] = peak_mb;
  state.counters["peak_x_scanned"] = peak_ratio;
  {
    // The page goes with its lists of every record (teardown_ms).
    const Clock::time_point start = Clock::now();
    form->Free();
    Application().ProcessMessages();
    state.counters["teardown_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
}
BENCHMARK(BM_RecoverEveryCheckedMessage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ScanAbortFlag = 0;
  return RunDatabaseBenchmarks(argc, argv, g_database);
}
