// The carve's key tables (TKeyTable) against the flat hash tables of well-kept libraries, on
// the access pattern of the carve: the live tables filled once (row ids, and fingerprints of
// live records' heads), then a stream of candidates looked up in them, and the table of
// accepted records' fingerprints looked up and added to as candidates are accepted.
// Figures: nanoseconds per insert and per look-up, and heap bytes per key.
//   bench_key_table
// The look-up mix per live row is the one the carve benchmark's database (100,198 live rows)
// gives: 1.75 row-id look-ups (17% of them live), 0.29 look-ups of heads without a row id
// (10% live), 1.82 look-ups of accepted fingerprints (43% met before), 0.85 inserts into that
// table, which is made ready for 1.29 times the live rows. The library tables are built when
// their packages are there (Abseil's flat_hash_map and flat_hash_set from libabsl-dev, Boost's
// unordered_flat_map and unordered_flat_set from libboost1.81-dev; scripts/deps installs
// neither); the live tables, whose values are never read, are the libraries' sets.
#include "recovery/key_table.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "recovery/btree_page.h"

#ifdef TOVALIN_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#endif
#ifdef TOVALIN_BENCH_BOOST_UNORDERED
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#endif

namespace {

// Per live row, from the carve of the benchmark database.
constexpr double kRowIdLookups = 1.754;
constexpr double kRowIdHits = 0.172;
constexpr double kHeadLookups = 0.292;
constexpr double kHeadHits = 0.098;
constexpr double kAcceptedLookups = 1.822;
constexpr double kAcceptedHits = 0.434;
constexpr double kAcceptedInserts = 0.845;
constexpr double kAcceptedReserve = 1.288;

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A record head's fingerprint as the carve takes it: serial types and the first body bytes.
std::uint64_t HeadKey(std::uint64_t row, std::uint64_t salt) {
  std::array<std::uint8_t, 40> bytes{0x06, 0x17, 0x35, 0x01, 0x13};
  std::memcpy(bytes.data() + 8, &row, sizeof row);
  std::memcpy(bytes.data() + 16, &salt, sizeof salt);
  return FingerprintBytes(bytes);
}

// The keys and the look-up streams for a table of `live` rows.
struct TPattern {
  std::vector<std::uint64_t> live_ids;    // about half of the row ids 1..2*live, the others deleted
  std::vector<std::uint64_t> live_heads;  // one per live row
  std::vector<std::uint64_t> id_lookups;
  std::vector<std::uint64_t> head_lookups;
  struct TAccepted {
    std::uint64_t fingerprint;
    std::int64_t row_id;
    bool insert;  // the candidate is accepted when the look-up misses
  };
  std::vector<TAccepted> accepted;
  std::size_t accepted_reserve = 0;
};

TPattern MakePattern(std::size_t live) {
  TPattern pattern;
  std::uint64_t state = live;
  std::vector<std::uint64_t> deleted_ids;
  for (std::uint64_t id = 1; pattern.live_ids.size() < live; ++id)
    ((SplitMix(state) & 1) != 0 ? pattern.live_ids : deleted_ids).push_back(id);
  for (std::size_t i = 0; i < live; ++i) pattern.live_heads.push_back(HeadKey(pattern.live_ids[i], 1));
  const auto pick = [&state](const std::vector<std::uint64_t>& keys) { return keys[SplitMix(state) % keys.size()]; };
  const auto chance = [&state](double p) { return static_cast<double>(SplitMix(state) >> 11) * 0x1p-53 < p; };
  const auto count = [live](double per_row) { return static_cast<std::size_t>(per_row * static_cast<double>(live)); };
  for (std::size_t i = 0; i < count(kRowIdLookups); ++i)
    pattern.id_lookups.push_back(chance(kRowIdHits) ? pick(pattern.live_ids) : pick(deleted_ids));
  for (std::size_t i = 0; i < count(kHeadLookups); ++i)
    pattern.head_lookups.push_back(chance(kHeadHits) ? pick(pattern.live_heads) : HeadKey(pick(deleted_ids), 1));
  // Accepted records are the deleted rows; a look-up that meets one is a copy of it.
  std::vector<TPattern::TAccepted> inserted;
  const double insert_share = kAcceptedInserts / (kAcceptedLookups * (1 - kAcceptedHits));
  for (std::size_t i = 0; i < count(kAcceptedLookups); ++i) {
    if (!inserted.empty() && chance(kAcceptedHits)) {
      TPattern::TAccepted copy = inserted[SplitMix(state) % inserted.size()];
      copy.insert = false;
      pattern.accepted.push_back(copy);
      continue;
    }
    const std::uint64_t row = pick(deleted_ids);
    const TPattern::TAccepted miss{HeadKey(row, i + 2), static_cast<std::int64_t>(row), chance(insert_share)};
    pattern.accepted.push_back(miss);
    if (miss.insert) inserted.push_back(miss);
  }
  pattern.accepted_reserve = count(kAcceptedReserve);
  return pattern;
}

const TPattern& Pattern(std::size_t live) {
  static std::map<std::size_t, TPattern> patterns;
  auto it = patterns.find(live);
  if (it == patterns.end()) it = patterns.emplace(live, MakePattern(live)).first;
  return it->second;
}

// The heap the process holds, in bytes (small blocks and mapped ones).
std::int64_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// Nanoseconds since an arbitrary start, for the figures per operation.
double NowNs() {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Each kind of table behind the calls the carve makes.
struct TOurs {
  struct TSet {
    TKeyTable table;
    void Reserve(std::size_t count) { table.Reserve(count); }
    void Insert(std::uint64_t key) { table.Insert(key); }
    bool Contains(std::uint64_t key) const { return table.Contains(key); }
  };
  struct TMap {
    TKeyTable table;
    void Reserve(std::size_t count) { table.Reserve(count); }
    void Insert(std::uint64_t key, std::int64_t value) { table.Insert(key, value); }
    const std::int64_t* Find(std::uint64_t key) const { return table.Find(key); }
  };
};

template <typename Set>
struct TLibrarySet {
  Set set;
  void Reserve(std::size_t count) { set.reserve(count); }
  void Insert(std::uint64_t key) { set.insert(key); }
  bool Contains(std::uint64_t key) const { return set.contains(key); }
};

template <typename Map>
struct TLibraryMap {
  Map map;
  void Reserve(std::size_t count) { map.reserve(count); }
  void Insert(std::uint64_t key, std::int64_t value) { map.try_emplace(key, value); }
  const std::int64_t* Find(std::uint64_t key) const {
    const auto it = map.find(key);
    return it != map.end() ? &it->second : nullptr;
  }
};

#ifdef TOVALIN_BENCH_ABSL
struct TAbseil {
  using TSet = TLibrarySet<absl::flat_hash_set<std::uint64_t>>;
  using TMap = TLibraryMap<absl::flat_hash_map<std::uint64_t, std::int64_t>>;
};
#endif
#ifdef TOVALIN_BENCH_BOOST_UNORDERED
struct TBoost {
  using TSet = TLibrarySet<boost::unordered_flat_set<std::uint64_t>>;
  using TMap = TLibraryMap<boost::unordered_flat_map<std::uint64_t, std::int64_t>>;
};
#endif

// The two live tables, sized once and filled as the engine fills them.
template <typename Tables>
struct TLive {
  typename Tables::TSet ids;
  typename Tables::TSet heads;
  explicit TLive(const TPattern& pattern) {
    ids.Reserve(pattern.live_ids.size());
    heads.Reserve(pattern.live_heads.size());
    for (std::size_t i = 0; i < pattern.live_ids.size(); ++i) {
      ids.Insert(pattern.live_ids[i]);
      heads.Insert(pattern.live_heads[i]);
    }
  }
};

// Filling the live tables: time per insert, heap bytes per key.
template <typename Tables>
void BM_LiveInsert(benchmark::State& state) {
  const TPattern& pattern = Pattern(static_cast<std::size_t>(state.range(0)));
  const auto keys = static_cast<double>(pattern.live_ids.size() + pattern.live_heads.size());
  std::int64_t bytes = 0;
  double ns = 0;
  for (auto _ : state) {
    const std::int64_t before = HeapBytes();
    const double start = NowNs();
    std::optional<TLive<Tables>> live(std::in_place, pattern);
    ns += NowNs() - start;
    state.PauseTiming();
    bytes = HeapBytes() - before;
    benchmark::DoNotOptimize(live);
    live.reset();
    state.ResumeTiming();
  }
  state.counters["insert_ns"] = ns / (keys * static_cast<double>(state.iterations()));
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / keys;
}

// The candidates' look-ups in the live tables: row ids, and heads of records without one.
template <typename Tables>
void BM_LiveLookup(benchmark::State& state) {
  const TPattern& pattern = Pattern(static_cast<std::size_t>(state.range(0)));
  const TLive<Tables> live(pattern);
  std::size_t hits = 0;
  double ns = 0;
  for (auto _ : state) {
    hits = 0;
    const double start = NowNs();
    for (const std::uint64_t id : pattern.id_lookups) hits += live.ids.Contains(id) ? 1 : 0;
    for (const std::uint64_t head : pattern.head_lookups) hits += live.heads.Contains(head) ? 1 : 0;
    ns += NowNs() - start;
    benchmark::DoNotOptimize(hits);
  }
  const auto lookups = static_cast<double>(pattern.id_lookups.size() + pattern.head_lookups.size());
  state.counters["lookup_ns"] = ns / (lookups * static_cast<double>(state.iterations()));
  state.counters["hit_share"] = static_cast<double>(hits) / lookups;
}

// The table of accepted records: made ready for the expected count, then each candidate's
// fingerprint looked up and, when the candidate is accepted, added with its row id.
template <typename Tables>
void BM_Accepted(benchmark::State& state) {
  const TPattern& pattern = Pattern(static_cast<std::size_t>(state.range(0)));
  std::int64_t bytes = 0;
  std::size_t hits = 0;
  std::size_t inserts = 0;
  double ns = 0;
  for (auto _ : state) {
    const std::int64_t before = HeapBytes();
    const double start = NowNs();
    std::optional<typename Tables::TMap> accepted(std::in_place);
    accepted->Reserve(pattern.accepted_reserve);
    hits = 0;
    inserts = 0;
    for (const TPattern::TAccepted& candidate : pattern.accepted) {
      const std::int64_t* seen = accepted->Find(candidate.fingerprint);
      if (seen != nullptr && *seen == candidate.row_id) {
        ++hits;
      } else if (candidate.insert) {
        accepted->Insert(candidate.fingerprint, candidate.row_id);
        ++inserts;
      }
    }
    ns += NowNs() - start;
    state.PauseTiming();
    bytes = HeapBytes() - before;
    benchmark::DoNotOptimize(accepted);
    accepted.reset();
    state.ResumeTiming();
  }
  const auto operations = static_cast<double>(pattern.accepted.size() + inserts);
  state.counters["op_ns"] = ns / (operations * static_cast<double>(state.iterations()));
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(pattern.accepted.size());
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(std::max<std::size_t>(inserts, 1));
}

// The live rows of the carve benchmark's database, and larger tables.
void LiveRows(benchmark::internal::Benchmark* b) {
  b->ArgName("live")->Arg(100198)->Arg(350000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

#define TOVALIN_KEY_TABLE_BENCHMARKS(Tables)                  \
  BENCHMARK_TEMPLATE(BM_LiveInsert, Tables)->Apply(LiveRows); \
  BENCHMARK_TEMPLATE(BM_LiveLookup, Tables)->Apply(LiveRows); \
  BENCHMARK_TEMPLATE(BM_Accepted, Tables)->Apply(LiveRows)

TOVALIN_KEY_TABLE_BENCHMARKS(TOurs);
#ifdef TOVALIN_BENCH_ABSL
TOVALIN_KEY_TABLE_BENCHMARKS(TAbseil);
#endif
#ifdef TOVALIN_BENCH_BOOST_UNORDERED
TOVALIN_KEY_TABLE_BENCHMARKS(TBoost);
#endif

}  // namespace

BENCHMARK_MAIN();
