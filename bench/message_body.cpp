// A message whose attributed body holds a text of 52 MB, beside the plain message database of
// iOS 16 it is put into: the scan of the database (goal: within 1.5 times the plain one), and the
// Messages page loading it from a backup, with the longest stretch the window's thread is busy at
// a time while the page loads and lists it, and showing that message in the pane (goal: never
// over 50 ms); and showing that message again and again. Counters: scan_ms, load_ms,
// longest_slice_ms, pane_ms, rows, longest_show_ms.
//   bench_message_body
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_page.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "recovery/database_damage.h"
#include "recovery/message_scan.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/fixturegen/fixture_typedstream.h"
#include "tools/fixturegen/schemas.h"
#include "ui/messages_page.h"

namespace {

constexpr std::size_t kHugeBytes = std::size_t{52} << 20;
constexpr char kHugeMarker[] = "Huge body begins";

struct TBodies {
  ScopedTempFolder dir{"tl_bench_body_"};
  std::string plain = dir.Path() + "plain.db";
  std::string huge = dir.Path() + "huge.db";
  std::string backup = dir.Path() + "backup/";
  std::shared_ptr<const TManifestFile> manifest;

  TBodies() {
    WriteFixtureDatabase("sms-16", plain);
    WriteFixtureDatabase("sms-16", huge);
    // One kept message's words only in its body, 52 MB of them.
    std::string words = std::string(kHugeMarker) + " ";
    while (words.size() < kHugeBytes) words += "A line of a very long message, as pasted from a log.\n";
    const TFixtureBlob body = MakeAttributedBody(words);
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    if (sqlite3_open(huge.c_str(), &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "UPDATE message SET text = NULL, attributedBody = ? WHERE ROWID = (SELECT MIN(ROWID) FROM message)",
                           -1, &update, nullptr) != SQLITE_OK ||
        sqlite3_bind_blob64(update, 1, body.data(), body.size(), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(update) != SQLITE_DONE)
      throw std::runtime_error(std::string("cannot write the huge body: ") + sqlite3_errmsg(db));
    sqlite3_finalize(update);
    sqlite3_close(db);
    TBackupBuilder builder(backup, TManifestKind::ManifestDb);
    builder.AddFileFrom("HomeDomain", "Library/SMS/sms.db", huge);
    builder.Write();
    auto loaded = std::make_shared<TManifestFile>();
    loaded->LoadFromManifestDb(backup + "Manifest.db");
    manifest = loaded;
  }
};

const TBodies& Bodies() {
  static const TBodies bodies;
  return bodies;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// arg 0: the plain database; 1: the one with the huge body.
void BM_ScanMessages(benchmark::State& state) {
  const std::string& file = state.range(0) == 0 ? Bodies().plain : Bodies().huge;
  std::size_t rows = 0;
  double ms = 0;
  for (auto _ : state) {
    TDisplaySMSList records;
    TDatabaseDamage damage;
    const auto start = std::chrono::steady_clock::now();
    ScanMessageRecords(TManifestFile(), file, records, &damage);
    ms = MillisecondsSince(start);
    rows = records.size();
  }
  state.counters["scan_ms"] = ms;
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScanMessages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page over the backup with the huge body: its load and fill, each pump of the window's
// queue timed, then the huge message shown in the pane.
void BM_MessagesPageWithHugeBody(benchmark::State& state) {
  const TBodies& bodies = Bodies();
  double load_ms = 0, longest = 0, pane_ms = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    TBenchPage<TFrameSMS> page;
    bool loaded = false;
    page->SetEvents([](TObject*) {}, [&](TObject*, bool) { loaded = true; }, [](TObject*) {},
                    [](TObject*, const std::string&) {});
    const auto start = std::chrono::steady_clock::now();
    page->StartScan(bodies.backup, bodies.manifest);
    while (!loaded) {
      const auto slice = std::chrono::steady_clock::now();
      WaitAndPumpMainThreadQueue(1);
      Application().ProcessMessages();
      longest = std::max(longest, MillisecondsSince(slice));
    }
    load_ms = MillisecondsSince(start);
    rows = page->Records().size();
    const auto huge = std::find_if(page->Records().begin(), page->Records().end(),
                                   [](const TDisplaySMSRecord& r) { return r.Text.starts_with(kHugeMarker); });
    if (huge == page->Records().end()) {
      state.SkipWithError("the huge message is not listed");
      return;
    }
    const auto shown = std::chrono::steady_clock::now();
    page->ShowRecord(&*huge);
    Application().ProcessMessages();
    pane_ms = MillisecondsSince(shown);
    longest = std::max(longest, pane_ms);
  }
  state.counters["load_ms"] = load_ms;
  state.counters["longest_slice_ms"] = longest;
  state.counters["pane_ms"] = pane_ms;
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_MessagesPageWithHugeBody)->Unit(benchmark::kMillisecond)->Iterations(1);

// The pane showing the huge message, after another message each time (so that its text is laid
// out afresh): the window's thread for each show, the other message's included.
void BM_ShowHugeMessage(benchmark::State& state) {
  TBenchPage<TFrameSMS> page;
  page.Load(Bodies().backup, Bodies().manifest);
  const auto records = page->Records();
  const auto huge = std::find_if(records.begin(), records.end(),
                                 [](const TDisplaySMSRecord& r) { return r.Text.starts_with(kHugeMarker); });
  const auto other = std::find_if(records.begin(), records.end(), [](const TDisplaySMSRecord& r) {
    return r.IsText && !r.Text.empty() && !r.Text.starts_with(kHugeMarker);
  });
  if (huge == records.end() || other == records.end()) {
    state.SkipWithError("the huge message or another is not listed");
    return;
  }
  double longest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    page->ShowRecord(&*other);
    page->ShowRecord(&*huge);
    Application().ProcessMessages();
    longest = std::max(longest, MillisecondsSince(start));
  }
  state.counters["longest_show_ms"] = longest;
}
BENCHMARK(BM_ShowHugeMessage)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return RunPageBenchmarks(argc, argv); }
