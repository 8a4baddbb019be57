/*
 * Renders notes and contacts through TNoteExport and TContactExport, then parses the HTML back and
 * compares headings, captions and values. A test sets up its language first, because the page is
 * built from that language's texts, then adds records and calls ToHtml. Each record comes back as
 * one div of class detail, in the order added, with its heading in dt and its fields in dd. Rows
 * flattens those fields to caption and value pairs, and StoredContactDate supplies dates in the
 * shifted form the contact formatter expects.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "export/contact_export.h"
#include "export/note_export.h"
#include "platform/base/text.h"
#include "recovery/note_text.h"
#include "tests/export/page_reader.h"
#include "tests/support/test_support.h"

namespace {

// The defaulted equality lets whole vectors of rows be compared in one expectation, so an extra,
// missing or swapped row fails as well.
struct TRow {
  std::string caption;
  std::string value;
  bool operator==(const TRow&) const = default;
};

// googletest picks this operator up to print a row when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const TRow& row) { return out << "{" << row.caption << ", " << row.value << "}"; }

// Takes span as the caption and cite as the value of each dd. The check on the child names also
// makes a stray or swapped element fail every test that reads its rows through here.
std::vector<TRow> Rows(const tinyxml2::XMLElement* dl) {
  std::vector<TRow> rows;
  for (const auto* dd : FindAll(dl, "dd")) {
    EXPECT_EQ(ChildNames(dd), (std::vector<std::string>{"span", "cite"}));
    rows.push_back({TextOf(dd->FirstChildElement("span")), TextOf(dd->FirstChildElement("cite"))});
  }
  return rows;
}

// A contact date as the contacts source keeps it: the stored seconds (from 2001) read as
// seconds from 1970.
TDateTime StoredContactDate(int y, int m, int d) {
  // TDateTime counts days as a floating-point number, so the product can land just beside a whole
  // second and the cast below would cut it down; rounding first prevents that. For 2 January 2001
  // this gives 86400, which is then read as 2 January 1970. Dates before 2001 give negative
  // seconds.
  const double apple_seconds = std::round((EncodeDate(y, m, d) - EncodeDate(2001, 1, 1)) * 86400.0);
  return UnixToDateTime(static_cast<std::int64_t>(apple_seconds));
}

TContactKeyValueObject KeyValue(std::uint8_t kind, const char* label, const char* value) {
  TContactKeyValueObject item;
  item.Kind = kind;
  item.Label = label;
  item.Value = value;
  return item;
}

}  // namespace

// Covers three headings: a title of its own, a title that equals the body once its markup is
// ignored, and no title. The last two fall back to the language's E_NoSubject text, here "(none)".
TEST(NoteExport, HeadingDateAndBody) {
  TTestLanguage language("Velmora", "[Velmora_FormNoteFrame_M]\nE_NoSubject=(none)\n");
  TNoteExport page(language.Page());
  TNotesObject titled;
  titled.Title = "Shopping";
  titled.Content = "<div>milk</div><div>bread</div>";
  titled.LocalModificationDate = EncodeDateTime(2018, 3, 9, 17, 45, 0, 0);
  page.AddNote(titled);
  TNotesObject same;
  same.Title = "<b>hello</b>";
  same.Content = "hello";
  page.AddNote(same);
  TNotesObject untitled;
  untitled.Content = "just text";
  page.AddNote(untitled);

  const TPage p = ParsePage(page.ToHtml());
  EXPECT_EQ(TextOf(FindFirst(p.Root(), "title")), "Notes");
  const auto blocks = FindAll(p.Root(), "div", "detail");
  // Fatal on purpose: the blocks are indexed below, so a wrong count must stop the test here.
  ASSERT_EQ(blocks.size(), 3u);
  const auto* dl = blocks[0]->FirstChildElement("dl");
  EXPECT_EQ(ChildNames(dl), (std::vector<std::string>{"dt", "dd", "dd"}));
  EXPECT_EQ(TextOf(dl->FirstChildElement("dt")), "Shopping");
  const auto rows = Rows(dl);
  ASSERT_EQ(rows.size(), 2u);
  // The month comes first and the seconds are dropped, so 9 March 2018 reads 03-09-2018.
  EXPECT_EQ(rows[0], (TRow{"Date", "03-09-2018 17:45"}));
  EXPECT_EQ(rows[1].caption, "Content");
  // Line ends read back as line feeds, as any HTML reader normalises them.
  EXPECT_EQ(rows[1].value, ReplaceAll(ReplaceAll(HtmlToPlainText(titled.Content), "\r\n", "\n"), "\r", "\n"));
  EXPECT_EQ(TextOf(FindFirst(blocks[1], "dt")), "(none)");
  EXPECT_EQ(TextOf(FindFirst(blocks[2], "dt")), "(none)");
}

// In a plain-text note the bytes EF BF BC mark the place of an embedded object. Each mark is
// replaced by the object's own text or, where that is empty, by the word for its kind.
TEST(NoteExport, ANoteStoresLinesAreBreaksAndItsObjectsTexts) {
  TTestLanguage language("Velmora", "[Velmora_FormNoteFrame_M]\nM_Table=[Tabelle]\n");
  TNoteExport page(language.Page());
  // The object words are filled when the page is constructed, before a note is added.
  EXPECT_EQ(page.ObjectWords.Table, "[Tabelle]");
  EXPECT_EQ(page.ObjectWords.Drawing, "[drawing]") << "English where the language has none";
  TNotesObject note;
  note.PlainText = true;
  note.Title = "Trip \xEF\xBF\xBC";
  note.Content = "Trip \xEF\xBF\xBC\nBring <boots> & socks\n\n\xEF\xBF\xBC\x01";
  // Objects are matched to marks by position, and title and body each count from the first object.
  // "#travel" therefore fills the mark in the title and the first one in the body, and the table
  // takes the second one in the body.
  note.Objects = {{TNoteObjectKind::Text, "#travel"}, {TNoteObjectKind::Table, ""}};
  page.AddNote(note);
  TNotesObject one_line;
  one_line.PlainText = true;
  one_line.Title = one_line.Content = "Just \xEF\xBF\xBC";
  one_line.Objects = {{TNoteObjectKind::Drawing, ""}};
  page.AddNote(one_line);

  const std::string html = page.ToHtml();
  // Searched in the raw page so that a leftover mark is caught wherever it stands, heading
  // included.
  EXPECT_EQ(html.find("\xEF\xBF\xBC"), std::string::npos);
  const TPage p = ParsePage(html);
  const auto blocks = FindAll(p.Root(), "div", "detail");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(TextOf(FindFirst(blocks[0], "dt")), "Trip #travel");
  // The body is the last row of a note, so the last cite is the one to read.
  const auto* cite = FindAll(blocks[0], "cite").back();
  // Each line a text, each line break a br element (an empty line: two in a row).
  EXPECT_EQ(ChildNames(cite), (std::vector<std::string>{"#text", "br", "#text", "br", "br", "#text"}));
  // Breaks add nothing to the text, hence "#travelBring" without a gap. The angle brackets survive
  // as text, and the trailing control byte 01 is gone.
  EXPECT_EQ(TextOf(cite), "Trip #travelBring <boots> & socks[Tabelle]");
  // A note of one line has no heading of its own.
  EXPECT_EQ(TextOf(FindFirst(blocks[1], "dt")), "No Subject");
  EXPECT_EQ(ChildNames(FindAll(blocks[1], "cite").back()), (std::vector<std::string>{"#text"}));
}

TEST(NoteExport, ANoteIsHeadedByItsTitleUnlessItIsAllItsText) {
  // "No Subject" heads a note of one line (its whole text is its title) and one without a title;
  // a locked note, or one whose text is gone, is headed by its title, never with the title as
  // its text.
  TTestLanguage language("Velmora", "[Velmora_FormNoteFrame_M]\nM_Locked=[gesperrt]\n");
  TNoteExport page(language.Page());
  EXPECT_EQ(page.ObjectWords.Locked, "[gesperrt]");
  // The field what labels the row in failure messages; heading is the expected dt and text the
  // expected body. Line breaks vanish when read back, so "Trip" and "boots" on two lines are
  // expected as "Tripboots".
  struct Case {
    const char* what;
    std::string title, content;
    bool locked;
    std::string heading, text;
  };
  // The locked note titled "[gesperrt]" shows the same string as heading and body, yet keeps its
  // title: the one-line rule looks at the note's text, not at the word shown in its place.
  const Case cases[] = {
      {"a note of several lines", "Trip", "Trip\nboots", false, "Trip", "Tripboots"},
      {"a note of one line", "Trip", "Trip", false, "No Subject", "Trip"},
      {"a locked note", "Bank codes", "", true, "Bank codes", "[gesperrt]"},
      {"a locked note titled as the word", "[gesperrt]", "", true, "[gesperrt]", "[gesperrt]"},
      {"a note whose text is gone", "\xE6\x96\xB0\xE5\xBB\xBA\xE5\xA4\x87\xE5\xBF\x98\xE5\xBD\x95", "", false,
       "\xE6\x96\xB0\xE5\xBB\xBA\xE5\xA4\x87\xE5\xBF\x98\xE5\xBD\x95", ""},
      {"a locked note without a title", "", "", true, "No Subject", "[gesperrt]"},
  };
  for (const Case& c : cases) {
    TNotesObject note;
    note.PlainText = true;
    note.Title = c.title;
    note.Content = c.content;
    note.Locked = c.locked;
    page.AddNote(note);
  }
  const TPage p = ParsePage(page.ToHtml());
  const auto blocks = FindAll(p.Root(), "div", "detail");
  // Notes share one page and are matched to the cases by index, so the counts must agree before
  // the loop.
  ASSERT_EQ(blocks.size(), std::size(cases));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(TextOf(FindFirst(blocks[i], "dt")), cases[i].heading);
    EXPECT_EQ(TextOf(FindAll(blocks[i], "cite").back()), cases[i].text);
  }
}

// The suffix is added only when the label does not already contain the word, whatever its case:
// "mobile" becomes "mobile Phone" but "PHONE" stays. An empty label still gets the suffix with its
// leading space.
TEST(ContactExport, Labels) {
  struct Case {
    std::string (*fn)(std::string_view);
    const char* label;
    const char* expected;
  };
  for (const Case& c : {Case{AppendPhoneLabel, "mobile", "mobile Phone"}, Case{AppendPhoneLabel, "Home phone", "Home phone"},
                        Case{AppendPhoneLabel, "PHONE", "PHONE"}, Case{AppendEmailLabel, "Work EMAIL", "Work EMAIL"},
                        Case{AppendEmailLabel, "home", "home Email"}, Case{AppendAddressLabel, "address", "address"},
                        Case{AppendAddressLabel, "work", "work Address"}, Case{AppendAddressLabel, "", " Address"}}) {
    EXPECT_EQ(c.fn(c.label), c.expected) << c.label;
  }
}

TEST(ContactExport, DatesAndYearlessBirthdays) {
  // The year 1604 marks a birthday whose year is unknown; such a date prints as month and day
  // only.
  const TDateTime yearless = StoredContactDate(1604, 3, 14);
  EXPECT_TRUE(IsYearlessBirthday(yearless));
  EXPECT_FALSE(IsYearlessBirthday(StoredContactDate(1990, 3, 14)));
  struct Case {
    const char* zone;
    const char* expected;
  };
  // West of UTC the bias is positive: one day later; east of it one day earlier.
  for (const Case& c : {Case{"America/Chicago", "03/15"}, Case{"Asia/Tokyo", "03/13"}, Case{"UTC", "03/14"}}) {
    // Must be in place before the formatting calls, since the day printed for a yearless date
    // depends on the zone.
    ScopedTimeZone tz(c.zone);
    EXPECT_EQ(FormatContactDate(yearless), c.expected) << c.zone;
    // A date with a real year keeps its day in all three zones; the shift applies to yearless ones
    // alone.
    EXPECT_EQ(FormatContactDate(StoredContactDate(1990, 3, 14)), "1990/03/14") << c.zone;
  }
  // So many days lie outside the calendar; the result must be an empty text, not an exception.
  EXPECT_EQ(FormatContactDate(1e300), "");
}

// Fills one contact with entries of every kind shown in the expected list and compares that list
// as a whole, so both the order and the absence of rows for empty entries are checked.
TEST(ContactExport, RowsInOrder) {
  ScopedTimeZone tz("UTC");
  // Only the ZIP caption is translated, so the other captions show their English defaults.
  TTestLanguage language("Velmora", "[Velmora_FormContactFrame_M]\nE_Zip=PLZ\n");
  TContactExport page(language.Page());
  TContactObject c;
  c.FirstName = "Ann";
  c.LastName = "Lee";
  c.Organization = "Acme";
  c.JobTitle = "Boss";
  c.EarlierNames = {"Ann Berg", "Annie Berg"};
  // "IPHONE" already contains the word and gets no suffix; the "work" number is empty and must
  // give no row.
  c.Phones = {KeyValue(kContactPhone, "mobile", "555-1"), KeyValue(kContactPhone, "IPHONE", "555-2"),
              KeyValue(kContactPhone, "work", "")};
  c.Emails = {KeyValue(kContactEmail, "HomeEmail", "ann@example.org")};
  // Without a street, the address label moves to the first part present, the city. The ZIP has a
  // caption of its own, and the country code gives no row.
  TContactAddressObject only_city;
  only_city.Label = "home";
  only_city.City = "Oslo";
  only_city.ZIP = "0150";
  only_city.CountryCode = "no";
  // Only the first part carries the label; city and country follow with empty captions.
  TContactAddressObject full;
  full.Label = "work";
  full.Street = "Main St 1";
  full.City = "Bergen";
  full.Country = "Norway";
  c.Addresses = {only_city, full};
  TContactDateObject anniversary;
  anniversary.Label = "anniversary";
  anniversary.Date = StoredContactDate(2010, 6, 1);
  // Its date stays unset, so the label alone must not produce a row.
  TContactDateObject none;
  none.Label = "none";
  c.Dates = {anniversary, none};
  TContactIMObject im;
  im.Service = "Jabber";
  im.UserName = "ann@jabber";
  // The second entry is wholly empty and must be skipped.
  c.IMs = {im, TContactIMObject{}};
  c.RelatedNames = {KeyValue(kContactRelatedName, "sister", "Bea")};
  c.URLs = {KeyValue(kContactURL, "homepage", "https://ann.example.org")};
  // A leap day before 2001, so the stored seconds are negative and must still come back as
  // 1980/02/29.
  c.Birthday = StoredContactDate(1980, 2, 29);
  c.Nickname = "Annie";
  c.Note = "met at <conf>";
  page.AddContact(c);

  // A deleted contact is still exported; with no name it is headed "Unknown" and has no rows.
  TContactObject nameless;
  nameless.Deleted = true;
  page.AddContact(nameless);

  const TPage p = ParsePage(page.ToHtml());
  const auto blocks = FindAll(p.Root(), "div", "detail");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(TextOf(FindFirst(blocks[0], "dt")), "Ann Lee");
  const std::vector<TRow> expected = {
      {"Company", "Acme"},
      {"Job title", "Boss"},
      {"earlier name", "Ann Berg"},
      {"earlier name", "Annie Berg"},
      {"mobile Phone", "555-1"},
      {"IPHONE", "555-2"},
      {"HomeEmail", "ann@example.org"},
      {"home Address", "Oslo"},
      {"PLZ", "0150"},
      {"work Address", "Main St 1"},
      {"", "Bergen"},
      {"", "Norway"},
      {"anniversary", "2010/06/01"},
      {"Jabber", "ann@jabber"},
      {"sister", "Bea"},
      {"homepage", "https://ann.example.org"},
      {"birthday", "1980/02/29"},
      {"nickname", "Annie"},
      {"note", "met at <conf>"},
  };
  EXPECT_EQ(Rows(blocks[0]->FirstChildElement("dl")), expected);
  EXPECT_EQ(TextOf(FindFirst(blocks[1], "dt")), "Unknown");
  EXPECT_TRUE(Rows(blocks[1]->FirstChildElement("dl")).empty());
  EXPECT_EQ(TextOf(FindFirst(p.Root(), "title")), "Contacts");
}
