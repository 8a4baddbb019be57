// The write-back calls (cdx_mobilesync.h).
#include "platform/devicebackup/cdx_mobilesync.h"

#include <exception>

#include "platform/devicebackup/mobilesync_device.h"

namespace {

// Shared body of the four calls: checks the record, then wraps `build` so that WriteRecord can run
// it once it knows what the device holds. The lambda captures by reference, so it must not be kept
// beyond the WriteRecord call.
template <typename Record, typename Build>
int AddRecord(const char* udid, const Record* const* record_ref, const char* data_class, Build build) {
  // Both levels of the pointer are tested before the record is dereferenced.
  if (record_ref == nullptr || *record_ref == nullptr) return CDX_MOBILESYNC_BAD_RECORD;
  const Record& record = **record_ref;
  try {
    return cdx::WriteRecord(udid, data_class, [&](plist_t known) { return build(record, known); });
  } catch (const std::exception&) {
    // Nothing raises out of a C call: the record counts as not written.
    return CDX_MOBILESYNC_DEVICE_FAILED;
  }
}

}  // namespace

int cdx_mobilesync_add_contact(const char* udid, const ContactInfo* const* record_ref) {
  return AddRecord(udid, record_ref, cdx::kContactsClass,
                   [](const ContactInfo& contact, plist_t) { return cdx::ContactEntities(contact); });
}

int cdx_mobilesync_add_note(const char* udid, const NoteInfo* const* record_ref) {
  return AddRecord(udid, record_ref, cdx::kNotesClass, [](const NoteInfo& note, plist_t) { return cdx::NoteEntities(note); });
}

int cdx_mobilesync_add_bookmark(const char* udid, const BookmarkInfo* const* record_ref) {
  return AddRecord(udid, record_ref, cdx::kBookmarksClass,
                   [](const BookmarkInfo& bookmark, plist_t) { return cdx::BookmarkEntities(bookmark); });
}

// The one call here that uses `known`: an event has to point at a calendar, so its id is looked up
// among the calendars already known before the entities are built.
int cdx_mobilesync_add_calevent(const char* udid, const CalEventInfo* const* record_ref) {
  return AddRecord(udid, record_ref, cdx::kCalendarsClass, [](const CalEventInfo& event, plist_t known) {
    // A null or empty calendar name falls back to "Calendar".
    const std::string name = event.calendar_name != nullptr && *event.calendar_name != '\0' ? event.calendar_name : "Calendar";
    return cdx::CalEventEntities(event, cdx::FindCalendarId(known, name));
  });
}
