// What a carved record does not know is saved empty, never as a value: a message, call or
// event whose date is unknown has no date, a call of unknown direction or duration shows
// neither, a reminder whose completion is unknown is not "Completed", a note without a date
// has an empty date row; a text that is a fragment keeps its mark.
#include <gtest/gtest.h>

#include <cmath>

#include "export/calendar_export.h"
#include "export/call_history_export.h"
#include "export/contact_info.h"
#include "export/message_export.h"
#include "export/note_export.h"
#include "export/whatsapp_export.h"
#include "platform/base/temp_folder.h"
#include "recovery/carved_marks.h"
#include "tests/export/page_reader.h"
#include "tests/support/test_support.h"

namespace {

// Turns calendar fields into whole seconds counted from 1 January 2001. The difference of the two
// dates is in days, with the time as a fraction, and the rounding removes the small error the
// fraction leaves. For 2016-4-5 6:07:08 that is 5573 days and 22028 seconds, so 481529228.
double AppleSeconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return std::round((EncodeDateTime(y, mo, d, h, mi, s, 0) - EncodeDate(2001, 1, 1)) * 86400.0);
}

// Collects the cell texts of one row of the first table body, counted from 0. A row past the end
// gives an empty list, so a missing row fails the comparison instead of reading outside the
// vector.
std::vector<std::string> RowCells(const TPage& page, std::size_t row) {
  std::vector<std::string> texts;
  const auto rows = FindAll(FindFirst(page.Root(), "tbody"), "tr");
  if (row >= rows.size()) return texts;
  for (const auto* cell : FindAll(rows[row], "td")) texts.push_back(TextOf(cell));
  return texts;
}

}  // namespace

TEST(UnknownFields, TableRowsLeaveThemEmpty) {
  // The expected texts repeat the fields given to AppleSeconds, so the local zone must not shift
  // them.
  ScopedTimeZone tz("UTC");
  TTestLanguage language("Tovalin_Export", "");
  const double when = AppleSeconds(2016, 4, 5, 6, 7, 8);

  TCallHistoryExport calls(language.Make());
  TDisplayCallHistory call;
  call.Number = "+1 555";
  call.Date = when;
  call.Duration = 61;
  call.Outgoing = 1;
  struct CallCase {
    std::uint32_t unknown;
    std::vector<std::string> cells;
  };
  // The first case has no marks and proves that the values do show. The call keeps its date,
  // duration and direction in the other cases, so only the mark can be what empties a cell. The 61
  // seconds read 0:01:01.
  const CallCase call_cases[] = {
      {0, {"", "+1 555", "2016-4-5 6:07:08", "Outgoing", "0:01:01"}},
      {kUnknownDate, {"", "+1 555", "", "Outgoing", "0:01:01"}},
      {kUnknownDirection | kUnknownDuration, {"", "+1 555", "2016-4-5 6:07:08", "", ""}},
  };
  for (const CallCase& c : call_cases) {
    // One record serves for all the cases and only its mask changes, so row i of the page belongs
    // to case i.
    call.Unknown = c.unknown;
    calls.AddRow(call);
  }
  const TPage call_page = ParsePage(calls.ToHtml());
  for (std::size_t i = 0; i < std::size(call_cases); ++i) EXPECT_EQ(RowCells(call_page, i), call_cases[i].cells) << i;

  TCalendarAndRemiderExport events(1, language.Make());
  TDisplayCalendar event;
  event.Title = "Dinner with " + MarkFragment("Jo");
  event.CalendarName = "Home";
  event.StartDate = when;
  // A real end, one hour after the start, is set although it is marked unknown: the mark must win
  // over a plausible value.
  event.EndDate = when + 3600;
  event.Unknown = kUnknownEndDate;
  events.AddRow(event);
  event.Unknown = kUnknownDate | kUnknownEndDate;
  events.AddRow(event);
  const TPage event_page = ParsePage(events.ToHtml());
  // The fragment mark comes out as an ellipsis, the UTF-8 bytes E2 80 A6, and the event's start is
  // expected as a date without its time.
  EXPECT_EQ(RowCells(event_page, 0),
            (std::vector<std::string>{"Dinner with Jo\xE2\x80\xA6", "Home", "2016-4-5", ""}));
  EXPECT_EQ(RowCells(event_page, 1), (std::vector<std::string>{"Dinner with Jo\xE2\x80\xA6", "Home", "", ""}));

  TCalendarAndRemiderExport reminders(2, language.Make());
  TDisplayCalendar reminder;
  reminder.Title = "Pay";
  reminder.StartDate = when;
  reminder.CompletionDate = when;
  // CompletionDate holds a value, so a page that looked at the date alone would show the reminder
  // as completed. The cell at index 3 must stay empty.
  reminder.Unknown = kUnknownCompletion;
  reminders.AddRow(reminder);
  const TPage reminder_page = ParsePage(reminders.ToHtml());
  EXPECT_EQ(RowCells(reminder_page, 0)[3], "");
}

TEST(UnknownFields, ConversationsAndNotesLeaveThemEmpty) {
  ScopedTimeZone tz("UTC");
  TTestLanguage language("Tovalin_Export", "");
  const ScopedTempFolder dest;
  TMessageExport messages("", dest.Path(), language.Make());
  TDisplaySMSRecord row;
  row.Text = MarkFragment("The restaur");
  row.Date = AppleSeconds(2016, 4, 5, 6, 7, 8);
  row.Unknown = kUnknownDate;
  // The copy differs from the first message in its mask alone, so the two date lines below can
  // differ for no other reason.
  TDisplaySMSRecord dated = row;
  dated.Unknown = 0;
  const std::vector<const TDisplaySMSRecord*> rows = {&row, &dated};
  messages.AddConversation("Bob", rows);
  const TPage message_page = ParsePage(messages.ToHtml());
  // Two messages give three date paragraphs. Those of the messages are at index 1 and 2, in the
  // order in which they were added.
  const auto dates = FindAll(message_page.Root(), "p", "date");
  ASSERT_EQ(dates.size(), 3u);
  // The label stays when the date is unknown; only the value after it is left out.
  EXPECT_EQ(TextOf(dates[1]), "Date: ");
  EXPECT_EQ(TextOf(dates[2]), "Date: 2016-4-5 6:07:08");
  EXPECT_NE(message_page.html.find("The restaur\xE2\x80\xA6"), std::string::npos);

  TWhatsAppExport chats(language.Make());
  TItemInfo sent;
  sent.IsFromMe = 1;
  sent.Text = "hi";
  sent.SentDate = AppleSeconds(2016, 4, 5);
  sent.Unknown = TZwamessage::kSentDateUnknown;
  TContactInfo partner("Carol", "carol@s.whatsapp.net");
  // The contact holds a pointer to the message, so the message has to live until the conversation
  // has been added.
  partner.Items = {&sent};
  chats.AddConversation(partner);
  const TPage chat_page = ParsePage(chats.ToHtml());
  const auto chat_dates = FindAll(chat_page.Root(), "p", "date");
  ASSERT_EQ(chat_dates.size(), 2u);
  EXPECT_EQ(TextOf(chat_dates[1]), "Date: ");

  TTestLanguage page_language("Velmora", "");
  TNoteExport notes(page_language.Page());
  TNotesObject note;
  note.Title = "Plans";
  note.Content = "Plans";
  note.LocalModificationDate = EncodeDateTime(2018, 3, 9, 17, 45, 0, 0);
  note.DateUnknown = true;
  notes.AddNote(note);
  const TPage note_page = ParsePage(notes.ToHtml());
  // The date row must still be there for a note without a date, hence the check for the element
  // itself. The page is then searched as a whole, so the date in its month-first form may not turn
  // up anywhere else either.
  const auto* dd = FindFirst(FindFirst(note_page.Root(), "div", "detail"), "dd");
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(note_page.html.find("03-09-2018"), std::string::npos);
}
