// The results page over generated backups: one whose sms.db holds 100,000 messages, one whose
// WhatsApp chat database holds 100,000 messages in 100,000 chats, the first with Safari's bookmarks
// and with and without 100,000 open tabs, and one for each other page (200,000 camera-roll
// photos; 100,000 contacts, calls, notes, calendar events and Safari history rows). From the start
// of a scan until the page shows its list, with what it cost the window: the longest slice of the
// window's thread (while one runs the window neither repaints nor takes input) and the peak
// memory; and paging down the list of 100,000 messages. Every scan after the first empties the
// list of the one before, so the longest slice covers the emptying too; the fill itself (from the
// first row until the page is loaded) is timed apart.
// Goals: each list shows within a few seconds (the messages within 3 s); no slice of the window's
// thread is longer than a frame or two (never over 50 ms); a page down takes at most 16 ms.
//   bench_results_scan [--db PATH] [--chats N] [--messages N] [--rows N] [--photos N]
//   (without --db the message database is generated; --chats and --messages shape the chat
//   database, 100,000 each by default; --rows sets the records of each other page, 100,000 by
//   default, and --photos the camera-roll photos, 200,000 by default)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/message_backup.h"
#include "bench/bench_form.h"
#include "bench/peak_memory.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/main_slices.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "platform/win/backend.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "tools/mediagen/image_files.h"
#include "ui/category_records.h"
#include "ui/results_page.h"

namespace {

std::string g_database;
int g_chats = 100000;
int g_chat_messages = 100000;
int g_rows = 100000;
int g_photos = 200000;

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
  TSaveFrameItem& Whatsapp() const { return *page_->FindCategory(dcWhatsApp); }
  template <class Done>
  void PumpUntil(Done done) {
    while (!done(*this)) {
      WaitAndPumpMainThreadQueue(1);
      Application().ProcessMessages();
    }
  }

 private:
  TForm* form_ = nullptr;
  TFrameHoardexShowForm* page_ = nullptr;
};

// What scans cost the window while it lives: the longest slice of the window's thread, and the
// peak of the resident memory above what the process held when it began.
class TScanCost {
 public:
  // Slices shorter than this are not looked at.
  static constexpr std::chrono::microseconds kBound{1000};
  // The longest slices are named on the error stream.
  static constexpr std::size_t kNamed = 5;
  static constexpr std::chrono::milliseconds kFrame{16};

  TScanCost() {
    WatchMainSlices(kBound, [this](const TMainSlice& slice) {
      longest_processor_ = std::max(longest_processor_, slice.processor);
      longest_clock_ = std::max(longest_clock_, slice.length);
      if (slice.length > kFrame) ++over_a_frame_;
      // Named are the slices that took the most processor time: on a busy machine the longest on
      // the clock are mostly the window's thread waiting its turn.
      longest_.push_back(slice);
      std::sort(longest_.begin(), longest_.end(),
                [](const TMainSlice& a, const TMainSlice& b) { return a.processor > b.processor; });
      if (longest_.size() > kNamed) longest_.pop_back();
    });
  }
  ~TScanCost() { WatchMainSlices(kBound, nullptr); }
  TScanCost(const TScanCost&) = delete;
  TScanCost& operator=(const TScanCost&) = delete;

  void Report(benchmark::State& state, const char* what) const {
    const double longest = static_cast<double>(longest_clock_.count()) / 1000.0;
    // The longest slice on the clock, the most processor time the window's thread spent in one
    // slice (a busy machine stretches the first, not the second), and how many slices were
    // longer than a frame.
    state.counters["longest_slice_ms"] = longest;
    state.counters["longest_slice_cpu_ms"] = static_cast<double>(longest_processor_.count()) / 1000.0;
    state.counters["slices_over_16ms"] = over_a_frame_;
    state.counters["peak_MB"] = peak_.Megabytes();
    state.counters["process_peak_MB"] = static_cast<double>(StatusBytes("VmHWM:")) / 1e6;
    for (const TMainSlice& slice : longest_)
      std::fprintf(stderr,
                   "%s: a slice of %.1f ms (%.1f ms of processor), begun in [%s], ended in [%s], its longest unit %s "
                   "(%.1f ms); it ran %s\n",
                   what, static_cast<double>(slice.length.count()) / 1000.0,
                   static_cast<double>(slice.processor.count()) / 1000.0, slice.began_in.c_str(),
                   slice.ended_in.c_str(), slice.longest.c_str(),
                   static_cast<double>(slice.longest_length.count()) / 1000.0,
                   slice.units.empty() ? "no whole unit" : slice.units.c_str());
  }

 private:
  const TPeakFromHere peak_;
  std::vector<TMainSlice> longest_;
  std::chrono::microseconds longest_processor_{0};
  std::chrono::microseconds longest_clock_{0};
  int over_a_frame_ = 0;
};

// Scans the backup until the category's page has loaded and lists rows; then waits, untimed,
// for the result view.
void ScanUntilListed(benchmark::State& state, const TBenchBackup& backup, int category, const char* what) {
  TBenchPage bench;
  const auto listed = [category](TBenchPage& b) {
    TSaveFrameItem& item = *b.Page()->FindCategory(category);
    return item.Loaded && item.Frame->GetItemCount() > 0;
  };
  std::int64_t rows = 0;
  const TScanCost cost;
  for (auto _ : state) {
    bench.Page()->Scan(backup.folder, false);
    bench.PumpUntil(listed);
    state.PauseTiming();
    rows = bench.Page()->FindCategory(category)->Frame->GetItemCount();
    bench.PumpUntil([](TBenchPage& b) { return b.Page()->ShowsResults(); });
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  cost.Report(state, what);
}

void BM_ScanUntilMessagesList(benchmark::State& state) { ScanUntilListed(state, Backup(), dcMessage, "messages"); }
BENCHMARK(BM_ScanUntilMessagesList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same over the backup of many WhatsApp chats.
void BM_ScanUntilWhatsappList(benchmark::State& state) {
  ScanUntilListed(state, WhatsappBackup(g_chats, g_chat_messages), dcWhatsApp, "WhatsApp");
  state.counters["chats"] = g_chats;
  state.counters["messages"] = g_chat_messages;
}
BENCHMARK(BM_ScanUntilWhatsappList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A backup whose one database is the named fixture schema's, made with `rows` rows, at `spot`.
const TBenchBackup& DatabaseBackup(const char* schema, const TBackupFileSpot& spot, int rows) {
  static std::map<std::string, std::unique_ptr<TBenchBackup>> backups;
  std::unique_ptr<TBenchBackup>& backup = backups[schema];
  if (backup) return *backup;
  backup = std::make_unique<TBenchBackup>();
  std::fprintf(stderr, "generating %s of %d rows ...\n", schema, rows);
  backup->folder = backup->dir.Path() + "backup/";
  TBackupBuilder builder(backup->folder, TManifestKind::ManifestDb);
  TFixtureOptions options;
  options.rows = rows;
  const std::string database = backup->dir.Path() + "database";
  WriteFixtureDatabase(schema, database, options);
  builder.AddFileFrom(spot.domain, spot.path, database);
  // Safari's history is read beside its bookmarks.
  if (std::strcmp(schema, "safari-history") == 0) {
    const std::string bookmarks = backup->dir.Path() + "bookmarks";
    WriteFixtureDatabase("bookmarks", bookmarks);
    builder.AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path, bookmarks);
  }
  builder.Write();
  return *backup;
}

// A backup of `count` camera-roll photos (one small picture, many times).
const TBenchBackup& PhotosBackup(int count) {
  static const std::unique_ptr<TBenchBackup> backup = [count] {
    auto owned = std::make_unique<TBenchBackup>();
    std::fprintf(stderr, "generating %d photos ...\n", count);
    owned->folder = owned->dir.Path() + "backup/";
    TBackupBuilder builder(owned->folder, TManifestKind::ManifestDb);
    const std::string picture = MakePatternJpeg(32, 24, 7);
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Media/DCIM/%03dAPPLE/IMG_%06d.JPG", 100 + i / 1000, i);
      builder.AddFile("CameraRollDomain", name, picture);
    }
    builder.Write();
    return owned;
  }();
  return *backup;
}

// Scans the backup again and again: each time from the start of the scan until the category's
// page has loaded, its fill timed apart (from the first row it lists until it is loaded).
void ScanUntilFilled(benchmark::State& state, const TBenchBackup& backup, int category, const char* what) {
  TBenchPage bench;
  std::int64_t rows = 0;
  double fill_ms = 0;
  const TScanCost cost;
  for (auto _ : state) {
    bench.Page()->Scan(backup.folder, false);
    TSaveFrameItem& item = *bench.Page()->FindCategory(category);
    bench.PumpUntil([&item](TBenchPage&) { return item.Loaded || item.Frame->GetListView()->Items()->Count() > 0; });
    const auto first_row = std::chrono::steady_clock::now();
    bench.PumpUntil([&item](TBenchPage&) { return item.Loaded; });
    fill_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first_row).count();
    state.PauseTiming();
    rows = item.Frame->GetItemCount();
    bench.PumpUntil([](TBenchPage& b) { return b.Page()->ShowsResults(); });
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["fill_ms"] = fill_ms / static_cast<double>(state.iterations());
  cost.Report(state, what);
}

// The pages that fill by rows of their own, each with the backup of its records.
struct TPageFill {
  const char* name;
  int category;
  const TBenchBackup& (*backup)();
};

const TPageFill kPageFills[] = {
    {"Photos", dcPhoto, []() -> const TBenchBackup& { return PhotosBackup(g_photos); }},
    {"Contacts", dcContact,
     []() -> const TBenchBackup& { return DatabaseBackup("addressbook", kAddressBookSpot, g_rows); }},
    {"Calls", dcCallLog, []() -> const TBenchBackup& { return DatabaseBackup("calls-9", kCallHistorySpot, g_rows); }},
    {"Notes", dcNotes, []() -> const TBenchBackup& { return DatabaseBackup("notes", kNotesDatabaseSpot, g_rows); }},
    {"Calendar", dcCalendar,
     []() -> const TBenchBackup& { return DatabaseBackup("calendar-10", kCalendarSpot, g_rows); }},
    {"History", dcBookmark,
     []() -> const TBenchBackup& { return DatabaseBackup("safari-history", kHomeSafariHistorySpot, g_rows); }},
};

// The whole scan, until the page shows its results, of the backup of 100,000 messages with
// Safari's bookmarks and 100,000 open tabs, beside the same backup without the tabs: the tabs may
// cost the scan their reading, not a report to the window for each (goal: within twice the time
// without them).
void BM_ScanWithOpenTabs(benchmark::State& state) {
  const int tabs = static_cast<int>(state.range(0));
  const TBenchBackup& backup = SafariBackup(g_database, tabs);
  TBenchPage bench;
  std::int64_t rows = 0;
  const TScanCost cost;
  for (auto _ : state) {
    bench.Page()->Scan(backup.folder, false);
    bench.PumpUntil([](TBenchPage& b) { return b.Page()->ShowsResults(); });
    rows = bench.Page()->FindCategory(dcBookmark)->Frame->GetItemCount();
  }
  state.counters["bookmark_rows"] = static_cast<double>(rows);
  state.counters["tabs"] = tabs;
  cost.Report(state, tabs > 0 ? "with open tabs" : "without open tabs");
}
BENCHMARK(BM_ScanWithOpenTabs)
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--chats") == 0) g_chats = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--messages") == 0) g_chat_messages = std::max(1, std::atoi(argv[i + 1]));
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) g_rows = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--photos") == 0) g_photos = std::max(1, std::atoi(argv[i + 1]));
  }
  for (const TPageFill& page : kPageFills) {
    benchmark::RegisterBenchmark(
        (std::string("BM_ScanUntilFilled/") + page.name).c_str(),
        [&page](benchmark::State& state) { ScanUntilFilled(state, page.backup(), page.category, page.name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
  return RunDatabaseBenchmarks(argc, argv, g_database);
}
