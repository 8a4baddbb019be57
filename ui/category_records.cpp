#include "ui/category_records.h"
#include "ui/contact_write.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "device/manifest_file.h"
#include "export/bookmark_export.h"
#include "export/calendar_export.h"
#include "export/call_history_export.h"
#include "export/contact_export.h"
#include "export/export_language.h"
#include "export/message_export.h"
#include "export/note_export.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/datetime.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/sync_objects.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "recovery/bookmarks_source.h"
#include "recovery/category_job.h"
#include "recovery/contacts_source.h"
#include "recovery/manifest_helpers.h"
#include "recovery/note_text.h"
#include "recovery/notes_source.h"
#include "recovery/parser_helpers.h"
#include "recovery/photo_recovery.h"
#include "recovery/video_recovery.h"
#include "ui/message_export_save.h"
#include "ui/whatsapp_chats.h"

namespace {

constexpr char kDateFormat[] = "yyyy-mm-dd hh:nn:ss";

std::string AppleDate(double seconds, bool unix_time = false, bool unknown = false) {
  if (unknown || seconds == 0) return {};
  return FormatAppleTime(kDateFormat, unix_time, seconds);
}

}  // namespace

bool RunCategoryJob(std::uint8_t flags, const std::string& backup_dir, const TManifestFile& manifest,
                    TDisplayRecordLists lists, const std::function<void(int)>& progress, bool* below_ios8) {
  auto ended = std::make_shared<TEvent>(true, false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto below = std::make_shared<std::atomic<bool>>(false);
  TFunction* job = TFunction::Create();
  job->Flags = flags;
  job->Records = std::move(lists);
  // The job shares the manifest for as long as it runs; the caller keeps it alive until then.
  job->Manifest = std::shared_ptr<const TManifestFile>(&manifest, [](const TManifestFile*) {});
  job->BackupFolder = backup_dir;
  job->OnProgress = [progress](int percent) {
    if (progress) progress(percent);
  };
  job->OnDone = [done, below, job] {
    *below = job->BelowIOS8;
    *done = true;
  };
  job->OnEnd = [ended] { ended->SetEvent(); };
  job->Start();
  ended->WaitFor();
  if (below_ios8 != nullptr) *below_ios8 = *below;
  return *done;
}

namespace {

// ---- Photos and videos ------------------------------------------------------------------------

class TPhotoRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile& manifest,
            const std::function<void(int)>& progress) override {
    finder_ = std::make_unique<TRecover_Photo>([progress](int percent, const std::string&, bool) {
      if (progress) progress(percent);
    });
    finder_->Scan(manifest, backup_dir);
    finder_->SortItems();
  }
  int Count() const override { return finder_ ? finder_->GetCount() : 0; }
  TCategoryRow Row(int index) const override {
    const TRePhoto* photo = finder_->GetItem(index);
    return {photo->FileName, "", photo->DevicePath, photo->Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    target_ = folder + "Photos/";
    ForceDirectories(target_);
  }
  int AddToExport(int index) override {
    const TRePhoto* photo = finder_->GetItem(index);
    return photo != nullptr && photo->SaveToFolder(target_) == 0 ? 0 : 1;
  }
  int EndExport() override { return 0; }
  void DropExport() override {}

 private:
  std::unique_ptr<TRecover_Photo> finder_;
  std::string target_;
};

class TVideoRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile& manifest,
            const std::function<void(int)>& progress) override {
    finder_ = std::make_unique<TRecover_Video>([progress](int percent, const std::string&) {
      if (progress) progress(percent);
    });
    finder_->Scan(manifest, backup_dir);
    finder_->SortItems();
  }
  int Count() const override { return finder_ ? finder_->GetCount() : 0; }
  TCategoryRow Row(int index) const override {
    const TReVideo* video = finder_->GetItem(index);
    return {video->FileName, "", video->DevicePath, video->Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    target_ = folder + "Videos/";
    ForceDirectories(target_);
  }
  int AddToExport(int index) override {
    const TReVideo* video = finder_->GetItem(index);
    return video != nullptr && video->SaveToFolder(target_) ? 0 : 1;
  }
  int EndExport() override { return 0; }
  void DropExport() override {}

 private:
  std::unique_ptr<TRecover_Video> finder_;
  std::string target_;
};

// ---- Contacts, notes and bookmarks --------------------------------------------------------------

class TContactRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile&, const std::function<void(int)>& progress) override {
    source_ = std::make_unique<TContactParase>();
    if (progress) progress(10);
    source_->LoadFromFile(BackupFileOfId(backup_dir, kAddressBookFileId),
                          BackupFileOfId(backup_dir, kAddressBookImagesFileId));
    if (progress) progress(50);
  }
  int Count() const override { return source_ ? static_cast<int>(source_->Contacts.size()) : 0; }
  TCategoryRow Row(int index) const override {
    const TContactObject& c = *source_->Contacts[index];
    std::string content = c.Phones.empty() ? (c.Emails.empty() ? c.Organization : c.Emails.front().Value)
                                           : c.Phones.front().Value;
    return {c.GetDisplayName(), "", content, c.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    language_ = LoadExportLanguage();
    doc_.exporter = std::make_unique<TContactExport>(*language_);
    doc_.folder = folder;
  }
  int AddToExport(int index) override {
    doc_.exporter->AddContact(*source_->Contacts[index]);
    ++doc_.added;
    return 0;
  }
  int EndExport() override { return doc_.End("Contacts.html"); }
  void DropExport() override { doc_.Drop(); }
  bool CanWriteToDevice() const override { return true; }
  int WriteToDevice(int index, const std::string& udid) override {
    return WriteContactToDevice(*source_->Contacts[index], udid);
  }

 private:
  std::unique_ptr<TContactParase> source_;
  std::unique_ptr<TLanguage> language_;
  TDocumentExport<TContactExport> doc_;
};

class TNoteRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile&, const std::function<void(int)>& progress) override {
    source_ = std::make_unique<TNotesParase>();
    if (progress) progress(10);
    source_->LoadFromFile(BackupFileOfId(backup_dir, kOldNotesFileId));
    if (progress) progress(30);
  }
  int Count() const override { return source_ ? source_->GetCount() : 0; }
  TCategoryRow Row(int index) const override {
    const TNotesObject& n = *source_->Notes()[index];
    const std::string date = n.DateUnknown ? "" : FormatDateTime(kDateFormat, n.LocalModificationDate);
    return {n.Title, date, HtmlToPlainText(n.Content), n.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    language_ = LoadExportLanguage();
    doc_.exporter = std::make_unique<TNoteExport>(*language_);
    doc_.folder = folder;
  }
  int AddToExport(int index) override {
    doc_.exporter->AddNote(*source_->Notes()[index]);
    ++doc_.added;
    return 0;
  }
  int EndExport() override { return doc_.End("Notes.html"); }
  void DropExport() override { doc_.Drop(); }
  bool CanWriteToDevice() const override { return true; }
  int WriteToDevice(int index, const std::string& udid) override {
    const TNotesObject& n = *source_->Notes()[index];
    const std::string id = NewGuidString(false);
    const std::string body = HtmlToPlainText(n.Content);
    const auto unix_time = [](TDateTime value) { return static_cast<std::int32_t>(LocalDateTimeToUnix(value)); };
    const NoteInfo info{id.c_str(),    "text/plain", n.Title.c_str(), body.c_str(), unix_time(n.LocalCreationDate),
                        unix_time(n.LocalModificationDate), n.Author.c_str()};
    const NoteInfo* record = &info;
    return cdx_mobilesync_add_note(udid.c_str(), &record);
  }

 private:
  std::unique_ptr<TNotesParase> source_;
  std::unique_ptr<TLanguage> language_;
  TDocumentExport<TNoteExport> doc_;
};

class TBookmarkRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile& manifest,
            const std::function<void(int)>& progress) override {
    source_ = std::make_unique<TBookmarkParase>();
    if (progress) progress(10);
    source_->LoadFromFile(BackupFileOfId(backup_dir, kBookmarksFileId), manifest);
    if (progress) progress(50);
  }
  int Count() const override { return source_ ? static_cast<int>(source_->Bookmarks.size()) : 0; }
  TCategoryRow Row(int index) const override {
    const TBookmarkObject& b = *source_->Bookmarks[index];
    return {b.Title, "", b.URL, b.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    language_ = LoadExportLanguage();
    doc_.exporter = std::make_unique<TBookmarkExport>(*language_);
    doc_.folder = folder;
  }
  int AddToExport(int index) override {
    doc_.exporter->AddRow(*source_->Bookmarks[index]);
    ++doc_.added;
    return 0;
  }
  int EndExport() override { return doc_.End("Bookmark.html"); }
  void DropExport() override { doc_.Drop(); }
  bool CanWriteToDevice() const override { return true; }
  int WriteToDevice(int index, const std::string& udid) override {
    const TBookmarkObject& b = *source_->Bookmarks[index];
    const std::string id = NewGuidString(false);
    const BookmarkInfo info{id.c_str(), 1, b.Title.c_str(), b.URL.c_str(), 0, 0};
    const BookmarkInfo* record = &info;
    return cdx_mobilesync_add_bookmark(udid.c_str(), &record);
  }

 private:
  std::unique_ptr<TBookmarkParase> source_;
  std::unique_ptr<TLanguage> language_;
  TDocumentExport<TBookmarkExport> doc_;
};

// ---- Messages, calls, calendar and reminders (category jobs) ------------------------------------

class TMessageRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile& manifest,
            const std::function<void(int)>& progress) override {
    list_ = std::make_shared<TDisplaySMSList>();
    TDisplayRecordLists lists;
    lists.Messages = list_;
    if (!RunCategoryJob(kJobMessages, backup_dir, manifest, lists, progress, nullptr)) list_->clear();
  }
  int Count() const override { return list_ ? static_cast<int>(list_->size()) : 0; }
  TCategoryRow Row(int index) const override {
    const TDisplaySMSRecord& m = (*list_)[index];
    const std::string text = m.IsText ? RemoveObjectReplacementChar(m.Text) : m.AttachName;
    return {ConversationKey(m), AppleDate(m.Date, false, m.Unknown & kUnknownDate), text, m.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string& device_name) override {
    folder_ = folder;
    device_name_ = device_name;
    rows_.clear();
  }
  int AddToExport(int index) override {
    rows_.push_back(&(*list_)[index]);
    return 0;
  }
  int EndExport() override {
    const int failed = SaveMessagesHtml(folder_, device_name_, rows_);
    rows_.clear();
    return failed;
  }
  void DropExport() override { rows_.clear(); }

 private:
  std::shared_ptr<TDisplaySMSList> list_;
  std::string folder_;
  std::string device_name_;
  std::vector<const TDisplaySMSRecord*> rows_;
};

class TCallRecords final : public TCategoryRecords {
 public:
  void Load(const std::string& backup_dir, const TManifestFile& manifest,
            const std::function<void(int)>& progress) override {
    list_ = std::make_shared<TDisplayCallHistoryList>();
    TDisplayRecordLists lists;
    lists.Calls = list_;
    if (!RunCategoryJob(kJobCallHistory, backup_dir, manifest, lists, progress, &unix_time_)) list_->clear();
  }
  int Count() const override { return list_ ? static_cast<int>(list_->size()) : 0; }
  TCategoryRow Row(int index) const override {
    const TDisplayCallHistory& c = (*list_)[index];
    return {c.Name.empty() ? c.Number : c.Name, AppleDate(c.Date, unix_time_, c.Unknown & kUnknownDate), c.Number,
            c.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    doc_.exporter = std::make_unique<TCallHistoryExport>();
    doc_.exporter->UnixTime = unix_time_;
    doc_.folder = folder;
  }
  int AddToExport(int index) override {
    doc_.exporter->AddRow((*list_)[index]);
    ++doc_.added;
    return 0;
  }
  int EndExport() override { return doc_.End("Call Logs.html"); }
  void DropExport() override { doc_.Drop(); }

 private:
  std::shared_ptr<TDisplayCallHistoryList> list_;
  bool unix_time_ = false;
  TDocumentExport<TCallHistoryExport> doc_;
};

// Calendar items (mode 1) or reminders (mode 2) of the calendar database.
class TCalendarRecords final : public TCategoryRecords {
 public:
  explicit TCalendarRecords(int mode) : mode_(mode) {}
  void Load(const std::string& backup_dir, const TManifestFile& manifest,
            const std::function<void(int)>& progress) override {
    auto all = std::make_shared<TDisplayCalendarList>();
    TDisplayRecordLists lists;
    lists.Calendar = all;
    items_.clear();
    if (!RunCategoryJob(kJobCalendar, backup_dir, manifest, lists, progress, nullptr)) return;
    for (TDisplayCalendar& item : *all) {
      if ((item.EntityType == 3) == (mode_ == 2)) items_.push_back(std::move(item));
    }
  }
  int Count() const override { return static_cast<int>(items_.size()); }
  TCategoryRow Row(int index) const override {
    const TDisplayCalendar& c = items_[index];
    return {c.Title, AppleDate(c.StartDate, false, c.Unknown & kUnknownDate), c.CalendarName, c.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string&) override {
    doc_.exporter = std::make_unique<TCalendarAndRemiderExport>(mode_);
    doc_.folder = folder;
  }
  int AddToExport(int index) override {
    doc_.exporter->AddRow(items_[index]);
    ++doc_.added;
    return 0;
  }
  int EndExport() override { return doc_.End(mode_ == 1 ? "Calendar.html" : "Reminders.html"); }
  void DropExport() override { doc_.Drop(); }
  bool CanWriteToDevice() const override { return mode_ == 1; }
  int WriteToDevice(int index, const std::string& udid) override {
    const TDisplayCalendar& c = items_[index];
    const std::string id = NewGuidString(false);
    const auto unix_seconds = [](double apple) { return static_cast<std::int32_t>(apple + 978307200.0); };
    const CalEventInfo info{id.c_str(), c.CalendarName.c_str(), c.Title.c_str(), unix_seconds(c.StartDate),
                            unix_seconds(c.EndDate)};
    const CalEventInfo* record = &info;
    return cdx_mobilesync_add_calevent(udid.c_str(), &record);
  }

 private:
  int mode_;
  TDisplayCalendarList items_;
  TDocumentExport<TCalendarAndRemiderExport> doc_;
};

// ---- WhatsApp ------------------------------------------------------------------------------------

class TWhatsAppRecords final : public TCategoryRecords {
 public:
  // The messages as the WhatsApp page gathers them, partner by partner.
  void Load(const std::string&, const TManifestFile& manifest, const std::function<void(int)>& progress) override {
    items_.clear();
    if (progress) progress(10);
    std::string database;
    LoadWhatsappChats(manifest, chats_, database, progress);
    for (const auto& partner : chats_.Partners) items_.insert(items_.end(), partner->Items.begin(), partner->Items.end());
  }
  int Count() const override { return static_cast<int>(items_.size()); }
  TCategoryRow Row(int index) const override {
    const TItemInfo& m = *items_[index];
    return {m.PartnerJid, AppleDate(m.MessageDate, false, m.Unknown & TZwamessage::kMessageDateUnknown), m.Text,
            m.Deleted};
  }
  void BeginExport(const std::string& folder, const std::string& device_name) override {
    folder_ = folder;
    device_name_ = device_name;
    messages_.clear();
  }
  int AddToExport(int index) override {
    messages_.push_back(items_[index]);
    return 0;
  }
  int EndExport() override {
    const int failed = SaveWhatsappHtml(folder_, device_name_, messages_);
    messages_.clear();
    return failed;
  }
  void DropExport() override { messages_.clear(); }

 private:
  TWhatsappChats chats_;
  std::vector<TItemInfo*> items_;
  std::string folder_;
  std::string device_name_;
  std::vector<TItemInfo*> messages_;
};

}  // namespace

bool SaveDocument(TInfoExportBase& exporter, const std::string& folder, const std::string& name) {
  if (!DirectoryExists(folder)) {
    WriteLog("'" + folder + "' is not exist!");
    return false;
  }
  return exporter.SaveToFile(folder + name);
}

int TCategoryRecords::WriteToDevice(int, const std::string&) { return 0; }

std::unique_ptr<TCategoryRecords> MakeCategoryRecords(int category) {
  switch (category) {
    case dcPhoto: return std::make_unique<TPhotoRecords>();
    case dcVideo: return std::make_unique<TVideoRecords>();
    case dcContact: return std::make_unique<TContactRecords>();
    case dcMessage: return std::make_unique<TMessageRecords>();
    case dcCallLog: return std::make_unique<TCallRecords>();
    case dcNotes: return std::make_unique<TNoteRecords>();
    case dcCalendar: return std::make_unique<TCalendarRecords>(1);
    case dcReminder: return std::make_unique<TCalendarRecords>(2);
    case dcBookmark: return std::make_unique<TBookmarkRecords>();
    case dcWhatsApp: return std::make_unique<TWhatsAppRecords>();
    default: throw Exception("Unknown Item ID " + std::to_string(category));
  }
}

std::string BackupFileOfId(const std::string& backup_dir, const std::string& file_id) {
  const std::string nested = backup_dir + file_id.substr(0, 2) + "/" + file_id;
  if (FileExists(nested)) return nested;
  return backup_dir + file_id;
}
