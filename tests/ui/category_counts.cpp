/*
 * Counts the records of one category in a backup, and the deleted ones among them, by running the
 * recovery readers without any page. Photos, videos, contacts, notes and bookmarks are read by
 * objects made on the spot; messages, calls and calendar items come from a category job that fills
 * a shared list; WhatsApp messages are summed over the chat partners. No state is kept between
 * calls, so each call reads the backup again.
 */
#include "tests/ui/category_counts.h"

#include <memory>

#include "device/manifest_file.h"
#include "recovery/bookmarks_source.h"
#include "recovery/category_job.h"
#include "recovery/contacts_source.h"
#include "recovery/data_category.h"
#include "recovery/notes_source.h"
#include "recovery/photo_recovery.h"
#include "recovery/video_recovery.h"
#include "ui/category_records.h"
#include "ui/whatsapp_chats.h"

namespace {

// The caller says how a record tells that it is deleted, so lists of pointers and lists of plain
// records can both be counted. An empty list gives 0 and 0.
template <class List, class Deleted>
TCategoryCount CountOf(const List& list, Deleted deleted) {
  TCategoryCount counted;
  for (const auto& record : list) {
    ++counted.count;
    counted.deleted += deleted(record) ? 1 : 0;
  }
  return counted;
}

}  // namespace

TCategoryCount CountCategory(int category, const std::string& backup_dir, const TManifestFile& manifest) {
  switch (category) {
    case dcPhoto: {
      TRecover_Photo finder;
      finder.Scan(manifest, backup_dir);
      TCategoryCount counted;
      // The finder offers its items by index and not as a range, so CountOf cannot be used here.
      for (int i = 0; i < finder.GetCount(); ++i) {
        ++counted.count;
        counted.deleted += finder.GetItem(i)->Deleted ? 1 : 0;
      }
      return counted;
    }
    case dcVideo: {
      TRecover_Video finder;
      finder.Scan(manifest, backup_dir);
      TCategoryCount counted;
      for (int i = 0; i < finder.GetCount(); ++i) {
        ++counted.count;
        counted.deleted += finder.GetItem(i)->Deleted ? 1 : 0;
      }
      return counted;
    }
    case dcContact: {
      TContactParase source;
      source.LoadFromFile(BackupFileOfId(backup_dir, SourceOf(dcContact).FileId),
                          BackupFileOfId(backup_dir, SourceOf(dcContact).CompanionFileId));
      return CountOf(source.Contacts, [](const auto& c) { return c->Deleted; });
    }
    case dcNotes: {
      TNotesParase source;
      source.LoadFromFile(BackupFileOfId(backup_dir, SourceOf(dcNotes).FileId),
                          BackupFileOfId(backup_dir, SourceOf(dcNotes).CompanionFileId));
      return CountOf(source.Notes(), [](const auto& n) { return n->Deleted; });
    }
    case dcBookmark: {
      TBookmarkParase source;
      source.LoadFromFile(BackupFileOfId(backup_dir, SourceOf(dcBookmark).FileId), manifest);
      return CountOf(source.Bookmarks, [](const auto& b) { return b->Deleted; });
    }
    case dcMessage: {
      auto list = std::make_shared<TDisplaySMSList>();
      TDisplayRecordLists lists;
      lists.Messages = list;
      // The job fills the list through the shared pointer in "lists", so it is read only after the
      // job has returned. A job that fails gives 0 and 0, which a caller cannot tell from a
      // category without records.
      if (!RunCategoryJob(dcMessage, backup_dir, manifest, lists, {}, nullptr)) return {};
      return CountOf(*list, [](const TDisplaySMSRecord& m) { return m.Deleted; });
    }
    case dcCallLog: {
      auto list = std::make_shared<TDisplayCallHistoryList>();
      TDisplayRecordLists lists;
      lists.Calls = list;
      if (!RunCategoryJob(dcCallLog, backup_dir, manifest, lists, {}, nullptr)) return {};
      return CountOf(*list, [](const TDisplayCallHistory& c) { return c.Deleted; });
    }
    case dcCalendar:
    case dcReminder: {
      auto list = std::make_shared<TDisplayCalendarList>();
      TDisplayRecordLists lists;
      lists.Calendar = list;
      // The calendar job is run for reminders too, as both kinds arrive in one list.
      if (!RunCategoryJob(dcCalendar, backup_dir, manifest, lists, {}, nullptr)) return {};
      TCategoryCount counted;
      for (const TDisplayCalendar& item : *list) {
        // Keeps entity type 3 for reminders and all other types for the calendar. An item of type
        // 3 gives true != false under dcCalendar and is skipped, but true != true under dcReminder
        // and is counted.
        if ((item.EntityType == 3) != (category == dcReminder)) continue;
        ++counted.count;
        counted.deleted += item.Deleted ? 1 : 0;
      }
      return counted;
    }
    case dcWhatsApp: {
      TWhatsappChats chats;
      std::vector<std::string> databases;
      LoadWhatsappChats(manifest, chats, databases, {});
      TCategoryCount counted;
      // Adds up the messages of all partners; a partner without messages adds nothing and is not
      // counted itself.
      for (const auto& partner : chats.Partners) {
        const TCategoryCount part = CountOf(partner->Items, [](const TItemInfo* m) { return m->Deleted; });
        counted.count += part.count;
        counted.deleted += part.deleted;
      }
      return counted;
    }
    // A number that is no category counts as empty instead of failing.
    default: return {};
  }
}
