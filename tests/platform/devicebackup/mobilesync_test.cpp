// The write-back calls against the virtual device: every written record lands in the device
// folder's mobilesync.plist as the entities a real device would have been sent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "platform/mobiledevice/virtual_device.h"
#include "tests/support/test_support.h"

namespace {

// Owns the root of a parsed tree. The nodes that Records and EntitiesOf give out point into that
// tree, so the owner must be declared in a scope that outlives their use.
struct TOwned {
  cdl_plist_t node = nullptr;
  ~TOwned() { cdlapi_plist_free(node); }
};

// Copies the text of a string node and frees the buffer of the call. A missing node gives an empty
// string as well, so a comparison with "" cannot tell an absent key from an empty value.
std::string Text(cdl_plist_t node) {
  char* text = nullptr;
  cdlapi_plist_get_string_val(node, &text);
  std::string value = text != nullptr ? text : "";
  cdlapi_memory_free(text);
  return value;
}

// The entities of one kind in a record's Entities: identifier -> entity.
std::vector<std::pair<std::string, cdl_plist_t>> EntitiesOf(cdl_plist_t entities, const std::string& kind) {
  // A vector keeps the order of the iterator. The identifiers are copies, while the entity nodes
  // are borrowed from the tree that holds the entities.
  std::vector<std::pair<std::string, cdl_plist_t>> found;
  cdl_plist_dict_iter iter = nullptr;
  cdlapi_plist_dict_new_iter(entities, &iter);
  for (;;) {
    char* key = nullptr;
    cdl_plist_t value = nullptr;
    cdlapi_plist_dict_next_item(entities, iter, &key, &value);
    // A null value marks the end of the dictionary, and no key has to be freed then.
    if (value == nullptr) break;
    // The kind stands inside the entity, not in its key, so each entity has to be opened to
    // compare it.
    if (Text(cdlapi_plist_dict_get_item(value, "com.apple.syncservices.RecordEntityName")) == kind) found.emplace_back(key, value);
    cdlapi_memory_free(key);
  }
  cdlapi_memory_free(iter);
  return found;
}

// Gives each test a fresh root folder with two virtual devices and points the environment at it.
// Tests write through the public calls and then parse the device's record file, so they check what
// was stored and not only the returned code.
class MobileSyncTest : public testing::Test {
 protected:
  // Two virtual devices under one root; the first in name order is "a-device".
  void SetUp() override {
    // Folder name and UDID differ on purpose: a device must be found by the UDID inside its
    // device.plist, not by the name of its folder.
    for (const auto& [name, udid] : {std::pair{"a-device", "UDID-A"}, std::pair{"b-device", "UDID-B"}}) {
      WriteTestFile(root_.Path() + name + "/device.plist",
                    std::string("<plist version=\"1.0\"><dict><key>UniqueDeviceID</key><string>") + udid +
                        "</string></dict></plist>");
    }
  }

  // The records written to a device so far.
  cdl_plist_t Records(const std::string& device, TOwned& owned) {
    const std::string file = root_.Path() + device + "/mobilesync.plist";
    // No file means that nothing was ever written to this device, which is reported as null, as is
    // a file that does not parse.
    if (!FileExists(file)) return nullptr;
    const std::string xml = ReadFileToString(file);
    // Pass a fresh owner for each call: the parser overwrites the node without freeing what it
    // held.
    cdlapi_plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &owned.node);
    return owned.node;
  }

  // Must be declared before env_, whose initialiser uses its path. Members are destroyed in
  // reverse order, so the variable is given up before the folder.
  ScopedTempFolder root_;
  ScopedEnv env_{TOVALIN_VIRTUAL_DEVICE_ENV, root_.Path()};
};

}  // namespace

TEST_F(MobileSyncTest, ContactGoesToTheDeviceWithThatUdid) {
  // The record only points to these arrays, so they must live until the call returns. The second
  // phone has no number and tests that empty values are skipped.
  const ContactLabeledValue phones[] = {{"{P1}", "mobile", "+1 555 0100"}, {"{P2}", "home", ""}};
  const ContactLabeledValue emails[] = {{"{E1}", "work", "anna@example.com"}};
  const ContactPostalAddress addresses[] = {{"{A1}", "home", "Germany", "", "Berlin", "Unter den Linden 1", "10117"}};
  const ContactDatedValue dates[] = {{"{D1}", "anniversary", 1262304000}};  // 2010-01-01
  const ContactInstantMessage ims[] = {{"{I1}", "home", "skype", "anna.k"}};
  const char photo[] = "\xFF\xD8photo";
  // The braces clear the record, so pointers and counts that the test leaves unset do not hold
  // stray values.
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
  // The photo is passed by size, not as text; the closing zero of the literal is not part of it.
  contact.photo_size = sizeof photo - 1;
  // The calls take the address of a pointer to the record, hence this extra variable.
  const ContactInfo* record = &contact;
  ASSERT_EQ(cdx_mobilesync_add_contact("UDID-B", &record), 0);

  TOwned none;
  // The target is the second device, so an untouched first device proves that the UDID chose it
  // and that it was no fallback to the first.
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
  // The record counts from 1970 and the list from 2001, so a date before 2001 becomes negative:
  // 315532800 - 978307200 = -662774400.
  EXPECT_EQ(seconds, 315532800 - 978307200);
  EXPECT_EQ(cdlapi_plist_get_node_type(cdlapi_plist_dict_get_item(people[0].second, "image")), CDL_PLIST_DATA);

  const auto numbers = EntitiesOf(entities, "com.apple.contacts.Phone Number");
  ASSERT_EQ(numbers.size(), 1u);  // the empty number is not sent
  EXPECT_EQ(numbers[0].first, "{P1}");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(numbers[0].second, "value")), "+1 555 0100");
  // Entities do not nest: a phone number stands beside its contact and names it by identifier, in
  // an array.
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
  // The sum is -11543428800, or -12521736000 when counted from 2001. That lies far below the
  // 32-bit minimum of -2147483648, and a date clamped to that limit would be a wrong birthday, so
  // the key has to be absent.
  contact.birthday = -11549736000 + 6307200;  // 14 March of the year without a year
  const ContactInfo* record = &contact;
  ASSERT_EQ(cdx_mobilesync_add_contact("UDID-A", &record), 0);
  TOwned owned;
  const cdl_plist_t entities = cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(Records("a-device", owned), 0), "Entities");
  const auto people = EntitiesOf(entities, "com.apple.contacts.Contact");
  ASSERT_EQ(people.size(), 1u);
  // The record has no identifier, yet the entity needs a key in the dictionary, so one is made up
  // for it.
  EXPECT_FALSE(people[0].first.empty());  // a new identifier when none was given
  EXPECT_EQ(cdlapi_plist_dict_get_item(people[0].second, "birthday"), nullptr);
}

TEST_F(MobileSyncTest, NotesAndBookmarksAreAppended) {
  const NoteInfo note{"{N1}", "text/plain", "Shopping", "milk\neggs", 1600000000, 1600000000, "Anna"};
  const NoteInfo* note_ref = &note;
  // The title is empty to test what stands in for it.
  const BookmarkInfo bookmark{"{B1}", 1, "", "https://example.com/", 0, 0};
  const BookmarkInfo* bookmark_ref = &bookmark;
  ASSERT_EQ(cdx_mobilesync_add_note("UDID-A", &note_ref), 0);
  ASSERT_EQ(cdx_mobilesync_add_bookmark("UDID-A", &bookmark_ref), 0);
  TOwned owned;
  const cdl_plist_t records = Records("a-device", owned);
  ASSERT_EQ(cdlapi_plist_array_get_size(records), 2u);
  // Records stand in the order of the calls: the note at 0, the bookmark at 1. Both kinds share
  // one file.
  const auto notes = EntitiesOf(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 0), "Entities"), "com.apple.notes.Note");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(notes[0].second, "content")), "milk\neggs");
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(notes[0].second, "contentType")), "text/plain");
  const auto marks = EntitiesOf(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 1), "Entities"),
                                "com.apple.bookmarks.Bookmark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(marks[0].second, "name")), "https://example.com/");  // no title: the URL
}

// A null UDID selects the first device. Only the first event of a calendar carries the calendar
// entity; later ones refer to it by identifier, so that the device does not get the same calendar
// twice.
TEST_F(MobileSyncTest, EventsWithoutUdidGoToTheFirstDeviceAndShareTheirCalendar) {
  const CalEventInfo first{"{E1}", "Calendar", "Dentist", 1600000000, 1600003600};
  const CalEventInfo second{"{E2}", "Calendar", "Meeting", 1600100000, 1600103600};
  const CalEventInfo* ref = &first;
  ASSERT_EQ(cdx_mobilesync_add_calevent(nullptr, &ref), 0);
  // One pointer variable serves both calls, as the first call is finished with its record when it
  // returns.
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
  // The second event must name the very identifier that the first record gave the calendar, or it
  // would belong to no calendar in the file.
  EXPECT_EQ(Text(cdlapi_plist_array_get_item(cdlapi_plist_dict_get_item(event[0].second, "calendar"), 0)), calendars[0].first);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(event[0].second, "summary")), "Meeting");
}

TEST_F(MobileSyncTest, FailuresAreCountedNotWritten) {
  // A valid record, so the failures below come from the UDID, the pointers or the file and not
  // from its content.
  const NoteInfo note{"{N1}", "text/plain", "t", "b", 0, 0, ""};
  const NoteInfo* ref = &note;
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-X", &ref), CDX_MOBILESYNC_NO_DEVICE);
  // Both levels of the pointer are checked: a null address and the address of a null record give
  // the same code.
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-A", nullptr), CDX_MOBILESYNC_BAD_RECORD);
  const NoteInfo* none = nullptr;
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-A", &none), CDX_MOBILESYNC_BAD_RECORD);
  // A record file that holds no record list is never written over.
  WriteTestFile(root_.Path() + "a-device/mobilesync.plist", "damaged");
  EXPECT_EQ(cdx_mobilesync_add_note("UDID-A", &ref), CDX_MOBILESYNC_WRITE_FAILED);
  // The content must be unchanged byte for byte: a file that cannot be understood may hold records
  // that a new list would destroy.
  EXPECT_EQ(ReadFileToString(root_.Path() + "a-device/mobilesync.plist"), "damaged");
}

namespace {

// The identifiers of the records' first entities of a kind, in the order of the records.
std::vector<std::string> FirstIdentifiers(cdl_plist_t records, const std::string& kind) {
  // Has one entry per record, with an empty string where a record holds no entity of the kind.
  // Index i therefore means the same record in the result and in the file, which the tests rely
  // on.
  std::vector<std::string> found;
  for (uint32_t i = 0; i < cdlapi_plist_array_get_size(records); ++i) {
    const auto entities = EntitiesOf(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, i), "Entities"), kind);
    found.push_back(entities.empty() ? "" : entities.front().first);
  }
  return found;
}

}  // namespace

TEST_F(MobileSyncTest, ARunOfRecordsKeepsEveryRecordInItsOrder) {
  // Records of several kinds one after the other, as the pages write them.
  std::vector<std::string> expected;
  // The kinds take turns, so 60 rounds write 20 records of each. Every record lands behind one of
  // another kind, and a loss or a swap shows up at its index.
  for (int i = 0; i < 60; ++i) {
    const std::string id = "{R" + std::to_string(i) + "}";
    expected.push_back(id);
    // Starts as a failure, so only a call that returns 0 passes the check after the switch.
    int result = -1;
    switch (i % 3) {
      case 0: {
        // The line break, angle brackets, ampersand and quotes have to be escaped in XML; the last
        // check of the test reads them back. The identifier is borrowed from id, which outlives
        // the call.
        const NoteInfo note{id.c_str(), "text/plain", "Title", "line one\nline <two> & \"three\"", 0, 0, "Anna"};
        const NoteInfo* ref = &note;
        result = cdx_mobilesync_add_note("UDID-A", &ref);
        break;
      }
      case 1: {
        const BookmarkInfo bookmark{id.c_str(), 1, "Mark", "https://example.com/?a=1&b=2", 0, 0};
        const BookmarkInfo* ref = &bookmark;
        result = cdx_mobilesync_add_bookmark("UDID-A", &ref);
        break;
      }
      default: {
        ContactInfo contact{};
        contact.identifier = id.c_str();
        contact.first_name = "K\xC3\xBChn";
        const ContactInfo* ref = &contact;
        result = cdx_mobilesync_add_contact("UDID-A", &ref);
      }
    }
    ASSERT_EQ(result, 0) << "record " << i;
  }
  TOwned owned;
  const cdl_plist_t records = Records("a-device", owned);
  ASSERT_EQ(cdlapi_plist_array_get_size(records), 60u);
  const auto notes = FirstIdentifiers(records, "com.apple.notes.Note");
  const auto marks = FirstIdentifiers(records, "com.apple.bookmarks.Bookmark");
  const auto people = FirstIdentifiers(records, "com.apple.contacts.Contact");
  for (int i = 0; i < 60; ++i) {
    // Each list has an entry for all 60 records, so i can index any of them. Record 4, for
    // example, is a bookmark (4 % 3 = 1) and is looked up in marks[4].
    const std::string& got = i % 3 == 0 ? notes[i] : i % 3 == 1 ? marks[i] : people[i];
    EXPECT_EQ(got, expected[i]) << "record " << i;
  }
  const auto first = EntitiesOf(cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 0), "Entities"),
                                "com.apple.notes.Note");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(Text(cdlapi_plist_dict_get_item(first[0].second, "content")), "line one\nline <two> & \"three\"");
}

// Guards against appending from memory or at a remembered position: the file on disk decides what
// the next record is added to.
TEST_F(MobileSyncTest, ARecordFileChangedBetweenTwoRecordsIsReadAgain) {
  // What stands in the file when the next record comes, put there by someone else.
  struct TCase {
    const char* name;
    std::string file;
    std::vector<std::string> kept;  // identifiers of the notes it holds
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
  // Builds the least a note record needs for EntitiesOf to find it: an identifier as key and the
  // entity name inside.
  const auto note = [](const std::string& id) {
    return "<dict><key>DataClass</key><string>com.apple.Notes</string><key>Entities</key><dict><key>" + id +
           "</key><dict><key>com.apple.syncservices.RecordEntityName</key><string>com.apple.notes.Note</string>"
           "</dict></dict></dict>";
  };
  // Three layouts with the same meaning that differ in where line breaks stand and whether the
  // array has a closing tag, so appending cannot count on one fixed text at the end of the file.
  const std::vector<TCase> cases = {
      {"an empty list", head + "<array/></plist>", {}},
      {"a list on one line", head + "<array>" + note("{X1}") + note("{X2}") + "</array></plist>", {"{X1}", "{X2}"}},
      {"a list without its last line break", head + "<array>\n" + note("{Y1}") + "\n</array>\n</plist>", {"{Y1}"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = root_.Path() + "a-device/mobilesync.plist";
    // Each case starts without a file, so nothing is left over from the case before it.
    std::filesystem::remove(file);
    // This note makes the writer handle the file once before it is replaced. It is not in the
    // expected list: if "{B}" came back, old content would have been written over the new.
    const NoteInfo before{"{B}", "text/plain", "t", "b", 0, 0, ""};
    const NoteInfo* ref = &before;
    ASSERT_EQ(cdx_mobilesync_add_note("UDID-A", &ref), 0);
    WriteTestFile(file, c.file);
    // Two notes, because they test different things: the first has to notice the foreign content,
    // the second has to follow the file as the first left it.
    for (const char* id : {"{N1}", "{N2}"}) {
      const NoteInfo after{id, "text/plain", "t", "b", 0, 0, ""};
      ref = &after;
      ASSERT_EQ(cdx_mobilesync_add_note("UDID-A", &ref), 0);
    }
    TOwned owned;
    const cdl_plist_t records = Records("a-device", owned);
    std::vector<std::string> expected = c.kept;
    // What was found in the file stays in front, and the new notes follow in call order. For the
    // second case that gives {X1}, {X2}, {N1}, {N2}.
    expected.insert(expected.end(), {"{N1}", "{N2}"});
    EXPECT_EQ(FirstIdentifiers(records, "com.apple.notes.Note"), expected);
  }
}

// The calendars known for a device must follow the file too. A remembered "Work" would leave its
// event pointing to a calendar that no longer exists, and an overlooked "Home" would be added a
// second time.
TEST_F(MobileSyncTest, AnEventFindsACalendarThatCameIntoTheFileBetweenTwoRecords) {
  const CalEventInfo first{"{E1}", "Work", "Dentist", 1600000000, 1600003600};
  const CalEventInfo* ref = &first;
  ASSERT_EQ(cdx_mobilesync_add_calevent(nullptr, &ref), 0);
  // The file now holds a calendar "Home" of someone else's, and no longer "Work".
  WriteTestFile(root_.Path() + "a-device/mobilesync.plist",
                "<plist version=\"1.0\"><array><dict><key>DataClass</key><string>com.apple.Calendars</string>"
                "<key>Entities</key><dict><key>{HOME}</key><dict><key>com.apple.syncservices.RecordEntityName</key>"
                "<string>com.apple.calendars.Calendar</string><key>title</key><string>Home</string></dict></dict>"
                "</dict></array></plist>");
  const CalEventInfo home{"{E2}", "Home", "Dinner", 1600100000, 1600103600};
  const CalEventInfo work{"{E3}", "Work", "Meeting", 1600200000, 1600203600};
  ref = &home;
  ASSERT_EQ(cdx_mobilesync_add_calevent(nullptr, &ref), 0);
  ref = &work;
  ASSERT_EQ(cdx_mobilesync_add_calevent(nullptr, &ref), 0);
  TOwned owned;
  const cdl_plist_t records = Records("a-device", owned);
  // The foreign record at 0 and the two new events. The "Dentist" event went with the replaced
  // file.
  ASSERT_EQ(cdlapi_plist_array_get_size(records), 3u);
  const cdl_plist_t at_home = cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 1), "Entities");
  EXPECT_TRUE(EntitiesOf(at_home, "com.apple.calendars.Calendar").empty());
  const auto dinner = EntitiesOf(at_home, "com.apple.calendars.Event");
  ASSERT_EQ(dinner.size(), 1u);
  // The calendar was found by its title, and the event takes over the identifier given there
  // instead of a new one.
  EXPECT_EQ(Text(cdlapi_plist_array_get_item(cdlapi_plist_dict_get_item(dinner[0].second, "calendar"), 0)), "{HOME}");
  // "Work" is gone from the file: the event brings its calendar again.
  const cdl_plist_t at_work = cdlapi_plist_dict_get_item(cdlapi_plist_array_get_item(records, 2), "Entities");
  EXPECT_EQ(EntitiesOf(at_work, "com.apple.calendars.Calendar").size(), 1u);
}
