#include "recovery/data_category.h"

#include <memory>

#include "recovery/calendar_scan.h"
#include "recovery/call_scan.h"
#include "recovery/display_records.h"
#include "recovery/message_scan.h"
#include "recovery/scan_thread.h"
#include "recovery/whatsapp_scan.h"

namespace {

template <class TList>
TList& ListOf(std::shared_ptr<TList>& list) {
  if (!list) list = std::make_shared<TList>();
  return *list;
}

void ScanMessages(TScanThread& s) {
  TDisplaySMSList& list = ListOf(s.Records.Messages);
  if (s.Manifest) ScanMessageRecords(*s.Manifest, s.DatabaseFile, list, &s.Damage, s.Budget.get());
}

void ScanCalendar(TScanThread& s) {
  ScanCalendarRecords(s.DatabaseFile, s.Version, ListOf(s.Records.Calendar), &s.Damage, s.Budget.get());
}

void ScanCalls(TScanThread& s) {
  ScanCallRecords(s.DatabaseFile, s.Version, ListOf(s.Records.Calls), &s.Damage, s.Budget.get());
}

void ScanWhatsapp(TScanThread& s) {
  ScanWhatsappRecords(s.DatabaseFile, ListOf(s.Records.Whatsapp), &s.Damage, s.Budget.get());
}

// The list operations of a category whose records live in `Member` of the record lists.
template <auto Member>
void ClearListOf(TDisplayRecordLists& lists) {
  ListOf(lists.*Member).clear();
}

template <auto Member, auto Sort>
void SortListOf(TDisplayRecordLists& lists) {
  Sort(ListOf(lists.*Member));
}

constexpr std::uint8_t kCalendarJobAlso = 32;  // a job's bit that also selects the calendar job

constexpr TCategorySource kSources[] = {
    {dcPhoto, "photos", 0, 0, "", "", {0, 0}, false, nullptr, nullptr, nullptr},
    {dcVideo, "videos", 0, 0, "", "", {0, 0}, false, nullptr, nullptr, nullptr},
    {dcContact, "contacts", 0, 0, "", "", {0, 0}, false, nullptr, nullptr, nullptr},
    {dcMessage, "messages", 1, 1, "SMS/sms.db", "SMS/sms.db", {0, 10}, true, ScanMessages,
     ClearListOf<&TDisplayRecordLists::Messages>,
     SortListOf<&TDisplayRecordLists::Messages, SortMessagesForDisplay>},
    {dcCallLog, "call history", 8, 8, "CallHistoryDB/CallHistory.storedata", "CallHistory/call_history.db",
     {10, 30}, false, ScanCalls, ClearListOf<&TDisplayRecordLists::Calls>,
     SortListOf<&TDisplayRecordLists::Calls, SortCallsForDisplay>},
    {dcNotes, "notes", 0, 0, "", "", {0, 0}, false, nullptr, nullptr, nullptr},
    {dcCalendar, "calendar", 4, 4 | kCalendarJobAlso, "Calendar/Calendar.sqlitedb", "Calendar/Calendar.sqlitedb",
     {10, 30}, false, ScanCalendar, ClearListOf<&TDisplayRecordLists::Calendar>,
     SortListOf<&TDisplayRecordLists::Calendar, SortCalendarForDisplay>},
    // Reminders are items of the calendar database: the calendar's scan and job read them.
    {dcReminder, "reminders", 4, 4 | kCalendarJobAlso, "Calendar/Calendar.sqlitedb", "Calendar/Calendar.sqlitedb",
     {10, 30}, false, ScanCalendar, ClearListOf<&TDisplayRecordLists::Calendar>,
     SortListOf<&TDisplayRecordLists::Calendar, SortCalendarForDisplay>},
    {dcBookmark, "bookmarks", 0, 0, "", "", {0, 0}, false, nullptr, nullptr, nullptr},
    // No job reads WhatsApp: its page reads the chat database itself.
    {dcWhatsApp, "WhatsApp", 16, 0, "", "", {0, 0}, false, ScanWhatsapp, ClearListOf<&TDisplayRecordLists::Whatsapp>,
     nullptr},
};

// A category with a job has what the job runs: a database, a scan, a list and an order.
constexpr bool JobsAreComplete() {
  for (const TCategorySource& source : kSources) {
    if (source.JobFlags == 0) continue;
    if (source.Database[0] == 0 || source.DatabaseBelowIOS8[0] == 0 || source.Scan == nullptr ||
        source.ClearList == nullptr || source.SortForDisplay == nullptr || source.ScanFlag == 0)
      return false;
  }
  return true;
}
static_assert(JobsAreComplete());

}  // namespace

std::span<const TCategorySource> CategorySources() { return kSources; }

const TCategorySource* FindCategorySource(int category) {
  for (const TCategorySource& source : kSources) {
    if (source.Id == category) return &source;
  }
  return nullptr;
}

std::uint8_t ScanFlagOf(TDataCategory category) {
  const TCategorySource* source = FindCategorySource(category);
  return source != nullptr ? source->ScanFlag : 0;
}

const TCategorySource* ScannedCategory(std::uint8_t flags) {
  const auto lowest = static_cast<std::uint8_t>(flags & (~flags + 1));
  if (lowest == 0) return nullptr;
  for (const TCategorySource& source : kSources) {
    if (source.ScanFlag == lowest) return &source;
  }
  return nullptr;
}

const TCategorySource* JobCategory(std::uint8_t flags) {
  for (const TCategorySource& source : kSources) {
    if ((source.JobFlags & flags) != 0) return &source;
  }
  return nullptr;
}
