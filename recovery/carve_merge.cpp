#include "recovery/carve_merge.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// What a worker did for each page of a run of pages, for the merge.
struct TWorkerRun {
  struct TUnitRun {
    std::size_t lookups_end = 0;
    std::size_t records_end = 0;
    std::size_t extra_end = 0;
    TCarveStats stats;
  };
  std::size_t first_unit = 0;
  std::size_t end_unit = 0;
  std::vector<TUnitRun> units;  // the pages carved whole, in order
  std::size_t records_begin = 0;
  std::vector<TAcceptedLookup> lookups;
  std::vector<std::uint32_t> extra;
  std::exception_ptr error;
};

}  // namespace

std::size_t CarveWorkerCount(const TCarveWorkers& workers, std::size_t units) {
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers.threads, 1)), units);
  if (!workers.bind || !workers.count || !workers.close || !workers.take) return std::min<std::size_t>(threads, 1);
  return threads;
}

void CarveInRuns(TAreaCarver& main, std::span<TAreaCarver* const> carvers, std::span<const TCarveUnit> units,
                 const TCarveWorkers& workers, const TCarveExpectation& expectation, std::vector<std::uint32_t>& extra) {
  const std::size_t threads = carvers.size();
  // The pages are cut into runs, several per worker, that the workers take in order, each as
  // it is through with its last: a worker that the machine slows down holds up the others by
  // one run at most. A run is carved in order with a table of accepted records of its own; its
  // look-ups in it are checked against the pages before the run when the runs are merged.
  constexpr std::size_t kRunsPerWorker = 8;
  std::vector<TWorkerRun> runs(std::min(units.size(), threads * kRunsPerWorker));
  for (std::size_t r = 0; r < runs.size(); ++r) {
    runs[r].first_unit = units.size() * r / runs.size();
    runs[r].end_unit = units.size() * (r + 1) / runs.size();
  }
  const std::size_t expected = std::min(expectation.records, expectation.records * units.size() /
                                                                 std::max<std::size_t>(expectation.pages, 1));
  if (workers.open) workers.open(runs.size(), expected);
  // What the pages before these runs accepted stays as it is while the workers read it; what
  // the merge accepts meanwhile goes to a table of its own, joined with it at the end.
  TKeyTable before;
  main.SetAside(before, expected);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::uint8_t> finished(runs.size(), 0);
  std::size_t running = threads;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next_run{0};
  std::exception_ptr error;
  {
    std::vector<std::jthread> pool;
    for (std::size_t w = 0; w < threads; ++w) {
      pool.emplace_back([&, w] {
        TAreaCarver& carver = *carvers[w];
        for (std::size_t r = next_run++; r < runs.size() && !main.Aborted() && !stop; r = next_run++) {
          TWorkerRun& run = runs[r];
          try {
            // Room for the records expected from the run's share of the pages.
            carver.BeginRun(main.AcceptedBefore(), expectation.records * (run.end_unit - run.first_unit) /
                                                       std::max<std::size_t>(expectation.pages, 1));
            run.records_begin = workers.count(static_cast<int>(w));
            for (std::size_t u = run.first_unit; u < run.end_unit; ++u) {
              const TCarveStats before_unit = carver.Stats();
              carver.CarveUnit(units[u], run.extra);
              if (main.Aborted()) break;
              TWorkerRun::TUnitRun done{carver.LookupCount(), workers.count(static_cast<int>(w)), run.extra.size(),
                                        carver.Stats()};
              done.stats -= before_unit;
              run.units.push_back(done);
            }
            carver.TakeLookups(run.lookups);
            workers.close(static_cast<int>(w), r);
          } catch (...) {
            run.error = std::current_exception();
          }
          {
            const std::lock_guard<std::mutex> hold(lock);
            finished[r] = 1;
          }
          changed.notify_all();
          if (run.error) break;
        }
        {
          const std::lock_guard<std::mutex> hold(lock);
          --running;
        }
        changed.notify_all();
      });
    }
    // The merge, run by run as the workers finish them, page by page in order: a page whose
    // look-ups come out as they did is taken as the worker carved it; any other is carved
    // again here.
    try {
      for (std::size_t r = 0; r < runs.size(); ++r) {
        {
          std::unique_lock<std::mutex> hold(lock);
          changed.wait(hold, [&] { return finished[r] != 0 || running == 0; });
          if (finished[r] == 0) break;  // stopped before any worker took it
        }
        TWorkerRun& run = runs[r];
        if (run.error) {
          error = run.error;
          break;
        }
        std::size_t lookups = 0, records = run.records_begin, extras = 0;
        for (std::size_t i = 0; i < run.units.size(); ++i) {
          const TWorkerRun::TUnitRun& done = run.units[i];
          const TCarveUnit& unit = units[run.first_unit + i];
          if (main.ReplayLookups(std::span(run.lookups).subspan(lookups, done.lookups_end - lookups))) {
            workers.take(r, records, done.records_end);
            main.AddStats(done.stats);
            extra.insert(extra.end(), run.extra.begin() + static_cast<std::ptrdiff_t>(extras),
                         run.extra.begin() + static_cast<std::ptrdiff_t>(done.extra_end));
            if (unit.kind == TUnitKind::TablePage && done.stats.pages_carved > 0) main.MarkCarved(unit.page);
          } else {
            main.CarveUnit(unit, extra);
          }
          lookups = done.lookups_end;
          records = done.records_end;
          extras = done.extra_end;
        }
        const bool whole = run.first_unit + run.units.size() == run.end_unit;
        run = TWorkerRun{};
        if (workers.drop) workers.drop(r);
        if (!whole) break;  // aborted
      }
    } catch (...) {
      error = std::current_exception();
    }
    stop = true;
  }
  // The workers are through: what the merge accepted joins what was accepted before.
  main.JoinSetAside(before);
  if (error) std::rethrow_exception(error);
}
