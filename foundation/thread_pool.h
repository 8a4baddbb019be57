#pragma once
// A small pool of worker threads fed with work items.
//
// Work items (derived from TWorkDataObj) belong to the pool from AddWork on; a worker calls the
// pool's WorkEnv handler with each item and frees the item afterwards. An exception that a
// handler lets out is logged and the worker goes on with the next item.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/terminate_thread.h"
#include "platform/base/sync_objects.h"
#include "platform/base/tobject.h"

// Base class of the pool's work items.
class TWorkDataObj : public TObject {
 public:
  // What the item asks for; the program's pages use it as the kind of request.
  int Kind = 0;

  // Whether this item duplicates another: a queued one, or with running set the one a worker
  // is carrying out. AddWork asks this to drop duplicates (flags 1 and 2); the base class
  // answers false, so nothing is dropped unless an item class says otherwise.
  virtual bool IsSameWork(const TWorkDataObj& other, bool running) const;
};

enum TPoolStatus { psWorking = 0, psPause = 1, psStop = 2 };
// wfmFromPool: one queue shared by all workers. wfmFromThread: items are dealt to the
// workers' own queues in turn.
enum TWorkFromMode { wfmFromPool = 0, wfmFromThread = 1 };

class TQuickThreadPool;
class TPoolThread;
class TPoolCore;

// (Sender, work item, worker): carries out one item on a worker thread.
using TWorkEnv = std::function<void(TQuickThreadPool* sender, TWorkDataObj* work_data, TPoolThread* thread)>;

// AddWork flags.
constexpr std::uint8_t kDropIfQueued = 1;   // drop the new item when a queued one is the same work
constexpr std::uint8_t kDropIfRunning = 2;  // drop the new item when a running one is the same work

class TQuickThreadPool : public TObject {
 public:
  // No workers yet (ThreadCount 0), psWorking, wfmFromPool.
  TQuickThreadPool();
  // Stops every worker and frees the queued items. It does not wait: a worker that carries
  // out an item finishes it first, so a handler must not rely on the pool (its Sender) still
  // existing once the owner began to free it. No further item starts.
  ~TQuickThreadPool() override;
  TQuickThreadPool(const TQuickThreadPool&) = delete;
  TQuickThreadPool& operator=(const TQuickThreadPool&) = delete;

  // Queues an item (at the front with at_front) and wakes a worker; true when it was queued,
  // false when it was dropped as a duplicate (see the flags; the item is then freed). Raises
  // Exception "Pool is stoped,Please start at first" when the pool is stopped, and "No Thread
  // Runing" in wfmFromThread mode without workers; the item is then freed with the call.
  // May be called from any thread, the pool's own workers included.
  bool AddWork(std::unique_ptr<TWorkDataObj> item, std::uint8_t flags = 0, bool at_front = false);

  int ThreadCount() const;
  // Starts new workers, or stops the oldest ones (each after its current item) until n remain.
  void SetThreadCount(int n);

  TPoolStatus PoolStatus() const;
  // psPause and psStop hold back the waiting items (psStop also frees them); psWorking lets
  // them run again. An item that is running goes on to its end.
  void SetPoolStatus(TPoolStatus status);

  TWorkFromMode WorkFromMode() const { return work_from_mode_; }
  void SetWorkFromMode(TWorkFromMode mode) { work_from_mode_ = mode; }

  // The number of items waiting in the pool queue.
  int TaskCount() const;

  TWorkEnv WorkEnv() const;
  void SetWorkEnv(TWorkEnv handler);

 private:
  std::shared_ptr<TPoolCore> core_;
  mutable TCriticalSection thread_list_lock_;
  std::vector<TPoolThread*> threads_;  // oldest first; each frees itself when it ends
  std::size_t next_thread_ = 0;
  std::atomic<TWorkFromMode> work_from_mode_{wfmFromPool};
};

// A worker of a pool. It frees itself when it ends.
class TPoolThread final : public TTerminateHWNDThread {
 public:
  ~TPoolThread() override;

 protected:
  void Execute() override;

 private:
  friend class TQuickThreadPool;
  explicit TPoolThread(std::shared_ptr<TPoolCore> core);

  std::unique_ptr<TWorkDataObj> PopOwn();
  void Carry(std::unique_ptr<TWorkDataObj> item);
  void ReleaseOwn(bool drain);
  void ClearOwn();

  std::shared_ptr<TPoolCore> core_;
  TSemaphore own_semaphore_{0, 2147483647};
  TCriticalSection own_queue_lock_;
  std::deque<std::unique_ptr<TWorkDataObj>> own_queue_;
  TCriticalSection running_lock_;
  std::unique_ptr<TWorkDataObj> running_item_;
};
