/*
 * Lists one category's records and hands the chosen ones to its TCategoryRecords for export or for
 * writing to a device. LoadData builds the rows on the load thread and passes them to the main
 * thread in one move. FillList and ApplyFilter both go through AddRows, which gives each list item
 * a pointer into rows_. That pointer comes back as the `record` of IsDeleted, RestoreItem and
 * ExportItem, and its index finds the data in records_. An export runs from CreateExporter through
 * ExportItem to SaveExporter or DropExporter.
 */
#include "ui/category_page.h"

#include <algorithm>

#include "device/mobile_device.h"
#include "listview/items_bracket.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/utf.h"

namespace {

struct TCategoryTexts {
  int category;
  const char* name;         // the page's component name
  const char* search_hint;  // the search box's hint
  const char* no_data;      // the empty list's text
};

constexpr TCategoryTexts kTexts[] = {
    {dcPhoto, "FrameRePhoto", "Search photos", "No photos found"},
    {dcVideo, "FrameVideo", "Search videos", "No videos found"},
    {dcContact, "FormContactFrame", "Search contacts", "No contacts found"},
    {dcMessage, "FrameSMS", "Search messages", "No messages found"},
    {dcCallLog, "FrameCallHistory", "Search call logs", "No call logs found"},
    {dcNotes, "FormNoteFrame", "Search notes", "No notes found"},
    {dcCalendar, "FrameCalendar", "Search calendar", "No calendar items found"},
    {dcReminder, "FrameRemider", "Search reminders", "No reminders found"},
    {dcBookmark, "FormBookmarkFrame", "Search bookmarks", "No bookmarks found"},
    {dcWhatsApp, "FrameWhatsApp", "Search WhatsApp", "No WhatsApp messages found"},
};

// A category without a row in the table gets the photo texts, so the returned reference is good
// for any number.
const TCategoryTexts& TextsOf(int category) {
  for (const TCategoryTexts& texts : kTexts) {
    if (texts.category == category) return texts;
  }
  return kTexts[0];
}

}  // namespace

TCategoryPage::TCategoryPage(TComponent* owner, int category)
    : TRestoreFrameTemplate(owner), category_(category), records_(MakeCategoryRecords(category)) {
  SetName(TextsOf(category).name);
  // Spelling out the first pair settles the element type, which lets the other two be bare braces.
  // The widths add up to 640.
  for (const auto& [caption, width] : {std::pair{"Title", 190}, {"Date", 145}, {"Content", 305}}) {
    TkListColumn* column = lv->Columns()->Add();
    column->SetCaption(caption);
    column->SetWidth(width);
  }
  Reset();
}

TCategoryPage::~TCategoryPage() = default;

void TCategoryPage::LoadData() {
  // The rows point into the records: they go first.
  RunOnMainThreadAndWait([this] { rows_.clear(); });
  records_->Load(BackupDir, *Manifest, [this](int percent) { SetProgress(percent); });
  // The rows grow in a local vector, so the main thread sees either no rows or the full set.
  std::vector<TRowRecord> rows;
  rows.reserve(records_->Count());
  for (int i = 0; i < records_->Count(); ++i) {
    TCategoryRow row = records_->Row(i);
    // The line breaks keep a search from matching across two fields: title "Ann" and date "2020"
    // give "ann\n2020", in which "n2" is not found.
    std::string search = AsciiLower(row.Title + "\n" + row.Date + "\n" + row.Content);
    // `checked` is left to its default, so every row starts checked after a load. The search text
    // has to be made before this line, which moves the row away.
    rows.push_back({i, std::move(row), std::move(search)});
  }
  RunOnMainThreadAndWait([&] { rows_ = std::move(rows); });
}

void TCategoryPage::FillList() { AddRows(kFilterAll, ""); }

void TCategoryPage::AddRows(std::uint8_t mode, const std::string& search_text) {
  const std::string needle = AsciiLower(search_text);
  std::vector<TRowRecord*> shown;
  shown.reserve(rows_.size());
  for (TRowRecord& record : rows_) {
    // A mode other than these two lets both kinds through. Of 5 rows with 2 deleted,
    // kFilterDeleted keeps 2, kFilterExisting 3 and kFilterAll 5, before the search narrows them.
    if (mode == kFilterDeleted && !record.row.Deleted) continue;
    if (mode == kFilterExisting && record.row.Deleted) continue;
    if (!needle.empty() && record.search_text.find(needle) == std::string::npos) continue;
    shown.push_back(&record);
  }
  // The check marks stay with the records while the rows are rebuilt.
  for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    if (!item->GroupItem && item->Data() != nullptr) static_cast<TRowRecord*>(item->Data())->checked = GetItemChecked(item);
  }
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  // The control learns the new row count once, not row by row.
  InItemsBracket(
      lv->Items(),
      [&] {
        for (TRowRecord* record : shown) {
          TListItem* item = lv->Items()->Add();
          item->SetCaption(record->row.Title);
          item->SubItems()->Add(record->row.Date);
          item->SubItems()->Add(record->row.Content);
          item->SetData(record);
          SetItemChecked(item, record->checked);
        }
      },
      static_cast<int>(shown.size()));
}

void TCategoryPage::ApplyFilter(std::uint8_t mode, const std::string& search_text) { AddRows(mode, search_text); }

std::string TCategoryPage::GetSearchHint() { return TextsOf(category_).search_hint; }

std::string TCategoryPage::GetNoDataText() { return TextsOf(category_).no_data; }

bool TCategoryPage::IsDeleted(void* record) { return static_cast<TRowRecord*>(record)->row.Deleted; }

// Counts over all loaded rows, including those a filter hides.
int TCategoryPage::GetDeletedCount() {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const TRowRecord& r) { return r.row.Deleted; }));
}

int TCategoryPage::RestoreToDevice(TAMoblieDevice* device) {
  if (!records_->CanWriteToDevice() || device == nullptr) return 0;
  // RestoreItem is given only a record, so the device's id is kept here before the base class
  // starts its run.
  udid_ = device->DetailInfo().UniqueDeviceID;
  return TRestoreFrameTemplate::RestoreToDevice(device);
}

int TCategoryPage::RestoreItem(void* record) {
  return records_->WriteToDevice(static_cast<TRowRecord*>(record)->index, udid_);
}

int TCategoryPage::ExportItem(void* record) {
  // The index is the place in records_, not in the list: with records 0 and 1 filtered out, the
  // first visible row still carries index 2.
  return records_->AddToExport(static_cast<TRowRecord*>(record)->index);
}

void TCategoryPage::CreateExporter() { records_->BeginExport(ExportFolder, device_name_); }

int TCategoryPage::SaveExporter() { return records_->EndExport(); }

void TCategoryPage::DropExporter() { records_->DropExport(); }
