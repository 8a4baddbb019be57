#include "foundation/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/hoardex_thread.h"
#include "platform/base/errors.h"
#include "tests/support/hang_limit.h"

namespace {

using namespace std::chrono_literals;

// What the handlers saw. Shared by pointer with the handlers and items, so a worker that
// finishes after a test has ended touches nothing freed.
struct Journal {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> started;  // item kinds in the order their handler began
  std::set<TPoolThread*> workers;
  int finished = 0;
  int freed = 0;
  int running = 0;
  int most_running = 0;
  TEvent gate{true, false};  // items of kind 0 wait for it

  void Note(std::function<void()> change) {
    std::lock_guard guard(lock);
    change();
    changed.notify_all();
  }
  // Waits until the condition holds; false after kHungAfter (a hang).
  bool WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, kHungAfter, condition);
  }
};

class TestItem : public TWorkDataObj {
 public:
  TestItem(std::shared_ptr<Journal> journal, int kind, bool duplicates = false)
      : journal_(std::move(journal)), duplicates_(duplicates) {
    Kind = kind;
  }
  ~TestItem() override {
    journal_->Note([&] { ++journal_->freed; });
  }
  bool IsSameWork(const TWorkDataObj& other, bool /*running*/) const override {
    return duplicates_ && other.Kind == Kind;
  }

 private:
  std::shared_ptr<Journal> journal_;
  bool duplicates_;
};

// A handler that notes each item; kind 0 waits for the gate, kind 99 raises.
TWorkEnv Recorder(std::shared_ptr<Journal> journal) {
  return [journal](TQuickThreadPool*, TWorkDataObj* item, TPoolThread* thread) {
    journal->Note([&] {
      journal->started.push_back(item->Kind);
      journal->workers.insert(thread);
      journal->most_running = std::max(journal->most_running, ++journal->running);
    });
    if (item->Kind == 0) journal->gate.WaitFor(kHungAfterMs);
    journal->Note([&] {
      --journal->running;
      ++journal->finished;
    });
    if (item->Kind == 99) throw Exception("handler failed");
  };
}

class ThreadPool : public testing::Test {
 protected:
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  TQuickThreadPool pool_;

  void SetUp() override { pool_.SetWorkEnv(Recorder(journal_)); }
  void TearDown() override { journal_->gate.SetEvent(); }

  bool Add(int kind, bool at_front = false, std::uint8_t flags = 0, bool duplicates = false) {
    return pool_.AddWork(std::make_unique<TestItem>(journal_, kind, duplicates), flags, at_front);
  }
  bool WaitForStarted(std::size_t count) {
    return journal_->WaitUntil([&] { return journal_->started.size() >= count; });
  }
  bool WaitForFreed(int count) {
    return journal_->WaitUntil([&] { return journal_->freed >= count; });
  }
  int Freed() {
    std::lock_guard guard(journal_->lock);
    return journal_->freed;
  }
  std::vector<int> Started() {
    std::lock_guard guard(journal_->lock);
    return journal_->started;
  }
};

}  // namespace

TEST_F(ThreadPool, OneWorkerKeepsQueueOrderAndAtFrontRunsNext) {
  pool_.SetThreadCount(1);
  EXPECT_EQ(pool_.ThreadCount(), 1);
  Add(0);  // holds the worker until every other item is queued
  ASSERT_TRUE(WaitForStarted(1));
  for (int kind = 1; kind <= 5; ++kind) Add(kind);
  Add(6, true);
  EXPECT_EQ(pool_.TaskCount(), 6);
  journal_->gate.SetEvent();
  ASSERT_TRUE(WaitForFreed(7));
  EXPECT_EQ(Started(), (std::vector<int>{0, 6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(pool_.TaskCount(), 0);
}

TEST_F(ThreadPool, TwoWorkersRunTwoItemsAtOnce) {
  pool_.SetThreadCount(2);
  Add(0);
  Add(0);
  ASSERT_TRUE(WaitForStarted(2));  // both began before either was let go
  journal_->gate.SetEvent();
  ASSERT_TRUE(WaitForFreed(2));
  EXPECT_EQ(journal_->most_running, 2);
  EXPECT_EQ(journal_->workers.size(), 2u);
}

TEST_F(ThreadPool, PausedItemsWaitAndRunOnResume) {
  pool_.SetThreadCount(2);
  pool_.SetPoolStatus(psPause);
  EXPECT_EQ(pool_.PoolStatus(), psPause);
  Add(1);
  Add(2);
  std::this_thread::sleep_for(30ms);  // time for a worker that would wrongly start an item
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(pool_.TaskCount(), 2);
  pool_.SetPoolStatus(psWorking);
  ASSERT_TRUE(WaitForFreed(2));
  EXPECT_EQ(Started().size(), 2u);
}

TEST_F(ThreadPool, StoppedPoolRefusesWorkAndFreesWhatWaited) {
  pool_.SetThreadCount(1);
  Add(0);
  ASSERT_TRUE(WaitForStarted(1));
  Add(1);
  Add(2);
  pool_.SetPoolStatus(psStop);
  EXPECT_EQ(pool_.TaskCount(), 0);
  EXPECT_TRUE(WaitForFreed(2));  // the two waiting items, freed by the stop

  try {
    Add(3);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Pool is stoped,Please start at first");
  }
  EXPECT_EQ(Freed(), 3);  // the refused item went with the call

  journal_->gate.SetEvent();  // the running item goes on to its end
  ASSERT_TRUE(WaitForFreed(4));
  pool_.SetPoolStatus(psWorking);
  EXPECT_TRUE(Add(3));
  ASSERT_TRUE(WaitForFreed(5));
  EXPECT_EQ(Started(), (std::vector<int>{0, 3}));
}

TEST_F(ThreadPool, AThrowingHandlerLeavesTheWorkerRunning) {
  pool_.SetThreadCount(1);
  Add(99);
  Add(1);
  ASSERT_TRUE(WaitForFreed(2));
  EXPECT_EQ(Started(), (std::vector<int>{99, 1}));
  EXPECT_EQ(pool_.ThreadCount(), 1);
}

TEST_F(ThreadPool, DuplicatesAreDroppedOnlyWhenItemsSaySo) {
  pool_.SetThreadCount(1);
  Add(0, false, 0, true);
  ASSERT_TRUE(WaitForStarted(1));
  // Base behaviour: flags 3 drop nothing, since items are never the same work.
  EXPECT_TRUE(Add(5, false, kDropIfQueued | kDropIfRunning));
  EXPECT_TRUE(Add(5, false, kDropIfQueued | kDropIfRunning));
  // Items that know their duplicates.
  EXPECT_TRUE(Add(7, false, 0, true));
  EXPECT_FALSE(Add(0, false, kDropIfRunning, true));  // the same as the running one
  EXPECT_TRUE(Add(0, false, kDropIfQueued, true));    // only queued ones are compared
  EXPECT_FALSE(Add(7, true, kDropIfQueued, true));    // the queued 7 moves to the front
  EXPECT_EQ(Freed(), 2);
  journal_->gate.SetEvent();
  ASSERT_TRUE(WaitForFreed(7));
  EXPECT_EQ(Started(), (std::vector<int>{0, 7, 5, 5, 0}));
}

TEST_F(ThreadPool, NoWorkersLeaveItemsWaitingUntilWorkersCome) {
  pool_.SetThreadCount(2);
  pool_.SetThreadCount(0);
  EXPECT_EQ(pool_.ThreadCount(), 0);
  Add(1);
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(Started().empty());
  pool_.SetThreadCount(1);
  ASSERT_TRUE(WaitForFreed(1));
  EXPECT_EQ(Started(), (std::vector<int>{1}));
}

TEST_F(ThreadPool, ThreadModeDealsItemsToTheWorkersInTurn) {
  pool_.SetWorkFromMode(wfmFromThread);
  try {
    Add(1);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No Thread Runing");
  }
  EXPECT_EQ(Freed(), 1);  // the temporary item went with the failed call
  pool_.SetThreadCount(2);
  Add(0);
  Add(0);
  ASSERT_TRUE(WaitForStarted(2));
  EXPECT_EQ(journal_->workers.size(), 2u);  // one item each, held at the gate together
  journal_->gate.SetEvent();
  ASSERT_TRUE(WaitForFreed(3));
}

TEST(ThreadPoolLife, FreeingAPoolFreesItsWaitingItemsAndStartsNoMore) {
  auto journal = std::make_shared<Journal>();
  {
    TQuickThreadPool pool;
    pool.SetWorkEnv(Recorder(journal));
    pool.SetThreadCount(1);
    pool.AddWork(std::make_unique<TestItem>(journal, 0));
    ASSERT_TRUE(journal->WaitUntil([&] { return journal->started.size() == 1; }));
    pool.AddWork(std::make_unique<TestItem>(journal, 1));
    pool.AddWork(std::make_unique<TestItem>(journal, 2));
  }
  EXPECT_TRUE(journal->WaitUntil([&] { return journal->freed == 2; }));
  journal->gate.SetEvent();  // the running item finishes after its pool went
  EXPECT_TRUE(journal->WaitUntil([&] { return journal->freed == 3; }));
  std::lock_guard guard(journal->lock);
  EXPECT_EQ(journal->started, (std::vector<int>{0}));
}

TEST(HoardexThread, RunsTheMethodOnceWithItsArguments) {
  struct Seen {
    std::mutex lock;
    std::condition_variable done;
    int calls = 0;
    bool had_thread = false;
    TFrame* frame = nullptr;
    int value = 0;
  };
  auto seen = std::make_shared<Seen>();
  int page = 0;
  TFrame* frame = reinterpret_cast<TFrame*>(&page);
  THoardexThread::Create(frame, [seen](THoardexThread* thread, TFrame* f, int value) {
    std::lock_guard guard(seen->lock);
    ++seen->calls;
    seen->had_thread = thread != nullptr;
    seen->frame = f;
    seen->value = value;
    seen->done.notify_all();
  }, 42);
  {
    std::unique_lock guard(seen->lock);
    ASSERT_TRUE(seen->done.wait_for(guard, kHungAfter, [&] { return seen->calls == 1; }));
    EXPECT_TRUE(seen->had_thread);
    EXPECT_EQ(seen->frame, frame);
    EXPECT_EQ(seen->value, 42);
  }

  // A method that raises ends its thread quietly, and the thread frees itself (with the
  // method, the last holder of the token).
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  THoardexThread::Create(nullptr, [token](THoardexThread*, TFrame*, int) { throw Exception("job failed"); }, 0);
  token.reset();
  for (const auto hung = std::chrono::steady_clock::now() + kHungAfter; !watch.expired() && std::chrono::steady_clock::now() < hung;) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watch.expired());
}
