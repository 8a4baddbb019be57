#include "foundation/thread_pool.h"

#include <algorithm>
#include <mutex>

#include "foundation/log.h"
#include "platform/base/errors.h"
#include "platform/base/exception_text.h"

namespace {

constexpr std::int64_t kMaxSemaphoreCount = 2147483647;

// Frees the items of a queue last first, as they were queued.
void FreeItems(std::deque<std::unique_ptr<TWorkDataObj>>& queue) {
  while (!queue.empty()) queue.pop_back();
}

void Drain(TSemaphore& semaphore) {
  while (semaphore.WaitFor(0) == wrSignaled) {
  }
}

}  // namespace

// What the workers share with the pool. Workers hold it by shared pointer, so a worker that is
// still finishing an item when the pool is freed never touches freed memory.
class TPoolCore {
 public:
  TSemaphore request{0, kMaxSemaphoreCount};
  TCriticalSection queue_lock;
  std::deque<std::unique_ptr<TWorkDataObj>> queue;  // taken from the front
  bool closed = false;                               // the pool is being freed (under queue_lock)
  std::atomic<TPoolStatus> status{psWorking};

  std::unique_ptr<TWorkDataObj> Pop() {
    std::lock_guard guard(queue_lock);
    if (closed || queue.empty()) return nullptr;
    std::unique_ptr<TWorkDataObj> item = std::move(queue.front());
    queue.pop_front();
    return item;
  }

  void SetHandler(TQuickThreadPool* pool, TWorkEnv handler) {
    std::lock_guard guard(handler_lock_);
    owner_ = pool;
    work_env_ = std::move(handler);
  }
  // A copy, so the handler can be replaced while a worker runs it.
  TWorkEnv Handler(TQuickThreadPool*& pool) const {
    std::lock_guard guard(handler_lock_);
    pool = owner_;
    return work_env_;
  }

 private:
  mutable std::mutex handler_lock_;
  TQuickThreadPool* owner_ = nullptr;
  TWorkEnv work_env_;
};

bool TWorkDataObj::IsSameWork(const TWorkDataObj& /*other*/, bool /*running*/) const { return false; }

// --- TQuickThreadPool -----------------------------------------------------------------------

TQuickThreadPool::TQuickThreadPool() : core_(std::make_shared<TPoolCore>()) { core_->SetHandler(this, nullptr); }

TQuickThreadPool::~TQuickThreadPool() {
  {
    std::lock_guard guard(thread_list_lock_);
    for (auto it = threads_.rbegin(); it != threads_.rend(); ++it) (*it)->Stop(false);
    threads_.clear();
  }
  core_->SetHandler(nullptr, nullptr);
  std::lock_guard guard(core_->queue_lock);
  core_->closed = true;
  FreeItems(core_->queue);
}

bool TQuickThreadPool::AddWork(std::unique_ptr<TWorkDataObj> item, std::uint8_t flags, bool at_front) {
  if (!item) return false;
  if (core_->status == psStop) throw Exception("Pool is stoped,Please start at first");

  if (work_from_mode_ == wfmFromThread) {
    std::lock_guard guard(thread_list_lock_);
    if (threads_.empty()) throw Exception("No Thread Runing");
    if (next_thread_ >= threads_.size()) next_thread_ = 0;
    TPoolThread* thread = threads_[next_thread_];
    {
      std::lock_guard own_guard(thread->own_queue_lock_);
      if (at_front) {
        thread->own_queue_.push_front(std::move(item));
      } else {
        thread->own_queue_.push_back(std::move(item));
      }
    }
    thread->own_semaphore_.Release(1);
    ++next_thread_;
    return true;
  }

  if (flags & kDropIfRunning) {
    std::lock_guard guard(thread_list_lock_);
    for (TPoolThread* thread : threads_) {
      std::lock_guard running_guard(thread->running_lock_);
      if (thread->running_item_ && item->IsSameWork(*thread->running_item_, true)) {
        item.reset();
        return false;
      }
    }
  }

  std::lock_guard guard(core_->queue_lock);
  if (flags & kDropIfQueued) {
    auto& queue = core_->queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (item->IsSameWork(**it, false)) {
        if (at_front) std::rotate(queue.begin(), it, it + 1);
        item.reset();
        return false;
      }
    }
  }
  if (at_front) {
    core_->queue.push_front(std::move(item));
  } else {
    core_->queue.push_back(std::move(item));
  }
  core_->request.Release(1);
  return true;
}

int TQuickThreadPool::ThreadCount() const {
  std::lock_guard guard(thread_list_lock_);
  return static_cast<int>(threads_.size());
}

void TQuickThreadPool::SetThreadCount(int n) {
  if (n < 0) n = 0;
  std::lock_guard guard(thread_list_lock_);
  // Workers free themselves when they end; the list only points at the running ones.
  while (threads_.size() < static_cast<std::size_t>(n)) threads_.push_back(new TPoolThread(core_));
  while (threads_.size() > static_cast<std::size_t>(n)) {
    // The thread may free itself as soon as it is stopped: only its pointer is used after.
    threads_.front()->Stop(false);
    threads_.erase(threads_.begin());
  }
}

TPoolStatus TQuickThreadPool::PoolStatus() const { return core_->status; }

void TQuickThreadPool::SetPoolStatus(TPoolStatus status) {
  if (core_->status.exchange(status) == status) return;
  std::lock_guard guard(thread_list_lock_);
  if (status == psWorking) {
    std::size_t waiting;
    {
      std::lock_guard queue_guard(core_->queue_lock);
      waiting = core_->queue.size();
    }
    if (waiting > 0) core_->request.Release(static_cast<std::int64_t>(waiting));
    for (TPoolThread* thread : threads_) thread->ReleaseOwn(false);
    return;
  }
  Drain(core_->request);
  for (TPoolThread* thread : threads_) thread->ReleaseOwn(true);
  if (status == psStop) {
    {
      std::lock_guard queue_guard(core_->queue_lock);
      FreeItems(core_->queue);
    }
    for (TPoolThread* thread : threads_) thread->ClearOwn();
  }
}

int TQuickThreadPool::TaskCount() const {
  std::lock_guard guard(core_->queue_lock);
  return static_cast<int>(core_->queue.size());
}

TWorkEnv TQuickThreadPool::WorkEnv() const {
  TQuickThreadPool* pool;
  return core_->Handler(pool);
}

void TQuickThreadPool::SetWorkEnv(TWorkEnv handler) { core_->SetHandler(this, std::move(handler)); }

// --- TPoolThread ----------------------------------------------------------------------------

TPoolThread::TPoolThread(std::shared_ptr<TPoolCore> core) : TTerminateHWNDThread(false), core_(std::move(core)) {
  SetFreeOnTerminate(true);
  AfterConstruction();
}

TPoolThread::~TPoolThread() {
  // Items dealt to this worker alone that it did not reach.
  std::lock_guard guard(own_queue_lock_);
  FreeItems(own_queue_);
}

void TPoolThread::Execute() {
  while (!Terminated()) {
    // The terminate event comes first, so a stopped worker never takes another item.
    const int signalled = WaitForMultipleObjects({&TerminateEvent(), &core_->request, &own_semaphore_});
    if (signalled <= 0) break;
    if (Terminated()) {
      // Stopped without the event: hand the signal on to another worker.
      (signalled == 1 ? core_->request : own_semaphore_).Release(1);
      break;
    }
    if (core_->status != psWorking) continue;  // the signal is used up; resuming gives it again
    std::unique_ptr<TWorkDataObj> item = signalled == 1 ? core_->Pop() : PopOwn();
    if (item) Carry(std::move(item));
  }
}

std::unique_ptr<TWorkDataObj> TPoolThread::PopOwn() {
  std::lock_guard guard(own_queue_lock_);
  if (own_queue_.empty()) return nullptr;
  std::unique_ptr<TWorkDataObj> item = std::move(own_queue_.front());
  own_queue_.pop_front();
  return item;
}

void TPoolThread::Carry(std::unique_ptr<TWorkDataObj> item) {
  TWorkDataObj* work = item.get();
  {
    std::lock_guard guard(running_lock_);
    running_item_ = std::move(item);
  }
  TQuickThreadPool* pool;
  const TWorkEnv handler = core_->Handler(pool);
  if (handler) {
    try {
      handler(pool, work, this);
    } catch (...) {
      // Handlers are to catch their own errors; one that did not must not end the worker.
      WriteLog("Thread pool: a work item failed: " + CurrentExceptionMessage());
    }
  }
  std::lock_guard guard(running_lock_);
  running_item_.reset();
}

void TPoolThread::ReleaseOwn(bool drain) {
  if (drain) {
    Drain(own_semaphore_);
    return;
  }
  std::size_t waiting;
  {
    std::lock_guard guard(own_queue_lock_);
    waiting = own_queue_.size();
  }
  if (waiting > 0) own_semaphore_.Release(static_cast<std::int64_t>(waiting));
}

void TPoolThread::ClearOwn() {
  std::lock_guard guard(own_queue_lock_);
  FreeItems(own_queue_);
}
