/*
 * Shows either the events or the reminders of a backup's calendar data, with the mode given at
 * construction choosing the columns, texts and file name. LoadData runs the calendar job, keeps
 * the items of the page's kind and swaps them into records_ on the main thread; rows built by
 * ApplyFilter point into records_. Only events can be restored: RestoreToDevice stores the UDID
 * that RestoreItem then uses. An export runs from CreateExporter through ExportItem to
 * SaveExporter or DropExporter, sharing exporter_ and exported_.
 */
#include "ui/calendar_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "device/mobile_device.h"
#include "export/calendar_export.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "listview/items_bracket.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "recovery/category_job.h"
#include "recovery/database_damage.h"
#include "recovery/notes_source.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_thread.h"
#include "ui/category_records.h"

namespace {

// Seconds from the start of 1970 to the start of 2001, both UTC; a stored 86400 becomes Unix
// second 978393600.
constexpr double kAppleEpochUnix = 978307200.0;

// Sub items count from 0 after the caption: Tag is 0, Date 1 and Status 2. Only the reminder
// columns have a status.
constexpr int kStatusSubItem = 2;

// Type 3 counts as a reminder and any other value as an event, so an item never shows on both
// pages.
bool OfKind(const TDisplayCalendar& item, int mode) { return (item.EntityType == 3) == (mode == kReminderMode); }

}  // namespace

bool CalendarItemMatchesSearch(const TDisplayCalendar& item, const std::string& search_text) {
  if (search_text.empty()) return true;
  const std::string needle = AsciiUpper(search_text);
  // The fields are searched one at a time, so a text cannot match across the end of the title and
  // the start of the calendar name.
  for (const std::string* field : {&item.Title, &item.CalendarName, &item.Description}) {
    if (AsciiUpper(*field).find(needle) != std::string::npos) return true;
  }
  return false;
}

std::int32_t EventUnixSeconds(double apple_seconds, std::int32_t all_day) {
  if (apple_seconds == 0 || !std::isfinite(apple_seconds)) return 0;
  // Fractions are cut towards zero: 10.9 becomes 10 and -10.9 becomes -10.
  double unix_seconds = std::trunc(apple_seconds) + kAppleEpochUnix;
  // The bias is in minutes. A bias of 300 adds 18000 seconds, turning midnight UTC into 05:00 UTC,
  // which is midnight in a zone five hours behind.
  if (all_day == 1) unix_seconds += GetTimeZoneBias() * 60.0;
  // The range is checked before the cast because converting a double that does not fit is
  // undefined. Without a bias, the largest whole stored value that passes is 1169176447, early in
  // 2038; later dates give 0, the same as no date.
  if (unix_seconds < std::numeric_limits<std::int32_t>::min() || unix_seconds > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(unix_seconds);
}

TFrameCalendarAndRemider::TFrameCalendarAndRemider(TComponent* owner, int mode)
    : TRecordPage(owner), mode_(mode) {
  // The name is set first because the image resource names below are built from it.
  SetName(IsCalendar() ? "FrameCalendar" : "FrameRemider");
  UseLanguagePrefix("Tovalin");
  if (IsCalendar()) {
    SetFilterUsageCounters(88, 366, TFilterUsage::Combo);
    AddListColumns({{"Title", 140, 140, true}, {"Tag", 129, 100}, {"Start Date", 169, 150}, {"End Date", 169, 150}});
  } else {
    SetFilterUsageCounters(90, 368, TFilterUsage::Combo);
    // ApplyFilter adds its cells in this order, and kStatusSubItem relies on Status staying the
    // fourth column.
    AddListColumns({{"Title", 205, 205, true}, {"Tag", 120, 80}, {"Date", 117, 100}, {"Status", 117, 100},
                    {"Notes", 100, 100, true}});
  }
  UseRecordIcons(Name() + "/ImagelistIcon");
  UseEmptyListPicture(Name() + "/ImgNoDataIco");
  ListClickRestoresSearchHint();
  ListToFrameBottom();
  UseOwnScrollBars(false, false);
  Reset();
}

// Defined here, where the exporter type that the header only forward-declares is complete.
TFrameCalendarAndRemider::~TFrameCalendarAndRemider() = default;

void TFrameCalendarAndRemider::LoadData() {
  // The rows point into the records: they go first.
  RunOnMainThreadAndWait([this] { InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); }); });
  auto all = std::make_shared<TDisplayCalendarList>();
  TDisplayRecordLists lists;
  lists.Calendar = all;
  TDisplayCalendarList mine;
  TDatabaseDamage damage;
  const bool done = RunCategoryJob(
      dcCalendar, BackupDir, *Manifest, lists, [this](int p) { SetProgress(p); }, nullptr, &damage, LoadBudget);
  NoteJobEnd(done, damage);
  // If the job did not finish, mine stays empty and the swap below leaves the page without records
  // rather than with part of them.
  if (done) {
    for (TDisplayCalendar& item : *all) {
      if (OfKind(item, mode_)) mine.push_back(std::move(item));
    }
  }
  // The last load's records go with the local, on this thread, not the window's.
  RunOnMainThreadAndWait([&] { records_.swap(mine); });
}

void TFrameCalendarAndRemider::FillList() {
  // Every item is checked after a load.
  ListLoadedRecords();
}

std::string TFrameCalendarAndRemider::StatusText(const TDisplayCalendar& item) const {
  // A CompletionDate of 0 means not completed and gives an empty cell.
  return item.CompletionDate != 0 ? PageText("M_Completed") : std::string();
}

void TFrameCalendarAndRemider::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  std::vector<TDisplayCalendar*> shown = KeepChecksAndFilter(
      records_, mode, search_text, [&](const TDisplayCalendar& item) { return CalendarItemMatchesSearch(item, search_text); });
  ShowRows(std::move(shown), [this](TListItem& row, const TDisplayCalendar& record) {
    row.SetCaption(RemoveControlChars(OneLineCellText(record.Title)));
    row.SubItems()->Add(RemoveControlChars(OneLineCellText(record.CalendarName)));
    const bool start_known = (record.Unknown & kUnknownDate) == 0;
    if (IsCalendar()) {
      // An unknown date still adds an empty string; leaving the cell out would shift the end date
      // into the start column.
      row.SubItems()->Add(start_known ? EventDateText(record.StartDate, record.AllDay) : std::string());
      row.SubItems()->Add((record.Unknown & kUnknownEndDate) == 0 ? EventDateText(record.EndDate, record.AllDay)
                                                                   : std::string());
    } else {
      row.SubItems()->Add(FormatRecordDate("yyyy-m-d hh:nn", false, record.StartDate, !start_known));
      row.SubItems()->Add(StatusText(record));
      row.SubItems()->Add(RemoveControlChars(OneLineCellText(record.Description)));
    }
  });
}

void TFrameCalendarAndRemider::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    // The name is captured by value and the call repeats itself on the main thread, where the list
    // may be changed; the caller waits until that is done.
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  TRestoreFrameTemplate::SetLanguage(language_name);
  // Event rows hold no translated text, while a reminder's status does and has to be written
  // again.
  if (IsCalendar()) return;
  for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    // Group rows and rows without a record have nothing to cast to a TDisplayCalendar.
    if (item->GroupItem || item->Data() == nullptr) continue;
    item->SubItems()->SetStrings(kStatusSubItem, StatusText(*static_cast<TDisplayCalendar*>(item->Data())));
  }
}

std::string TFrameCalendarAndRemider::GetSearchHint() {
  return PageText(IsCalendar() ? "SearchCalendar" : "SearchReminder");
}

std::string TFrameCalendarAndRemider::GetNoDataText() {
  return PageText(IsCalendar() ? "NO_Calendar" : "NO_Reminder");
}

bool TFrameCalendarAndRemider::IsDeleted(const TDisplayCalendar& record) const { return record.Deleted; }

int TFrameCalendarAndRemider::CountDeleted() {
  return CountKeptDeleted(records_);
}

int TFrameCalendarAndRemider::RestoreToDevice(TAMoblieDevice* device) {
  if (!IsCalendar()) {
    WriteLog("Reminder can not RestoreToDevice");
    return 0;
  }
  // The events go to the device the user chose, named by its UDID.
  udid_ = device != nullptr ? device->DetailInfo().UniqueDeviceID : std::string();
  // Without a UDID nothing is sent, and the result is the number of checked rows, so they all
  // count as failed.
  if (udid_.empty()) return GetCheckedCount();
  return TRestoreFrameTemplate::RestoreToDevice(device);
}

int TFrameCalendarAndRemider::RestoreItem(TDisplayCalendar& item) {
  // A new id is made on each call, so restoring the same event twice sends two different ids.
  const std::string id = NewGuidString(false);
  const std::string title = Trim(item.Title);
  // The pointers borrow from id and title, which must outlive the call below. The event is sent
  // under the fixed name "Calendar", not its own CalendarName, and a missing date goes as 0.
  const CalEventInfo info{id.c_str(), "Calendar", title.c_str(), EventUnixSeconds(item.StartDate, item.AllDay),
                          EventUnixSeconds(item.EndDate, item.AllDay)};
  const CalEventInfo* event = &info;
  const int result = cdx_mobilesync_add_calevent(udid_.c_str(), &event);
  if (result != 0) WriteLog("Sync calendar Failed.");
  // Any error code becomes 1, so a code of 5 counts as one failed event and not as five.
  return result != 0 ? 1 : 0;
}

void TFrameCalendarAndRemider::CreateExporter() {
  exporter_ = std::make_unique<TCalendarAndRemiderExport>(mode_);
  exported_ = 0;
}

int TFrameCalendarAndRemider::ExportItem(TDisplayCalendar& item) {
  exporter_->AddRow(item);
  ++exported_;
  return 0;
}

int TFrameCalendarAndRemider::SaveExporter() {
  // Moving the exporter out ends the export whether or not the write succeeds, and a second call
  // returns 0. A failed write returns 12 after 12 rows and still 1 after none, so it cannot look
  // like success.
  std::unique_ptr<TCalendarAndRemiderExport> exporter = std::move(exporter_);
  if (!exporter) return 0;
  const std::string name = IsCalendar() ? "Calendar.html" : "Reminders.html";
  // Every item handed to the document is lost when the document cannot be written.
  return SaveDocument(*exporter, ExportFolder, name) ? 0 : std::max(1, exported_);
}

void TFrameCalendarAndRemider::DropExporter() { exporter_.reset(); }
