#pragma once
// The device-backup helper library's write-back calls: one contact, note, bookmark or
// calendar event per call, written to a connected device through its MobileSync service.
//
// Each call takes the device's UDID (a zero-terminated text; null picks the first connected
// device) and the address of a variable that holds the record's address. Every text of a
// record is a zero-terminated UTF-8 text (null reads as empty); every list is a pointer to its
// first entry and a count (null and 0 for none). The library keeps no pointer into the record
// after the call. The answer is 0 when the record was written; any other value means it was
// not (CDX_MOBILESYNC_* below, or a negative code of the device's MobileSync service).
//
// Records are only ever added: nothing on the device is changed or removed, and the device's
// records are never cleared.
//
// Real devices are reached over usbmuxd. With the virtual device (TOVALIN_VIRTUAL_DEVICE set,
// see platform/mobiledevice/virtual_device.h) each written record is appended to the array in
// "mobilesync.plist" in the device's folder, as a dictionary {DataClass, UDID, Entities}
// holding exactly what a real device would have been sent.
#include <stdint.h>

#include "platform/devicebackup/cdlapi.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CDX_MOBILESYNC_OK = 0,
  CDX_MOBILESYNC_BAD_RECORD = 1,      // no record, or the record is not usable
  CDX_MOBILESYNC_NO_DEVICE = 2,       // no device with that UDID is connected
  CDX_MOBILESYNC_DEVICE_FAILED = 3,   // the device's service did not start or answered wrongly
  CDX_MOBILESYNC_WRITE_FAILED = 4,    // the virtual device's record file could not be written
};

// A phone number, e-mail address, URL or related name of a contact.
typedef struct {
  const char* identifier;
  const char* label;
  const char* value;
} ContactLabeledValue;

typedef struct {
  const char* identifier;
  const char* label;
  const char* country;
  const char* state;
  const char* city;
  const char* street;
  const char* zip;
} ContactPostalAddress;

// A dated entry (anniversary and the like): Unix seconds.
typedef struct {
  const char* identifier;
  const char* label;
  int64_t date;
} ContactDatedValue;

typedef struct {
  const char* identifier;
  const char* label;
  const char* service;
  const char* user_name;
} ContactInstantMessage;

typedef struct {
  const char* identifier;
  const char* display_name;
  const char* first_name;
  const char* middle_name;
  const char* last_name;
  const char* nickname;
  const char* organization;
  const char* department;
  const char* job_title;
  const void* reserved;  // always null
  int64_t birthday;      // Unix seconds, 0 = none
  const char* note;
  const ContactLabeledValue* phones;
  uint32_t phone_count;
  const ContactLabeledValue* emails;
  uint32_t email_count;
  const ContactPostalAddress* addresses;
  uint32_t address_count;
  const ContactLabeledValue* urls;
  uint32_t url_count;
  const ContactDatedValue* dates;
  uint32_t date_count;
  const ContactLabeledValue* related_names;
  uint32_t related_name_count;
  const ContactInstantMessage* instant_messages;
  uint32_t instant_message_count;
  const void* photo;    // the photo's bytes as stored, null when none
  uint64_t photo_size;  // 0 when none
} ContactInfo;

typedef struct {
  const char* identifier;
  const char* content_type;  // "text/html" or "text/plain"
  const char* title;
  const char* body;
  int32_t created;   // Unix seconds
  int32_t modified;  // Unix seconds
  const char* author;
} NoteInfo;

typedef struct {
  const char* identifier;
  int32_t kind;  // 1: a bookmark
  const char* title;
  const char* url;
  int32_t reserved1;
  int32_t reserved2;
} BookmarkInfo;

typedef struct {
  const char* identifier;
  const char* calendar_name;
  const char* title;
  int32_t start;  // Unix seconds
  int32_t end;    // Unix seconds
} CalEventInfo;

CDLAPI_EXPORT int cdx_mobilesync_add_contact(const char* udid, const ContactInfo* const* record_ref);
CDLAPI_EXPORT int cdx_mobilesync_add_note(const char* udid, const NoteInfo* const* record_ref);
CDLAPI_EXPORT int cdx_mobilesync_add_bookmark(const char* udid, const BookmarkInfo* const* record_ref);
CDLAPI_EXPORT int cdx_mobilesync_add_calevent(const char* udid, const CalEventInfo* const* record_ref);

#ifdef __cplusplus
}
#endif
