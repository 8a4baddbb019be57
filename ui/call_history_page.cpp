/*
 * Loads a backup's calls and shows them in a table that can be searched, relabelled in another
 * language and saved as a document. LoadData fills a new list and swaps it in on the main thread
 * along with unix_time_, the date base that the date column and the exporter both read.
 * ApplyFilter builds rows that point into *records_, so the list must not be replaced while rows
 * remain. An export starts with CreateExporter, takes calls through ExportItem and ends in
 * SaveExporter or DropExporter.
 */
#include "ui/call_history_page.h"

#include <algorithm>
#include <utility>

#include "export/call_history_export.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "listview/items_bracket.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/utf.h"
#include "recovery/category_job.h"
#include "recovery/database_damage.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_thread.h"
#include "ui/category_records.h"

namespace {

// U+3000 (ideographic space) between the date and the time.
constexpr char kCallDateFormat[] = "yyyy-m-d\xE3\x80\x80h:mm:ss";

// Counted from 0 after the caption: Phone Number is 0, Date 1 and Type 2. It has to follow any
// change to the columns.
constexpr int kTypeSubItem = 2;

}  // namespace

bool CallMatchesSearch(const TDisplayCallHistory& call, const std::string& search_text) {
  if (search_text.empty()) return true;
  const std::string needle = AsciiUpper(search_text);
  // Numbers are compared as stored text, so "555123" does not find "555-123".
  return AsciiUpper(call.Number).find(needle) != std::string::npos ||
         AsciiUpper(call.Name).find(needle) != std::string::npos;
}

// records_ starts as an empty list rather than null because Records, CountDeleted and AddRows
// dereference it, even before the first load.
TFrameCallHistory::TFrameCallHistory(TComponent* owner)
    : TRecordPage(owner), records_(std::make_shared<TDisplayCallHistoryList>()) {
  SetName("FrameCallHistory");
  UseLanguagePrefix("Tovalin");
  SetFilterUsageCounters(82, 360, TFilterUsage::Combo);
  AddListColumns({{"Name", 150, 150, true}, {"Phone Number", 120, 90}, {"Date", 150, 150}, {"Type", 100, 80},
                  {"Duration", 90, 50}});
  lv->Font()->SetHeight(-13);
  lv->HeaderFont()->SetColor(kExistingRowColor);
  UseRecordIcons(Name() + "/ImagelistIcon");
  UseEmptyListPicture(Name() + "/ImgNoDataIco");
  ListClickRestoresSearchHint();
  ListToFrameBottom();
  AddListTopLine(Name() + "/Image_lv_top");
  UseOwnScrollBars(true, false);
  // A sort keeps the calls in the order they were read.
  lv->OnCompare = [](TObject*, TListItem*, TListItem*, std::intptr_t, int&) {};
  Reset();
}

// Defined here because deleting the exporter needs its complete type, which the header does not
// have.
TFrameCallHistory::~TFrameCallHistory() = default;

void TFrameCallHistory::LoadData() {
  // The rows point into the records: they go first.
  RunOnMainThreadAndWait([this] { InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); }); });
  auto records = std::make_shared<TDisplayCallHistoryList>();
  TDisplayRecordLists lists;
  lists.Calls = records;
  // Stays false, meaning dates counted from 2001, unless the job sets it through the pointer.
  bool below_ios8 = false;
  TDatabaseDamage damage;
  const bool done = RunCategoryJob(
      dcCallLog, BackupDir, *Manifest, lists, [this](int p) { SetProgress(p); }, &below_ios8, &damage,
      LoadBudget);
  // An unfinished job may have left some calls in the list; they are dropped so that a partial
  // history is not shown as a whole one.
  if (!done) records->clear();
  NoteJobEnd(done, damage);
  // The last load's records go with the local, on this thread, not the window's.
  RunOnMainThreadAndWait([&] {
    records_.swap(records);
    // Set in the same main-thread step as the swap, so code on that thread never pairs new calls
    // with the old date base, which would put dates 31 years off.
    unix_time_ = below_ios8;
  });
}

void TFrameCallHistory::FillList() {
  // Every call is checked after a load, whatever it held before.
  ListLoadedRecords();
}

std::string TFrameCallHistory::TypeText(const TDisplayCallHistory& call) const {
  // Any nonzero Outgoing counts as outgoing; only 0 is incoming.
  return PageText(call.Outgoing != 0 ? "M_Outgoing" : "M_Incoming");
}

void TFrameCallHistory::AddRows(std::uint8_t mode, const std::string& search_text) {
  std::vector<TDisplayCallHistory*> shown = KeepChecksAndFilter(
      *records_, mode, search_text, [&](const TDisplayCallHistory& call) { return CallMatchesSearch(call, search_text); });
  // The cells are added in column order, the name as caption, because SetLanguage later finds the
  // type cell by its position alone.
  ShowRows(std::move(shown), [this](TListItem& item, const TDisplayCallHistory& call) {
    item.SetCaption(RemoveControlChars(OneLineCellText(call.Name)));
    item.SubItems()->Add(RemoveControlChars(OneLineCellText(call.Number)));
    // unix_time_ decides what a stored date means: 86400 is the second day of 1970 or the second
    // day of 2001, in UTC.
    item.SubItems()->Add(FormatRecordDate(kCallDateFormat, unix_time_, call.Date, (call.Unknown & kUnknownDate) != 0));
    item.SubItems()->Add(TypeText(call));
    item.SubItems()->Add(FormatCallDuration(call.Duration));
  });
}

void TFrameCallHistory::ApplyFilter(std::uint8_t mode, const std::string& search_text) { AddRows(mode, search_text); }

void TFrameCallHistory::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    // Off the main thread the call repeats itself there with its own copy of the name, and waits
    // for it to finish.
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  // The base class switches the language first, so that TypeText below returns the new words.
  TRestoreFrameTemplate::SetLanguage(language_name);
  for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    // Only rows that carry a call can be relabelled; group rows and rows without data are passed
    // over before the cast.
    if (item->GroupItem || item->Data() == nullptr) continue;
    item->SubItems()->SetStrings(kTypeSubItem, TypeText(*static_cast<TDisplayCallHistory*>(item->Data())));
  }
}

std::string TFrameCallHistory::GetSearchHint() { return PageText("SearchCallLog"); }

std::string TFrameCallHistory::GetNoDataText() { return PageText("NO_Calllog"); }

bool TFrameCallHistory::IsDeleted(const TDisplayCallHistory& record) const { return record.Deleted; }

int TFrameCallHistory::CountDeleted() {
  return CountKeptDeleted(*records_);
}

void TFrameCallHistory::CreateExporter() {
  exporter_ = std::make_unique<TCallHistoryExport>();
  // The exporter gets the base of the loaded list, so that saved dates agree with those on the
  // page.
  exporter_->UnixTime = unix_time_;
  exported_ = 0;
}

int TFrameCallHistory::ExportItem(TDisplayCallHistory& call) {
  exporter_->AddRow(call);
  // Counted so that SaveExporter can report how many calls a failed write loses.
  ++exported_;
  return 0;
}

int TFrameCallHistory::SaveExporter() {
  // The exporter leaves the member here and is destroyed on return, even after a failed write. The
  // result is 0 when there is no exporter or the write succeeds, otherwise the number of calls
  // added, but at least 1.
  std::unique_ptr<TCallHistoryExport> exporter = std::move(exporter_);
  if (!exporter) return 0;
  // Every call handed to the document is lost when the document cannot be written.
  return SaveDocument(*exporter, ExportFolder, "Call Logs.html") ? 0 : std::max(1, exported_);
}

// Ends an export without writing a file; it does nothing when SaveExporter has already taken the
// exporter.
void TFrameCallHistory::DropExporter() { exporter_.reset(); }
