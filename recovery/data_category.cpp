#include "recovery/data_category.h"

#include <memory>
#include <string>

#include "platform/base/errors.h"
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

// The list operations of a category whose records live in `Member` of the record lists. They are
// lambdas rather than function templates: GCC with its null-pointer check cannot compare a
// function template's address with null in a constant expression, which the check below does.
template <auto Member>
constexpr void (*ClearListOf)(TDisplayRecordLists&) = [](TDisplayRecordLists& lists) {
  ListOf(lists.*Member).clear();
};

template <auto Member, auto Sort>
constexpr void (*SortListOf)(TDisplayRecordLists&) = [](TDisplayRecordLists& lists) {
  Sort(ListOf(lists.*Member));
};

constexpr std::uint8_t kCalendarJobAlso = 32;  // a job's bit that also selects the calendar job

// The photo library, which both media categories read.
constexpr const char* kPhotoLibrary = "Media/PhotoData/Photos.sqlite";
constexpr const char* kCameraRollThumbs = "Media/PhotoData/Thumbnails/V2/DCIM/";

// Calendar events and reminders: items of one database, read by one scan and one job.
constexpr TCategorySource CalendarItems(TDataCategory id, const char* name) {
  return {.Id = id,
          .Name = name,
          .ScanFlag = 4,
          .JobFlags = 4 | kCalendarJobAlso,
          .Database = "Calendar/Calendar.sqlitedb",
          .DatabaseBelowIOS8 = "Calendar/Calendar.sqlitedb",
          .JobProgress = {10, 30},
          .Scan = ScanCalendar,
          .ClearList = ClearListOf<&TDisplayRecordLists::Calendar>,
          .SortForDisplay = SortListOf<&TDisplayRecordLists::Calendar, SortCalendarForDisplay>};
}

constexpr TCategorySource kSources[] = {
    {.Id = dcPhoto,
     .Name = "photos",
     .Media = {.Database = kPhotoLibrary,
               .Files = "Media/DCIM/",
               .SyncThumbs = "Media/PhotoData/Thumbnails/V2/PhotoData/Sync/",
               .StreamThumbs = "Media/PhotoData/Thumbnails/V2/PhotoStreamsData/",
               .CameraRollThumbs = kCameraRollThumbs,
               .ThumbnailCaches = "Media/PhotoData/Thumbnails/"}},
    // Videos are any video file outside the message attachments.
    {.Id = dcVideo,
     .Name = "videos",
     .Media = {.Database = kPhotoLibrary,
               .CameraRollThumbs = kCameraRollThumbs,
               .PassedOver = "Library/SMS/Attachments/"}},
    // HomeDomain Library/AddressBook/AddressBook.sqlitedb and AddressBookImages.sqlitedb.
    {.Id = dcContact,
     .Name = "contacts",
     .FileId = "31bb7ba8914766d4ba40d6dfb6113c8b614be442",
     .CompanionFileId = "cd6702cea29fe89cf280a76794405adb17f9a0ee"},
    {.Id = dcMessage,
     .Name = "messages",
     .ScanFlag = 1,
     .JobFlags = 1,
     .Database = "SMS/sms.db",
     .DatabaseBelowIOS8 = "SMS/sms.db",
     .JobProgress = {0, 10},
     .JobStartsFirst = true,
     .Scan = ScanMessages,
     .ClearList = ClearListOf<&TDisplayRecordLists::Messages>,
     .SortForDisplay = SortListOf<&TDisplayRecordLists::Messages, SortMessagesForDisplay>},
    {.Id = dcCallLog,
     .Name = "call history",
     .ScanFlag = 8,
     .JobFlags = 8,
     .Database = "CallHistoryDB/CallHistory.storedata",
     .DatabaseBelowIOS8 = "CallHistory/call_history.db",
     .JobProgress = {10, 30},
     .Scan = ScanCalls,
     .ClearList = ClearListOf<&TDisplayRecordLists::Calls>,
     .SortForDisplay = SortListOf<&TDisplayRecordLists::Calls, SortCallsForDisplay>},
    // HomeDomain Library/Notes/notes.sqlite, and the note store NoteStore.sqlite of the notes
    // app's group domain.
    {.Id = dcNotes,
     .Name = "notes",
     .FileId = "ca3bc056d4da0bbf88b5fb3be254f3b7147e639c",
     .CompanionFileId = "4f98687d8ab0d6d1a371110e6b7300f6e465bef2"},
    CalendarItems(dcCalendar, "calendar"),
    // Reminders are items of the calendar database: the calendar's scan and job read them.
    CalendarItems(dcReminder, "reminders"),
    // HomeDomain Library/Safari/Bookmarks.db, and Safari's history and open tabs: in the app's
    // domain on older systems, beside Bookmarks.db on current ones.
    {.Id = dcBookmark,
     .Name = "bookmarks",
     .FileId = "d1f062e2da26192a6625d968274bfda8d07821e4",
     .Browser = {.History = "/var/mobile/Applications/com.apple.mobilesafari/Library/Safari/History.db",
                 .OldHistory = "/var/mobile/Applications/com.apple.mobilesafari/Library/Safari/History.plist",
                 .HomeHistory = "/var/mobile/Library/Safari/History.db",
                 .OpenTabs = "/var/mobile/Applications/com.apple.mobilesafari/Library/Safari/SuspendState.plist",
                 .TabsDatabase = "/var/mobile/Library/Safari/BrowserState.db"}},
    // No job reads WhatsApp: its page finds the chat database by domain and path and reads it
    // itself; a scan thread given its bit reads the file its creator names. The app keeps the
    // database in its shared group container, older versions of it in the app's own domain;
    // a device may hold both.
    {.Id = dcWhatsApp,
     .Name = "WhatsApp",
     .ScanFlag = 16,
     .DomainFiles = {{{"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite"},
                      {"AppDomain-net.whatsapp.WhatsApp", "Documents/ChatStorage.sqlite"}}},
     .Scan = ScanWhatsapp,
     .ClearList = ClearListOf<&TDisplayRecordLists::Whatsapp>},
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

const TCategorySource& SourceOf(TDataCategory category) {
  const TCategorySource* source = FindCategorySource(category);
  if (source == nullptr) throw Exception("No entry for category " + std::to_string(static_cast<int>(category)));
  return *source;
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
