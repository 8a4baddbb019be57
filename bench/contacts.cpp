// The contacts source on address books as a phone's use leaves them (each change a transaction
// of its own: persons added, renamed and renumbered, numbers removed, persons deleted alone and
// in runs): loading the book with its carved persons, values, entries and full-text rows joined.
// Figures: seconds and peak resident memory of the load, and what it lists of the book's deleted
// persons (see tests/recovery/support/contact_book_score.h): deleted persons, those with anything
// listed, listed whole (one row with their names and values), listed in several rows; older
// versions of live persons listed as deleted persons; a live person's lost numbers listed and,
// of them, under its name; deleted persons' addresses listed and in all; deleted duplicates of
// live cards listed and in all; deleted persons of whom nothing is listed and, of them, those
// whose record the file holds whole; and the faults (live persons listed as deleted, rows of
// nothing but live persons' current values that are no deleted person's own, rows joining two
// persons, persons listed twice), which must stay 0. The second benchmark adds the figures up
// over books of one layout (the person table's columns: 36 iOS 7, 38 iOS 8, 44 iOS 9, 46 iOS 10),
// with row ids given again or not, and books written whole in one second (an import).
//   bench_contacts   (the books are generated into a temporary folder: several minutes)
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
  state.counters["live_values_as_deleted"] = score.live_values_as_deleted;
  state.counters["listed_twice"] = score.listed_twice;
  state.counters["nothing_listed"] = score.deleted_persons - score.with_anything;
  state.counters["nothing_listed_intact"] = score.nothing_intact;
  state.counters["duplicates_listed"] = score.duplicates_listed;
  state.counters["duplicates"] = score.duplicates;
  std::fprintf(stderr, "%s%s\n", score.Table().c_str(), joins.Text().c_str());
}
BENCHMARK(BM_ContactsLoad)->Arg(3000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the load lists of books of one layout, with and without AUTOINCREMENT (row ids given
// again), added up over a few seeds: the figures of the scores above.
void BM_ContactsBooks(benchmark::State& state) {
  const bool autoincrement = state.range(0) != 0;
  const bool one_second = state.range(2) != 0;
  TBookLayout layout = TBookLayout::Ios9;
  for (const TBookLayout l : {TBookLayout::Ios7, TBookLayout::Ios8, TBookLayout::Ios9, TBookLayout::Ios10})
    if (BookPersonColumns(l) == state.range(1)) layout = l;
  TBookScore total;
  const auto add = [&](const TBookScore& s) {
    total.deleted_persons += s.deleted_persons;
    total.with_anything += s.with_anything;
    total.named += s.named;
    total.whole += s.whole;
    total.split += s.split;
    total.older_versions_as_deleted += s.older_versions_as_deleted;
    total.lost_values_listed += s.lost_values_listed;
    total.lost_values_under_name += s.lost_values_under_name;
    total.addresses += s.addresses;
    total.addresses_total += s.addresses_total;
    total.addresses_in_file += s.addresses_in_file;
    total.live_as_deleted += s.live_as_deleted;
    total.wrong_joins += s.wrong_joins;
    total.live_values_as_deleted += s.live_values_as_deleted;
    total.live_entries_as_deleted += s.live_entries_as_deleted;
    total.listed_twice += s.listed_twice;
    total.nothing_intact += s.nothing_intact;
    total.duplicates += s.duplicates;
    total.duplicates_listed += s.duplicates_listed;
    total.faults.insert(total.faults.end(), s.faults.begin(), s.faults.end());
  };
  static const ScopedTempFolder folder("tl_bench_books_");
  for (auto _ : state) {
    for (const std::uint64_t seed : {1, 2, 3}) {
      TBookOptions options;
      options.layout = layout;
      options.persons = 2000;
      options.seed = seed;
      options.autoincrement = autoincrement;
      options.one_second = one_second;
      const TBookHistory book = BuildAddressBookHistory(options, folder.Path() + "book.sqlitedb");
      TContactParase source;
      source.LoadFromFile(book.path, book.path + ".no-images");
      const TBookScore score = ScoreBook(book, source.Contacts);
      std::fprintf(stderr, "%d columns, seed %d%s%s:\n%s%s\n", BookPersonColumns(layout), static_cast<int>(seed),
                   autoincrement ? "" : ", row ids given again", one_second ? ", written in one second" : "",
                   score.Table().c_str(), source.JoinCounts.Text().c_str());
      add(score);
    }
  }
  state.counters["deleted_persons"] = total.deleted_persons;
  state.counters["with_anything"] = total.with_anything;
  state.counters["whole"] = total.whole;
  state.counters["nothing_listed"] = total.deleted_persons - total.with_anything;
  state.counters["nothing_listed_intact"] = total.nothing_intact;
  state.counters["duplicates_listed"] = total.duplicates_listed;
  state.counters["duplicates"] = total.duplicates;
  state.counters["older_versions_as_deleted"] = total.older_versions_as_deleted;
  state.counters["live_as_deleted"] = total.live_as_deleted;
  state.counters["live_values_as_deleted"] = total.live_values_as_deleted;
  state.counters["live_entries_as_deleted"] = total.live_entries_as_deleted;
  state.counters["wrong_joins"] = total.wrong_joins;
  state.counters["listed_twice"] = total.listed_twice;
  state.counters["lost_numbers"] = total.lost_values_listed;
  state.counters["lost_numbers_under_name"] = total.lost_values_under_name;
}
BENCHMARK(BM_ContactsBooks)
    ->ArgNames({"autoincrement", "columns", "one_second"})
    ->ArgsProduct({{1, 0}, {36, 38, 44, 46}, {0}})
    ->Args({1, 36, 1})
    ->Args({1, 44, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
