/*
 * Builds a table page of calendar events or of reminders, the lowest bit of the mode choosing
 * columns, style sheet and title. The constructor obtains the captions and creates the page;
 * AddRow then appends one item per call. Its cells must match HeadCaptions in number and order,
 * four for events and five for reminders, so the two have to be changed together.
 */
#include "export/calendar_export.h"

#include <cmath>
#include <exception>
#include <optional>

#include "export/export_language.h"
#include "export/style_sheets.h"
#include "platform/base/datetime.h"
#include "recovery/parser_helpers.h"

namespace {

std::vector<std::string> HeadCaptions(std::int32_t mode, const TLanguage& language) {
  std::vector<std::string> head = {language.GetMsg("M_Title", "Title"), language.GetMsg("M_Tag", "Tag")};
  if (mode & 1) {
    head.push_back(language.GetMsg("M_StartDate", "Start Date"));
    head.push_back(language.GetMsg("M_EndDate", "End Date"));
  } else {
    head.push_back(language.GetMsg("M_Date", "Date"));
    head.push_back(language.GetMsg("M_Status", "Status"));
    head.push_back(language.GetMsg("M_Notes", "Notes"));
  }
  return head;
}

}  // namespace

// An event's date: an all-day date is the stored day itself (no time-zone shift), any other
// the local date of the moment.
std::string EventDateText(double seconds, std::int32_t all_day) {
  if (seconds == 0) return {};
  if (all_day != 1) return FormatAppleTime("yyyy-m-d", false, seconds);
  // Formatted without a zone shift, which could move midnight to the neighbouring day. Apple time
  // counts from 2001-01-01, so 86400 gives "2001-1-2". A value that cannot be converted gives an
  // empty text.
  const std::optional<std::int64_t> whole = WholeDateSeconds(seconds);
  if (!whole) return {};
  try {
    return FormatDateTime("yyyy-m-d", UnixToDateTime(AppleToUnixSeconds(*whole)));
  } catch (const std::exception&) {
    return {};
  }
}

TCalendarAndRemiderExport::TCalendarAndRemiderExport(std::int32_t mode)
    : TCalendarAndRemiderExport(mode, LoadExportLanguage()) {}

TCalendarAndRemiderExport::TCalendarAndRemiderExport(std::int32_t mode, std::unique_ptr<TLanguage> language)
    : TTableExportBase(HeadCaptions(mode, *language)), Mode(mode), Language(std::move(language)) {
  completed_caption_ = Language->GetMsg("M_Completed", "Completed");
  if (Mode & 1) {
    Create(TableStyleSheet(TTableStyle::CalendarEvents), Language->GetMsg("M_Calendar", "Calendar"));
  } else {
    Create(TableStyleSheet(TTableStyle::Reminders), Language->GetMsg("M_Reminders", "Reminders"));
  }
}

void TCalendarAndRemiderExport::AddRow(const TDisplayCalendar& item) {
  TXmlElement* row = AddRowElement();
  AddCell(row, item.Title);
  AddCell(row, item.CalendarName);
  // What a carved item does not know is left empty.
  const bool start_known = (item.Unknown & kUnknownDate) == 0;
  if (Mode & 1) {
    AddCell(row, start_known ? EventDateText(item.StartDate, item.AllDay) : std::string());
    AddCell(row, (item.Unknown & kUnknownEndDate) == 0 ? EventDateText(item.EndDate, item.AllDay) : std::string());
  } else {
    AddCell(row, FormatRecordDate("yyyy-m-d hh:nn", false, item.StartDate, !start_known));
    // Needs both a nonzero completion date and no flag marking it as unknown; otherwise the status
    // stays empty.
    AddCell(row, item.CompletionDate != 0 && (item.Unknown & kUnknownCompletion) == 0 ? completed_caption_
                                                                                        : std::string());
    AddMultilineCell(row, item.Description);
  }
}
