// Records written back to a real device in runs: one MobileSync session per run of one data
// class to one device, each record a batch the device acknowledges, the session ended by the
// next run, by a pause or when the sessions go; a device that does not take a batch gets the
// record, and the later ones, in sessions of their own. The device is a stand-in channel that
// logs what it is asked.
#include "platform/devicebackup/sync_sessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devicebackup/cdx_mobilesync.h"

namespace {

using cdx::Raw;
using cdx::TOwnedPlist;

// What the stand-in device does and what it was asked, shared by every channel opened to it.
struct TDevice {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;
  int opens_refused = 0;         // the next so many connections fail
  int refused_start = -1;        // this start (counted from 1) fails
  int unacknowledged_record = -1;  // this record's batch (counted from 1) is not acknowledged
  bool takes_no_runs = false;    // only a session's last batch is acknowledged
  int starts = 0;
  int records = 0;
  std::string calendar_on_device;  // title of a calendar the device tells of at the start

  void Note(const std::string& line) {
    const std::lock_guard<std::mutex> guard(mutex);
    log.push_back(line);
    changed.notify_all();
  }
  std::vector<std::string> Log() {
    const std::lock_guard<std::mutex> guard(mutex);
    return log;
  }
  void Clear() {
    const std::lock_guard<std::mutex> guard(mutex);
    log.clear();
  }
  // Waits until the log holds `line` (a minute at most, so that a hung test ends).
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(1),
                            [&] { return std::find(log.begin(), log.end(), line) != log.end(); });
  }
};

std::string StringOf(plist_t node) {
  if (node != nullptr && plist_get_node_type(node) == PLIST_ARRAY && plist_array_get_size(node) > 0) {
    node = plist_array_get_item(node, 0);
  }
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
  char* text = nullptr;
  plist_get_string_val(node, &text);
  std::string value = text != nullptr ? text : "";
  free(text);
  return value;
}

// The entities of a batch as the log shows them: a new calendar as "calendar", an event with
// the calendar it points at ("new" for one of the same batch), other records by identifier.
std::string Describe(plist_t entities, std::vector<std::string>* calendars) {
  std::string text;
  std::vector<std::string> keys;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(entities, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(entities, iter, &key, &value);
    if (key == nullptr) break;
    keys.emplace_back(key);
    free(key);
    const std::string kind = StringOf(plist_dict_get_item(value, cdx::kRecordEntityNameKey));
    std::string shown = keys.back();
    if (kind == cdx::kCalendarEntity) {
      shown = "calendar";
      if (calendars != nullptr) calendars->push_back(keys.back());
    } else if (kind == "com.apple.calendars.Event") {
      const std::string calendar = StringOf(plist_dict_get_item(value, "calendar"));
      shown += ">" + (std::find(keys.begin(), keys.end(), calendar) != keys.end() ? std::string("new") : calendar);
    }
    text += (text.empty() ? "" : ",") + shown;
  }
  free(iter);
  return text.empty() ? "nothing" : text;
}

class TStandInChannel : public cdx::TSyncChannel {
 public:
  TStandInChannel(TDevice& device, std::string udid) : device_(device), udid_(std::move(udid)) {}
  int Start(const char* data_class, plist_t known) override {
    if (++device_.starts == device_.refused_start) {
      device_.Note("start refused");
      return -7;
    }
    if (!device_.calendar_on_device.empty()) {
      plist_t calendar = plist_new_dict();
      plist_dict_set_item(calendar, cdx::kRecordEntityNameKey, plist_new_string(cdx::kCalendarEntity));
      plist_dict_set_item(calendar, "title", plist_new_string(device_.calendar_on_device.c_str()));
      plist_dict_set_item(known, "DEVICE-CAL", calendar);
    }
    device_.Note("start " + udid_ + " " + data_class);
    return 0;
  }
  int Send(plist_t entities, bool last, TOwnedPlist& mapping) override {
    std::vector<std::string> calendars;
    const std::string what = Describe(entities, &calendars);
    const bool records = what != "nothing";
    if (records) ++device_.records;
    if (!last && records && (device_.takes_no_runs || device_.records == device_.unacknowledged_record)) {
      device_.Note("send " + what + " unacknowledged");
      return -5;
    }
    // The device keeps new calendars under an identifier of its own.
    mapping.reset(plist_new_dict());
    for (const std::string& id : calendars) plist_dict_set_item(Raw(mapping), id.c_str(), plist_new_string("KEPT-CAL"));
    device_.Note(std::string(last ? "last " : "send ") + what);
    return 0;
  }
  int Finish() override {
    device_.Note("finish");
    return 0;
  }
  void Cancel() override { device_.Note("cancel"); }

 private:
  TDevice& device_;
  std::string udid_;
};

class SyncSessionsTest : public testing::Test {
 protected:
  std::unique_ptr<cdx::TSyncSessions> Sessions(std::chrono::milliseconds idle = std::chrono::hours(1)) {
    return std::make_unique<cdx::TSyncSessions>(
        [this](const std::string& udid, std::unique_ptr<cdx::TSyncChannel>& channel) {
          if (device_.opens_refused > 0) {
            --device_.opens_refused;
            device_.Note("open refused");
            return static_cast<int>(CDX_MOBILESYNC_NO_DEVICE);
          }
          channel = std::make_unique<TStandInChannel>(device_, udid);
          return 0;
        },
        idle);
  }

  // One record: an entity under the identifier `id`.
  static cdx::TEntityBuilder Record(const std::string& id) {
    return [id](plist_t) {
      TOwnedPlist entities(plist_new_dict());
      plist_t entity = plist_new_dict();
      plist_dict_set_item(entity, cdx::kRecordEntityNameKey, plist_new_string("com.apple.notes.Note"));
      plist_dict_set_item(Raw(entities), id.c_str(), entity);
      return entities;
    };
  }

  // A calendar event in the calendar titled `calendar`, as the write-back builds it.
  static cdx::TEntityBuilder Event(const std::string& id, const std::string& calendar) {
    return [id, calendar](plist_t known) {
      const CalEventInfo event{id.c_str(), calendar.c_str(), "Meeting", 1600000000, 1600003600};
      return cdx::CalEventEntities(event, cdx::FindCalendarId(known, calendar));
    };
  }

  TDevice device_;
};

}  // namespace

TEST_F(SyncSessionsTest, ARunOfRecordsGoesThroughOneSessionPerKindAndDevice) {
  auto sessions = Sessions();
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kNotesClass, Record("{N1}")), 0);
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kNotesClass, Record("{N2}")), 0);
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kNotesClass, Record("{N3}")), 0);
  EXPECT_EQ(device_.Log(), (std::vector<std::string>{"start UDID-A com.apple.Notes", "send {N1}", "send {N2}",
                                                     "send {N3}"}))
      << "each record is taken by the device before its call answers; the session stays open";
  // Another kind, then another device: the open session ends first.
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kBookmarksClass, Record("{B1}")), 0);
  EXPECT_EQ(sessions->Write("UDID-B", cdx::kBookmarksClass, Record("{B2}")), 0);
  sessions->End();
  sessions->End();
  EXPECT_EQ(device_.Log(),
            (std::vector<std::string>{"start UDID-A com.apple.Notes", "send {N1}", "send {N2}", "send {N3}",
                                      "last nothing", "finish", "start UDID-A com.apple.Bookmarks", "send {B1}",
                                      "last nothing", "finish", "start UDID-B com.apple.Bookmarks", "send {B2}",
                                      "last nothing", "finish"}));
}

TEST_F(SyncSessionsTest, ASessionEndsAfterAPauseAndWhenTheSessionsGo) {
  auto sessions = Sessions(std::chrono::milliseconds(50));
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kContactsClass, Record("{C1}")), 0);
  ASSERT_TRUE(device_.WaitFor("finish")) << "the session ended after the pause";
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kContactsClass, Record("{C2}")), 0);
  ASSERT_TRUE(device_.WaitFor("send {C2}"));
  sessions.reset();
  EXPECT_EQ(device_.Log(), (std::vector<std::string>{"start UDID-A com.apple.Contacts", "send {C1}", "last nothing",
                                                     "finish", "start UDID-A com.apple.Contacts", "send {C2}",
                                                     "last nothing", "finish"}));

  // Sessions that go with a session open end it.
  device_.Clear();
  sessions = Sessions();
  EXPECT_EQ(sessions->Write("UDID-A", cdx::kNotesClass, Record("{N1}")), 0);
  sessions.reset();
  EXPECT_EQ(device_.Log(), (std::vector<std::string>{"start UDID-A com.apple.Notes", "send {N1}", "last nothing",
                                                     "finish"}));
}

TEST_F(SyncSessionsTest, EventsOfOneCalendarShareTheCalendarTheDeviceKeeps) {
  auto sessions = Sessions();
  device_.calendar_on_device = "Home";
  EXPECT_EQ(sessions->Write("", cdx::kCalendarsClass, Event("{E1}", "Work")), 0);
  EXPECT_EQ(sessions->Write("", cdx::kCalendarsClass, Event("{E2}", "Work")), 0);
  EXPECT_EQ(sessions->Write("", cdx::kCalendarsClass, Event("{E3}", "Home")), 0);
  EXPECT_EQ(device_.Log(), (std::vector<std::string>{"start  com.apple.Calendars", "send calendar,{E1}>new",
                                                     "send {E2}>KEPT-CAL", "send {E3}>DEVICE-CAL"}))
      << "the calendar is sent once, and a calendar the device has is not sent";
}

TEST_F(SyncSessionsTest, WhatTheDeviceRefusesIsCountedOrWrittenAlone) {
  struct TCase {
    const char* what;
    int opens_refused;
    int refused_start;
    int unacknowledged_record;
    bool takes_no_runs;
    std::vector<int> results;
    std::vector<std::string> log;
  };
  const TCase cases[] = {
      {"no device: the record fails, the next one connects again", 1, -1, -1, false, {CDX_MOBILESYNC_NO_DEVICE, 0},
       {"open refused", "start UDID-A com.apple.Notes", "send {N2}"}},
      {"a refused start: the record fails, the next one starts again", 0, 1, -1, false, {-7, 0},
       {"start refused", "cancel", "start UDID-A com.apple.Notes", "send {N2}"}},
      {"a batch not taken: the record goes alone, and so do the later ones", 0, -1, -1, true, {0, 0},
       {"start UDID-A com.apple.Notes", "send {N1} unacknowledged", "cancel", "start UDID-A com.apple.Notes",
        "last {N1}", "finish", "start UDID-A com.apple.Notes", "last {N2}", "finish"}},
      {"a batch not taken and its record refused alone: it fails, the next run goes on", 0, 2, 2, false, {0, -7, 0},
       {"start UDID-A com.apple.Notes", "send {N1}", "send {N2} unacknowledged", "cancel", "start refused", "cancel",
        "start UDID-A com.apple.Notes", "send {N3}"}},
  };
  for (const TCase& c : cases) {
    device_.Clear();
    device_.starts = device_.records = 0;
    device_.opens_refused = c.opens_refused;
    device_.refused_start = c.refused_start;
    device_.unacknowledged_record = c.unacknowledged_record;
    device_.takes_no_runs = c.takes_no_runs;
    auto sessions = Sessions();
    std::vector<int> results;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      results.push_back(sessions->Write("UDID-A", cdx::kNotesClass, Record("{N" + std::to_string(i + 1) + "}")));
    }
    EXPECT_EQ(results, c.results) << c.what;
    EXPECT_EQ(device_.Log(), c.log) << c.what;
  }
}
