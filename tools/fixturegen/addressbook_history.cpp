/*
 * Builds an address book database in SQLite whose persons, edits and deletions follow from a seed,
 * together with a record of what became of each person. BuildAddressBookHistory first plans kinds,
 * names, values and who copies whom in TPlanner. It then adds the persons one by one through
 * TAddressBookWriter and runs the changes due after each step. The writer updates the tables and
 * its own persons and rows side by side; a person's number is the index into both and into the
 * plan, so persons must be added in plan order. The file gets its final name only once closed.
 */
#include "tools/fixturegen/addressbook_history.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <random>
#include <stdexcept>

#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

// Each entry here, in kLastNames and in kCompanies begins with an ASCII letter. PersonRow takes
// the first byte of a name as its section, so a name beginning with "Ö" would leave half a
// character there.
constexpr const char* kFirstNames[] = {"Anna",  "Maria", "Ben",   "Clara", "David", "Emma",   "Felix", "Greta",
                                       "Hugo",  "Ida",   "Jonas", "Karin", "Lukas", "Mia",    "Noah",  "Olga",
                                       "Paul",  "Rosa",  "Simon", "Tanja", "Uwe",   "Vera",   "Jürgen", "Zoë",
                                       "Lena",  "Max",   "Nina",  "Oskar", "Pia",   "Sören"};
// The loops that redraw a name until it differs from another one end only because this list and
// kFirstNames hold more than one distinct name.
constexpr const char* kLastNames[] = {"Meyer",   "Novak",  "Olsen",   "Petrov", "Quinn",  "Rossi",   "Silva",  "Schmidt",
                                      "Fischer", "Weber",  "Wagner",  "Becker", "Hoffmann", "Koch",  "Richter", "Klein",
                                      "Wolf",    "Schröder", "Neumann", "Braun", "Zimmermann", "Krüger", "Hartmann", "Lange",
                                      "Werner",  "Krause", "Lehmann", "Köhler", "Maier",  "Huber"};
constexpr const char* kCompanies[] = {"Acme GmbH",      "Stadtwerke",     "Bäckerei Koch", "Nordbank",     "Praxis am Markt",
                                      "Blue Harbor Ltd", "Kita Sonnenschein", "Autohaus Weber", "Uni Hamburg", "Fahrschule Lenz",
                                      "Hotel Krone",    "Reisebüro Fernweh", "Tierarzt Dr. Wolf", "Rossi & Söhne", "Silva Design",
                                      "Quinn Consulting", "Petrov Logistics", "Olsen Marine", "Novak IT",     "Meyer Elektro"};
constexpr const char* kCities[] = {"Berlin", "Hamburg", "München", "Köln", "Leipzig", "Bremen", "Dresden", "Kiel"};
constexpr const char* kStreets[] = {"Lindenstraße", "Hauptstraße", "Am Markt", "Gartenweg", "Bahnhofstraße", "Seeufer"};

// The labels (row id k is entry k − 1) and the entry keys a phone's book holds.
const std::vector<std::string> kLabels = {"_$!<Mobile>!$_", "_$!<Home>!$_",     "_$!<Work>!$_",
                                          "iPhone",         "_$!<Main>!$_",     "_$!<Other>!$_",
                                          "_$!<HomePage>!$_", "_$!<Anniversary>!$_", "_$!<Mother>!$_"};
// The numbers are row ids of ABMultiValueLabel. They hold because Setup inserts kLabels in order
// into an empty table, which numbers the rows from 1; a label added in the middle of the list
// would shift the ones after it.
enum : int { kMobile = 1, kHome = 2, kWork = 3, kIPhone = 4, kMain = 5, kOther = 6, kHomePage = 7, kAnniversary = 8,
             kMother = 9 };
// InsertValue stores a key as its position here plus one, so "City" becomes 2. A key used in the
// entries of a value has to be in this list.
const std::vector<std::string> kEntryKeys = {"Street", "City", "State", "ZIP", "Country", "CountryCode", "username",
                                             "service"};

// The full-text table's columns (its row id is the person's).
const std::vector<std::string> kFtsColumns = {
    "First",    "Last",        "Middle", "FirstPhonetic", "MiddlePhonetic", "LastPhonetic", "Organization", "Department",
    "Note",     "Birthday",    "JobTitle", "Nickname",    "Prefix",         "Suffix",       "DisplayName",  "Phone",
    "Email",    "Address",     "SocialProfile", "URL",    "RelatedNames",   "IM",           "Date"};

// Pads with zeros and does not cut longer numbers: Digits(42, 5) gives "00042", Digits(3000012, 7)
// gives "3000012". The width has to stay below the buffer's 24 characters.
std::string Digits(int n, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*d", width, n);
  return text;
}

// The digits of a number, as the full-text table also keeps it.
std::string NumberDigits(const std::string& number) {
  // "+49 170 3000012" becomes "491703000012"; the plus sign and the spaces go.
  std::string digits;
  for (const char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

}  // namespace

struct TAddressBookWriter::TImpl {
  TImpl(const std::string& path, int page_size) : db(path, page_size) {}

  TFixtureDb db;
  std::mt19937_64 random;
  // persons and rows grow together in Add and are never shortened by a deletion, so the number Add
  // returned stays a valid index into both for as long as the writer keeps them.
  std::vector<TBookPerson> persons;
  std::vector<TFixtureRow> rows;
  std::int64_t clock = 410000000;  // seconds since 2001: 2013
  std::int64_t last_created = 0;   // the creation date of the person added last
  // Both this and autoincrement are overwritten by the constructor before Setup reads them.
  int columns = 44;
  bool autoincrement = true;

  // The clock moves on by half a minute to two days between changes.
  std::int64_t Tick() {
    // The remainder lies between 0 and 172769, so a step is 30 to 172799 seconds. It is never
    // zero, which gives each call a later date than the one before.
    clock += 30 + static_cast<std::int64_t>(random() % (2 * 86400 - 30));
    return clock;
  }

  // Prepares, binds and steps once, which is enough for a statement that returns no rows. The
  // first value goes to ?1, the second to ?2 and so on.
  void Exec(const std::string& sql, const std::vector<TFixtureValue>& values = {}) {
    TFixtureStatement statement(db.Handle(), sql);
    statement.BindAll(values);
    statement.Step();
  }

  void Setup() {
    db.Begin();
    std::string persons_sql = AddressBookPersonTableSql(columns);
    if (!autoincrement) {
      const std::string kAuto = " AUTOINCREMENT";
      // The table's SQL has to contain this text: if find came back with npos, erase would throw
      // std::out_of_range.
      persons_sql.erase(persons_sql.find(kAuto), kAuto.size());
    }
    db.Exec(persons_sql);
    // UID has no AUTOINCREMENT, so SQLite takes the highest present UID plus one. When the newest
    // values are deleted, as in RewriteValues, the next ones can get the same numbers again.
    db.Exec("CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier "
            "INTEGER, label INTEGER, value TEXT, guid TEXT)");
    db.Exec("CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id)");
    db.Exec("CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE(parent_id, key))");
    db.Exec("CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value))");
    db.Exec("CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value))");
    db.Exec("CREATE TABLE ABPhoneLastFour (multivalue_id INTEGER PRIMARY KEY, value TEXT)");
    std::string fts = "CREATE VIRTUAL TABLE ABPersonFullTextSearch USING fts4(";
    for (std::size_t i = 0; i < kFtsColumns.size(); ++i) fts += (i == 0 ? "" : ", ") + kFtsColumns[i];
    db.Exec(fts + ")");
    // One DELETE on ABPerson cleans up the other tables too: this trigger removes the person's
    // values and full-text row, and each removed value fires delete_value_entries below, which
    // drops its entries and last four digits. Delete relies on this chain and names ABPerson
    // alone.
    db.Exec("CREATE TRIGGER delete_person_values AFTER DELETE ON ABPerson BEGIN "
            "DELETE FROM ABMultiValue WHERE record_id = old.ROWID; "
            "DELETE FROM ABPersonFullTextSearch WHERE docid = old.ROWID; END");
    db.Exec("CREATE TRIGGER delete_value_entries AFTER DELETE ON ABMultiValue BEGIN "
            "DELETE FROM ABMultiValueEntry WHERE parent_id = old.UID; "
            "DELETE FROM ABPhoneLastFour WHERE multivalue_id = old.UID; END");
    // Property 3 is a phone number. "+49 170 3000012" leaves "0012" here; the update trigger below
    // keeps it current when ChangeNumber writes a new number.
    db.Exec("CREATE TRIGGER insert_phone_last_four AFTER INSERT ON ABMultiValue WHEN new.property = 3 BEGIN "
            "INSERT OR REPLACE INTO ABPhoneLastFour (multivalue_id, value) VALUES (new.UID, substr(new.value, -4)); END");
    db.Exec("CREATE TRIGGER update_phone_last_four AFTER UPDATE OF value ON ABMultiValue WHEN new.property = 3 BEGIN "
            "UPDATE ABPhoneLastFour SET value = substr(new.value, -4) WHERE multivalue_id = new.UID; END");
    // The order of both loops matters, since the values store labels and entry keys by row id.
    for (const std::string& label : kLabels) Exec("INSERT INTO ABMultiValueLabel (value) VALUES (?1)", {label});
    for (const std::string& key : kEntryKeys) Exec("INSERT INTO ABMultiValueEntryKey (value) VALUES (?1)", {key});
    db.Commit();
  }

  // The person's row as ABPerson holds it.
  std::vector<TFixtureValue> PersonRow(const TBookPerson& p, const std::string& marker, std::int64_t modified) const {
    // Elements start as null and most of them stay so. Element 0 is left null because the row id
    // is known only after Insert. The highest index set below is 34, which fits the smallest
    // layout with its 36 columns.
    std::vector<TFixtureValue> row(static_cast<std::size_t>(columns));
    const auto text = [](const std::string& value) { return value.empty() ? TFixtureValue{} : TFixtureValue{value}; };
    row[1] = text(p.first);
    row[2] = text(p.last);
    row[7] = text(p.organization);
    row[8] = text(p.department);
    row[9] = text(p.note);
    row[10] = std::int64_t{0};
    row[11] = text(p.birthday);
    row[12] = text(p.job_title);
    // The company stands in for a missing first name, and that result for a missing last name.
    // Anna Meyer sorts as "Anna Meyer" and "Meyer Anna"; a card with the company "Acme GmbH" alone
    // gets "Acme GmbH " in both columns, with the joining space kept.
    const std::string sort_first = p.first.empty() ? p.organization : p.first;
    const std::string sort_last = p.last.empty() ? sort_first : p.last;
    row[16] = text(sort_first + " " + p.last);
    row[17] = text(sort_last + " " + p.first);
    row[18] = p.created;
    row[19] = modified;
    row[21] = marker;
    row[23] = p.external_uuid;
    row[24] = std::int64_t{0};
    row[27] = sort_first.empty() ? TFixtureValue{} : TFixtureValue{sort_first.substr(0, 1)};
    row[28] = sort_last.empty() ? TFixtureValue{} : TFixtureValue{sort_last.substr(0, 1)};
    row[29] = std::int64_t{0};
    row[30] = std::int64_t{0};
    row[31] = std::int64_t{-1};
    row[33] = std::int64_t{1};
    row[34] = p.guid;
    return row;
  }

  // The full-text row of a person: its texts, its numbers (as stored and as digits), its
  // addresses, accounts and links.
  std::vector<TFixtureValue> FtsRow(const TBookPerson& p) const {
    // One element longer than the column list: element 0 is the docid, and column i sits at i + 1.
    // WriteFts binds it in this order.
    std::vector<TFixtureValue> row(kFtsColumns.size() + 1);
    row[0] = p.row_id;
    // Leaves the column null for empty text. The name has to be in kFtsColumns, because a miss
    // would index past the end of the row.
    const auto set = [&](const char* column, const std::string& value) {
      const auto at = std::find(kFtsColumns.begin(), kFtsColumns.end(), column) - kFtsColumns.begin();
      if (!value.empty()) row[static_cast<std::size_t>(at) + 1] = value;
    };
    set("First", p.first);
    set("Last", p.last);
    set("Organization", p.organization);
    set("Department", p.department);
    set("Note", p.note);
    set("JobTitle", p.job_title);
    std::string phones, emails, addresses, accounts, urls;
    const auto add = [](std::string& to, const std::string& text) {
      if (text.empty()) return;
      if (!to.empty()) to += ' ';
      to += text;
    };
    for (const TBookValue& value : p.values) {
      switch (value.property) {
        // Both spellings go in, "+49 170 3000012 491703000012", so that a search finds the number
        // with or without its spaces.
        case 3: add(phones, value.value + " " + NumberDigits(value.value)); break;
        case 4: add(emails, value.value); break;
        // An address gives its entries in their stored order, without the country code; an account
        // below gives the user name and not the service. Dates and related names, properties 12
        // and 23, fall to the default and are not indexed.
        case 5:
          for (const auto& [key, text] : value.entries)
            if (key != "CountryCode") add(addresses, text);
          break;
        case 13:
          for (const auto& [key, text] : value.entries)
            if (key == "username") add(accounts, text);
          break;
        case 22: add(urls, value.value); break;
        default: break;
      }
    }
    set("Phone", phones);
    set("Email", emails);
    set("Address", addresses);
    set("IM", accounts);
    set("URL", urls);
    return row;
  }

  void WriteFts(const TBookPerson& p, bool update) {
    const std::vector<TFixtureValue> row = FtsRow(p);
    std::string sql;
    // An update sets all columns, including those that are now null, so a removed number also
    // leaves the full-text row. Parameters start at ?2 because ?1 is the docid: First is ?2 and
    // Date, the 23rd column, is ?24.
    if (update) {
      sql = "UPDATE ABPersonFullTextSearch SET ";
      for (std::size_t i = 0; i < kFtsColumns.size(); ++i)
        sql += (i == 0 ? "" : ", ") + kFtsColumns[i] + " = ?" + std::to_string(i + 2);
      sql += " WHERE docid = ?1";
    } else {
      sql = "INSERT INTO ABPersonFullTextSearch (docid";
      for (const std::string& column : kFtsColumns) sql += ", " + column;
      sql += ") VALUES (?1";
      for (std::size_t i = 0; i < kFtsColumns.size(); ++i) sql += ", ?" + std::to_string(i + 2);
      sql += ")";
    }
    Exec(sql, row);
  }

  // Needs p.row_id, so the person's row has to be inserted first. The new UID is written back into
  // the value, because the entries refer to it here and ChangeNumber and RewriteValues find the
  // row by it later.
  void InsertValue(TBookPerson& p, TBookValue& value, int identifier) {
    value.uid = db.Insert("ABMultiValue", {std::monostate{}, p.row_id, std::int64_t{value.property},
                                           std::int64_t{identifier}, std::int64_t{value.label},
                                           value.value.empty() ? TFixtureValue{} : TFixtureValue{value.value},
                                           FixtureGuid(random)});
    for (const auto& [key, text] : value.entries) {
      const auto k = std::find(kEntryKeys.begin(), kEntryKeys.end(), key) - kEntryKeys.begin() + 1;
      db.Insert("ABMultiValueEntry", {value.uid, std::int64_t{k}, text});
    }
  }

  // Returns the person's number, its index in persons and rows. The row, its values and its
  // full-text row are written in one transaction, the person first because the others need its row
  // id.
  int Add(TBookPerson person) {
    const int n = static_cast<int>(persons.size());
    person.number = n;
    if (person.guid.empty()) person.guid = FixtureGuid(random);
    if (person.external_uuid.empty()) person.external_uuid = FixtureGuid(random);
    // iOS 7 keeps the guid and the record's kind there.
    if (columns == BookPersonColumns(TBookLayout::Ios7)) person.external_uuid = person.guid + ":ABPerson";
    persons.push_back(std::move(person));
    TBookPerson& p = persons.back();
    TFixtureRow row;
    row.number = n;
    // The plan's outcome is recorded from the start: a person meant to be deleted gets its marker
    // and planned area now, although its row stays live until Delete runs.
    row.deleted = p.deleted;
    row.planned = p.deleted ? TPlannedArea::Scatter : TPlannedArea::None;
    row.marker = MakeMarker(!p.deleted, "person", n);
    // In an import of four the first person moves the clock and the other three take over its
    // date. The very first person of a book always ticks, as last_created is still 0, so even a
    // book written in one second has a real date.
    p.created = p.same_second && last_created != 0 ? last_created : Tick();
    last_created = p.created;
    db.Begin();
    row.values = PersonRow(p, row.marker, p.created);
    p.row_id = db.Insert("ABPerson", row.values);
    row.row_id = p.row_id;
    rows.push_back(std::move(row));
    for (std::size_t i = 0; i < p.values.size(); ++i) InsertValue(p, p.values[i], static_cast<int>(i));
    WriteFts(p, false);
    db.Commit();
    return n;
  }

  void Rename(int n, const std::string& first, const std::string& last) {
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    TFixtureRow& row = rows[static_cast<std::size_t>(n)];
    // The old name is kept before it is overwritten, as the old row is in older_values below.
    p.earlier_names.emplace_back(p.first, p.last);
    p.first = first;
    p.last = last;
    db.Begin();
    row.older_values.push_back(row.values);
    row.edited = true;
    // The whole row is worked out anew, as the sort names and sections follow from the name. The
    // statement then writes only the columns that can differ; the creation date, guid and marker
    // stay as they were.
    row.values = PersonRow(p, row.marker, Tick());
    Exec("UPDATE ABPerson SET First = ?2, Last = ?3, FirstSort = ?4, LastSort = ?5, ModificationDate = ?6, "
         "FirstSortSection = ?7, LastSortSection = ?8 WHERE ROWID = ?1",
         {p.row_id, row.values[1], row.values[2], row.values[16], row.values[17], row.values[19], row.values[27],
          row.values[28]});
    WriteFts(p, true);
    db.Commit();
  }

  // The person's last number changed (the value row written anew), or removed (no text).
  void ChangeNumber(int n, const std::string& number) {
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    TFixtureRow& row = rows[static_cast<std::size_t>(n)];
    // Searches from the back, so a person with a mobile number and a landline has the landline
    // changed and keeps the mobile. Someone without a number is left alone, and the clock does not
    // move.
    const auto it = std::find_if(p.values.rbegin(), p.values.rend(), [](const TBookValue& v) { return v.property == 3; });
    if (it == p.values.rend()) return;
    // A copy, taken before the number is overwritten or erased; it keeps the UID the value had.
    p.lost_values.push_back(*it);
    db.Begin();
    if (number.empty()) {
      Exec("DELETE FROM ABMultiValue WHERE UID = ?1", {it->uid});
      // A reverse iterator's base lies one element behind it. With the number at index 1,
      // it.base() is index 2 and std::next(it).base() is index 1, the element to erase. The DELETE
      // above has to read it->uid first.
      p.values.erase(std::next(it).base());
    } else {
      it->value = number;
      Exec("UPDATE ABMultiValue SET value = ?2 WHERE UID = ?1", {it->uid, it->value});
    }
    row.values[19] = Tick();
    Exec("UPDATE ABPerson SET ModificationDate = ?2 WHERE ROWID = ?1", {p.row_id, row.values[19]});
    WriteFts(p, true);
    db.Commit();
  }

  // Writes the same values again as new rows with new guids, which leaves the old rows as freed
  // space. All deletions come before the first insertion, because InsertValue overwrites the UIDs
  // they need. The triggers remove the old entries and last four digits.
  void RewriteValues(int n) {
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    TFixtureRow& row = rows[static_cast<std::size_t>(n)];
    db.Begin();
    for (const TBookValue& value : p.values) Exec("DELETE FROM ABMultiValue WHERE UID = ?1", {value.uid});
    for (std::size_t i = 0; i < p.values.size(); ++i) InsertValue(p, p.values[i], static_cast<int>(i));
    row.values[19] = Tick();
    Exec("UPDATE ABPerson SET ModificationDate = ?2 WHERE ROWID = ?1", {p.row_id, row.values[19]});
    WriteFts(p, true);
    db.Commit();
  }

  // Removes the row but keeps the person in persons and rows, marked as deleted, so that the
  // numbers of the others do not change. The clock moves although nothing stores the date of a
  // deletion; later changes are dated after it.
  void Delete(int n) {
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    p.deleted = true;
    rows[static_cast<std::size_t>(n)].deleted = true;
    Tick();
    db.Begin();
    Exec("DELETE FROM ABPerson WHERE ROWID = ?1", {p.row_id});
    db.Commit();
  }

  void DeleteLeavingValues(int n) {
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    p.deleted = true;
    rows[static_cast<std::size_t>(n)].deleted = true;
    Tick();
    // The values go first, their bytes left in free space; then the person, its record and its
    // full-text row overwritten where they lay.
    db.Begin();
    Exec("DELETE FROM ABMultiValue WHERE record_id = ?1", {p.row_id});
    db.Commit();
    // Switched on only after the values' deletion has been committed, so their bytes are not
    // overwritten. The person's trigger then finds no values left and removes just the full-text
    // row. It is switched off again afterwards, or later deletions would wipe what they free.
    db.Exec("PRAGMA secure_delete=ON");
    db.Begin();
    Exec("DELETE FROM ABPerson WHERE ROWID = ?1", {p.row_id});
    db.Commit();
    db.Exec("PRAGMA secure_delete=OFF");
  }
};

// Setup comes last because it reads columns and autoincrement and creates the tables. Seeding
// before it makes the guids and dates of the later changes repeat for the same seed.
TAddressBookWriter::TAddressBookWriter(const std::string& path, TBookLayout layout, int page_size, std::uint64_t seed,
                                       bool autoincrement)
    : impl_(std::make_unique<TImpl>(path, page_size)) {
  // Each change is a transaction of its own; none needs to reach the disk before the next.
  impl_->db.Exec("PRAGMA synchronous=OFF");
  // The rollback journal is held in memory, so no journal file is made for each change. A process
  // that dies in the middle of one can leave a damaged database, which BuildAddressBookHistory
  // would still have under its working name.
  impl_->db.Exec("PRAGMA journal_mode=MEMORY");
  impl_->random.seed(seed);
  impl_->columns = BookPersonColumns(layout);
  impl_->autoincrement = autoincrement;
  impl_->Setup();
}

TAddressBookWriter::~TAddressBookWriter() = default;

int TAddressBookWriter::Add(TBookPerson person) { return impl_->Add(std::move(person)); }
void TAddressBookWriter::Rename(int n, const std::string& first, const std::string& last) { impl_->Rename(n, first, last); }
void TAddressBookWriter::ChangeNumber(int n, const std::string& number) { impl_->ChangeNumber(n, number); }
void TAddressBookWriter::RewriteValues(int n) { impl_->RewriteValues(n); }
void TAddressBookWriter::Delete(int n) { impl_->Delete(n); }
void TAddressBookWriter::DeleteLeavingValues(int n) {
  impl_->DeleteLeavingValues(n);
}
// Refers to the writer's own vector: later changes show in it, and Add may move its elements, so a
// reference to one person must not be kept across an Add.
const std::vector<TBookPerson>& TAddressBookWriter::Persons() const { return impl_->persons; }
// Moves the record out, as TakePersons does. Both belong after the last change, since the other
// methods index into these vectors.
std::vector<TFixtureRow> TAddressBookWriter::TakeRows() { return std::move(impl_->rows); }
std::vector<TBookPerson> TAddressBookWriter::TakePersons() { return std::move(impl_->persons); }
void TAddressBookWriter::Close() { impl_->db.Close(); }

namespace {

// Who the persons of a history are: their names, companies and values, drawn at random.
struct TPlanner {
  // All choices draw from this one engine in sequence. Adding or dropping a single draw changes
  // everything planned after it for the same seed.
  std::mt19937_64 random;
  std::vector<TBookPerson> persons;  // as they are meant to be added

  // The range has to hold at least one number: high = low - 1 would divide by zero. The engine's
  // sequence is fixed by the C++ standard and the rest is plain arithmetic, so a seed gives the
  // same numbers with each standard library.
  int Random(int low, int high) {  // inclusive
    return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
  }
  // Chance(60) is true for the draws 0 to 59 out of 0 to 99.
  bool Chance(int percent) { return Random(0, 99) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[static_cast<std::size_t>(Random(0, static_cast<int>(N) - 1))];
  }


  // The uid stays 0 until InsertValue has stored the value.
  TBookValue Phone(int label, const std::string& number) { return {3, label, number, {}, 0}; }

  void OwnValues(TBookPerson& p, bool address) {
    const int n = p.number;
    p.values.push_back(Phone(Chance(50) ? kMobile : kIPhone, "+49 170 " + Digits(3000000 + n, 7)));
    // The two kinds that lose or change a number always get a second one. ChangeNumber takes the
    // last, so the mobile number stays on the card.
    if (Chance(40) || p.kind == TBookPersonKind::NumberRemoved || p.kind == TBookPersonKind::Renumbered)
      p.values.push_back(Phone(Chance(50) ? kHome : kWork, "+49 30 " + Digits(5000000 + n, 7)));
    if (Chance(60)) p.values.push_back({4, Chance(50) ? kHome : kWork, "contact" + Digits(n, 5) + "@mail.example", {}, 0});
    if (address || Chance(15)) {
      const std::string city = Pick(kCities);
      p.values.push_back({5, kHome, "",
                          {{"Street", Pick(kStreets) + std::string(" ") + std::to_string(n + 1)},
                           {"City", city},
                           {"ZIP", Digits(10000 + n * 7 % 89999, 5)},
                           {"Country", "Germany"},
                           {"CountryCode", "de"}},
                          0});
    }
    if (address || Chance(8))
      p.values.push_back({13, kHome, "", {{"username", "user" + Digits(n, 5)}, {"service", n % 2 ? "Jabber" : "Skype"}}, 0});
    if (Chance(8)) p.values.push_back({22, kHomePage, "https://example.org/~p" + Digits(n, 5), {}, 0});
    // Some books keep 0 for a date that was never set.
    if (Chance(6))
      p.values.push_back({12, kAnniversary, Chance(25) ? "0" : std::to_string(300000000 + n * 86400), {}, 0});
    if (Chance(5)) p.values.push_back({23, kMother, "Mother of P" + Digits(n, 5), {}, 0});
  }

  // A live person added earlier that stays as it is and has what `fits` asks for; -1 when none.
  int Twin(int before, const std::function<bool(const TBookPerson&)>& fits) {
    // Looks only at persons of kind Live, which no later event touches, so what is shared is still
    // in the book at the end. Several persons may get the same twin.
    std::vector<int> found;
    for (int i = 0; i < before; ++i) {
      const TBookPerson& t = persons[static_cast<std::size_t>(i)];
      if (t.kind == TBookPersonKind::Live && fits(t)) found.push_back(i);
    }
    return found.empty() ? -1 : found[static_cast<std::size_t>(Random(0, static_cast<int>(found.size()) - 1))];
  }

  // Persons have to be described in ascending order, since twins are sought among the lower
  // numbers. The name and company are drawn first for each kind, and the switch then replaces what
  // the kind shares with its twin.
  void Describe(int n, TBookPersonKind kind) {
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    p.number = n;
    p.kind = kind;
    p.deleted = IsDeletedKind(kind);
    p.first = Pick(kFirstNames);
    p.last = Pick(kLastNames);
    if (Chance(60)) p.organization = Pick(kCompanies);
    if (Chance(10)) p.department = "Vertrieb";
    if (Chance(12)) p.job_title = "Leitung";
    if (Chance(10)) p.note = "Kennengelernt " + std::to_string(2005 + n % 15);
    // A birthday, or 0 where some books keep that for none.
    if (Chance(12)) p.birthday = Chance(50) ? "0" : std::to_string(-700000000 + n * 86400);
    p.guid = FixtureGuid(random);
    p.external_uuid = FixtureGuid(random);
    // Returns null when nobody fits, and the person then counts as plain. Each kind that asks for
    // a twin is a deleted kind, as Plain is, so p.deleted stays right. The switch runs on the
    // parameter, so the case still gives the person values of its own.
    const auto twin_of = [&](const std::function<bool(const TBookPerson&)>& fits) {
      p.twin = Twin(n, fits);
      if (p.twin < 0) p.kind = TBookPersonKind::Plain;
      return p.twin >= 0 ? &persons[static_cast<std::size_t>(p.twin)] : nullptr;
    };
    const auto any = [](const TBookPerson&) { return true; };
    switch (kind) {
      case TBookPersonKind::SharesFirstName:
        // The first name is the twin's, and the last name is drawn again until it differs, so the
        // two share no more than the kind says.
        if (const TBookPerson* t = twin_of(any)) {
          p.first = t->first;
          while (p.last == t->last) p.last = Pick(kLastNames);
        }
        OwnValues(p, false);
        break;
      case TBookPersonKind::SharesFullName:
        if (const TBookPerson* t = twin_of(any)) {
          p.first = t->first;
          p.last = t->last;
        }
        OwnValues(p, false);
        break;
      case TBookPersonKind::SharesNumber:
        if (const TBookPerson* t = twin_of([](const TBookPerson& t) {
              return std::any_of(t.values.begin(), t.values.end(), [](const TBookValue& v) { return v.property == 3; });
            })) {
          // The twin's landline (or its only number), under a label of its own.
          const auto phone = std::find_if(t->values.rbegin(), t->values.rend(),
                                          [](const TBookValue& v) { return v.property == 3; });
          p.values.push_back(Phone(kMain, phone->value));
          if (Chance(50)) p.values.push_back({4, kHome, "contact" + Digits(n, 5) + "@mail.example", {}, 0});
        } else {
          OwnValues(p, false);
        }
        break;
      case TBookPersonKind::SharesCompany:
        if (const TBookPerson* t = twin_of([](const TBookPerson& t) { return !t.organization.empty(); }))
          p.organization = t->organization;
        OwnValues(p, false);
        break;
      case TBookPersonKind::ValuesHeld:
        if (const TBookPerson* t = twin_of([](const TBookPerson& t) { return !t.values.empty(); })) {
          // Someone the user kept twice: a first name of its own, the twin's numbers and e-mails.
          p.last.clear();
          p.organization.clear();
          p.department.clear();
          p.birthday.clear();
          p.job_title.clear();
          p.note.clear();
          for (const TBookValue& v : t->values)
            if (v.property == 3 || v.property == 4) p.values.push_back({v.property, v.label, v.value, {}, 0});
          // A twin with neither a number nor an e-mail address lends its first value of another
          // sort. There is one, because the twin was asked to have values.
          if (p.values.empty()) p.values.push_back(t->values.front());
        } else {
          OwnValues(p, false);
        }
        break;
      case TBookPersonKind::ValuesLeft:
        if (const TBookPerson* t = twin_of([](const TBookPerson& t) {
              return std::any_of(t.values.begin(), t.values.end(), [](const TBookValue& v) { return v.property == 3; });
            })) {
          // The twin's first number; for some an e-mail address of its own beside it.
          const auto phone =
              std::find_if(t->values.begin(), t->values.end(), [](const TBookValue& v) { return v.property == 3; });
          p.values.push_back(Phone(kMobile, phone->value));
          if (Chance(50)) p.values.push_back({4, kWork, "contact" + Digits(n, 5) + "@mail.example", {}, 0});
        } else {
          OwnValues(p, false);
        }
        break;
      case TBookPersonKind::DuplicateNameEmail:
      case TBookPersonKind::DuplicateFirstNamePhone:
      case TBookPersonKind::DuplicateCompanyPhone:
      case TBookPersonKind::DuplicateName: break;  // made once every live card is known (Duplicate)
      // The address and the account are forced, so these persons always have rows in
      // ABMultiValueEntry; for an edited person each rewrite frees those rows too.
      case TBookPersonKind::WithAddress:
      case TBookPersonKind::Edited: OwnValues(p, true); break;

      default: OwnValues(p, false); break;
    }
  }

  // Makes the duplicate person n a copy of part of a live card, added before or after it, that
  // no other person copies; gives the twin the shape the kind asks for (no last name, or no
  // name but its company). A person without a fitting twin is a plain one.
  void Duplicate(int n, std::vector<bool>& taken) {
    // Call it after all persons are described, since the twin may have a higher number. Both p and
    // t refer into the same vector, which must not grow here.
    TBookPerson& p = persons[static_cast<std::size_t>(n)];
    const auto has = [](const TBookPerson& t, int property) {
      return std::any_of(t.values.begin(), t.values.end(), [&](const TBookValue& v) { return v.property == property; });
    };
    std::vector<int> found;
    for (int i = 0; i < static_cast<int>(persons.size()); ++i) {
      const TBookPerson& t = persons[static_cast<std::size_t>(i)];
      // A taken card is the twin of somebody already. Changing its name below would break what the
      // other person shares with it.
      if (t.kind != TBookPersonKind::Live || taken[static_cast<std::size_t>(i)]) continue;
      const bool fits = p.kind == TBookPersonKind::DuplicateNameEmail        ? has(t, 4)
                        : p.kind == TBookPersonKind::DuplicateFirstNamePhone ? has(t, 3)
                        : p.kind == TBookPersonKind::DuplicateCompanyPhone   ? has(t, 3) && !t.organization.empty()
                                                                             : true;
      if (fits) found.push_back(i);
    }
    // The name from Describe is kept here, and only the values are still missing, because Describe
    // leaves them out for these kinds.
    if (found.empty()) {
      p.kind = TBookPersonKind::Plain;
      OwnValues(p, false);
      return;
    }
    p.twin = found[static_cast<std::size_t>(Random(0, static_cast<int>(found.size()) - 1))];
    taken[static_cast<std::size_t>(p.twin)] = true;
    TBookPerson& t = persons[static_cast<std::size_t>(p.twin)];
    p.first.clear();
    p.last.clear();
    p.organization.clear();
    p.department.clear();
    p.birthday.clear();
    p.job_title.clear();
    p.note.clear();
    p.values.clear();
    // Dereferences without a check: the twin was chosen for having a value of this property.
    const auto first_of = [&](int property) {
      return *std::find_if(t.values.begin(), t.values.end(),
                           [&](const TBookValue& v) { return v.property == property; });
    };
    switch (p.kind) {
      case TBookPersonKind::DuplicateNameEmail:
        p.first = t.first;
        p.last = t.last;
        p.values.push_back(first_of(4));
        break;
      case TBookPersonKind::DuplicateFirstNamePhone:
        // Here the twin itself changes in the plan. It loses its last name, so that both cards
        // show the same first name and number. This works because no person has been written to
        // the database yet.
        t.last.clear();
        p.first = t.first;
        p.values.push_back(first_of(3));
        break;
      case TBookPersonKind::DuplicateCompanyPhone:
        // With both names gone, the twin is known by its company alone, which is why the search
        // above asked for one.
        t.first.clear();
        t.last.clear();
        p.organization = t.organization;
        p.values.push_back(first_of(3));
        break;
      default:
        p.first = t.first;
        p.last = t.last;
        break;
    }
    // A copy is a new row and gets its own UID in InsertValue.
    for (TBookValue& value : p.values) value.uid = 0;
  }
};

}  // namespace

// The number of columns of ABPerson in each layout. Add also compares against the Ios7 count to
// recognise that layout, so another layout with 36 columns would get its external UUIDs in the
// same form.
int BookPersonColumns(TBookLayout layout) {
  switch (layout) {
    case TBookLayout::Ios7: return 36;
    case TBookLayout::Ios8: return 38;
    case TBookLayout::Ios9: return 44;
    case TBookLayout::Ios10: return 46;
  }
  return 44;
}

const char* BookPersonKindName(TBookPersonKind kind) {
  switch (kind) {
    case TBookPersonKind::Plain: return "plain";
    case TBookPersonKind::SharesFirstName: return "shares a first name";
    case TBookPersonKind::SharesFullName: return "shares a full name";
    case TBookPersonKind::SharesNumber: return "shares a number";
    case TBookPersonKind::SharesCompany: return "shares a company";
    case TBookPersonKind::ValuesHeld: return "values all held";
    case TBookPersonKind::WithAddress: return "with address and account";
    case TBookPersonKind::InRun: return "in a run";
    case TBookPersonKind::RenamedThenDeleted: return "renamed, then deleted";
    case TBookPersonKind::DuplicateNameEmail: return "duplicate: name and e-mail";
    case TBookPersonKind::DuplicateFirstNamePhone: return "duplicate: first name and number";
    case TBookPersonKind::DuplicateCompanyPhone: return "duplicate: company and number";
    case TBookPersonKind::DuplicateName: return "duplicate: name alone";
    case TBookPersonKind::ValuesLeft: return "values left, one number shared";
    case TBookPersonKind::ImportedThenDeleted: return "imported in one second, then deleted";
    case TBookPersonKind::DeletedAtOnce: return "deleted before the next was added";
    case TBookPersonKind::Live: return "live";
    case TBookPersonKind::Imported: return "imported in one second";
    case TBookPersonKind::Renamed: return "renamed";
    case TBookPersonKind::Renumbered: return "renumbered";
    case TBookPersonKind::NumberRemoved: return "number removed";
    case TBookPersonKind::Edited: return "edited";
  }
  return "";
}

// Lists the kinds that survive, so a new kind counts as deleted until it is added here. Describe
// sets the deleted flag from this.
bool IsDeletedKind(TBookPersonKind kind) {
  return kind != TBookPersonKind::Live && kind != TBookPersonKind::Imported && kind != TBookPersonKind::Renamed &&
         kind != TBookPersonKind::Renumbered && kind != TBookPersonKind::NumberRemoved &&
         kind != TBookPersonKind::Edited;
}

// The kinds whose values Describe leaves empty for Duplicate to fill in.
bool IsDuplicateKind(TBookPersonKind kind) {
  return kind == TBookPersonKind::DuplicateNameEmail || kind == TBookPersonKind::DuplicateFirstNamePhone ||
         kind == TBookPersonKind::DuplicateCompanyPhone || kind == TBookPersonKind::DuplicateName;
}

// Joins with a space only when both parts exist; a card with a company alone gives empty text.
std::string TBookPerson::FullName() const {
  if (first.empty()) return last;
  if (last.empty()) return first;
  return first + " " + last;
}

// Plans all persons first and then replays them against the database, since a duplicate may copy a
// card added after it. The finished record is taken from the writer, which knows the row ids, UIDs
// and changes that the plan lacks.
TBookHistory BuildAddressBookHistory(const TBookOptions& options, const std::string& path) {
  const std::string work = path + ".building";
  TBookHistory history;
  history.layout = options.layout;
  {
    TPlanner plan{std::mt19937_64(options.seed), {}};
    const int count = std::max(options.persons, 1);
    // Sized once and not grown again, so references to persons stay valid during planning.
    plan.persons.resize(static_cast<std::size_t>(count));

    // Who each person is: runs of neighbours deleted one after another (several of one page),
    // imports (persons written in one second, most of them deleted later), single deleted persons
    // of each kind in turn, live persons changed later, and the rest.
    constexpr TBookPersonKind kSingles[] = {TBookPersonKind::Plain,
                                            TBookPersonKind::SharesFirstName,
                                            TBookPersonKind::SharesFullName,
                                            TBookPersonKind::SharesNumber,
                                            TBookPersonKind::SharesCompany,
                                            TBookPersonKind::ValuesHeld,
                                            TBookPersonKind::WithAddress,
                                            TBookPersonKind::RenamedThenDeleted,
                                            TBookPersonKind::DuplicateNameEmail,
                                            TBookPersonKind::DuplicateFirstNamePhone,
                                            TBookPersonKind::DuplicateCompanyPhone,
                                            TBookPersonKind::DuplicateName,
                                            TBookPersonKind::ValuesLeft,
                                            TBookPersonKind::DeletedAtOnce};
    constexpr TBookPersonKind kChanges[] = {TBookPersonKind::Renamed, TBookPersonKind::Renumbered,
                                            TBookPersonKind::NumberRemoved, TBookPersonKind::Edited};
    // Counters that walk through the kinds in turn, so each of them appears once the book is large
    // enough. With 14 single kinds, the 15th single person is plain again.
    int singles = 0, changes = 0, imports = 0;
    std::vector<std::pair<int, int>> runs;  // first person and length
    for (int n = 0; n < count;) {
      // Runs start at persons 150, 300 and so on. The longest one covers n to n + 7, and n + 8 <
      // count leaves at least one person after it.
      if (n > 20 && n % 150 == 0 && n + 8 < count) {
        const int length = plan.Random(5, 8);
        runs.emplace_back(n, length);
        for (int i = 0; i < length; ++i) plan.Describe(n + i, TBookPersonKind::InRun);
        n += length;
        continue;
      }
      // Imports start at 75, 225, 375, halfway between the runs.
      if (n > 20 && n % 150 == 75 && n + 8 < count) {
        // Every other import keeps its first person.
        const int length = plan.Random(3, 6);
        // True for the first import, the third and so on; in the others all persons are deleted
        // later.
        const bool keeps_one = imports++ % 2 == 0;
        for (int i = 0; i < length; ++i) {
          plan.Describe(n + i, i == 0 && keeps_one ? TBookPersonKind::Imported : TBookPersonKind::ImportedThenDeleted);
          // The first person sets the time and the rest take it over, so the whole import has one
          // creation date.
          plan.persons[static_cast<std::size_t>(n + i)].same_second = i > 0;
        }
        n += length;
        continue;
      }
      // After person 10, a roll of 0 to 9 gives a single deleted person and 10 to 26 a changed
      // one. Up to person 10 there are few cards to copy, so the whole range 0 to 26 gives a
      // changed one: roll 5 means a change at person 4 and a single at person 40.
      const int roll = plan.Random(0, 99);
      TBookPersonKind kind = TBookPersonKind::Live;
      if (n > 10 && roll < 10) {
        kind = kSingles[static_cast<std::size_t>(singles++) % std::size(kSingles)];
      } else if (roll < 27) {
        kind = kChanges[static_cast<std::size_t>(changes++) % std::size(kChanges)];
      }
      plan.Describe(n, kind);
      ++n;
    }
    if (options.one_second)
      for (TBookPerson& p : plan.persons) p.same_second = true;
    // The duplicates copy live cards added before or after them, each card once.
    std::vector<bool> taken(plan.persons.size(), false);
    // Twins picked in Describe are marked before any duplicate chooses, because Duplicate may
    // strip a twin of its name.
    for (const TBookPerson& p : plan.persons)
      if (p.twin >= 0) taken[static_cast<std::size_t>(p.twin)] = true;
    for (int n = 0; n < count; ++n)
      if (IsDuplicateKind(plan.persons[static_cast<std::size_t>(n)].kind)) plan.Duplicate(n, taken);

    TAddressBookWriter book(work, options.layout, options.page_size, options.seed, options.autoincrement);
    // When each change happens: after the person added at that step (later ones at the end).
    // Changes and deletions come at any time after a person was added, many of them after the
    // last one was (what a deletion frees is then seldom written over).
    std::multimap<int, std::function<void()>> events;
    // Counts in steps, one for each person added. The inner max keeps the range valid in tiny
    // books: with count = 1, span / 2 is 0 and the range becomes 1 to 1. With 200 persons, person
    // 10 is changed at step 11 to 210, and steps above 199 run after the last addition.
    const auto later = [&](int n, int low, int high) { return n + plan.Random(low, std::max(low, high)); };
    const int span = count;
    const auto rename = [&plan, &book](int n) {
      // Takes the name the book holds at that moment, not the planned one. first and last are
      // copies, because Rename overwrites the person that p refers to.
      const TBookPerson& p = book.Persons()[static_cast<std::size_t>(n)];
      // A marriage changes the last name, a nickname taken for the first one the first.
      std::string first = p.first, last = p.last;
      if (plan.Chance(60) || last.empty()) {
        while (last == p.last) last = plan.Pick(kLastNames);
      } else {
        while (first == p.first) first = plan.Pick(kFirstNames);
      }
      book.Rename(n, first, last);
    };
    for (int n = 0; n < count; ++n) {
      switch (plan.persons[static_cast<std::size_t>(n)].kind) {
        // Runs are scheduled below as a whole, so that their persons go at the same step.
        case TBookPersonKind::InRun: break;
        case TBookPersonKind::Renamed: events.emplace(later(n, 1, span), [rename, n] { rename(n); }); break;
        case TBookPersonKind::Renumbered:
          // The prefix 171 appears in no number from OwnValues, so the new number always differs
          // from the old one: person 12 gets "+49 171 6000012".
          events.emplace(later(n, 1, span), [&book, n] { book.ChangeNumber(n, "+49 171 " + Digits(6000000 + n, 7)); });
          break;
        case TBookPersonKind::NumberRemoved: events.emplace(later(n, 1, span), [&book, n] { book.ChangeNumber(n, ""); }); break;
        case TBookPersonKind::RenamedThenDeleted: {
          // The deletion is placed at least one step after the renaming, so the two cannot change
          // places.
          const int renamed = later(n, 1, span / 2);
          events.emplace(renamed, [rename, n] { rename(n); });
          events.emplace(later(renamed, 1, span / 2), [&book, n] { book.Delete(n); });
          break;
        }
        case TBookPersonKind::Edited:
          // Edited two to four times (the values of each edit freed, the last ones live).
          for (int edits = plan.Random(2, 4), at = n; edits > 0; --edits) {
            // Each edit starts from the step of the one before, so the rewrites of one person are
            // at least one step apart.
            at = later(at, 1, span / 3);
            events.emplace(at, [&book, n] { book.RewriteValues(n); });
          }
          break;
        case TBookPersonKind::Live:
        case TBookPersonKind::Imported: break;
        case TBookPersonKind::ValuesLeft:
          events.emplace(later(n, 1, span), [&book, n] { book.DeleteLeavingValues(n); });
          break;
        // Due at the person's own step, so it runs right after the addition and before the next
        // person is inserted.
        case TBookPersonKind::DeletedAtOnce: events.emplace(n, [&book, n] { book.Delete(n); }); break;
        default: events.emplace(later(n, 1, span), [&book, n] { book.Delete(n); }); break;
      }
    }
    for (const auto& [first, length] : runs) {
      // A run of 6 starting at 150 goes at step 161 at the earliest. A multimap keeps equal keys
      // in the order they were added, so the persons are deleted in ascending order, though other
      // events of that step may lie around them.
      const int at = later(first + length, 5, span);
      for (int i = 0; i < length; ++i) events.emplace(at, [&book, n = first + i] { book.Delete(n); });
    }

    auto next = events.begin();
    for (int n = 0; n < count; ++n) {
      // Persons go in with the same numbers as in the plan, which the events rely on. No event has
      // a step below its person's number, so its person is in the book when it runs.
      book.Add(plan.persons[static_cast<std::size_t>(n)]);
      for (; next != events.end() && next->first <= n; ++next) next->second();
    }
    // Steps past the last person are carried out here in the same order.
    for (; next != events.end(); ++next) next->second();

    // Taken after the last event and before the writer is closed, so the record matches what the
    // file holds.
    history.build.rows = book.TakeRows();
    history.persons = book.TakePersons();
    book.Close();
  }
  // The book is closed and its scope left before this point, so the file is complete when it gets
  // its final name. If the move fails, the working file is removed and the caller gets an
  // exception, not a history that points to no file.
  if (std::rename(work.c_str(), path.c_str()) != 0) {
    std::remove(work.c_str());
    throw std::runtime_error("cannot move the address book into place: " + path);
  }
  history.path = path;
  history.build.path = path;
  return history;
}
