// Backup manifests: loading a Manifest.db and a Manifest.mbdb of 500,000 files each, and
// 100,000 look-ups by domain + relative path and by device path. The look-ups run on a small
// and a large manifest, so a look-up time that does not grow with the manifest shows it is a
// hash look-up, not a scan.
//
// The yardstick for the Manifest.db load is SQLite itself reading every column of every row of
// the same table (what `sqlite3 FILE 'select * from Files'` does, without printing). "--db FILE"
// keeps the generated Manifest.db at FILE (written when missing), so the command-line tool can
// be timed on the very same file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/peak_memory.h"
#include "device/manifest_file.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tools/backupbuilder/backup_builder.h"

namespace {

constexpr int kFiles = 500000;
constexpr int kLookups = 100000;

// "--db FILE": where the generated Manifest.db is kept; empty for a temporary folder.
std::string kept_database;

std::vector<TBackupRecord> MakeRecords(int count) {
  static const char* kDomains[] = {"HomeDomain", "MediaDomain", "CameraRollDomain", "WirelessDomain"};
  std::vector<TBackupRecord> records;
  records.reserve(count);
  for (int i = 0; i < count; ++i) {
    TBackupRecord r;
    if (i % 3 == 0) {
      r.Domain = "AppDomain-com.example.app" + std::to_string(i % 250);
    } else {
      r.Domain = kDomains[i % 4];
    }
    r.RelativePath = "Library/Folder" + std::to_string(i % 997) + "/file" + std::to_string(i) + ".dat";
    r.Inode = 100000 + i;
    r.Size = 1000 + i % 5000;
    records.push_back(std::move(r));
  }
  return records;
}

struct TFixture {
  ScopedTempFolder folder{"tl_bench_manifest_"};
  std::vector<TBackupRecord> records = MakeRecords(kFiles);
  std::string db = kept_database.empty() ? folder.Path() + "db/Manifest.db" : kept_database;
  std::string mbdb = folder.Path() + "mbdb/Manifest.mbdb";
  TFixture() {
    ForceDirectories(folder.Path() + "db");
    ForceDirectories(folder.Path() + "mbdb");
    if (!PathExists(db)) WriteManifestDb(db, records);
    WriteStringToFile(mbdb, EncodeMbdb(records));
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Heap in use, blocks that malloc mapped on their own included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void Report(benchmark::State& state, const std::string& file, std::size_t heap) {
  const double bytes = static_cast<double>(FileSizeOf(file).value_or(0));
  state.counters["records"] = kFiles;
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kFiles) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(bytes * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["manifest_heap_bytes"] = static_cast<double>(heap);
  state.counters["peak_rss_bytes"] = PeakRssBytes();
}

// The peak of resident memory while the manifest loads, over the size of the file.
void ReportPeak(benchmark::State& state, const std::string& file, std::int64_t peak) {
  const double bytes = static_cast<double>(FileSizeOf(file).value_or(1));
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak/file"] = static_cast<double>(peak) / bytes;
}

void BM_LoadManifestDb(benchmark::State& state) {
  TFixture& f = Fixture();
  std::size_t heap = 0;
  std::int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakMemory();
    const std::int64_t resident = StatusBytes("VmRSS:");
    // Asking malloc for its heap walks its free lists: kept out of the timing.
    const std::size_t before = HeapInUse();
    state.ResumeTiming();
    auto manifest = std::make_unique<TManifestFile>();
    if (manifest->LoadFromManifestDb(f.db) != kFiles) state.SkipWithError("wrong count");
    state.PauseTiming();
    heap = HeapInUse() - before;
    peak = std::max(peak, StatusBytes("VmHWM:") - resident);
    manifest.reset();
    state.ResumeTiming();
  }
  Report(state, f.db, heap);
  ReportPeak(state, f.db, peak);
}
BENCHMARK(BM_LoadManifestDb)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: every column of every row of Files read by SQLite, as its command-line tool
// does for 'select * from Files'.
void BM_SelectAllFiles(benchmark::State& state) {
  TFixture& f = Fixture();
  std::int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakMemory();
    const std::int64_t resident = StatusBytes("VmRSS:");
    state.ResumeTiming();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(("file:" + f.db + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot open");
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "select * from Files", -1, &statement, nullptr);
    int rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++rows;
      for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
        if (sqlite3_column_type(statement, i) == SQLITE_BLOB) {
          benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
        } else {
          benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
        }
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (rows != kFiles) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
    state.PauseTiming();
    peak = std::max(peak, StatusBytes("VmHWM:") - resident);
    state.ResumeTiming();
  }
  Report(state, f.db, 0);
  ReportPeak(state, f.db, peak);
}
BENCHMARK(BM_SelectAllFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadMbdb(benchmark::State& state) {
  TFixture& f = Fixture();
  std::size_t heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = HeapInUse();
    state.ResumeTiming();
    auto manifest = std::make_unique<TManifestFile>();
    if (manifest->LoadFromMbdb(f.mbdb) != kFiles) state.SkipWithError("wrong count");
    state.PauseTiming();
    heap = HeapInUse() - before;
    manifest.reset();
    state.ResumeTiming();
  }
  Report(state, f.mbdb, heap);
}
BENCHMARK(BM_LoadMbdb)->Unit(benchmark::kMillisecond)->Iterations(3);

// The manifest (first `size` records of the fixture) and the keys looked up in it.
struct TLookupSet {
  TManifestFile manifest;
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<std::string> device_paths;
};

TLookupSet& LookupSet(int size) {
  static std::unique_ptr<TLookupSet> small;
  static std::unique_ptr<TLookupSet> large;
  std::unique_ptr<TLookupSet>& slot = size == kFiles ? large : small;
  if (!slot) {
    slot = std::make_unique<TLookupSet>();
    const std::vector<TBackupRecord> records(Fixture().records.begin(), Fixture().records.begin() + size);
    const std::string data = EncodeMbdb(records);
    slot->manifest.LoadFromMbdbData(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), "/nonexistent/");
    for (int i = 0; i < kLookups; ++i) {
      const TBackupRecord& r = records[(static_cast<std::size_t>(i) * 7919) % records.size()];
      slot->keys.emplace_back(r.Domain, r.RelativePath);
      slot->device_paths.push_back(TManifestFile::DomainToDevicePath(r.Domain, r.RelativePath));
    }
  }
  return *slot;
}

void BM_LookupByDomainPath(benchmark::State& state) {
  TLookupSet& set = LookupSet(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int found = 0;
    for (const auto& [domain, path] : set.keys) found += set.manifest.FindFile(domain, path) != nullptr;
    if (found != kLookups) state.SkipWithError("a file was not found");
    benchmark::DoNotOptimize(found);
  }
  state.counters["manifest_records"] = static_cast<double>(state.range(0));
  state.counters["ns/lookup"] = benchmark::Counter(static_cast<double>(kLookups) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookupByDomainPath)->Arg(5000)->Arg(kFiles)->Unit(benchmark::kMillisecond);

void BM_LookupByDevicePath(benchmark::State& state) {
  TLookupSet& set = LookupSet(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int found = 0;
    for (const std::string& path : set.device_paths) found += set.manifest.FindDevicePath(path) != nullptr;
    if (found != kLookups) state.SkipWithError("a file was not found");
    benchmark::DoNotOptimize(found);
  }
  state.counters["manifest_records"] = static_cast<double>(state.range(0));
  state.counters["ns/lookup"] = benchmark::Counter(static_cast<double>(kLookups) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookupByDevicePath)->Arg(5000)->Arg(kFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunDatabaseBenchmarks(argc, argv, kept_database); }
