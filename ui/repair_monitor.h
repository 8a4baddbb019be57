#pragma once
// Keeps a program closed while a repair runs (iTunes would take the device away from the
// restore): ends every process started from that exact path, looking again every period until
// the repair ends or the monitor goes. It waits between looks instead of spinning.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Ends (SIGKILL) every process started from exactly that path, never this process itself.
void EndProcessesByPath(const std::string& program_path);

class TMonitorThread {
 public:
  // Starts watching at once; `running` is the flag that says the repair still runs. An empty
  // path watches nothing.
  TMonitorThread(std::string program_path, const std::atomic<bool>& running, int period_ms);
  // Stops and waits for the thread.
  ~TMonitorThread();
  TMonitorThread(const TMonitorThread&) = delete;
  TMonitorThread& operator=(const TMonitorThread&) = delete;

 private:
  void Run();

  const std::string program_path_;
  const std::atomic<bool>& running_;
  const int period_ms_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};
