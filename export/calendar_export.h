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
