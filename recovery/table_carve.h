#pragma once
// Carving one table on several threads with a carver of the table's per thread. A carver is
// made from an engine and its arguments; each list argument (a std::vector the carver appends
// its records to) is its output, every other argument a setting. A worker's carver gets lists
// of its own and the same settings; the records its pages gave are moved to the caller's lists
// in page order, so that the lists hold what one thread would have put there. Every carver
// notes one cut-off flag (Truncated) per record it adds, to whichever list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "recovery/parser_info.h"

namespace table_carve_detail {

template <typename T>
struct TIsList : std::false_type {};
template <typename T, typename A>
struct TIsList<std::vector<T, A>> : std::true_type {};

// A worker's own copy of an argument: an empty list for a list, the setting itself otherwise.
template <typename T>
T WorkerArgument(const T& value) {
  if constexpr (TIsList<T>::value) {
    return T();
  } else {
    return value;
  }
}

// What a batch keeps of an argument: the list itself, nothing for a setting.
struct TNoList {};
template <typename T>
using TListOf = std::conditional_t<TIsList<T>::value, T, TNoList>;

template <typename T>
std::size_t ListSize(const T& value) {
  if constexpr (TIsList<T>::value) {
    return value.size();
  } else {
    return 0;
  }
}

}  // namespace table_carve_detail

template <typename TCarver, typename... TArgs>
class TTableCarve {
 public:
  template <typename... TPassed>
  static std::vector<bool> Run(TParserInfo& engine, int threads, TPassed&&... args) {
    TCarver carver(engine, args...);
    std::vector<std::unique_ptr<TWorker>> workers;
    // The records of each run of pages, closed by the worker that carved it and taken over
    // in order; a batch is dropped once taken.
    std::vector<TBatch> batches;
    TCarveWorkers carve;
    carve.threads = threads > 0 ? threads : CarveThreads(engine.Image().size());
    carve.bind = [&](int /*worker*/, TParserInfo& worker_engine) {
      auto worker = std::make_unique<TWorker>(TWorker{{table_carve_detail::WorkerArgument<TArgs>(args)...}, {}, {}});
      worker->carver = std::apply(
          [&](auto&... own) { return std::make_unique<TCarver>(worker_engine, own...); }, worker->own);
      workers.push_back(std::move(worker));
    };
    carve.open = [&](std::size_t count, std::size_t records) {
      batches.clear();
      batches.resize(count);
      // Room for the records expected at once: the lists do not grow (and copy themselves)
      // record by record while the batches come in. Room not filled costs no memory.
      carver.Truncated.reserve(carver.Truncated.size() + records);
      std::apply([records](auto&... list) { (ReserveList(list, records), ...); }, std::forward_as_tuple(args...));
    };
    carve.count = [&](int w) { return workers[static_cast<std::size_t>(w)]->Mark(); };
    carve.close = [&](int w, std::size_t b) {
      TWorker& worker = *workers[static_cast<std::size_t>(w)];
      TBatch& batch = batches[b];
      batch.truncated = std::move(worker.carver->Truncated);
      worker.carver->Truncated.clear();
      batch.marks = std::move(worker.marks);
      worker.marks.clear();
      std::apply([&batch](auto&... list) { batch.lists = {TakeList(list)...}; }, worker.own);
    };
    carve.take = [&](std::size_t b, std::size_t begin, std::size_t end) {
      TBatch& batch = batches[b];
      const TMark& from = batch.MarkAt(begin);
      const TMark& to = batch.MarkAt(end);
      carver.Truncated.insert(carver.Truncated.end(), batch.truncated.begin() + static_cast<std::ptrdiff_t>(begin),
                              batch.truncated.begin() + static_cast<std::ptrdiff_t>(end));
      MoveRecords(std::forward_as_tuple(args...), batch.lists, from.sizes, to.sizes,
                  std::index_sequence_for<TArgs...>());
    };
    carve.drop = [&](std::size_t b) { batches[b] = TBatch{}; };
    engine.ParseTable(carve);
    engine.SetStartFinder(nullptr);
    engine.SetRecordParser(nullptr);
    return std::move(carver.Truncated);
  }

 private:
  using TSizes = std::array<std::size_t, sizeof...(TArgs)>;
  // The sizes of a worker's lists when it had added `records` records.
  struct TMark {
    std::size_t records;
    TSizes sizes;
  };
  // The first mark at that record count: marks with the same record count have the same
  // sizes, since every record adds one flag.
  static const TMark& MarkAt(const std::vector<TMark>& marks, std::size_t records) {
    return *std::lower_bound(marks.begin(), marks.end(), records,
                             [](const TMark& mark, std::size_t value) { return mark.records < value; });
  }
  struct TWorker {
    std::tuple<TArgs...> own;
    std::unique_ptr<TCarver> carver;
    std::vector<TMark> marks;  // in the order the worker made them since its last batch: records never fall

    std::size_t Mark() {
      const std::size_t records = carver->Truncated.size();
      marks.push_back({records, std::apply([](const auto&... list) { return TSizes{table_carve_detail::ListSize(list)...}; }, own)});
      return records;
    }
  };
  // The records of one batch: the worker's lists as they were (a setting's place is empty).
  struct TBatch {
    std::tuple<table_carve_detail::TListOf<TArgs>...> lists;
    std::vector<bool> truncated;
    std::vector<TMark> marks;

    const TMark& MarkAt(std::size_t records) const { return TTableCarve::MarkAt(marks, records); }
  };

  template <typename T>
  static table_carve_detail::TListOf<T> TakeList(T& value) {
    if constexpr (table_carve_detail::TIsList<T>::value) {
      T taken = std::move(value);
      value.clear();
      return taken;
    } else {
      return {};
    }
  }

  template <typename T>
  static void ReserveList(T& value, std::size_t records) {
    if constexpr (table_carve_detail::TIsList<std::remove_cvref_t<T>>::value) value.reserve(value.size() + records);
  }

  template <typename TMain, std::size_t... I>
  static void MoveRecords(TMain&& main, std::tuple<table_carve_detail::TListOf<TArgs>...>& own, const TSizes& from,
                          const TSizes& to, std::index_sequence<I...>) {
    (MoveList<I>(std::get<I>(main), std::get<I>(own), from[I], to[I]), ...);
  }

  template <std::size_t I, typename TTarget, typename TList>
  static void MoveList(TTarget& target, TList& list, std::size_t begin, std::size_t end) {
    if constexpr (table_carve_detail::TIsList<TList>::value) {
      target.insert(target.end(), std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(begin)),
                    std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(end)));
    }
  }
};
