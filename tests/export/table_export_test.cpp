/*
 * Reads the bookmark, calendar, reminder and call pages back and compares their tables cell by
 * cell. A test fills an exporter with AddRow where it needs rows, parses ToHtml with ParsePage and
 * takes the texts through CellTexts and BodyRows. Tests whose dates depend on local time set a
 * zone first, so the expected texts hold on any machine.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "export/bookmark_export.h"
#include "export/calendar_export.h"
#include "export/call_history_export.h"
#include "tests/export/page_reader.h"
#include "tests/support/test_support.h"

namespace {

// Also serves for the head, whose captions are td cells too, and accepts any element above the
// cells, such as a whole thead.
std::vector<std::string> CellTexts(const tinyxml2::XMLElement* row) {
  std::vector<std::string> texts;
  for (const auto* cell : FindAll(row, "td")) texts.push_back(TextOf(cell));
  return texts;
}

// Rows of the head are left out. A page without tbody gives an empty list, which the size checks
// then report.
std::vector<const tinyxml2::XMLElement*> BodyRows(const TPage& page) {
  return FindAll(FindFirst(page.Root(), "tbody"), "tr");
}

// Apple absolute seconds of a UTC moment.
double AppleSeconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // The difference is in days, so an hour is 1/24 and has to be rounded after the multiplication
  // to give exactly 3600. One day after the start of 2001 gives 86400.
  return std::round((EncodeDateTime(y, mo, d, h, mi, s, 0) - EncodeDate(2001, 1, 1)) * 86400.0);
}

}  // namespace

TEST(TableExport, RowsAlternateOddAndEvenAndTheHeadHasNoClass) {
  TTestLanguage language("Velmora", "");
  TBookmarkExport page(language.Page());
  for (int i = 0; i < 5; ++i) {
    TBookmarkObject bookmark;
    bookmark.Title = "t" + std::to_string(i);
    bookmark.URL = "https://example.org/" + std::to_string(i);
    page.AddRow(bookmark);
  }
  const TPage p = ParsePage(page.ToHtml());
  const auto* table = FindFirst(p.Root(), "table");
  ASSERT_TRUE(table);
  EXPECT_STREQ(table->Attribute("class"), "infodetail");
  EXPECT_EQ(ChildNames(table), (std::vector<std::string>{"thead", "tbody"}));
  const auto* head_row = FindFirst(table->FirstChildElement("thead"), "tr");
  // A null attribute means that the class is absent, not merely empty.
  EXPECT_EQ(head_row->Attribute("class"), nullptr);
  EXPECT_EQ(CellTexts(head_row), (std::vector<std::string>{"Title", "URL"}));
  const auto rows = BodyRows(p);
  ASSERT_EQ(rows.size(), 5u);
  // Counting starts at one, so the first body row is odd and the head takes no part in the
  // alternation.
  const char* expected[] = {"odd", "even", "odd", "even", "odd"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(rows[i]->Attribute("class"), expected[i]) << i;
  EXPECT_EQ(CellTexts(rows[2]), (std::vector<std::string>{"t2", "https://example.org/2"}));
  EXPECT_EQ(page.RowCount, 5);
  EXPECT_EQ(TextOf(FindFirst(p.Root(), "title")), "Bookmark");
}

TEST(TableExport, CaptionsTakeOneOverriddenKeyAndDefaultTheRest) {
  // The file overrides E_URL alone, so "Title" and the page title have to come from the defaults.
  // No row is added: the head is written for an empty table too.
  TTestLanguage bookmarks("Velmora", "[Velmora_FormBookmarkFrame_M]\nE_URL=Adresse\n");
  TBookmarkExport bookmark_page(bookmarks.Page());
  const TPage b = ParsePage(bookmark_page.ToHtml());
  EXPECT_EQ(CellTexts(FindFirst(b.Root(), "thead")), (std::vector<std::string>{"Title", "Adresse"}));
  EXPECT_EQ(TextOf(FindFirst(b.Root(), "title")), "Bookmark");

  TTestLanguage exports("Tovalin_Export", "[Tovalin_Export_M]\nM_Duration=Dauer\n");
  TCallHistoryExport calls(exports.Make());
  const TPage c = ParsePage(calls.ToHtml());
  EXPECT_EQ(CellTexts(FindFirst(c.Root(), "thead")),
            (std::vector<std::string>{"Name", "Phone Number", "Date", "Type", "Dauer"}));
  EXPECT_EQ(TextOf(FindFirst(c.Root(), "title")), "Call Logs");

  TTestLanguage calendar_language("Tovalin_Export", "[Tovalin_Export_M]\nM_Reminders=Erinnerungen\n");
  // Reminders (0) have five columns and events (1) four, from the same language file. The file
  // names only M_Reminders, so the event page stays on its defaults.
  TCalendarAndRemiderExport reminders(0, calendar_language.Make());
  const TPage r = ParsePage(reminders.ToHtml());
  EXPECT_EQ(CellTexts(FindFirst(r.Root(), "thead")),
            (std::vector<std::string>{"Title", "Tag", "Date", "Status", "Notes"}));
  EXPECT_EQ(TextOf(FindFirst(r.Root(), "span")), "Erinnerungen");
  TCalendarAndRemiderExport events(1, calendar_language.Make());
  const TPage e = ParsePage(events.ToHtml());
  EXPECT_EQ(CellTexts(FindFirst(e.Root(), "thead")),
            (std::vector<std::string>{"Title", "Tag", "Start Date", "End Date"}));
  EXPECT_EQ(TextOf(FindFirst(e.Root(), "title")), "Calendar");
}

TEST(TableExport, CalendarEventDates) {
  TTestLanguage language("Tovalin_Export", "");
  // One zone west of UTC, one east and UTC itself, so a shift of the day in either direction shows
  // up.
  for (const char* zone : {"America/New_York", "Asia/Tokyo", "UTC"}) {
    ScopedTimeZone tz(zone);
    TCalendarAndRemiderExport page(1, language.Make());
    TDisplayCalendar all_day;
    all_day.Title = "Holiday";
    all_day.CalendarName = "Home";
    all_day.AllDay = 1;
    // Midnight UTC of May 1 is still April 30 in New York. An all-day date converted to local time
    // would show the wrong day there.
    all_day.StartDate = AppleSeconds(2020, 5, 1);
    all_day.EndDate = AppleSeconds(2020, 5, 2);
    page.AddRow(all_day);
    TDisplayCalendar at_zero = all_day;
    // A start of 0 gives an empty cell, not the first day of 2001.
    at_zero.StartDate = 0;
    page.AddRow(at_zero);
    TDisplayCalendar timed;
    timed.Title = "Call";
    timed.CalendarName = "Work";
    timed.StartDate = AppleSeconds(2020, 5, 1, 2, 0);  // 02:00 UTC
    timed.EndDate = 1e300;                             // no calendar day
    page.AddRow(timed);
    const TPage p = ParsePage(page.ToHtml());
    const auto rows = BodyRows(p);
    ASSERT_EQ(rows.size(), 3u);
    // All-day dates are the stored day in every zone.
    EXPECT_EQ(CellTexts(rows[0]), (std::vector<std::string>{"Holiday", "Home", "2020-5-1", "2020-5-2"})) << zone;
    EXPECT_EQ(CellTexts(rows[1])[2], "") << zone;
    // 02:00 UTC falls on the evening before in New York, with or without daylight saving, and at
    // 11:00 of the same day in Tokyo. Unlike all-day dates, timed ones follow the zone.
    const std::string expected_start = std::string(zone) == "America/New_York" ? "2020-4-30" : "2020-5-1";
    EXPECT_EQ(CellTexts(rows[2]), (std::vector<std::string>{"Call", "Work", expected_start, ""})) << zone;
  }
}

TEST(TableExport, ReminderCells) {
  ScopedTimeZone tz("Europe/Berlin");  // UTC+1 outside daylight saving, the same all year
  TTestLanguage language("Tovalin_Export", "");
  TCalendarAndRemiderExport page(0, language.Make());
  struct Case {
    const char* description;
    std::vector<std::string> children;
    std::string text;
  };
  // CR and LF each count as a break, and each adjacent pair becomes one br: two breaks give one,
  // three give two, four give two. This is why a CRLF line end gives a single br.
  const std::vector<Case> cases = {
      {"a\r\nb", {"#text", "br", "#text"}, "ab"},
      {"a\rb\nc", {"#text", "br", "#text", "br", "#text"}, "abc"},
      {"a\r\n\r\nb", {"#text", "br", "br", "#text"}, "ab"},  // four breaks fold into two
      {"a\n\n\nb", {"#text", "br", "br", "#text"}, "ab"},    // three fold into two
      {"\r\na<br>b\r\n", {"br", "#text", "br"}, "a<br>b"},   // typed markup stays text
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    TDisplayCalendar reminder;
    reminder.Title = "Buy milk";
    reminder.CalendarName = "Reminders";
    // 08:05 UTC plus one hour is 09:05, although Berlin has summer time in July; applying it would
    // give 10:05.
    reminder.StartDate = AppleSeconds(2021, 7, 1, 8, 5);  // 09:05 local standard time
    // Any completion date other than zero should read as completed; 5 is just a small one.
    reminder.CompletionDate = 5;
    reminder.Description = c.description;
    page.AddRow(reminder);
  }
  // Only the title is set. The row must still have all five cells, with the date and status empty.
  TDisplayCalendar open;
  open.Title = "Open";
  page.AddRow(open);
  const TPage p = ParsePage(page.ToHtml());
  const auto rows = BodyRows(p);
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto cells = FindAll(rows[i], "td");
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(TextOf(cells[2]), "2021-7-1 09:05");
    EXPECT_EQ(TextOf(cells[3]), "Completed");
    // The text alone cannot show where breaks are, since a br adds nothing to it, so the child
    // names are compared as well.
    EXPECT_EQ(ChildNames(cells[4]), cases[i].children) << i;
    EXPECT_EQ(TextOf(cells[4]), cases[i].text) << i;
  }
  EXPECT_EQ(CellTexts(rows.back()), (std::vector<std::string>{"Open", "", "", "", ""}));
}

TEST(TableExport, CallRows) {
  ScopedTimeZone tz("Asia/Kolkata");  // UTC+05:30
  TTestLanguage language("Tovalin_Export", "[Tovalin_Export_M]\nM_Outgoing=Raus\n");
  TCallHistoryExport page(language.Make());
  TDisplayCallHistory out;
  out.Name = "Ann";
  out.Number = "+1 555";
  // 03:04:05 UTC plus 5:30 is 8:34:05. The hour has no leading zero here, unlike the 09:05 of the
  // reminders.
  out.Date = AppleSeconds(2019, 1, 2, 3, 4, 5);
  // 90061 seconds are one day, one hour, one minute and one second; the whole day is dropped and
  // 1:01:01 remains.
  out.Duration = 90061;
  out.Outgoing = 1;
  page.AddRow(out);
  TDisplayCallHistory in;
  in.Date = 0;
  in.Duration = 59.9;
  page.AddRow(in);
  const TPage p = ParsePage(page.ToHtml());
  const auto rows = BodyRows(p);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(CellTexts(rows[0]), (std::vector<std::string>{"Ann", "+1 555", "2019-1-2 8:34:05", "Raus", "1:01:01"}));
  // The language file names only M_Outgoing, so the other direction shows its default. Only the
  // type cell of this row is checked.
  EXPECT_EQ(CellTexts(rows[1])[3], "Incoming");

  TCallHistoryExport unix_page(language.Make());
  // With this flag seconds count from 1970 instead of 2001, so 86400 is January 2, 1970, shown at
  // 5:30 local time.
  unix_page.UnixTime = true;
  TDisplayCallHistory old;
  old.Date = 86400;  // 1970-01-02 00:00 UTC
  unix_page.AddRow(old);
  // The temporary TPage lives to the end of this expression, long enough for CellTexts to copy the
  // texts. Rows kept in a variable would point into a destroyed tree.
  EXPECT_EQ(CellTexts(BodyRows(ParsePage(unix_page.ToHtml()))[0])[2], "1970-1-2 5:30:00");
}

TEST(TableExport, CallDurations) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Minutes and seconds have two digits, hours do not. 86399 is the last second before a whole
  // day, 90061 lies past one and loses it, and a value too large for a duration gives an empty
  // text.
  for (const Case& c : {Case{0, "0:00:00"}, Case{59, "0:00:59"}, Case{3600, "1:00:00"}, Case{86399, "23:59:59"},
                        Case{90061, "1:01:01"}, Case{1e300, ""}}) {
    EXPECT_EQ(FormatCallDuration(c.seconds), c.text) << c.seconds;
  }
}
