/*
 * Reads a backup's bookmarks into a list and filters, restores and exports them. LoadData parses
 * into a fresh source and swaps it in on the main thread; ApplyFilter then builds rows that point
 * into source_->Bookmarks, so the source has to outlive the rows. A restore first takes the device
 * into target_, which RestoreItem then reads. An export begins with CreateExporter and ends in
 * SaveExporter or DropExporter, with doc_ carrying the exporter, folder and row count in between.
 */
#include "ui/bookmark_page.h"

#include <algorithm>
#include <utility>

#include "device/manifest_file.h"
#include "export/export_language.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/utf.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "recovery/bookmarks_source.h"
#include "recovery/data_category.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_budget.h"

namespace {

constexpr char kMessages[] = "Velmora_FormBookmarkFrame_M";

}  // namespace

TFormBookmarkFrame::TFormBookmarkFrame(TComponent* owner)
    : TRecordPage(owner), source_(std::make_unique<TBookmarkParase>()) {
  SetName("FormBookmarkFrame");
  SetFilterUsageCounters(92, 370);
  // Both texts grow with the list.
  AddListColumns({{"Title", 250, 150, true}, {"URL", 400, 200, true}});
  UseRecordIcons(Name() + "/ImgListIco", true);
  UseOwnScrollBars(true, false);
  UseEmptyListPicture(Name() + "/ImgNoDataIco");
  Reset();
  SetLanguage("");
}

// Defined here because the header only forward-declares TBookmarkParase, and unique_ptr needs the
// complete type to delete it.
TFormBookmarkFrame::~TFormBookmarkFrame() = default;

void TFormBookmarkFrame::LoadData() {
  SetProgress(10);
  // The rows point into the bookmarks: they go before the bookmarks are read again.
  RunOnMainThreadAndWait([this] { lv->Items()->Clear(); });
  auto source = std::make_unique<TBookmarkParase>();
  // Used when Manifest is null, so that the parser still gets a valid reference.
  const TManifestFile empty;
  const std::string bookmarks = BackupFileOfId(BackupDir, SourceOf(dcBookmark).FileId);
  {
    // The inner block ends the charge's lifetime once the file is parsed, before the wait for the
    // main thread.
    const TBudgetCharge read_in = ChargeFileTo(LoadBudget.get(), bookmarks, "reading in the bookmarks");
    source->LoadFromFile(bookmarks, Manifest ? *Manifest : empty, LoadBudget.get());
  }
  // Has to come before the swap: after it, the local holds the previous load's source and that
  // one's Damage.
  NoteReadDamage(source->Damage);
  // The last load's records go with the local, on this thread, not the window's.
  RunOnMainThreadAndWait([&] { source_.swap(source); });
  SetProgress(30);
}

// The caption is the Title column and the first sub item the URL column, so the order here follows
// AddListColumns.
void TFormBookmarkFrame::ShowTexts(TListItem& item, const TBookmarkObject& bookmark) const {
  item.SetCaption(OneLineCellText(bookmark.Title));
  item.SubItems()->Add(OneLineCellText(bookmark.URL));
}

void TFormBookmarkFrame::SelectFirst() {
  if (lv->Items()->Count() > 0) lv->SetSelected(lv->Items()->Item(0));
}

void TFormBookmarkFrame::FillList() {
  // Every bookmark is checked after a load.
  ListLoadedRecords();
}

void TFormBookmarkFrame::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  // Both sides are lowered, so "APPLE" finds "apple.com" in either the title or the URL.
  const std::string needle = AsciiLower(search_text);
  std::vector<TBookmarkObject*> shown =
      KeepChecksAndFilter(source_->Bookmarks, mode, search_text, [&](const TBookmarkObject& bookmark) {
        return HoldsText(AsciiLower(bookmark.Title), needle) || HoldsText(AsciiLower(bookmark.URL), needle);
      });
  ShowRows(
      std::move(shown), [this](TListItem& item, const TBookmarkObject& bookmark) { ShowTexts(item, bookmark); },
      [this] { SelectFirst(); });
}

std::string TFormBookmarkFrame::GetSearchHint() { return PageMessage(kMessages, "Searchedit"); }

std::string TFormBookmarkFrame::GetNoDataText() {
  return PageMessage(kMessages, "No_BookMark");
}

bool TFormBookmarkFrame::IsDeleted(const TBookmarkObject& record) const { return record.Deleted; }

int TFormBookmarkFrame::CountDeleted() {
  return CountKeptDeleted(source_->Bookmarks);
}

int TFormBookmarkFrame::RestoreToDevice(TAMoblieDevice* device) {
  // RestoreItem gets no device argument, so the target has to be set before the base class starts
  // the run.
  target_.Take(device);
  return TRestoreFrameTemplate::RestoreToDevice(device);
}

int TFormBookmarkFrame::RestoreItem(TBookmarkObject& bookmark) {
  if (!target_.Known()) return CDX_MOBILESYNC_NO_DEVICE;
  const std::string id = NewGuidString(false);
  // A bookmark without a title goes to the device titled with its address.
  const std::string& title = bookmark.Title.empty() ? bookmark.URL : bookmark.Title;
  // The record borrows its character pointers from id, title and bookmark, which must all stay
  // alive until the call returns.
  const BookmarkInfo info{id.c_str(), 1, title.c_str(), bookmark.URL.c_str(), 0, 0};
  const BookmarkInfo* ref = &info;
  return cdx_mobilesync_add_bookmark(target_.Udid.c_str(), &ref);
}

void TFormBookmarkFrame::CreateExporter() {
  // The language is loaded first because building the exporter dereferences it.
  export_language_ = LoadExportLanguage();
  doc_.exporter = std::make_unique<TBookmarkExport>(*export_language_);
  doc_.folder = ExportFolder;
}

int TFormBookmarkFrame::ExportItem(TBookmarkObject& bookmark) {
  doc_.exporter->AddRow(bookmark);
  ++doc_.added;
  return 0;
}

int TFormBookmarkFrame::SaveExporter() { return doc_.End("Bookmark.html"); }

void TFormBookmarkFrame::DropExporter() { doc_.Drop(); }
