#pragma once
// How the backup tool tells the program how the backup goes: over the pipe (--pipe), or not
// at all (--backup --target, where only the exit code speaks).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/pipe_socket.h"

class TBackupReporter {
 public:
  virtual ~TBackupReporter() = default;
  // The percentage done (0 to 100); sent when it changed.
  virtual void Progress(int percent) = 0;
  // The backup failed with the code.
  virtual void Failure(std::uint32_t code, const std::string& description) = 0;
  // True once the program has gone (the pipe closed): the backup should stop.
  virtual bool Cancelled() const { return false; }
};

// Reports nothing (the newer start mode).
class TSilentReporter : public TBackupReporter {
 public:
  void Progress(int) override {}
  void Failure(std::uint32_t, const std::string&) override {}
};

class TPipeReporter : public TBackupReporter {
 public:
  // Connects to the program's pipe (its socket path), waiting up to timeout_ms; null when it
  // does not answer.
  static std::unique_ptr<TPipeReporter> Connect(const std::string& socket_path, int timeout_ms);
  // Stops the heartbeat and closes the pipe.
  ~TPipeReporter() override;

  // Reads the program's request: the UDID to back up, or the failure code (kBackupToolBadRequest).
  bool ReadRequest(std::string& udid, std::uint32_t& error);

  void Progress(int percent) override;
  void Failure(std::uint32_t code, const std::string& description) override;
  bool Cancelled() const override { return cancelled_ || connection_->PeerClosed(); }

  // Repeats the last percentage every interval_ms while nothing else was sent.
  void StartHeartbeat(int interval_ms);
  // Sends one message as it stands (a property list's XML).
  bool SendMessage(const std::string& xml);
  // Announces a message longer than the program accepts (a faulty tool, for tests).
  bool SendOversizedMessage();

 private:
  explicit TPipeReporter(std::unique_ptr<TPipeConnection> connection);
  bool SendLocked(const std::string& xml);
  void StopHeartbeat();

  std::unique_ptr<TPipeConnection> connection_;
  std::mutex send_lock_;  // the connection and the fields below
  int last_percent_ = -1;
  std::chrono::steady_clock::time_point last_sent_;
  std::atomic<bool> cancelled_{false};

  std::mutex heartbeat_lock_;
  std::condition_variable heartbeat_wake_;
  bool heartbeat_stop_ = false;
  std::thread heartbeat_;
};

// The XML of a progress message, of a failure message.
std::string BackupProgressMessage(int percent);
std::string BackupFailureMessage(std::uint32_t code, const std::string& description);
// A progress message that also carries an error code (which the program must read as progress).
std::string BackupBothKeysMessage(int percent, std::uint32_t code);
