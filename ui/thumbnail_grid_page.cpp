#include "ui/thumbnail_grid_page.h"

#include <algorithm>

#include "controls/skin_draw.h"
#include "controls/skin_pictures.h"
#include "device/backup_file.h"
#include "foundation/file_helpers.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/thread_pool.h"
#include "listview/cell_painters.h"
#include "listview/items_bracket.h"
#include "listview/list_item.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/byte_allowance.h"
#include "platform/base/checked_file.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/streams.h"
#include "platform/base/thread.h"
#include "platform/base/utf.h"
#include "platform/gfx/draw_text.h"
#include "platform/vcl/graphic.h"
#include "platform/vcl/img_list.h"
#include "platform/win/screen.h"
#include "recovery/scan_budget.h"
#include "ui/picture_tiles.h"

namespace {

// A thumbnail request: the work was made on the main thread from copies of the record's data,
// so the pool never touches the page's records.
class TThumbnailWork : public TWorkDataObj {
 public:
  TGridRecord Record;
  std::uint64_t Generation = 0;
  int Scale = 1;  // the screen's device scale when the request was queued
  TThumbnailSource Decode;
};

TImage* HiddenPicture(TComponent* owner, const char* name, const std::string& skin_name) {
  auto* image = MakeComponent<TImage>(owner);
  image->SetName(name);
  image->SetVisible(false);
  LoadSkinPicture(*image->Picture(), skin_name);
  return image;
}

}  // namespace

TThumbnailGridPage::TThumbnailGridPage(TComponent* owner, const std::string& skin,
                                       const std::string& export_folder_name, const std::string& save_fallback)
    : TRestoreFrameTemplate(owner), export_folder_name_(export_folder_name), save_fallback_(save_fallback) {
  // The grid pages read their texts from the program's own sections.
  UseLanguagePrefix("Tovalin");
  ImgListIco = MakeComponent<TImageList>(this);
  ImgListIco->SetSize(kThumbnailSize, kThumbnailSize);
  img_default = HiddenPicture(this, "img_default", skin + "img_default");
  skbtn_delete = HiddenPicture(this, "skbtn_delete", skin + "skbtn_delete.ImageNormal");
  skbtn_select_bg = HiddenPicture(this, "skbtn_select_bg", skin + "lvIconBgBtn.ImageOver");
  LoadSkinPicture(*ImgNoDataIco->Picture(), skin + "ImgNoDataIco");
  lv->Columns()->Add()->SetWidth(0);
  // The cells are drawn by the page (DrawGridItem), not as report rows.
  lv->SetOpenOwnerDraw(false);
  lv->SetViewStyle(vsIcon);
  lv->SetLargeImages(ImgListIco);
  lv->OnAdvancedCustomDrawItem = [this](TCustomListView* s, TListItem* item, TCustomDrawState state,
                                        TCustomDrawStage stage, bool& default_draw) {
    lvAdvancedCustomDrawItem(s, item, default_draw);
    DrawGridItem(s, item, state, stage, default_draw);
  };
  lv->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbLeft) lvMouseDown(x, y);
  };
  lv->OnDblClick = [this](TObject*) { lvDblClick(); };
  AddTilePictures();
}

TThumbnailGridPage::~TThumbnailGridPage() = default;

void TThumbnailGridPage::BeforeDestruction() {
  // The load thread goes first; thumbnails that arrive later find no page.
  TRestoreFrameTemplate::BeforeDestruction();
  alive_.reset();
  RemoveQueuedCalls(this);
  ThumbnailPool.reset();
  // No decode starts any more; those running are waited for, so none is left running into the
  // program's end (where it would read what the end has already freed).
  const std::unique_lock finished(*decoding_);
}

int TThumbnailGridPage::CountDeleted() {
  int deleted = 0;
  const int count = RecordCount();
  for (int n = 0; n < count && Kept(n); ++n) deleted += DescribeRecord(FillIndex(count, n)).Deleted ? 1 : 0;
  return deleted;
}

int TThumbnailGridPage::GetItemCount() {
  if (!ShowsLoad()) return 0;
  return kept_rows_ < 0 ? RecordCount() : std::min(RecordCount(), kept_rows_);
}

void TThumbnailGridPage::KeepFilledRows(std::size_t listed) {
  kept_rows_ = static_cast<int>(std::min<std::size_t>(listed, static_cast<std::size_t>(RecordCount())));
}

void TThumbnailGridPage::SetStatusText(std::string text) {
  const std::lock_guard<std::mutex> lock(status_lock_);
  status_text_ = std::move(text);
}

void TThumbnailGridPage::DoProgress() {
  if (!OnProgress) return;
  std::string status;
  {
    const std::lock_guard<std::mutex> lock(status_lock_);
    status = status_text_;
  }
  OnProgress(this, status);
}

void TThumbnailGridPage::EnsurePool() {
  if (ThumbnailPool) return;
  auto pool = std::make_unique<TQuickThreadPool>();
  std::weak_ptr<TToken> alive = alive_;
  pool->SetWorkEnv([this, alive, decoding = decoding_, live = live_generation_, allowance = decodes_allowance_](
                       TQuickThreadPool*, TWorkDataObj* data, TPoolThread*) {
    const std::shared_lock running(*decoding);
    if (alive.expired()) return;
    // Decoding gives way to the window's thread, so the grid scrolls smoothly while it runs.
    static thread_local const bool lowered = (LowerCurrentThreadPriority(), true);
    (void)lowered;
    auto* work = dynamic_cast<TThumbnailWork*>(data);
    // A request of rows that went (another load, a Reset) is given up. A stopped scan's rows stay:
    // their thumbnails are read after the stop as before it.
    if (work == nullptr || work->Kind != 0) return;
    const std::uint64_t generation = work->Generation;
    const auto gone = [alive, live, generation] { return alive.expired() || live->load() != generation; };
    if (gone()) return;
    TPictureRequest request = ThumbnailRequest(work->Scale);
    request.Interrupted = gone;
    request.Allowance = allowance.get();
    TDecodedPicture picture;
    try {
      picture = work->Decode(request);
    } catch (...) {
      picture = {nullptr, TPictureOutcome::CannotBeShown, "failed"};
    }
    if (picture.Outcome == TPictureOutcome::Interrupted) return;
    if (picture.Outcome != TPictureOutcome::Shown) WriteLog("A thumbnail cannot be shown: " + picture.Why);
    const TGridRecord record = work->Record;
    QueueOnMainThread(
        [this, alive, record, generation, picture = std::move(picture)] {
          if (alive.expired() || generation != generation_) return;
          ShowThumbnail(record, picture);
        },
        this);
  });
  pool->SetThreadCount(ThumbnailThreads());
  ThumbnailPool = std::move(pool);
}

int TThumbnailGridPage::ThumbnailThreads() const {
  // One for each processor: what the decodes hold together is the allowance's to bound.
  return std::clamp(UsableProcessorCount(), 1, std::clamp(DecodesAtOnce(), 1, 64));
}

void TThumbnailGridPage::NextGeneration() {
  ++generation_;
  live_generation_->store(generation_);
  requested_.clear();
  pending_ = 0;
}

void TThumbnailGridPage::Reset() {
  TRestoreFrameTemplate::Reset();
  NextGeneration();
}

void TThumbnailGridPage::SetLanguage(const std::string& language_name) {
  TRestoreFrameTemplate::SetLanguage(language_name);
  if (ImgListIco->Count() <= kNotCheckedTile) return;
  for (const auto& [index, key] : {std::pair{kCannotBeShownTile, "M_CannotShow"}, std::pair{kNotCheckedTile, "M_NotChecked"}}) {
    TBitmap tile;
    MakeTile(tile, PageText(key));
    ImgListIco->Replace(index, &tile, nullptr);
  }
  lv->Invalidate();
}

void TThumbnailGridPage::ReplaceRecords(const std::function<void()>& take) {
  RunOnMainThreadAndWait([&] {
    InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
    NextGeneration();
    take();
  });
}

// ---- Filling ----------------------------------------------------------------------------------

void TThumbnailGridPage::MakeTile(TBitmap& picture, const std::string& words) {
  MakeWordsTile(picture, kThumbnailSize, kThumbnailSize, img_default->Picture()->Graphic(), words, lv->Font());
}

void TThumbnailGridPage::AddTilePictures() {
  ImgListIco->Clear();
  for (const char* key : {"", "M_CannotShow", "M_NotChecked"}) {
    TBitmap picture;
    MakeTile(picture, *key == '\0' ? std::string() : PageText(key));
    ImgListIco->Add(&picture, nullptr);
  }
}

void TThumbnailGridPage::FillList() {
  WriteLog("AdddefaltPt ...");
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  AddTilePictures();
  const int count = RecordCount();
  WriteLog("AddDefaltItem ...");
  SearchText_.clear();
  // Every record is checked, with its kind's tile, as its row comes (no walk over the records
  // before the first row); the first rows' thumbnails are asked for as the rows come (every
  // row's on the pages that do not ask as cells are drawn).
  BeginRowFill({static_cast<std::size_t>(count), [this, count](std::size_t n) {
                  const int index = FillIndex(count, n);
                  const TGridRecord r = DescribeRecord(index);
                  *r.ImageIndex = r.NotChecked ? kNotCheckedTile : kDefaultTile;
                  *r.Checked = true;
                  TListItem* item = AddGridRow(index, r);
                  if (static_cast<int>(n) < kFirstThumbnails || !ThumbnailsOnDemand()) QueueThumbnail(*item);
                }});
}

void TThumbnailGridPage::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  // The check marks stay with the records while the rows are rebuilt.
  for (int i = 0; i < lv->Items()->Count(); ++i) lvItemChecked(lv->Items()->Item(i));
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  SearchText_ = search_text;
  if (mode != kFilterDeleted && mode != kFilterExisting && mode != kFilterAll) return;
  const std::string needle = AsciiUpper(SearchText_);
  const int count = RecordCount();
  std::vector<int> shown;
  for (int n = 0; n < count && Kept(n); ++n) {
    const int index = FillIndex(count, n);
    const TGridRecord r = DescribeRecord(index);
    if (!FilterShows(mode, r.Deleted)) continue;
    if (!needle.empty() && AsciiUpper(r.Shown()).find(needle) == std::string::npos) continue;
    shown.push_back(index);
  }
  const std::size_t rows = shown.size();
  BeginRowFill({rows, [this, shown = std::move(shown)](std::size_t n) {
                  const int index = shown[n];
                  const TGridRecord r = DescribeRecord(index);
                  TListItem* item = AddGridRow(index, r);
                  if (ThumbnailsOnDemand() && *r.ImageIndex <= 0 && lv->Items()->Count() <= kFirstThumbnails)
                    QueueThumbnail(*item);
                }});
}

int TThumbnailGridPage::FillIndex(int count, std::size_t n) const {
  return ListsBackwards() ? count - 1 - static_cast<int>(n) : static_cast<int>(n);
}

bool TThumbnailGridPage::Kept(int n) const { return kept_rows_ < 0 || n < kept_rows_; }

TListItem* TThumbnailGridPage::AddGridRow(int index, const TGridRecord& record) {
  Filling = true;
  TListItem* item = lv->Items()->Add();
  item->SetCaption(OneLineCellText(record.Shown()));
  item->SetImageIndex(std::max(0, *record.ImageIndex));
  CarryRecord(*item, index);
  SetItemChecked(item, *record.Checked);
  Filling = false;
  return item;
}

// ---- Thumbnails -------------------------------------------------------------------------------

namespace {

// Whether the file's first bytes are those of a picture format the decoder knows.
bool BeginsAsPicture(const TCheckedFile& file) {
  std::uint8_t head[16] = {};
  std::size_t got = 0;
  if (ReadAllFromDescriptorAt(file.Descriptor(), head, sizeof head, 0, got) != 0 || got == 0) return false;
  return RecognizesPicture({head, got});
}

}  // namespace

TDecodedPicture TThumbnailGridPage::DecodeThumbnailPicture(const std::string& backup_file, const std::string& bytes,
                                                           TBudgetAccount* budget, const TPictureRequest& request) {
  const auto not_shown = [](const std::string& why) {
    return TDecodedPicture{nullptr, TPictureOutcome::CannotBeShown, why};
  };
  try {
    // The bytes are held three times at most while they are decoded: as read, and in the
    // stream and the picture a format of the class library reads them into.
    TBudgetCharge charge;
    std::string content;
    if (!backup_file.empty()) {
      const TCheckedFile file = OpenBackupFile(backup_file, kMaxPhotoFileBytes);
      if (!file.Ok() || file.Size() == 0) return not_shown("the file cannot be read");
      if (file.Size() > static_cast<std::uint64_t>(kMaxPictureStreamBytes)) return not_shown("larger than a picture may be");
      if (!BeginsAsPicture(file)) return {nullptr, TPictureOutcome::NotPicture, "no picture format we decode"};
      if (budget != nullptr) charge = budget->Charge(3 * file.Size(), "the picture of " + ExtractFileName(backup_file));
      content = file.ReadAll();
    } else {
      if (bytes.empty()) return not_shown("no bytes");
      if (budget != nullptr) charge = budget->Charge(2 * bytes.size(), "a picture");
    }
    const std::string& source = backup_file.empty() ? bytes : content;
    return DecodePicture({reinterpret_cast<const std::uint8_t*>(source.data()), source.size()}, request);
  } catch (const EScanBudgetSpent& e) {
    return not_shown(e.what());
  } catch (...) {
    return not_shown(CurrentExceptionMessage());
  }
}

TGPImage TThumbnailGridPage::DecodeThumbnail(const std::string& backup_file, const std::string& bytes,
                                             TBudgetAccount* budget, int scale) {
  return DecodeThumbnailPicture(backup_file, bytes, budget, ThumbnailRequest(scale)).Image;
}

TPictureRequest TThumbnailGridPage::ThumbnailRequest(int scale) {
  TPictureRequest request;
  request.Width = kThumbnailSize;
  request.Height = kThumbnailSize;
  request.Scale = std::max(1, scale);
  return request;
}

bool TThumbnailGridPage::IsPictureFile(const std::string& backup_file) {
  try {
    const TCheckedFile file = OpenBackupFile(backup_file, kMaxPhotoFileBytes);
    if (!file.Ok() || file.Size() == 0) return false;
    // The header of a photo fits its first 64 KiB (an Exif block is at most 64 KiB); a longer one
    // is read further, to a MiB, then whole.
    for (const std::uint64_t step : {std::uint64_t{64} << 10, std::uint64_t{1} << 20, file.Size()}) {
      const std::uint64_t length = std::min(step, file.Size());
      std::string head(static_cast<std::size_t>(length), '\0');
      std::size_t got = 0;
      if (ReadAllFromDescriptorAt(file.Descriptor(), head.data(), head.size(), 0, got) != 0) return false;
      head.resize(got);
      const bool whole = got >= file.Size();
      switch (CheckPictureHead({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}, whole)) {
        case TPictureCheck::Picture: return true;
        case TPictureCheck::NotPicture: return false;
        case TPictureCheck::NeedMore: break;
      }
      if (whole) return false;
    }
  } catch (...) {
  }
  return false;
}

bool TThumbnailGridPage::CarriesRecord(const TListItem* item) {
  return item != nullptr && item->Data() != nullptr;
}

void TThumbnailGridPage::QueueThumbnail(TListItem& row, bool drawn) {
  if (!ThumbnailPool || !CarriesRecord(&row)) return;
  const TGridRecord record = DescribeRow(row);
  if (*record.ImageIndex > 0) return;
  // One request per record: one that cannot be decoded keeps the default picture instead of
  // being asked for again at every paint.
  if (!requested_.insert(record.ImageIndex).second) return;
  auto work = std::make_unique<TThumbnailWork>();
  work->Kind = 0;
  work->Record = record;
  work->Generation = generation_;
  // Decoded at the screen's resolution: sharp on a scaled screen instead of doubled.
  work->Scale = ScreenDeviceScale();
  work->Decode = RowThumbnailSource(row);
  if (!work->Decode) {
    // Nothing to read: the record cannot be shown.
    *record.ImageIndex = kCannotBeShownTile;
    row.SetImageIndex(kCannotBeShownTile);
    return;
  }
  try {
    // A cell being drawn is on the screen: its picture goes before those queued as rows came.
    if (ThumbnailPool->AddWork(std::move(work), 0, drawn)) ++pending_;
  } catch (...) {
    WriteLog("A thumbnail request was refused: " + CurrentExceptionMessage());
  }
}

void TThumbnailGridPage::ShowThumbnail(const TGridRecord& record, const TDecodedPicture& picture) {
  pending_ = std::max(0, pending_ - 1);
  int& image_index = *record.ImageIndex;
  if (image_index > 0) return;
  int index = kCannotBeShownTile;
  if (picture.Outcome == TPictureOutcome::Shown && picture.Image != nullptr) {
    index = ImgListIco->Add(picture.Image.get(), nullptr);
    if (index <= kNotCheckedTile) return;
  }
  image_index = index;
  for (int i = 0; i < lv->Items()->Count(); ++i) {
    TListItem* item = lv->Items()->Item(i);
    if (CarriesRecord(item) && DescribeRow(*item).SameRecord(record)) {
      item->SetImageIndex(index);
      break;
    }
  }
}

// ---- Drawing and the mouse --------------------------------------------------------------------

void TThumbnailGridPage::DrawGridItem(TCustomListView* sender, TListItem* item, TCustomDrawState state,
                                      TCustomDrawStage stage, bool& default_draw) {
  if (!CarriesRecord(item) || stage != cdPrePaint) return;
  const TGridRecord record = DescribeRow(*item);
  if (!Filling && ThumbnailsOnDemand() && *record.ImageIndex <= 0) QueueThumbnail(*item, true);
  auto* view = dynamic_cast<TSkListView*>(sender);
  if (view == nullptr || view->ViewStyle() != vsIcon) return;
  default_draw = false;
  TCanvas* canvas = sender->Canvas();
  const TRect cell = item->DisplayRect(drBounds);
  const TRect icon = item->DisplayRect(drIcon);
  const int image_height = ImgListIco->Height();
  // The cell's background when it is selected or under the mouse.
  if (item->Selected() || state.Contains(cdsHot)) {
    try {
      if (TGraphic* back = skbtn_select_bg->Picture()->Graphic(); back != nullptr && !back->Empty()) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        DrawNineSlice(blend, canvas->Handle(), back, cell, 53, 40, 53, 40, sdmStretch);
      }
    } catch (...) {
    }
  }
  // The check box under the picture's left edge, the picture, the deleted mark on its corner.
  const int box = 16;
  const int below = icon.Top + image_height + 3;
  DrawCheckBoxPicture(view, canvas, TRect{icon.Left - 2, below, icon.Left - 2 + box, below + box},
                      GetItemChecked(item));
  ImgListIco->Draw(canvas, icon.Left, icon.Top, std::max(0, item->ImageIndex()));
  if (record.Deleted) {
    if (TGraphic* mark = skbtn_delete->Picture()->Graphic(); mark != nullptr && !mark->Empty())
      canvas->Draw(icon.Right - mark->Width(), icon.Top, mark);
  }
  // The caption beside the check box: whole when selected, else cut with an ellipsis.
  TRect caption{icon.Left + 18, below, icon.Right + 5, cell.Bottom};
  canvas->Font()->Assign(sender->Font());
  canvas->Font()->SetColor(record.Deleted ? kDeletedRowColor : kExistingRowColor);
  canvas->Brush()->SetStyle(bsClear);
  const UINT format = item->Selected() ? DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX
                                       : DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
  DrawText(canvas->Handle(), item->Caption(), &caption, format);
}

void TThumbnailGridPage::lvMouseDown(int x, int y) {
  last_press_ = {x, y};
  TListItem* item = lv->GetItemAt(x, y);
  if (!CarriesRecord(item)) return;
  const TRect icon = item->DisplayRect(drIcon);
  const TRect label = item->DisplayRect(drLabel);
  // The picture (where it takes clicks) and the caption under it toggle the check mark; the gap
  // beside them does not.
  const TPoint p{x, y};
  const bool on_picture = PictureTogglesCheck() && icon.Contains(p);
  const bool on_caption = p.X >= icon.Left && p.X < icon.Right && p.Y >= label.Top && p.Y < label.Bottom;
  if (!on_picture && !on_caption) return;
  item->SetSelected(true);
  SetItemChecked(item, !GetItemChecked(item));
  lvItemChecked(item);
  DoCheckChanged();
}

void TThumbnailGridPage::lvItemChecked(TListItem* item) {
  if (CarriesRecord(item)) *DescribeRow(*item).Checked = GetItemChecked(item);
}

void TThumbnailGridPage::lvDblClick() {
  TListItem* item = lv->GetItemAt(last_press_.X, last_press_.Y);
  if (!CarriesRecord(item) || !item->DisplayRect(drIcon).Contains(last_press_)) return;
  const std::string path = MakePreview(*item);
  if (!path.empty()) OpenUrlOrFile(path, "", "", false);
}

std::string TThumbnailGridPage::MakePreview(TListItem& row) {
  if (!CarriesRecord(&row)) return {};
  return Previews.Make(*DescribeRow(row).Name, save_fallback_,
                       [&](const std::string& folder) { return SaveRowRecord(row, TTargetFolder::Open(folder)); });
}

// ---- Export -----------------------------------------------------------------------------------

void TThumbnailGridPage::CreateExporter() {
  export_target_ = ExportFolder.MakeFolder(export_folder_name_, TTargetFolder::TExisting::kMakeNew);
}

int TThumbnailGridPage::ExportRecord(const std::string& name,
                                     const std::function<bool(const TTargetFolder& folder)>& save) {
  SetStatusText(name);
  return save(export_target_) ? 0 : 1;
}
