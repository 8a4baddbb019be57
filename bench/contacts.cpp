// The contacts source on address books as a phone's use leaves them (each change a transaction
// of its own: persons added, renamed and renumbered, numbers removed, persons deleted alone and
// in runs): loading the book with its carved persons, values, entries and full-text rows joined.
// Figures: seconds and peak resident memory of the load, and what it lists of the book's deleted
// persons (see tests/recovery/support/contact_book_score.h): deleted persons, those with anything
// listed, listed whole (one row with their names and values), listed in several rows; older
// versions of live persons listed as deleted persons; a live person's lost numbers listed and,
// of them, under its name; deleted persons' addresses listed and in all; and the faults (live
// persons listed as deleted, rows joining two persons), which must stay 0.
//   bench_contacts   (the books are generated into a temporary folder: a minute or two)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/peak_memory.h"
#include "platform/base/temp_folder.h"
#include "recovery/contacts_source.h"
#include "tests/recovery/support/contact_book_score.h"
#include "tools/fixturegen/addressbook_history.h"

namespace {

// The generated book of this many persons (the layout of iOS 9).
const TBookHistory& Book(int persons) {
  static const ScopedTempFolder folder("tl_bench_");
  static std::map<int, TBookHistory> books;
  auto it = books.find(persons);
  if (it != books.end()) return it->second;
  std::fprintf(stderr, "generating an address book of %d persons ...\n", persons);
  TBookOptions options;
  options.persons = persons;
  return books.emplace(persons, BuildAddressBookHistory(options, folder.Path() + std::to_string(persons) + ".sqlitedb"))
      .first->second;
}

void BM_ContactsLoad(benchmark::State& state) {
  const TBookHistory& book = Book(static_cast<int>(state.range(0)));
  double peak = 0;
  TBookScore score;
  TContactJoinCounts joins;
  for (auto _ : state) {
    const TPeakFromHere memory;
    TContactParase source;
    source.LoadFromFile(book.path, book.path + ".no-images");
    peak = std::max(peak, memory.Megabytes());
    state.PauseTiming();
    score = ScoreBook(book, source.Contacts);
    joins = source.JoinCounts;
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
  state.counters["deleted_persons"] = score.deleted_persons;
  state.counters["with_anything"] = score.with_anything;
  state.counters["under_their_name"] = score.named;
  state.counters["whole"] = score.whole;
  state.counters["in_several_rows"] = score.split;
  state.counters["older_versions_as_deleted"] = score.older_versions_as_deleted;
  state.counters["lost_numbers"] = score.lost_values_listed;
  state.counters["lost_numbers_under_name"] = score.lost_values_under_name;
  state.counters["addresses"] = score.addresses;
  state.counters["addresses_all"] = score.addresses_total;
  state.counters["live_as_deleted"] = score.live_as_deleted;
  state.counters["wrong_joins"] = score.wrong_joins;
  std::fprintf(stderr, "%s%s\n", score.Table().c_str(), joins.Text().c_str());
}
BENCHMARK(BM_ContactsLoad)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
