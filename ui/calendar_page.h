#pragma once
// The calendar and reminders pages: one page class over the backup's calendar database, showing
// either its calendar events (TFrameCalendar) or its reminders (TFrameRemider) as a table, saving
// checked rows as "Calendar.html" or "Reminders.html" and, for events only, writing checked
// events back to a device.
#include <memory>
#include <string>

#include "recovery/display_records.h"
#include "ui/record_page.h"

class TCalendarAndRemiderExport;

// The page's mode: calendar events or reminders.
inline constexpr int kCalendarMode = 1;
inline constexpr int kReminderMode = 2;

class TFrameCalendarAndRemider : public TRecordPage<TDisplayCalendar> {
 public:
  TFrameCalendarAndRemider(TComponent* owner, int mode);
  ~TFrameCalendarAndRemider() override;

  int Mode() const { return mode_; }
  void SetLanguage(const std::string& language_name) override;
  int RestoreToDevice(TAMoblieDevice* device) override;
  int CountDeleted() override;

  // The loaded records of the page's kind.
  const TDisplayCalendarList& Records() const { return records_; }

 protected:
  void LoadData() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TDisplayCalendar& record) const override;
  int RestoreItem(TDisplayCalendar& record) override;
  int ExportItem(TDisplayCalendar& record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;

 private:
  bool IsCalendar() const { return mode_ == kCalendarMode; }
  std::string StatusText(const TDisplayCalendar& item) const;

  int mode_;
  TDisplayCalendarList records_;
  std::string udid_;
  std::unique_ptr<TCalendarAndRemiderExport> exporter_;
  int exported_ = 0;
};

class TFrameCalendar : public TFrameCalendarAndRemider {
 public:
  explicit TFrameCalendar(TComponent* owner) : TFrameCalendarAndRemider(owner, kCalendarMode) {}
};

class TFrameRemider : public TFrameCalendarAndRemider {
 public:
  explicit TFrameRemider(TComponent* owner) : TFrameCalendarAndRemider(owner, kReminderMode) {}
};

// Whether a calendar item matches a search text: an empty text, or the text (letters compared
// without case) within its title, calendar name or notes.
bool CalendarItemMatchesSearch(const TDisplayCalendar& item, const std::string& search_text);

// The Unix second an event's stored start or end stands for when it is written to a device: an
// all-day item's stored day is taken in local standard time; 0 for no date.
std::int32_t EventUnixSeconds(double apple_seconds, std::int32_t all_day);
