/*
 * Kills the processes running from one program path, once or repeatedly from a thread that sleeps
 * between rounds and can be woken to stop.
 */
#include "ui/repair_monitor.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "foundation/processes.h"

void EndProcessesByPath(const std::string& program_path) {
  if (program_path.empty()) return;
  for (std::uint32_t pid : FindProcessesByPath(program_path)) {
    if (static_cast<pid_t>(pid) != getpid()) kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

// thread_ is the last member, so the lock and stop_ that Run uses are built before the thread
// starts.
TMonitorThread::TMonitorThread(std::string program_path, const std::atomic<bool>& running, int period_ms)
    : program_path_(std::move(program_path)), running_(running), period_ms_(period_ms), thread_([this] { Run(); }) {}

TMonitorThread::~TMonitorThread() {
  {
    std::lock_guard guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TMonitorThread::Run() {
  std::unique_lock lock(lock_);
  while (!stop_ && running_) {
    EndProcessesByPath(program_path_);
    wake_.wait_for(lock, std::chrono::milliseconds(period_ms_), [this] { return stop_; });
  }
}
