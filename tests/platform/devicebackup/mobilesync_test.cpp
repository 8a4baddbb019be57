// The write-back calls against the virtual device: every written record lands in the device
// folder's mobilesync.plist as the entities a real device would have been sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "platform/mobiledevice/virtual_device.h"
#include "tests/support/test_support.h"

namespace {

struct TOwned {
  cdl_plist_t node = nullptr;
  ~TOwned() { cdlapi_plist_free(node); }
};

std::string Text(cdl_plist_t node) {
  char* text = nullptr;
  cdlapi_plist_get_string_val(node, &text);
  std::string value = text != nullptr ? text : "";
  cdlapi_memory_free(text);
  return value;
}

// The entities of one kind in a record's Entities: identifier -> entity.
std::vector<std::pair<std::string, cdl_plist_t>> EntitiesOf(cdl_plist_t entities, const std::string& kind) {
  std::vector<std::pair<std::string, cdl_plist_t>> found;
  cdl_plist_dict_iter iter = nullptr;
  cdlapi_plist_dict_new_iter(entities, &iter);
  for (;;) {
    char* key = nullptr;
    cdl_plist_t value = nullptr;
    cdlapi_plist_dict_next_item(entities, iter, &key, &value);
    if (value == nullptr) break;
    if (Text(cdlapi_plist_dict_get_item(value, "com.apple.syncservices.RecordEntityName")) == kind) found.emplace_back(key, value);
    cdlapi_memory_free(key);
  }
  cdlapi_memory_free(iter);
  return found;
}

class MobileSyncTest : public testing::Test {
 protected:
  // Two virtual devices under one root; the first in name order is "a-device".
  void SetUp() override {
    for (const auto& [name, udid] : {std::pair{"a-device", "UDID-A"}, std::pair{"b-device", "UDID-B"}}) {
      WriteTestFile(root_.Path() + name + "/device.plist",
                    std::string("<plist version=\"1.0\"><dict><key>UniqueDeviceID</key><string>") + udid +
                        "</string></dict></plist>");
    }
  }

  // The records written to a device so far.
  cdl_plist_t Records(const std::string& device, TOwned& owned) {
    const std::string file = root_.Path() + device + "/mobilesync.plist";
    if (!FileExists(file)) return nullptr;
    const std::string xml = ReadFileToString(file);
    cdlapi_plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &owned.node);
    return owned.node;
  }

  ScopedTempFolder root_;
  ScopedEnv env_{TOVALIN_VIRTUAL_DEVICE_ENV, root_.Path()};
};

}  // namespace

TEST_F(MobileSyncTest, ContactGoesToTheDeviceWithThatUdid) {
  const ContactLabeledValue phones[] = {{"{P1}", "mobile", "+1 555 0100"}, {"{P2}", "home", ""}};
  const ContactLabeledValue emails[] = {{"{E1}", "work", "anna@example.com"}};
  const ContactPostalAddress addresses[] = {{"{A1}", "home", "Germany", "", "Berlin", "Unter den Linden 1", "10117"}};
  const ContactDatedValue dates[] = {{"{D1}", "anniversary", 1262304000}};  // 2010-01-01
  const ContactInstantMessage ims[] = {{"{I1}", "home", "skype", "anna.k"}};
  const char photo[] = "\xFF\xD8photo";
  ContactInfo contact{};
  contact.identifier = "{C1}";
  contact.display_name = "Anna K";
  contact.first_name = "Anna";
  contact.last_name = "K\xC3\xBChn";
  contact.organization = "Example";
  contact.birthday = 315532800;  // 1980-01-01
  contact.note = "met at a fair";
  contact.phones = phones;
  contact.phone_count = 2;
  contact.emails = emails;
  contact.email_count = 1;
  contact.addresses = addresses;
  contact.address_count = 1;
  contact.dates = dates;
  contact.date_count = 1;
  contact.instant_messages = ims;
  contact.instant_message_count = 1;
  contact.photo = photo;
  contact.photo_size = sizeof photo - 1;
  const ContactInfo* record = &contact;
  ASSERT_EQ(cdx_mobilesync_add_contact("UDID-B", &record), 0);

  TOwned none;
  EXPECT_EQ(Records("a-device", none), nullptr);
  TOwned owned;
  const cdl_plist_t records = Records("b-device", owned);
  ASSERT_EQ(cdlapi_plist_array_get_size(records), 1u);
  const cdl_plist_t written = cdlapi_plist_array_get_item(records, 0);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(written, "DataClass")), "com.apple.Contacts");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(written, "UDID")), "UDID-B");
  const cdl_plist_t entities = cdlapi_plist_dict_get_item(written, "Entities");

  const auto people = EntitiesOf(entities, "com.apple.contacts.Contact");
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0].first, "{C1}");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(people[0].second, "last name")), "K\xC3\xBChn");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(people[0].second, "company name")), "Example");
  int64_t seconds = 0;
  int32_t micro = 0;
  cdlapi_plist_get_date_val64(cdlapi_plist_dict_get_item(people[0].second, "birthday"), &seconds, &micro);
  EXPECT_EQ(seconds, 315532800 - 978307200);
  EXPECT_EQ(cdlapi_plist_get_node_type(cdlapi_plist_dict_get_item(people[0].second, "image")), CDL_PLIST_DATA);

  const auto numbers = EntitiesOf(entities, "com.apple.contacts.Phone Number");
  ASSERT_EQ(numbers.size(), 1u);  // the empty number is not sent
  EXPECT_EQ(numbers[0].first, "{P1}");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(numbers[0].second, "value")), "+1 555 0100");
  EXPECT_EQ(Text(cdlapi_plist_array_get_item(cdlapi_plist_dict_get_item(numbers[0].second, "contact"), 0)), "{C1}");
  EXPECT_EQ(EntitiesOf(entities, "com.apple.contacts.Email Address").size(), 1u);
  const auto streets = EntitiesOf(entities, "com.apple.contacts.Street Address");
  ASSERT_EQ(streets.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(streets[0].second, "postal code")), "10117");
  EXPECT_EQ(EntitiesOf(entities, "com.apple.contacts.Date").size(), 1u);
  EXPECT_EQ(EntitiesOf(entities, "com.apple.contacts.IM").size(), 1u);
}

TEST_F(MobileSyncTest, DateAPropertyListCannotHoldIsLeftOutNotGarbled) {
  ContactInfo contact{};
  contact.first_name = "Yearless";
  contact.birthday = -11549736000 + 6307200;  // 14 March of the year without a year
  const ContactInfo* record = &contact;
  ASSERT_EQ(cdx_mobilesync_add_contact("UDID-A", &record), 0);
  TOwned owned;
  const cdl_plist_t entities = cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(Records("a-device", owned), 0), "Entities");
  const auto people = EntitiesOf(entities, "com.apple.contacts.Contact");
  ASSERT_EQ(people.size(), 1u);
  EXPECT_FALSE(people[0].first.empty());  // a new identifier when none was given
  EXPECT_EQ(cdlapi_plist_dict_get_item(people[0].second, "birthday"), nullptr);
}

TEST_F(MobileSyncTest, NotesAndBookmarksAreAppended) {
  const NoteInfo note{"{N1}", "text/plain", "Shopping", "milk\neggs", 1600000000, 1600000000, "Anna"};
  const NoteInfo* note_ref = &note;
  const BookmarkInfo bookmark{"{B1}", 1, "", "https://example.com/", 0, 0};
  const BookmarkInfo* bookmark_ref = &bookmark;
  ASSERT_EQ(cdx_mobilesync_add_note("UDID-A", &note_ref), 0);
  ASSERT_EQ(cdx_mobilesync_add_bookmark("UDID-A", &bookmark_ref), 0);
  TOwned owned;
  const cdl_plist_t records = Records("a-device", owned);
  ASSERT_EQ(cdlapi_plist_array_get_size(records), 2u);
  const auto notes = EntitiesOf(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 0), "Entities"), "com.apple.notes.Note");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(notes[0].second, "content")), "milk\neggs");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(notes[0].second, "contentType")), "text/plain");
  const auto marks = EntitiesOf(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 1), "Entities"),
                                "com.apple.bookmarks.Bookmark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(marks[0].second, "name")), "https://example.com/");  // no title: the URL
}

TEST_F(MobileSyncTest, EventsWithoutUdidGoToTheFirstDeviceAndShareTheirCalendar) {
  const CalEventInfo first{"{E1}", "Calendar", "Dentist", 1600000000, 1600003600};
  const CalEventInfo second{"{E2}", "Calendar", "Meeting", 1600100000, 1600103600};
  const CalEventInfo* ref = &first;
  ASSERT_EQ(cdx_mobilesync_add_calevent(nullptr, &ref), 0);
  ref = &second;
  ASSERT_EQ(cdx_mobilesync_add_calevent(nullptr, &ref), 0);
  TOwned owned;
  const cdl_plist_t records = Records("a-device", owned);
  ASSERT_EQ(cdlapi_plist_array_get_size(records), 2u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 0), "UDID")), "UDID-A");
  const cdl_plist_t one = cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 0), "Entities");
  const cdl_plist_t two = cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 1), "Entities");
  const auto calendars = EntitiesOf(one, "com.apple.calendars.Calendar");
  ASSERT_EQ(calendars.size(), 1u);
  EXPECT_TRUE(EntitiesOf(two, "com.apple.calendars.Calendar").empty());  // known by now
  const auto event = EntitiesOf(two, "com.apple.calendars.Event");
  ASSERT_EQ(event.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_array_get_item(cdlapi_plist_dict_get_item(event[0].second, "calendar"), 0)), calendars[0].first);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(event[0].second, "summary")), "Meeting");
}

TEST_F(MobileSyncTest, FailuresAreCountedNotWritten) {
  const NoteInfo note{"{N1}", "text/plain", "t", "b", 0, 0, ""};
  const NoteInfo* ref = &note;
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-X", &ref), CDX_MOBILESYNC_NO_DEVICE);
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-A", nullptr), CDX_MOBILESYNC_BAD_RECORD);
  const NoteInfo* none = nullptr;
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-A", &none), CDX_MOBILESYNC_BAD_RECORD);
  // A record file that holds no record list is never written over.
  WriteTestFile(root_.Path() + "a-device/mobilesync.plist", "damaged");
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-A", &ref), CDX_MOBILESYNC_WRITE_FAILED);
  EXPECT_EQ(ReadFileToString(root_.Path() + "a-device/mobilesync.plist"), "damaged");
}
