// The messages scan job over a generated backup whose sms.db holds 100,000 messages (about a
// fifth of them deleted) in 5,000 chats, with a contact for most chat partners: from the job's
// start to its records on the main thread (OnDone), as the messages page sees it.
// Figures: seconds, records, deleted records, named records, peak resident memory.
//   bench_scan_jobs [--db PATH]   (without --db the database is generated)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "bench/peak_memory.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "recovery/category_job.h"
#include "recovery/contact_names.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"

namespace {

std::string g_database;

struct TBenchBackup {
  ScopedTempFolder dir{"tl_bench_"};
  std::string folder;
  std::shared_ptr<const TManifestFile> manifest;
};

const TBenchBackup& Backup() {
  static const std::unique_ptr<TBenchBackup> backup = [] {
    auto owned = std::make_unique<TBenchBackup>();
    TBenchBackup& b = *owned;
    if (g_database.empty()) {
      g_database = b.dir.Path() + "sms.db";
      std::fprintf(stderr, "generating %s ...\n", g_database.c_str());
      WriteFixtureDatabase("sms-bench", g_database);
    }
    b.folder = b.dir.Path() + "backup/";
    TBackupBuilder builder(b.folder, TManifestKind::ManifestDb);
    AddMessagesDatabase(builder, g_database);
    builder.Write();
    auto manifest = std::make_shared<TManifestFile>();
    manifest->LoadFromManifestDb(b.folder + "Manifest.db");
    b.manifest = manifest;
    return owned;
  }();
  return *backup;
}

// Contacts for four of every five chat partners of the generated database (its addresses are
// "+1555" and 2000000 + the chat number), each with a second number and a mail address.
std::shared_ptr<const TContactNameIndex> Contacts() {
  std::vector<TContactNameEntry> entries;
  for (int chat = 0; chat < 5000; ++chat) {
    if (chat % 5 == 4) continue;
    entries.push_back({"Contact " + std::to_string(chat),
                       {"+1 555 " + std::to_string(2000000 + chat), "+44 20 " + std::to_string(7000000 + chat)},
                       {"contact" + std::to_string(chat) + "@example.com"}});
  }
  return std::make_shared<const TContactNameIndex>(entries);
}

void BM_MessagesJob(benchmark::State& state) {
  const TBenchBackup& backup = Backup();
  PublishContactNames(Contacts());
  std::int64_t peak = 0, records = 0, deleted = 0, named = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakMemory();
    const std::int64_t before = StatusBytes("VmRSS:");
    auto list = std::make_shared<TDisplaySMSList>();
    bool done = false, ended = false;
    TFunction* job = TFunction::Create();
    job->Flags = ScanFlagOf(dcMessage);
    job->Records.Messages = list;
    job->Manifest = backup.manifest;
    job->BackupFolder = backup.folder;
    job->OnProgress = [](int) {};
    job->OnDone = [&] { done = true; };
    job->OnEnd = [&] { ended = true; };
    state.ResumeTiming();
    job->Start();
    while (!done && !ended) WaitAndPumpMainThreadQueue(50);
    state.PauseTiming();
    while (!ended) WaitAndPumpMainThreadQueue(50);
    peak = std::max(peak, StatusBytes("VmHWM:") - before);
    records = static_cast<std::int64_t>(list->size());
    deleted = named = 0;
    for (const TDisplaySMSRecord& r : *list) {
      deleted += r.Deleted ? 1 : 0;
      named += r.Name.rfind("Contact ", 0) == 0 ? 1 : 0;
    }
    if (!done) state.SkipWithError("the job gave no records");
    state.ResumeTiming();
  }
  PublishContactNames(nullptr);
  state.counters["records"] = static_cast<double>(records);
  state.counters["deleted"] = static_cast<double>(deleted);
  state.counters["named"] = static_cast<double>(named);
  state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_MessagesJob)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunDatabaseBenchmarks(argc, argv, g_database); }
