#pragma once
// "Calendar.html" and "Reminders.html": calendar events or reminders as a table.
#include <cstdint>
#include <memory>

#include "export/table_export.h"
#include "foundation/language.h"
#include "recovery/display_records.h"

class TCalendarAndRemiderExport final : public TTableExportBase {
 public:
  // `mode` bit 0 set: calendar events (title, calendar, start and end date); clear: reminders
  // (title, list, date, status, notes). Loads the user's language for the captions.
  explicit TCalendarAndRemiderExport(std::int32_t mode);
  // With a language object of the caller's (prefix "Tovalin_Export").
  TCalendarAndRemiderExport(std::int32_t mode, std::unique_ptr<TLanguage> language);

  void AddRow(const TDisplayCalendar& item);

  std::int32_t Mode;
  std::unique_ptr<TLanguage> Language;

 private:
  std::string completed_caption_;
};

// An event's date as "yyyy-m-d": an all-day date (all_day 1) is the stored day itself, without a
// time-zone shift; any other the local date of the moment; empty for 0.
std::string EventDateText(double seconds, std::int32_t all_day);
