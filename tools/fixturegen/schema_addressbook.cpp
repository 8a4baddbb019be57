// The address book (persons with their phones, e-mail addresses, postal addresses, dates,
// accounts, URLs and related names) and its image database (full-size pictures).
#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

#include "tools/fixturegen/fixture_media.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

constexpr const char* kFirstNames[] = {"Anna", "Ben", "Clara", "David", "Emma", "Felix", "Greta", "Hugo", "Ida"};
constexpr const char* kLastNames[] = {"Meyer", "Novak", "Olsen", "Petrov", "Quinn", "Rossi", "Silva"};

// Pads with zeros to at least the given width; a longer number is kept whole. Number(42, 6) gives
// "000042", but Number(12345, 4) gives "12345".
std::string Number(int n, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*d", digits, n);
  return text;
}

// The columns of ABPerson; a table of N columns has the first N.
struct TPersonColumn {
  const char* name;
  // Goes into CREATE TABLE right after the name, so it can carry constraints too, as that of ROWID
  // does.
  const char* type;
};
// PersonRow fills its values by position in this table, and AddressBookPersonTableSql takes the
// first columns of it. A column put in the middle would shift the indexes after it, so PersonRow
// would have to change as well.
constexpr std::array<TPersonColumn, 46> kPersonColumns = {{
    {"ROWID", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"First", "TEXT"}, {"Last", "TEXT"}, {"Middle", "TEXT"},
    {"FirstPhonetic", "TEXT"}, {"MiddlePhonetic", "TEXT"}, {"LastPhonetic", "TEXT"}, {"Organization", "TEXT"},
    {"Department", "TEXT"}, {"Note", "TEXT"}, {"Kind", "INTEGER"}, {"Birthday", "TEXT"}, {"JobTitle", "TEXT"},
    {"Nickname", "TEXT"}, {"Prefix", "TEXT"}, {"Suffix", "TEXT"}, {"FirstSort", "TEXT"}, {"LastSort", "TEXT"},
    {"CreationDate", "INTEGER"}, {"ModificationDate", "INTEGER"}, {"CompositeNameFallback", "TEXT"},
    {"ExternalIdentifier", "TEXT"}, {"ExternalModificationTag", "TEXT"}, {"ExternalUUID", "TEXT"},
    {"StoreID", "INTEGER"}, {"DisplayName", "TEXT"}, {"ExternalRepresentation", "BLOB"},
    {"FirstSortSection", "TEXT"}, {"LastSortSection", "TEXT"}, {"FirstSortLanguageIndex", "INTEGER"},
    {"LastSortLanguageIndex", "INTEGER"}, {"PersonLink", "INTEGER"}, {"ImageURI", "TEXT"},
    {"IsPreferredName", "INTEGER"}, {"guid", "TEXT"}, {"PhonemeData", "TEXT"}, {"AlternateBirthday", "TEXT"},
    {"MapsData", "TEXT"}, {"FirstPhonemes", "TEXT"}, {"MiddlePhonemes", "TEXT"}, {"LastPhonemes", "TEXT"},
    {"OrganizationPhonemes", "TEXT"}, {"PreferredLikenessSource", "TEXT"}, {"PreferredPersonaIdentifier", "TEXT"},
    {"PreferredChannel", "TEXT"}, {"DowntimeWhitelist", "TEXT"},
}};

// True for persons 5, 22, 39 and so on. The name functions return empty strings for them,
// PersonRow gives them a nickname, and FixturePersonUpdated leaves them out.
bool HasNoName(int n) { return n % 17 == 5; }

// Names in other scripts and short or unusual ones, as people have them.
constexpr std::pair<const char*, const char*> kWorldNames[] = {
    {"\xE6\x9D\x8E", "\xE5\xB0\x8F\xE9\xBE\x99"},                      // Li Xiaolong
    {"\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF", "\xD8\xB9\xD9\x84\xD9\x8A"},  // Arabic
    {"Al", ""},
    {"\xF0\x9F\x99\x82", "Sunny"},  // an emoji
    {"Zo\xC3\xAB", "\xC3\x85ngstr\xC3\xB6m"},
    {"$5", "Pizza"},
    {"+1 555 0100", ""},
    {"\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0"},
    {"\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", ""},  // Sakura
    {"\xEA\xB9\x80", "\xEB\xAF\xBC\xEC\xA4\x80"},  // Kim Minjun
    {"O'Brien", "D'Arcy"},
};

// Bytes that were never a text, as a misread record shows them in its text columns: broken
// UTF-8, control characters, private-use characters, runs of punctuation.
constexpr const char* kGarbledTexts[] = {
    "T\x9D"
    "d$ $$$[$",
    "\x01\x02$[\x7F\x05",
    "\xC3\x28\x13\x13%",
    "!!\x04!!\x1F",
    "\xEE\x80\x81\xEE\x80\x82\x03",
    "$$$[$",
};

// Depends on n alone, so the same person gets the same text in each run. For n = 1 the last group
// is 000000007919. The product is computed as an int, which holds it up to n = 271181.
std::string PersonGuid(int n) {
  return "4F3C" + Number(n, 4) + "-0000-4000-8000-" + Number(n * 7919 % 1000000, 12);
}

std::vector<TFixtureValue> PersonRow(int n, const std::string& marker, int columns, bool big, int page_size,
                                     TPersonTexts texts) {
  // The row starts at full width with all values NULL, so the fixed indexes below are valid for
  // any table width; the resize at the end cuts it to the columns the table has.
  std::vector<TFixtureValue> row(static_cast<std::size_t>(kPersonColumns.size()));
  const auto text = [](const std::string& value) { return value.empty() ? TFixtureValue{} : TFixtureValue{value}; };
  if (texts == TPersonTexts::Garbled) {
    // No text of its own (and no marker): only the columns a source shows hold bytes.
    row[1] = FixtureGarbledText(n, 1);
    row[2] = FixtureGarbledText(n, 2);
    row[7] = FixtureGarbledText(n, 7);
    row[10] = std::int64_t{0};
    row[18] = std::int64_t{500000000 + n};
    row[19] = std::int64_t{500000100 + n};
    row[24] = std::int64_t{0};
    row.resize(static_cast<std::size_t>(columns));
    return row;
  }
  // row[0] stays NULL: the row id, FixturePersonRowId(n).
  row[1] = text(FixturePersonFirstName(n));
  row[2] = text(FixturePersonLastName(n));
  // Only First and Last are replaced. The sort columns further down are still built from the
  // ordinary names, so in these rows they differ from the names shown.
  if (texts == TPersonTexts::GarbledName) {
    row[1] = FixtureGarbledText(n, 1);
    row[2] = FixtureGarbledText(n, 2);
  } else if (texts == TPersonTexts::World) {
    row[1] = text(FixtureWorldFirstName(n));
    row[2] = text(FixtureWorldLastName(n));
  }
  row[3] = n % 6 == 1 && texts == TPersonTexts::Plain ? TFixtureValue{std::string("Lee")} : TFixtureValue{};
  row[7] = FixturePersonOrganization(n, marker);
  row[8] = n % 4 == 0 ? TFixtureValue{std::string("Sales")} : TFixtureValue{};
  // The filler is one and a half pages long (6144 bytes for a page of 4096), so SQLite must
  // continue the record on overflow pages. The marker comes after the filler, so reading it back
  // means following that chain.
  if (big) {
    row[9] = "Long note " + std::string(static_cast<std::size_t>(page_size) * 3 / 2, 'n') + " " + marker;
  } else if (n % 3 == 1) {
    row[9] = "Note for person P" + Number(n, 6);
  }
  row[10] = std::int64_t{0};
  // One day later per person, stored as text: person 5 gets -999568000. The 64-bit arithmetic
  // matters, since n * 86400 no longer fits an int from n = 24856 on.
  if (n % 5 == 0) row[11] = std::to_string(std::int64_t{-1000000000} + std::int64_t{n} * 86400);
  if (n % 7 == 0) row[12] = std::string("Engineer");
  if (HasNoName(n)) row[13] = "Nick P" + Number(n, 6);
  // The space is added before the empty check, so a person without a name gets a single space here
  // and in LastSort, not NULL.
  row[16] = text(FixturePersonFirstName(n) + " " + FixturePersonLastName(n));
  row[17] = text(FixturePersonLastName(n) + " " + FixturePersonFirstName(n));
  row[18] = std::int64_t{500000000 + n};
  row[19] = std::int64_t{500000100 + n};
  row[23] = PersonGuid(n);
  row[24] = std::int64_t{0};
  if (n % 11 == 3) row[25] = "Display P" + Number(n, 6);
  row[27] = std::string("A");
  row[28] = std::string("B");
  row[29] = std::int64_t{0};
  row[30] = std::int64_t{0};
  row[31] = std::int64_t{-1};
  row[33] = std::int64_t{1};
  // The next person's value, so the guid of a row differs from its own ExternalUUID but equals the
  // ExternalUUID of row n + 1, where that row has one.
  row[34] = PersonGuid(n + 1);
  if (columns > 36 && n % 8 == 2) row[37] = std::string("maps");
  row.resize(static_cast<std::size_t>(columns));
  return row;
}

}  // namespace

// ---- AddressBook.sqlitedb ----

std::int64_t FixturePersonRowId(int n) { return n + 1; }

// The two lists have 9 and 7 names, which share no factor, so a full name comes back only after 63
// persons. Person 10 is Ben Petrov (10 % 9 = 1, 10 % 7 = 3).
std::string FixturePersonFirstName(int n) { return HasNoName(n) ? "" : kFirstNames[n % 9]; }
std::string FixturePersonLastName(int n) { return HasNoName(n) ? "" : kLastNames[n % 7]; }
std::string FixturePersonOrganization(int n, const std::string& marker) { return "Org " + Number(n % 50, 2) + " " + marker; }

// The order is part of the data: the labels are inserted in this order into a new table, so the
// label at index i gets row id i + 1, and FixturePersonValues refers to it by that number.
const std::vector<std::string>& FixtureContactLabels() {
  static const std::vector<std::string> kLabels = {"_$!<Mobile>!$_", "_$!<Home>!$_",        "_$!<Work>!$_",
                                                   "iPhone",         "_$!<HomePage>!$_",    "_$!<Anniversary>!$_",
                                                   "_$!<Mother>!$_", "Cottage"};
  return kLabels;
}

// As with the labels, the position decides the stored number: "Street" is 1 and "service" is 8.
const std::vector<std::string>& FixtureEntryKeys() {
  static const std::vector<std::string> kKeys = {"Street", "City", "State", "ZIP", "Country", "CountryCode",
                                                 "username", "service"};
  return kKeys;
}

// Each entry starts with the property and the label number. The order counts, since identifiers
// and UIDs follow it and the last value is the one a person may lose. Person 6 gets two phones, an
// e-mail address and a postal address.
std::vector<TFixturePersonValue> FixturePersonValues(int n) {
  std::vector<TFixturePersonValue> values;
  values.push_back({3, 1, "+1 555 " + Number(n, 7), {}});
  if (n % 2 == 0) values.push_back({3, 4, "(555) 01-" + Number(n, 6), {}});
  // Label 0 matches no row of ABMultiValueLabel, whose ids start at 1, so every eleventh person
  // who has an e-mail address here, such as person 0 or 33, has it without a label.
  if (n % 3 != 2) values.push_back({4, n % 11 == 0 ? 0 : 3, "person" + Number(n, 6) + "@example.com", {}});
  if (n % 3 == 0)
    values.push_back({5, 2, "", {{"Street", std::to_string(n) + " Main Street"}, {"City", "Springfield"},
                                 {"ZIP", Number(n, 5)}, {"Country", "USA"}, {"CountryCode", "us"}}});
  if (n % 4 == 1) values.push_back({12, 6, "600000000", {}});
  if (n % 5 == 2) values.push_back({13, 3, "", {{"username", "user" + Number(n, 6)}, {"service", "Jabber"}}});
  if (n % 6 == 3) values.push_back({22, 5, "https://example.com/p/" + Number(n, 6), {}});
  if (n % 7 == 4) values.push_back({23, 7, "Mother of P" + Number(n, 6), {}});
  return values;
}

// Persons 6, 19, 32 and so on. The deletion itself is in the after_deletions step of
// AddressBookFixture, and it passes over persons who are already deleted.
bool FixturePersonLosesValue(int n) { return n % 13 == 6; }

// With garbled set, each run of six persons has three plain ones (remainders 0, 2 and 4) and one
// of each other kind. The row, the big-row choice and the inserted values all ask this function,
// so they agree on the kind.
TPersonTexts FixturePersonTexts(int n, bool garbled) {
  if (!garbled) return TPersonTexts::Plain;
  switch (n % 6) {
    case 1: return TPersonTexts::Garbled;
    case 3: return TPersonTexts::GarbledName;
    case 5: return TPersonTexts::World;
    default: return TPersonTexts::Plain;
  }
}

// The column shifts the choice, so First and Last of one person differ: for person 1 they are the
// texts at indexes 2 and 3.
std::string FixtureGarbledText(int n, int column) {
  return kGarbledTexts[static_cast<std::size_t>(n + column) % std::size(kGarbledTexts)];
}

// World persons are six apart (5, 11, 17), so dividing by 6 steps through the names one at a time:
// person 5 gets the first, person 11 the second, and person 71 the first again.
std::string FixtureWorldFirstName(int n) {
  return kWorldNames[static_cast<std::size_t>(n / 6) % std::size(kWorldNames)].first;
}
// Must use the same index as FixtureWorldFirstName, or the halves of two different names would be
// joined.
std::string FixtureWorldLastName(int n) {
  return kWorldNames[static_cast<std::size_t>(n / 6) % std::size(kWorldNames)].second;
}

// person_columns must be from 1 to 46: the table is indexed without a check, and a CREATE TABLE
// with no columns is not valid SQL.
std::string AddressBookPersonTableSql(int person_columns) {
  std::string create = "CREATE TABLE ABPerson (";
  for (int i = 0; i < person_columns; ++i) {
    if (i > 0) create += ", ";
    create += std::string(kPersonColumns[static_cast<std::size_t>(i)].name) + " " +
              kPersonColumns[static_cast<std::size_t>(i)].type;
  }
  return create + ")";
}

// Gives an empty string for a column outside the table, so callers need no range check of their
// own. The pointer is to a string literal and must not be freed.
const char* FixturePersonColumnName(int column) {
  return column >= 0 && column < static_cast<int>(kPersonColumns.size()) ? kPersonColumns[static_cast<std::size_t>(column)].name
                                                                         : "";
}

TFixtureRecipe AddressBookFixture(const TFixtureOptions& options, int person_columns, bool garbled) {
  TFixtureRecipe recipe = PersonalRecipe("ABPerson", "person", options, 400, 4);
  recipe.setup_sql = {
      AddressBookPersonTableSql(person_columns),
      "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier INTEGER, "
      "label INTEGER, value TEXT, guid TEXT)",
      "CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id)",
      "CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE(parent_id, key))",
      "CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value))",
      "CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value))"};
  // The text is put between quotes as it is, so a label with an apostrophe would break the
  // statement.
  for (const std::string& label : FixtureContactLabels())
    recipe.setup_sql.push_back("INSERT INTO ABMultiValueLabel (value) VALUES ('" + label + "')");
  for (const std::string& key : FixtureEntryKeys())
    recipe.setup_sql.push_back("INSERT INTO ABMultiValueEntryKey (value) VALUES ('" + key + "')");
  const int page_size = recipe.page_size;
  // Garbled persons are left out because PersonRow returns for them before it writes the long
  // note. Persons 15 and 46 are big; 139 fits the pattern too, but is garbled when that option is
  // on (139 % 6 = 1).
  recipe.is_big = [garbled](int n) { return n % 31 == 15 && FixturePersonTexts(n, garbled) != TPersonTexts::Garbled; };
  recipe.make_row = [=, is_big = recipe.is_big](int n, const std::string& marker) {
    return PersonRow(n, marker, person_columns, is_big(n), page_size, FixturePersonTexts(n, garbled));
  };
  // The values name their person by FixturePersonRowId(n) instead of an id read back, so persons
  // must be inserted in order from 0 with no number left out.
  recipe.before_row = [garbled](TFixtureDb& db, int n) {
    // A garbled person stands for bytes misread as one: no values belong to it.
    if (FixturePersonTexts(n, garbled) == TPersonTexts::Garbled) return;
    const auto& keys = FixtureEntryKeys();
    int identifier = 0;
    for (const TFixturePersonValue& value : FixturePersonValues(n)) {
      // The braced list is evaluated from left to right, so the guid sees the identifier already
      // raised: the first value of person 6 has identifier 0 and guid "MV-6-1". The UID is left to
      // SQLite and returned for the entries below.
      const std::int64_t uid = db.Insert(
          "ABMultiValue",
          {std::monostate{}, FixturePersonRowId(n), std::int64_t{value.property}, std::int64_t{identifier++},
           std::int64_t{value.label}, value.value.empty() ? TFixtureValue{} : TFixtureValue{value.value},
           "MV-" + std::to_string(n) + "-" + std::to_string(identifier)});
      for (const auto& [key, text] : value.entries) {
        // Turns the position in the key list into the row id in ABMultiValueEntryKey: "City" is at
        // index 1 and is stored as 2.
        const auto k = std::find(keys.begin(), keys.end(), key) - keys.begin() + 1;
        db.Insert("ABMultiValueEntry", {uid, std::int64_t{k}, text});
      }
    }
  };
  recipe.after_deletions = [](TFixtureDb& db, const std::vector<TFixtureRow>& rows) {
    // A deleted person's values and their entries go with it.
    db.Exec("DELETE FROM ABMultiValueEntry WHERE parent_id IN (SELECT UID FROM ABMultiValue WHERE record_id NOT IN "
            "(SELECT ROWID FROM ABPerson))");
    // Comes after the entries, because the statement above finds them through these rows.
    db.Exec("DELETE FROM ABMultiValue WHERE record_id NOT IN (SELECT ROWID FROM ABPerson)");
    // Some live persons lose their last value.
    TFixtureStatement lose(db.Handle(),
                           "DELETE FROM ABMultiValue WHERE UID = (SELECT max(UID) FROM ABMultiValue WHERE record_id=?1)");
    // The highest UID is the value inserted last. A garbled person has no values, so max(UID) is
    // NULL, the comparison matches nothing and no row is deleted.
    for (const TFixtureRow& row : rows) {
      if (row.deleted || !FixturePersonLosesValue(row.number)) continue;
      lose.Bind(1, row.row_id);
      lose.Step();
      lose.Reset();
    }
    // Clears the entries of the values just removed. Person 6, if live, loses the postal address,
    // and its five entries go here.
    db.Exec("DELETE FROM ABMultiValueEntry WHERE parent_id NOT IN (SELECT UID FROM ABMultiValue)");
  };
  return recipe;
}

TFixtureRecipe AddressBookFixture44(const TFixtureOptions& options) { return AddressBookFixture(options, 44); }

// Leaves out exactly those who already have a job title (n % 7 == 0) or a nickname (no name), so
// the update only fills NULL columns and overwrites no value. Person 4 is updated, 14 and 39 are
// not.
bool FixturePersonUpdated(int n) { return n % 5 == 4 && n % 7 != 0 && !HasNoName(n); }

TFixtureRecipe AddressBookUpdatedFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = AddressBookFixture(options, 44);
  // The capture copies the earlier step before the assignment replaces it. It runs first, so the
  // updates come after all deletions of values.
  recipe.after_deletions = [base = recipe.after_deletions](TFixtureDb& db, const std::vector<TFixtureRow>& rows) {
    base(db, rows);
    // The person was given a job title and a nickname: the book wrote the row anew, and the
    // older version stays in the page's free space, its values all in the live row.
    TFixtureStatement update(db.Handle(), "UPDATE ABPerson SET JobTitle = 'Manager', Nickname = ?2 WHERE ROWID = ?1");
    for (const TFixtureRow& row : rows) {
      if (row.deleted || !FixturePersonUpdated(row.number)) continue;
      update.Bind(1, row.row_id);
      // Not empty after "Boss ", since FixturePersonUpdated excludes persons without a name:
      // person 4 becomes "Boss Emma".
      update.Bind(2, "Boss " + FixturePersonFirstName(row.number));
      update.Step();
      update.Reset();
    }
  };
  return recipe;
}

// The rows are the same as in AddressBookFixture44; only what stays behind in the file after the
// values are deleted differs.
TFixtureRecipe AddressBookWipedValuesFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = AddressBookFixture(options, 44);
  recipe.after_deletions = [base = recipe.after_deletions](TFixtureDb& db, const std::vector<TFixtureRow>& rows) {
    // The values go with zeros written over them; the persons were deleted before, as usual.
    db.Exec("PRAGMA secure_delete=ON");
    base(db, rows);
    db.Exec("PRAGMA secure_delete=OFF");
  };
  return recipe;
}

TFixtureRecipe AddressBookGarbledFixture(const TFixtureOptions& options) {
  return AddressBookFixture(options, 44, true);
}

// ---- AddressBookImages.sqlitedb ----

int FixtureImagePerson(int n) { return 3 * n; }

// The condition for a big picture is repeated in is_big of AddressBookImagesFixture; the two must
// change together.
std::vector<std::uint8_t> FixtureImageJpeg(int n) {
  const bool big = n % 7 == 3;
  return MakeFixtureJpeg(big ? 96 : 24, big ? 96 : 24, static_cast<std::uint32_t>(n) + 17, big);
}

TFixtureRecipe AddressBookImagesFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = PersonalRecipe("ABFullSizeImage", "image", options, 134, 2);
  recipe.setup_sql = {
      "CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, identifier TEXT, "
      "crop_x INTEGER, crop_y INTEGER, crop_width INTEGER, data BLOB)",
      "CREATE INDEX ABFullSizeImageRecordIDIndex ON ABFullSizeImage(record_id)"};
  recipe.is_big = [](int n) { return n % 7 == 3; };
  // record_id holds the person's row id, not the person's number: image 2 belongs to person 6 and
  // stores 7. The marker goes into the identifier column.
  recipe.make_row = [](int n, const std::string& marker) {
    return std::vector<TFixtureValue>{std::monostate{}, FixturePersonRowId(FixtureImagePerson(n)), marker,
                                      std::int64_t{0}, std::int64_t{0}, std::int64_t{320}, FixtureImageJpeg(n)};
  };
  return recipe;
}
