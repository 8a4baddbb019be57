#pragma once
// Items made on one thread and handled on a second one in batches, so that making and handling
// run side by side: a reader that steps through a database hands rows to a thread that builds
// from them. Items are handled in the order they were added. Without a second thread (it could
// not be started) each batch is handled on the adding thread as it fills.
//
// The adding thread must not touch what the handler changes until Finish has returned.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

template <typename T>
class TBatchHandoff {
 public:
  using THandler = std::function<void(std::span<const T>)>;

  explicit TBatchHandoff(THandler handler, std::size_t batch_items = 4096)
      : handler_(std::move(handler)), batch_items_(batch_items == 0 ? 1 : batch_items) {
    filling_.reserve(batch_items_);
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // No second thread: the batches are handled where they are added.
    }
  }
  ~TBatchHandoff() { Stop(); }
  TBatchHandoff(const TBatchHandoff&) = delete;
  TBatchHandoff& operator=(const TBatchHandoff&) = delete;

  void Add(const T& item) {
    filling_.push_back(item);
    if (filling_.size() == batch_items_) Hand();
  }

  // Hands over the last items and waits until every item is handled. An exception the handler
  // let out is raised here; the items after it were not handled.
  void Finish() {
    Hand();
    Stop();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void Hand() {
    if (filling_.empty()) return;
    if (!worker_.joinable()) {
      if (!failure_) {
        try {
          handler_(filling_);
        } catch (...) {
          failure_ = std::current_exception();
        }
      }
      filling_.clear();
      return;
    }
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !has_waiting_ || failed_; });
      if (!failed_) {
        std::swap(waiting_, filling_);
        has_waiting_ = true;
      }
    }
    changed_.notify_all();
    filling_.clear();
  }

  void Stop() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  void Work() {
    std::vector<T> batch;
    batch.reserve(batch_items_);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return has_waiting_ || stopping_; });
        if (!has_waiting_) return;
        std::swap(batch, waiting_);
        has_waiting_ = false;
      }
      changed_.notify_all();
      try {
        handler_(batch);
      } catch (...) {
        {
          std::lock_guard lock(mutex_);
          failure_ = std::current_exception();
          failed_ = true;
        }
        changed_.notify_all();
        return;
      }
      batch.clear();
    }
  }

  THandler handler_;
  std::size_t batch_items_;
  std::vector<T> filling_;  // the adding thread's batch
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> waiting_;  // handed over, not yet taken by the worker
  bool has_waiting_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last: started once everything above is made
};
