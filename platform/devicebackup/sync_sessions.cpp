/*
 * Sends records to a device over a channel that the given opener supplies, keeping one session
 * open across calls for the same device and data class. Write picks the path: into the open
 * session, or into a session opened and finished for that record. One mutex guards the session and
 * the flags, and it stays held while the device answers, so calls run one after another. A
 * background thread shares that mutex and closes a session that has been idle too long.
 */
#include "platform/devicebackup/sync_sessions.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/devicebackup/cdx_mobilesync.h"

namespace cdx {

namespace {

// The text of a string node, "" for anything else.
std::string StringOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
  char* text = nullptr;
  plist_get_string_val(node, &text);
  std::string value = text != nullptr ? text : "";
  free(text);
  return value;
}

// The identifier the device gave an entity sent as `id`: the remapping is a dictionary from
// sent to kept identifiers, or a list of such dictionaries.
std::string KeptIdentifier(plist_t mapping, const std::string& id) {
  // Without a usable remapping the sent identifier stands. With {"{A}": "17"}, "{A}" gives "17"
  // and "{B}" stays "{B}".
  if (mapping == nullptr) return id;
  if (plist_get_node_type(mapping) == PLIST_DICT) {
    const std::string kept = StringOf(plist_dict_get_item(mapping, id.c_str()));
    return kept.empty() ? id : kept;
  }
  if (plist_get_node_type(mapping) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(mapping); ++i) {
      plist_t entry = plist_array_get_item(mapping, i);
      if (entry == nullptr || plist_get_node_type(entry) != PLIST_DICT) continue;
      const std::string kept = StringOf(plist_dict_get_item(entry, id.c_str()));
      if (!kept.empty()) return kept;
    }
  }
  return id;
}

}  // namespace

// An entry already in `into` under the same key is replaced. The values are copied because `from`
// still owns its own.
void MergeEntities(plist_t into, plist_t from) {
  if (into == nullptr || plist_get_node_type(into) != PLIST_DICT) return;
  ForEachDictItem(from, [&](const std::string& key, plist_t value) {
    plist_dict_set_item(into, key.c_str(), plist_copy(value));
    return true;
  });
}

struct TSyncSessions::TSession {
  std::string udid;
  std::string data_class;
  std::unique_ptr<TSyncChannel> channel;
  // Filled by the channel's Start and by Learn, and handed to each builder, so an event can find a
  // calendar that an earlier record of the session created.
  TOwnedPlist known{plist_new_dict()};
  std::chrono::steady_clock::time_point last_use;

  bool Calendars() const { return data_class == kCalendarsClass; }

  // What later records of the session need of one the device took: its calendars, under the
  // identifiers the device keeps them by.
  void Learn(plist_t sent, plist_t mapping) {
    // If an event's new calendar went out as "{A}" and the device keeps it as "17", it is stored
    // under "17", and the next event can point at it by that identifier.
    if (!Calendars()) return;
    ForEachDictItem(sent, [&](const std::string& id, plist_t value) {
      if (plist_get_node_type(value) == PLIST_DICT && StringOf(plist_dict_get_item(value, kRecordEntityNameKey)) == kCalendarEntity)
        plist_dict_set_item(Raw(known), KeptIdentifier(mapping, id).c_str(), plist_copy(value));
      return true;
    });
  }
};

// Nothing is connected and no thread runs until the first Write.
TSyncSessions::TSyncSessions(TChannelOpener open, std::chrono::milliseconds idle)
    : open_(std::move(open)), idle_(idle) {}

// The flag is set under the mutex so that the watcher can't miss it between its test and its wait.
// The join happens with the mutex free, because the watcher needs it to leave its wait. The open
// session is closed last, when no other thread is left to use it.
TSyncSessions::~TSyncSessions() {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  const std::lock_guard<std::mutex> guard(mutex_);
  EndLocked();
}

// The builder runs with the mutex held, so it must not call Write or End on this object. It can
// run twice for one record, first for the shared session and again for the session of its own, so
// it must be repeatable.
int TSyncSessions::Write(const std::string& udid, const char* data_class, const TEntityBuilder& build) {
  const std::string kind = data_class != nullptr ? data_class : "";
  const std::lock_guard<std::mutex> guard(mutex_);
  if (session_ && (session_->udid != udid || session_->data_class != kind)) EndLocked();
  if (one_session_per_record_) return WriteAlone(udid, kind, build);
  // Tells a batch that was not taken, which is worth a second try, from a failure to connect or
  // start, which is returned as it is.
  bool refused = false;
  const int result = WriteInSession(udid, kind, build, refused);
  if (!refused) return result;
  // The session could not take the record: it goes in a session of its own. When that works,
  // the device does not take records in runs, and the later ones go one session each too.
  const int alone = WriteAlone(udid, kind, build);
  // The flag stays set for the life of this object and covers each device and class. No session is
  // open at this point, so WriteAlone has none to close later.
  if (alone == 0) one_session_per_record_ = true;
  return alone;
}

int TSyncSessions::WriteInSession(const std::string& udid, const std::string& data_class, const TEntityBuilder& build,
                                  bool& refused) {
  if (!session_) {
    auto session = std::make_unique<TSession>();
    session->udid = udid;
    session->data_class = data_class;
    if (const int opened = open_(udid, session->channel); opened != 0 || !session->channel) {
      return opened != 0 ? opened : CDX_MOBILESYNC_NO_DEVICE;
    }
    if (const int started = session->channel->Start(data_class.c_str(), Raw(session->known)); started != 0) {
      session->channel->Cancel();
      return started;
    }
    // Stored after Start has succeeded, so a non-null session_ has a started channel.
    session_ = std::move(session);
    // One thread serves all later sessions. It waits for the mutex until this Write is done.
    if (!watcher_.joinable()) watcher_ = std::thread([this] { WatchIdle(); });
  }
  // Built after Start, when the calendars the device reported are in known.
  TOwnedPlist entities = build(Raw(session_->known));
  TOwnedPlist mapping;
  const int sent = session_->channel->Send(Raw(entities), false, mapping);
  if (sent != 0) {
    session_->channel->Cancel();
    session_.reset();
    refused = true;
    return sent;
  }
  session_->Learn(Raw(entities), Raw(mapping));
  // Set before the mutex is released, so the watcher reads a filled-in time; the wake-up makes it
  // work out the new deadline.
  session_->last_use = std::chrono::steady_clock::now();
  wake_.notify_all();
  return 0;
}

int TSyncSessions::WriteAlone(const std::string& udid, const std::string& data_class, const TEntityBuilder& build) {
  std::unique_ptr<TSyncChannel> channel;
  if (const int opened = open_(udid, channel); opened != 0 || !channel) {
    return opened != 0 ? opened : CDX_MOBILESYNC_NO_DEVICE;
  }
  TOwnedPlist known(plist_new_dict());
  int result = channel->Start(data_class.c_str(), Raw(known));
  if (result == 0) {
    TOwnedPlist entities = build(Raw(known));
    TOwnedPlist mapping;
    result = channel->Send(Raw(entities), true, mapping);
  }
  if (result == 0) result = channel->Finish();
  // Any failure after the channel was opened ends here, a failed Start included, and the first
  // code is the one returned.
  if (result != 0) channel->Cancel();
  return result;
}

void TSyncSessions::End() {
  const std::lock_guard<std::mutex> guard(mutex_);
  EndLocked();
}

// The caller must hold mutex_. The session is moved out first, so session_ is null afterwards even
// when closing fails; that failure is not reported, as each record had its answer already.
void TSyncSessions::EndLocked() {
  if (!session_) return;
  const std::unique_ptr<TSession> session = std::move(session_);
  // The records are taken already; an empty last batch and the finish close the session.
  TOwnedPlist none(plist_new_dict());
  TOwnedPlist mapping;
  int result = session->channel->Send(Raw(none), true, mapping);
  if (result == 0) result = session->channel->Finish();
  if (result != 0) session->channel->Cancel();
}

// The deadline is worked out anew after each wake-up. With an idle time of 30 s, a record at 0 s
// sets it to 30 s; another at 20 s moves it to 50 s, when the session is closed. Both waits
// release the mutex so that Write can get in, and the loop copes with wake-ups that have no cause.
void TSyncSessions::WatchIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!session_) {
      wake_.wait(lock);
      continue;
    }
    const auto due = session_->last_use + idle_;
    if (std::chrono::steady_clock::now() >= due) {
      EndLocked();
      continue;
    }
    wake_.wait_until(lock, due);
  }
}

}  // namespace cdx
