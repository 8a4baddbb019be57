/*
 * Reads calendar items and the calendars they belong to from one database, and drops carved items
 * with nothing readable to show. The display records are collected apart and put in front of the
 * caller's list in a single step at the end. Sorting is a separate call, since the scan keeps the
 * parser's order.
 */
#include "recovery/calendar_scan.h"

#include <algorithm>
#include <iterator>

#include "foundation/flags.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/carved_text.h"
#include "recovery/database_damage.h"
#include "recovery/parser_calendar.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_rows.h"
#include "recovery/source_helpers.h"

namespace {

// A calendar date outside the range the pages can show is none.
double CalendarDate(double seconds) {
  // Both bounds are outside the range, and NaN fails both tests and becomes 0 too, so the dates
  // that SortCalendarForDisplay compares have a consistent order.
  return seconds > -1892160000.0 && seconds < 1892160000.0 ? seconds : 0;
}

std::string CalendarTitle(const TCalendarItem& item) {
  if (!item.Deleted) return Trim(RemoveObjectReplacementChar(item.Summary));
  // Trimming comes last, so blanks that the removed characters had shielded go as well.
  return Trim(RemoveObjectReplacementChar(StripControlCharacters(item.Summary)));
}

std::string CalendarName(const TParserCalendar_& calendars, std::int64_t calendar_id) {
  const TCalendar* calendar = calendars.Find(calendar_id);
  if (!calendar) return "";
  if (SameText(calendar->Title, "DEFAULT_CALENDAR_NAME")) return "Calendar";
  if (SameText(calendar->Title, "DEFAULT_TASK_CALENDAR_NAME")) return "Reminders";
  return calendar->Title;
}

}  // namespace

void ScanCalendarRecords(const std::string& database_file, const std::string& version, TDisplayCalendarList& records,
                         TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  TParserCalendar parser(database_file, version, budget);
  if (damage != nullptr) damage->Merge(parser.Damage);
  const TParserCalendar_ calendars(database_file, budget);
  if (damage != nullptr) damage->Merge(calendars.Damage);
  TDisplayCalendarList found;
  found.reserve(parser.Items.size());
  // Walked from the last item to the first, each record going in front: the list keeps the
  // parser's order.
  for (auto it = parser.Items.rbegin(); it != parser.Items.rend(); ++it) {
    // Leaves only the loop: the records collected so far still reach the list below.
    if (ScanAborted()) break;
    TCalendarItem& item = *it;
    item.Summary = CalendarTitle(item);
    // The check gets the item's own strings, title already cleaned, so the record is filled only
    // after it. A live item stays even with an empty title.
    if (item.Deleted && !KeepReadableTexts({&item.Summary, &item.Description})) continue;
    if (item.Deleted && item.Summary.empty()) continue;
    TDisplayCalendar record;
    record.Title = item.Summary;
    record.StartDate = CalendarDate(item.StartDate);
    record.EndDate = CalendarDate(item.EndDate);
    record.EntityType = item.EntityType;
    record.CompletionDate = item.CompletionDate;
    record.Description = item.Description;
    record.CalendarId = item.CalendarId;
    record.AllDay = item.AllDay;
    record.Deleted = item.Deleted;
    record.CalendarName = CalendarName(calendars, item.CalendarId);
    if (item.Unknown & TCalendarItem::kStartUnknown) record.Unknown |= kUnknownDate;
    if (item.Unknown & TCalendarItem::kEndUnknown) record.Unknown |= kUnknownEndDate;
    if (item.Unknown & TCalendarItem::kCompletionUnknown) record.Unknown |= kUnknownCompletion;
    if (item.Unknown & TCalendarItem::kAllDayUnknown) record.Unknown |= kUnknownAllDay;
    if (item.Unknown & TCalendarItem::kCalendarUnknown) record.Unknown |= kUnknownCalendar;
    found.push_back(std::move(record));
  }
  // Items A, B, C were collected as C, B, A, and the reverse iterators put them back as A, B, C. A
  // scan stopped after C and B adds B, C.
  records.insert(records.begin(), std::make_move_iterator(found.rbegin()), std::make_move_iterator(found.rend()));
}

void SortCalendarForDisplay(TDisplayCalendarList& records) {
  std::stable_sort(records.begin(), records.end(), [](const TDisplayCalendar& a, const TDisplayCalendar& b) {
    if (a.Deleted != b.Deleted) return a.Deleted;
    // A start date of 0 sorts as a plain number, below positive dates and above negative ones.
    return a.StartDate > b.StartDate;
  });
}
