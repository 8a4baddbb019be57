#pragma once
// Carving on several threads, merged so that the result is the one thread's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "recovery/area_carver.h"

class TParserInfo;

// Carving on several threads. Each worker carves its share of the pages with an engine of its
// own over the same file and live tables, to which the table parser binds a carver of its own
// (its start finder, its record parser, its own list). The workers' records come back in the
// order one thread finds them, and the result is the same: a page whose candidates would have
// met another page's records as duplicates is carved again, in order, by the table parser's
// own carver.
//
// The pages are carved in runs. The records a worker's carver adds while it carves a run are
// closed as one batch when the run is through; the calling thread takes the batches over in
// order while the workers go on, and drops each once taken, so that no worker holds the
// records of more than the run it carves.
struct TCarveWorkers {
  int threads = 1;  // 1: the calling thread alone, no worker
  // Binds a new carver of the table parser's to the engine of worker `worker` (0, 1, ...).
  std::function<void(int worker, TParserInfo& engine)> bind;
  // Before the workers start on a part of the carve: room for `batches` batches (numbered from
  // 0; those of an earlier part are gone), and about `records` records expected from them
  // (a hint, for the table parser's lists).
  std::function<void(std::size_t batches, std::size_t records)> open;
  // How many records the carver of worker `worker` added since its last batch was closed.
  std::function<std::size_t(int worker)> count;
  // On worker `worker`'s thread: what its carver added since the last close becomes batch
  // `batch` (each number is closed once), and its count starts again from 0.
  std::function<void(int worker, std::size_t batch)> close;
  // Appends the records [begin, end) of batch `batch` to the table parser's list.
  std::function<void(std::size_t batch, std::size_t begin, std::size_t end)> take;
  // Batch `batch` was taken over: its memory may go.
  std::function<void(std::size_t batch)> drop;
};

// What the carve expects before it begins: about this many records from this many pages.
struct TCarveExpectation {
  std::size_t records = 0;
  std::size_t pages = 0;
};

// How many workers carve `units` pages: at most one a page, and 1 (the calling thread alone)
// when the table parser gave no way to take their records over.
std::size_t CarveWorkerCount(const TCarveWorkers& workers, std::size_t units);

// Carves the units on the workers' carvers (`carvers[w]` is worker w's, bound to its table
// parser's carver by `workers.bind`) and merges what they found into `main`, in order: a page
// whose look-ups in the accepted records come out as they did on its worker is taken as the
// worker carved it, any other is carved again by `main`. The children that stale cells name go
// to `extra`, in the same order.
void CarveInRuns(TAreaCarver& main, std::span<TAreaCarver* const> carvers, std::span<const TCarveUnit> units,
                 const TCarveWorkers& workers, const TCarveExpectation& expectation, std::vector<std::uint32_t>& extra);
