#pragma once
// Records of the write-back calls turned into the entities a device's MobileSync service takes:
// a dictionary from record identifier to a dictionary of the record's fields, each naming its
// kind under "com.apple.syncservices.RecordEntityName". A contact becomes one contact entity
// and one entity per phone, address and so on, each pointing back at the contact. Empty texts
// are left out; a date outside what a property list can hold is left out rather than sent
// wrong. Private to the library.
#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/devicebackup/cdx_mobilesync.h"

namespace cdx {

struct TPlistFree {
  void operator()(void* node) const {
    if (node != nullptr) plist_free(static_cast<plist_t>(node));
  }
};
using TOwnedPlist = std::unique_ptr<void, TPlistFree>;
inline plist_t Raw(const TOwnedPlist& node) { return static_cast<plist_t>(node.get()); }

inline constexpr char kRecordEntityNameKey[] = "com.apple.syncservices.RecordEntityName";
inline constexpr char kContactsClass[] = "com.apple.Contacts";
inline constexpr char kNotesClass[] = "com.apple.Notes";
inline constexpr char kBookmarksClass[] = "com.apple.Bookmarks";
inline constexpr char kCalendarsClass[] = "com.apple.Calendars";
inline constexpr char kCalendarEntity[] = "com.apple.calendars.Calendar";

// A new identifier "{8-4-4-4-12}" in upper case.
std::string NewRecordIdentifier();

TOwnedPlist ContactEntities(const ContactInfo& contact);
TOwnedPlist NoteEntities(const NoteInfo& note);
TOwnedPlist BookmarkEntities(const BookmarkInfo& bookmark);
// The event, and its calendar when calendar_id is empty (a calendar of that name is not known
// on the device yet); otherwise the event points at that calendar.
TOwnedPlist CalEventEntities(const CalEventInfo& event, const std::string& calendar_id);

// Calls `visit` with each key of a dictionary and its value (pairs without a value are
// skipped) until it answers false; nothing for a node that is no dictionary.
void ForEachDictItem(plist_t dict, const std::function<bool(const std::string& key, plist_t value)>& visit);

// The identifier of a calendar entity titled `title` among the entities (a dictionary), or "".
std::string FindCalendarId(plist_t entities, const std::string& title);

}  // namespace cdx
