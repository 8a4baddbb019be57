#pragma once
// Records written back to a real device one call at a time, sent in one MobileSync session per
// run of records: the records of one data class for one device that follow each other go
// through the session the first of them opened. Each record is sent as a batch of its own
// that the device acknowledges (its identifier remapping), so each call still answers whether
// its record was taken. The session ends with the run: when a record of another class or
// device comes, when no record has come for a while, or when the library goes. A batch the
// device does not take ends the session; the record is then written in a session of its own,
// and when that works the later records go one session each as well. Private to the library.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devicebackup/mobilesync_entities.h"

namespace cdx {

// Builds the entities to send, given the records the device holds already (a dictionary of
// entities; null when the device sent none).
using TEntityBuilder = std::function<TOwnedPlist(plist_t device_records)>;

// Copies every entry of `from` into `into` (both dictionaries; anything else adds nothing).
void MergeEntities(plist_t into, plist_t from);

// One MobileSync conversation with a device. Every call answers 0 or a nonzero code (a
// CDX_MOBILESYNC_* code or a negative code of the device's service).
class TSyncChannel {
 public:
  virtual ~TSyncChannel() = default;
  // Starts the session of a data class and takes what the device tells first; its calendar
  // entities go into `known` (a dictionary). The device is then ready for records.
  virtual int Start(const char* data_class, plist_t known) = 0;
  // Sends entities (a dictionary) as one batch, the session's last one when `last`, and waits
  // for the device to take it; `mapping` receives the device's identifier remapping (or null).
  virtual int Send(plist_t entities, bool last, TOwnedPlist& mapping) = 0;
  virtual int Finish() = 0;
  // Ends a started session that cannot go on; the device keeps nothing of its open batch.
  virtual void Cancel() = 0;
};

// Connects to the device with that UDID ("" for the first one): 0 and a channel, or a code.
using TChannelOpener = std::function<int(const std::string& udid, std::unique_ptr<TSyncChannel>& channel)>;

class TSyncSessions {
 public:
  TSyncSessions(TChannelOpener open, std::chrono::milliseconds idle);
  ~TSyncSessions();
  TSyncSessions(const TSyncSessions&) = delete;
  TSyncSessions& operator=(const TSyncSessions&) = delete;

  // Writes one record's entities of the data class to the device: 0 when the device took it.
  int Write(const std::string& udid, const char* data_class, const TEntityBuilder& build);
  // Ends the open session now (nothing when none is open).
  void End();

 private:
  struct TSession;

  // `refused`: the open session did not take the record's batch (and is ended).
  int WriteInSession(const std::string& udid, const std::string& data_class, const TEntityBuilder& build,
                     bool& refused);
  int WriteAlone(const std::string& udid, const std::string& data_class, const TEntityBuilder& build);
  void EndLocked();
  void WatchIdle();

  const TChannelOpener open_;
  const std::chrono::milliseconds idle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<TSession> session_;
  bool one_session_per_record_ = false;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace cdx
