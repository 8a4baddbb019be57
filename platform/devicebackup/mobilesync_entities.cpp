/*
 * Turns one contact, note, bookmark or calendar event into a dictionary of property-list entities
 * keyed by identifier, which the caller owns. Small helpers set the fields: each makes a node and
 * hands it to its dictionary, so releasing the outer dictionary releases the whole tree. A child
 * entity holds its parent's identifier in a list, so that identifier is settled before the
 * children are built. The last two functions work the other way: they walk a dictionary of
 * entities and find a calendar by its title, which decides whether an event needs a new calendar
 * beside it.
 */
#include "platform/devicebackup/mobilesync_entities.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/base/datetime.h"
#include "platform/base/random.h"

namespace cdx {

namespace {

// A list of the caller's gets at most this many entries looked at.
constexpr std::uint32_t kMaxEntries = 100000;
// Unix seconds of 2001-01-01, where a property list's dates count from.

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// For null or "" the key stays absent, so an optional field needs no test at the call. A text set
// earlier under the same key then stays too.
void SetText(plist_t dict, const char* key, const char* text) {
  if (text != nullptr && *text != '\0') plist_dict_set_item(dict, key, plist_new_string(text));
}

// The date node takes 32-bit seconds counted from 2001, which reach from December 1932 to January
// 2069. The difference is tested in 64 bits before the cast, since a later date would otherwise
// wrap into a wrong one. Zero is an ordinary moment here; a caller for whom 0 means "no date"
// tests for it first.
void SetDate(plist_t dict, const char* key, std::int64_t unix_seconds) {
  const std::int64_t since_2001 = UnixToAppleSeconds(unix_seconds);
  if (since_2001 < std::numeric_limits<int32_t>::min() || since_2001 > std::numeric_limits<int32_t>::max()) return;
  plist_dict_set_item(dict, key, plist_new_date(static_cast<int32_t>(since_2001), 0));
}

// A caller's identifier is kept as it is, so a record can go out under the identifier it already
// has; null or "" gets a random one.
std::string IdentifierOr(const char* identifier) {
  return identifier != nullptr && *identifier != '\0' ? std::string(identifier) : NewRecordIdentifier();
}

// The node has no owner until the caller puts it in a dictionary.
plist_t NewEntity(const char* entity_name) {
  plist_t entity = plist_new_dict();
  plist_dict_set_item(entity, kRecordEntityNameKey, plist_new_string(entity_name));
  return entity;
}

// A link to a parent is a list even for a single parent: "{A}" becomes a list holding the one
// string "{A}".
plist_t Parents(const std::string& parent) {
  plist_t array = plist_new_array();
  plist_array_append_item(array, plist_new_string(parent.c_str()));
  return array;
}

// Adds one entity under its identifier (a second entity with the same identifier would
// replace the first: it gets a new one instead).
void Add(plist_t entities, std::string identifier, plist_t entity) {
  while (plist_dict_get_item(entities, identifier.c_str()) != nullptr) identifier = NewRecordIdentifier();
  // The dictionary owns the entity from here on, so callers must not free it.
  plist_dict_set_item(entities, identifier.c_str(), entity);
}

// Phones, emails, URLs and related names differ just in the entity name, so they share this loop.
// Each entry becomes an entity of its own that points at contact_id.
void AddLabeled(plist_t entities, const std::string& contact_id, const char* entity_name,
                const ContactLabeledValue* values, std::uint32_t count) {
  if (values == nullptr) return;
  for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
    const ContactLabeledValue& item = values[i];
    // A label without a value says nothing, so the entry is dropped before anything is allocated
    // for it.
    if (item.value == nullptr || *item.value == '\0') continue;
    plist_t entity = NewEntity(entity_name);
    plist_dict_set_item(entity, "contact", Parents(contact_id));
    SetText(entity, "type", item.label);
    SetText(entity, "value", item.value);
    // Two phones that both come with the identifier "1" are both kept: the first stays under "1"
    // and the second gets a random identifier from Add.
    Add(entities, IdentifierOr(item.identifier), entity);
  }
}

}  // namespace

// Spreads 128 random bits over the five groups: a fills the first three, b the last two. With a =
// 0x0123456789ABCDEF and b = 0xFEDCBA9876543210 the result is
// {01234567-89AB-CDEF-FEDC-BA9876543210}. That is 38 characters and the terminator, which fits the
// buffer of 40.
std::string NewRecordIdentifier() {
  const std::uint64_t a = RandomUInt64();
  const std::uint64_t b = RandomUInt64();
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

TOwnedPlist ContactEntities(const ContactInfo& contact) {
  TOwnedPlist entities(plist_new_dict());
  // A borrowed pointer for the helpers; entities keeps the ownership.
  const plist_t all = Raw(entities);
  // Fixed once, before anything is built: a random identifier made a second time would differ, and
  // the children would point at no contact.
  const std::string contact_id = IdentifierOr(contact.identifier);

  plist_t person = NewEntity("com.apple.contacts.Contact");
  SetText(person, "first name", contact.first_name);
  SetText(person, "middle name", contact.middle_name);
  SetText(person, "last name", contact.last_name);
  // A contact known only by its display name keeps that name.
  if (Text(contact.first_name).empty() && Text(contact.middle_name).empty() && Text(contact.last_name).empty() &&
      Text(contact.organization).empty())
    SetText(person, "first name", contact.display_name);
  SetText(person, "nickname", contact.nickname);
  // The test above counts the organization as a name, so a contact with just a company gets no
  // "first name" from its display name.
  SetText(person, "company name", contact.organization);
  SetText(person, "department", contact.department);
  SetText(person, "job title", contact.job_title);
  SetText(person, "notes", contact.note);
  // Zero stands for "no birthday"; negative values, for births before 1970, pass.
  if (contact.birthday != 0) SetDate(person, "birthday", contact.birthday);
  // The limit is 64 MiB (67108864 bytes), that size included. A larger photo is left out and the
  // rest of the contact is still written.
  if (contact.photo != nullptr && contact.photo_size > 0 && contact.photo_size <= (64u << 20))
    plist_dict_set_item(person, "image", plist_new_data(static_cast<const char*>(contact.photo), contact.photo_size));
  // The contact goes in before its children and without Add. A child that carries the same
  // identifier is then the one renamed, and contact_id still names the contact.
  plist_dict_set_item(all, contact_id.c_str(), person);

  AddLabeled(all, contact_id, "com.apple.contacts.Phone Number", contact.phones, contact.phone_count);
  AddLabeled(all, contact_id, "com.apple.contacts.Email Address", contact.emails, contact.email_count);
  AddLabeled(all, contact_id, "com.apple.contacts.URL", contact.urls, contact.url_count);
  AddLabeled(all, contact_id, "com.apple.contacts.Related Name", contact.related_names, contact.related_name_count);
  // There is no single value to test here as in AddLabeled, so an address becomes an entity
  // whichever of its fields are filled.
  if (contact.addresses != nullptr) {
    for (std::uint32_t i = 0; i < contact.address_count && i < kMaxEntries; ++i) {
      const ContactPostalAddress& address = contact.addresses[i];
      plist_t entity = NewEntity("com.apple.contacts.Street Address");
      plist_dict_set_item(entity, "contact", Parents(contact_id));
      SetText(entity, "type", address.label);
      SetText(entity, "street", address.street);
      SetText(entity, "city", address.city);
      SetText(entity, "state", address.state);
      SetText(entity, "postal code", address.zip);
      SetText(entity, "country", address.country);
      Add(all, IdentifierOr(address.identifier), entity);
    }
  }
  if (contact.dates != nullptr) {
    for (std::uint32_t i = 0; i < contact.date_count && i < kMaxEntries; ++i) {
      const ContactDatedValue& date = contact.dates[i];
      // Zero means that no date was given, as for the birthday.
      if (date.date == 0) continue;
      plist_t entity = NewEntity("com.apple.contacts.Date");
      plist_dict_set_item(entity, "contact", Parents(contact_id));
      SetText(entity, "type", date.label);
      SetDate(entity, "value", date.date);
      Add(all, IdentifierOr(date.identifier), entity);
    }
  }
  if (contact.instant_messages != nullptr) {
    for (std::uint32_t i = 0; i < contact.instant_message_count && i < kMaxEntries; ++i) {
      const ContactInstantMessage& account = contact.instant_messages[i];
      plist_t entity = NewEntity("com.apple.contacts.IM");
      plist_dict_set_item(entity, "contact", Parents(contact_id));
      SetText(entity, "type", account.label);
      SetText(entity, "service", account.service);
      SetText(entity, "user", account.user_name);
      Add(all, IdentifierOr(account.identifier), entity);
    }
  }
  return entities;
}

// The dictionary holds this one entity, so its identifier can't collide and Add isn't needed.
TOwnedPlist NoteEntities(const NoteInfo& note) {
  TOwnedPlist entities(plist_new_dict());
  plist_t entity = NewEntity("com.apple.notes.Note");
  SetText(entity, "contentType", note.content_type);
  SetText(entity, "subject", note.title);
  SetText(entity, "content", note.body);
  SetText(entity, "author", note.author);
  SetDate(entity, "dateCreated", note.created);
  SetDate(entity, "dateModified", note.modified);
  plist_dict_set_item(Raw(entities), IdentifierOr(note.identifier).c_str(), entity);
  return entities;
}

TOwnedPlist BookmarkEntities(const BookmarkInfo& bookmark) {
  TOwnedPlist entities(plist_new_dict());
  plist_t entity = NewEntity("com.apple.bookmarks.Bookmark");
  // A bookmark without a title shows its URL as the name. When both are missing, SetText leaves
  // the key out.
  SetText(entity, "name", bookmark.title != nullptr && *bookmark.title != '\0' ? bookmark.title : bookmark.url);
  SetText(entity, "url", bookmark.url);
  plist_dict_set_item(Raw(entities), IdentifierOr(bookmark.identifier).c_str(), entity);
  return entities;
}

// The result holds one entity when the calendar is known, and two when calendar_id_in is empty: a
// new calendar and the event that points at it.
TOwnedPlist CalEventEntities(const CalEventInfo& event, const std::string& calendar_id_in) {
  TOwnedPlist entities(plist_new_dict());
  std::string calendar_id = calendar_id_in;
  if (calendar_id.empty()) {
    // The identifier is made here so that the event below can refer to the calendar within the
    // same batch.
    calendar_id = NewRecordIdentifier();
    plist_t calendar = NewEntity(kCalendarEntity);
    SetText(calendar, "title", event.calendar_name != nullptr && *event.calendar_name != '\0' ? event.calendar_name : "Calendar");
    plist_dict_set_item(Raw(entities), calendar_id.c_str(), calendar);
  }
  plist_t entity = NewEntity("com.apple.calendars.Event");
  plist_dict_set_item(entity, "calendar", Parents(calendar_id));
  SetText(entity, "summary", event.title);
  SetDate(entity, "start date", event.start);
  SetDate(entity, "end date", event.end);
  // Add, since the new calendar may be in the dictionary already: on a clash the event is renamed,
  // and its link to the calendar stays right.
  Add(Raw(entities), IdentifierOr(event.identifier), entity);
  return entities;
}

void ForEachDictItem(plist_t dict, const std::function<bool(const std::string& key, plist_t value)>& visit) {
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    // The key comes back as an allocated copy that must be freed, while the value still belongs to
    // the dictionary and must not be. A null key marks the end.
    plist_dict_next_item(dict, iter, &key, &value);
    if (key == nullptr) break;
    // Copied and freed before the visit, so leaving the loop early leaks no key.
    const std::string name = key;
    free(key);
    if (value != nullptr && !visit(name, value)) break;
  }
  free(iter);
}

// The title must match exactly, upper and lower case included, and of several calendars with one
// title the first one met wins. The "" for no match is also what makes CalEventEntities add a
// calendar.
std::string FindCalendarId(plist_t entities, const std::string& title) {
  std::string found;
  ForEachDictItem(entities, [&](const std::string& id, plist_t value) {
    // Answering true moves on to the next entry, so malformed entities are passed over and don't
    // end the search.
    if (plist_get_node_type(value) != PLIST_DICT) return true;
    plist_t kind = plist_dict_get_item(value, kRecordEntityNameKey);
    plist_t name = plist_dict_get_item(value, "title");
    if (kind == nullptr || name == nullptr || plist_get_node_type(kind) != PLIST_STRING ||
        plist_get_node_type(name) != PLIST_STRING)
      return true;
    // The library allocates both texts. Starting from null keeps the test and the two frees valid
    // when it delivers none.
    char* kind_text = nullptr;
    char* name_text = nullptr;
    plist_get_string_val(kind, &kind_text);
    plist_get_string_val(name, &name_text);
    const bool match = kind_text != nullptr && name_text != nullptr && Text(kind_text) == kCalendarEntity &&
                       Text(name_text) == title;
    free(kind_text);
    free(name_text);
    if (match) found = id;
    return !match;
  });
  return found;
}

}  // namespace cdx
