// The six table carvers: their record headers, and each against the oracle of its generated
// database (every deleted record that survives whole is recovered, no live one ever is, row
// ids are right when given, bodies and values keep to their owner).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/carved_marks.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_bookmarks.h"
#include "recovery/parser_contact.h"
#include "recovery/parser_notes.h"
#include "recovery/record_decoders.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

std::vector<std::uint8_t> SerialTypeBytes(const std::vector<std::int64_t>& serial_types) {
  std::vector<std::uint8_t> bytes;
  for (const std::int64_t type : serial_types) {
    std::uint8_t encoded[9];
    const int length = EncodeVarint(static_cast<std::uint64_t>(type), encoded);
    bytes.insert(bytes.end(), encoded, encoded + length);
  }
  bytes.resize(bytes.size() + 16, 0);  // the body
  return bytes;
}

// One recovered record as the oracle tests see it.
struct TRecovered {
  std::string marker_text;  // the text that carries the marker near the record's start
  std::string tail_text;    // a text that lies late in the record (on an overflow page for big rows)
  std::int64_t row_id = 0;
};

struct TCarverCase {
  const char* schema;
  const char* tag;
  std::function<std::vector<TRecovered>(const std::string& path)> carve;
};

void ExpectOracleHolds(const TCarverCase& c) {
  SCOPED_TRACE(c.schema);
  const TPersonalFixture& fixture = PersonalFixture(c.schema);
  const std::vector<TRecovered> recovered = c.carve(fixture.path);
  std::map<std::string, std::vector<const TRecovered*>> by_marker;
  for (const TRecovered& r : recovered) {
    const TFoundMarker marker = FindMarker(r.marker_text, c.tag);
    // Nothing live is ever recovered.
    EXPECT_NE(marker.letter, 'L') << r.marker_text;
    EXPECT_NE(FindMarker(r.tail_text, c.tag).letter, 'L') << r.tail_text;
    if (marker.number >= 0) by_marker[marker.text].push_back(&r);
  }
  std::map<std::string, int> intact, found;
  for (const TOracleRow& row : fixture.oracle.rows) {
    if (!row.deleted || !row.record_intact) continue;
    ++intact[row.record_area];
    const auto it = by_marker.find(row.marker);
    if (it == by_marker.end()) {
      ADD_FAILURE() << row.marker << " (" << row.record_area << " at " << row.record_offset << ") was not recovered";
      continue;
    }
    ++found[row.record_area];
    for (const TRecovered* r : it->second)
      if (r->row_id != 0) {
        EXPECT_EQ(r->row_id, row.row_id) << row.marker;
      }
    if (row.big) {
      const bool joined = std::any_of(it->second.begin(), it->second.end(), [&](const TRecovered* r) {
        return r->tail_text.find(row.marker) != std::string::npos;
      });
      EXPECT_TRUE(joined) << row.marker << " lost its overflow tail";
    }
  }
  for (const char* area : {"gap", "freeblock", "freelist-leaf", "freelist-trunk", "overflow"})
    EXPECT_GT(intact[area], 0) << "the fixture has no surviving record in " << area;
  for (const auto& [area, count] : intact) EXPECT_EQ(found[area], count) << area;
}

}  // namespace

TEST(TableCarvers, HeaderSerialTypesMayTakeUpToTenExtraBytes) {
  // The notes layout: 20 serial types, the first pass limited to 19 bytes.
  struct Case {
    const char* what;
    std::vector<std::int64_t> serial_types;
    bool accepted;
  };
  std::vector<std::int64_t> ones(20, 1);
  std::vector<std::int64_t> last_long = ones;
  last_long[19] = 200;  // a title of 93 bytes: two bytes
  std::vector<std::int64_t> author_long = ones;
  author_long[15] = 301;
  std::vector<std::int64_t> nine_long = ones, ten_long = ones;
  for (int i = 1; i <= 9; ++i) nine_long[static_cast<std::size_t>(i)] = 300;
  for (int i = 1; i <= 10; ++i) ten_long[static_cast<std::size_t>(i)] = 300;
  std::vector<std::int64_t> reserved = ones;
  reserved[4] = 10;
  const Case cases[] = {
      {"one byte a column", ones, true},
      {"the last one longer", last_long, true},
      {"the author's longer", author_long, true},
      {"nine longer", nine_long, true},
      {"ten longer", ten_long, false},
      {"a reserved serial type", reserved, false},
  };
  for (const Case& c : cases) {
    const auto bytes = SerialTypeBytes(c.serial_types);
    TRecordStream stream(bytes);
    std::vector<std::int64_t> read;
    EXPECT_EQ(ReadRecordSerialTypes(stream, 20, 19, read), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(read, c.serial_types) << c.what;
      EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(bytes.size() - 16)) << c.what;
    }
  }
  // A header cut by the end of the stream.
  const std::vector<std::uint8_t> short_bytes(12, 1);
  TRecordStream stream(short_bytes);
  std::vector<std::int64_t> read;
  EXPECT_FALSE(ReadRecordSerialTypes(stream, 20, 19, read));
}

TEST(TableCarvers, ValuesAreReadByTheirSerialTypes) {
  const std::vector<std::uint8_t> record = {
      0x00, 0x01, 0x07, 0x15, 0x0E, 0x09,  // NULL, 1-byte int, real, text of 4, blob of 1, constant 1
      0xFE, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18, 'n', 'o', 't', 'e', 0xAB};
  TRecordStream stream(record);
  std::vector<std::int64_t> types;
  ASSERT_TRUE(ReadRecordSerialTypes(stream, 6, 5, types));
  std::vector<TCarvedValue> values;
  ReadRecordValues(stream, types, values);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(values[0]));
  EXPECT_EQ(CarvedInteger(values[1]), -2);
  EXPECT_NEAR(CarvedReal(values[2]), 3.14159265358979, 1e-12);
  EXPECT_EQ(CarvedInteger(values[2]), 3);
  EXPECT_EQ(CarvedText(values[3]), "note");
  EXPECT_EQ(CarvedBlob(values[4]), std::vector<std::uint8_t>{0xAB});
  EXPECT_EQ(CarvedText(values[5]), "1");  // a number read as text: its decimal form
  EXPECT_EQ(CarvedText(values[0]), "");
  EXPECT_FALSE(CarvedBlob(values[1]).has_value());
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(record.size()));
  // A value cut by the end of the stream reads as NULL.
  TRecordStream cut(std::span<const std::uint8_t>(record).first(17));
  ASSERT_TRUE(ReadRecordSerialTypes(cut, 6, 5, types));
  ReadRecordValues(cut, types, values);
  EXPECT_EQ(CarvedText(values[3]), "");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(values[4]));
}

TEST(TableCarvers, StartFinderFindsTheNotesPairInItsWindow) {
  // The pair (1, 9) at bytes 4 and 5: the finder answers 5.
  const std::vector<std::uint8_t> bytes = {7, 7, 7, 7, 1, 9, 7, 7};
  TRecordStream stream(bytes);
  const TSerialTypePair pairs[] = {{1, 1}, {1, 9}};
  EXPECT_EQ(FindSerialTypePair(stream, pairs, 20), 5);
}

TEST(TableCarvers, PersonLayoutFollowsTheMajorVersion) {
  const std::pair<const char*, int> cases[] = {{"7.1", 36}, {"8.0", 38}, {"8.4.1", 38}, {"9.0", 44}, {"10.0", 44},
                                               {"12.4", 44}};
  for (const auto& [version, columns] : cases) {
    EXPECT_EQ(PersonLayoutColumns(version), columns) << version;
  }
}

TEST(TableCarvers, NotesAgainstTheOracle) {
  ExpectOracleHolds({"notes", "note", [](const std::string& path) {
                       TParserNotes carver(path);
                       std::vector<TRecovered> out;
                       for (const TNoteRecord& r : carver.Records()) out.push_back({r.Texts[0], r.Title, r.RowId});
                       EXPECT_EQ(carver.GetItem(carver.GetCount()), nullptr);
                       EXPECT_EQ(carver.GetItem(-1), nullptr);
                       return out;
                     }});
}

TEST(TableCarvers, PersonsAgainstTheOracle) {
  ExpectOracleHolds({"addressbook", "person", [](const std::string& path) {
                       TParserAddressbook carver(path, "9.0");
                       std::vector<TRecovered> out;
                       for (const TABPersonRecord& r : carver.Records()) out.push_back({r.Organization(), r.Note(), r.RowId});
                       return out;
                     }});
}

TEST(TableCarvers, BookmarksAgainstTheOracle) {
  ExpectOracleHolds({"bookmarks", "bookmark", [](const std::string& path) {
                       TParserBookMarks carver(path);
                       std::vector<TRecovered> out;
                       for (const TBookMarksRecord& r : carver.Records()) out.push_back({r.Texts[12], r.Title, r.RowId});
                       return out;
                     }});
}

TEST(TableCarvers, NoteBodiesKeepTheirOwner) {
  const TPersonalFixture& fixture = PersonalFixture("notes");
  std::set<int> deleted;
  for (const TOracleRow& row : fixture.oracle.rows)
    if (row.deleted) deleted.insert(FindMarker(row.marker, "note").number);
  TParserNoteBody bodies(fixture.path);
  std::set<int> recovered;
  for (const TNoteBodyRecord& body : bodies.Records()) {
    const std::size_t at = body.Content.find("Body of note N");
    ASSERT_NE(at, std::string::npos) << body.Content;
    const int n = std::stoi(body.Content.substr(at + 14, 6));
    // A body whose tail was overwritten later keeps what is left of it.
    EXPECT_EQ(body.Content.substr(0, 30), FixtureNoteBody(n).substr(0, 30));
    EXPECT_EQ(body.Owner, FixtureNotePk(n));
    EXPECT_EQ(deleted.count(n), 1u) << "the body of live note " << n << " was recovered";
    if (body.RowId != 0) {
      EXPECT_EQ(body.RowId, FixtureNotePk(n));  // bodies were inserted in note order
    }
    recovered.insert(n);
  }
  // Most deleted notes' bodies survive (those not overwritten by later rows).
  EXPECT_GT(recovered.size(), deleted.size() / 2);
}

TEST(TableCarvers, MultiValuesAndEntriesKeepTheirPerson) {
  const TPersonalFixture& fixture = PersonalFixture("addressbook");
  std::set<int> deleted;
  for (const TOracleRow& row : fixture.oracle.rows)
    if (row.deleted) deleted.insert(FindMarker(row.marker, "person").number);
  TParserABMultiValue values(fixture.path);
  std::set<int> persons;
  std::map<std::int64_t, int> address_owner;
  for (const TABMultiValueRecord& value : values.Records()) {
    // A value whose text was overwritten says nothing of its person.
    if (value.Value.empty()) continue;
    const int n = static_cast<int>(value.RecordId) - 1;
    const std::vector<TFixturePersonValue> expected = FixturePersonValues(n);
    // A value cut off is the start of its text with the fragment mark.
    const std::string_view part = WithoutFragmentMark(value.Value);
    const bool cut = IsFragmentText(value.Value);
    const bool known = std::any_of(expected.begin(), expected.end(), [&](const TFixturePersonValue& e) {
      return e.property == value.Property && e.label == value.Label &&
             (e.value == value.Value || (cut && std::string_view(e.value).starts_with(part)));
    });
    EXPECT_TRUE(known) << "person " << n << " never had " << value.Property << " " << value.Value;
    EXPECT_TRUE(deleted.count(n) != 0 || FixturePersonLosesValue(n)) << "a value of live person " << n;
    persons.insert(n);
  }
  for (const TABMultiValueRecord& value : values.Records())
    if (value.Property == 5 && value.UID != 0) address_owner[value.UID] = static_cast<int>(value.RecordId) - 1;
  EXPECT_GT(persons.size(), deleted.size() / 2);
  // The entries of a recovered address name its person's street.
  TParserABMultiValueEntry entries(fixture.path);
  int streets = 0;
  for (const TABMultiValueEntryRecord& entry : entries.Records()) {
    const auto owner = address_owner.find(entry.ParentId);
    if (owner == address_owner.end() || entry.Key != 1) continue;
    EXPECT_EQ(entry.Value, std::to_string(owner->second) + " Main Street");
    ++streets;
  }
  EXPECT_GT(streets, 0);
}

TEST(TableCarvers, PersonTablesOfEveryWidth) {
  // 36 and 38 columns (older systems), 44, and 46 read with the 44-column layout.
  const std::pair<int, const char*> widths[] = {{36, "7.0"}, {38, "8.0"}, {44, "9.0"}, {46, "10.0"}};
  const ScopedTempFolder dir;
  for (const auto& [columns, version] : widths) {
    SCOPED_TRACE(columns);
    TFixtureOptions options;
    options.rows = 300;
    const TPersonalFixture fixture =
        BuildPersonalFixture(AddressBookFixture(options, columns), dir.Path() + std::to_string(columns) + ".db");
    TParserAddressbook carver(fixture.path, version);
    std::map<std::string, const TABPersonRecord*> by_marker;
    for (const TABPersonRecord& r : carver.Records()) {
      const TFoundMarker marker = FindMarker(r.Organization(), "person");
      EXPECT_NE(marker.letter, 'L');
      if (marker.number >= 0) by_marker[marker.text] = &r;
    }
    int intact = 0;
    for (const TOracleRow& row : fixture.oracle.rows) {
      if (!row.deleted || !row.record_intact) continue;
      ++intact;
      const auto it = by_marker.find(row.marker);
      ASSERT_NE(it, by_marker.end()) << row.marker;
      const int n = FindMarker(row.marker, "person").number;
      EXPECT_EQ(it->second->FirstName(), FixturePersonFirstName(n));
      EXPECT_EQ(it->second->LastName(), FixturePersonLastName(n));
      EXPECT_EQ(it->second->Organization(), FixturePersonOrganization(n, row.marker));
    }
    EXPECT_GT(intact, 10);
  }
}

TEST(TableCarvers, PersonWhoseFirstColumnIsNotNullIsRefused) {
  // The same person rows, but the first column holds a number: no record is a person's.
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "persons.db";
  {
    TFixtureDb db(path);
    std::string create = "CREATE TABLE ABPerson (Serial INTEGER";
    for (int i = 1; i < 44; ++i) create += ", c" + std::to_string(i) + (i == 10 ? " INTEGER" : " TEXT");
    db.Exec(create + ")");
    for (int n = 0; n < 40; ++n) {
      std::vector<TFixtureValue> row(44);
      row[0] = std::int64_t{n + 1};
      row[1] = std::string("Name") + std::to_string(n);
      row[9] = std::string(120, 'n');  // a cell of more than 128 bytes: freeing it leaves column 0's byte
      db.Insert("ABPerson", row);
    }
    db.Exec("DELETE FROM ABPerson WHERE Serial % 2 = 0");
  }
  TParserAddressbook carver(path, "9.0");
  EXPECT_EQ(carver.GetCount(), 0);
  ASSERT_NE(carver.Engine(), nullptr);
  EXPECT_GT(carver.Engine()->Stats().candidates, 0);
}

TEST(TableCarvers, MissingFileOrTableCarvesNothing) {
  const ScopedTempFolder dir;
  TParserNotes missing(dir.Path() + "missing.sqlite");
  EXPECT_EQ(missing.GetCount(), 0);
  EXPECT_EQ(missing.Engine(), nullptr);
  const std::string path = dir.Path() + "other.db";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE unrelated(x)");
  }
  TParserNoteBody no_table(path);
  EXPECT_EQ(no_table.GetCount(), 0);
  EXPECT_EQ(no_table.Engine(), nullptr);
}

TEST(TableCarvers, SmallRecordAtTheStartOfAFreeblock) {
  // A body of a few dozen bytes with a small row id: payload size, row id and header size take
  // three bytes, so the freeblock's four-byte header takes the row id's serial type too.
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "bodies.db";
  {
    TFixtureDb db(path);
    db.Exec("CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER, "
            "ZCONTENT VARCHAR, ZEXTERNALCONTENTREF VARCHAR, ZEXTERNALREPRESENTATION BLOB)");
    for (int n = 1; n <= 5; ++n)
      db.Insert("ZNOTEBODY", {std::monostate{}, std::int64_t{6}, std::int64_t{2}, std::int64_t{40 + n},
                              "<div>body " + std::to_string(n) + "</div>", std::monostate{}, std::monostate{}});
    db.DeleteRow("ZNOTEBODY", 3);
  }
  TParserNoteBody carver(path);
  ASSERT_EQ(carver.GetCount(), 1);
  EXPECT_EQ(carver.GetItem(0)->Content, "<div>body 3</div>");
  EXPECT_EQ(carver.GetItem(0)->Owner, 43);
  EXPECT_EQ(carver.GetItem(0)->RowId, 0);  // the freeblock took it
}
