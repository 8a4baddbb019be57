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

namespace {

// A thumbnail request: the work was made on the main thread from copies of the record's data,
// so the pool never touches the page's records.
class TThumbnailWork : public TWorkDataObj {
 public:
  TGridRecord Record;
  std::uint64_t Generation = 0;
  int Scale = 1;  // the screen's device scale when the request was queued
  std::function<TGPImage(int scale)> Decode;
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
  AddDefaultPicture();
}

TThumbnailGridPage::~TThumbnailGridPage() = default;

void TThumbnailGridPage::BeforeDestruction() {
  // The load thread goes first; thumbnails that arrive later find no page.
  TRestoreFrameTemplate::BeforeDestruction();
  alive_.reset();
  RemoveQueuedCalls(this);
  ThumbnailPool.reset();
  // No decode starts any more; the one running is waited for, so none is left running into
  // the program's end (where it would read what the end has already freed).
  const std::lock_guard finished(*decoding_);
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
  pool->SetWorkEnv([this, alive, decoding = decoding_](TQuickThreadPool*, TWorkDataObj* data, TPoolThread*) {
    const std::lock_guard running(*decoding);
    if (alive.expired()) return;
    // Decoding gives way to the window's thread, so the grid scrolls smoothly while it runs.
    static thread_local const bool lowered = (LowerCurrentThreadPriority(), true);
    (void)lowered;
    auto* work = dynamic_cast<TThumbnailWork*>(data);
    if (work == nullptr || work->Kind != 0 || ScanAbortFlag != 0) return;
    TGPImage picture;
    try {
      picture = work->Decode(work->Scale);
    } catch (...) {
      picture = nullptr;
    }
    const TGridRecord record = work->Record;
    const std::uint64_t generation = work->Generation;
    QueueOnMainThread(
        [this, alive, record, generation, picture = std::move(picture)] {
          if (alive.expired() || generation != generation_) return;
          ShowThumbnail(record, picture);
        },
        this);
  });
  pool->SetThreadCount(1);
  ThumbnailPool = std::move(pool);
}

void TThumbnailGridPage::ReplaceRecords(const std::function<void()>& take) {
  RunOnMainThreadAndWait([&] {
    InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
    ++generation_;
    requested_.clear();
    pending_ = 0;
    take();
  });
}

// ---- Filling ----------------------------------------------------------------------------------

void TThumbnailGridPage::AddDefaultPicture() {
  ImgListIco->Clear();
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetScale(ScreenDeviceScale());  // an @2x default picture keeps its pixels
  picture.SetSize(kThumbnailSize, kThumbnailSize);
  if (TGraphic* graphic = img_default->Picture()->Graphic(); graphic != nullptr && !graphic->Empty()) {
    picture.Canvas()->StretchDraw(TRect{0, 0, kThumbnailSize, kThumbnailSize}, graphic);
  } else {
    picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x39312A));
    picture.Canvas()->FillRect(TRect{0, 0, kThumbnailSize, kThumbnailSize});
  }
  ImgListIco->Add(&picture, nullptr);
}

void TThumbnailGridPage::FillList() {
  WriteLog("AdddefaltPt ...");
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  AddDefaultPicture();
  const int count = RecordCount();
  for (int i = 0; i < count; ++i) {
    const TGridRecord r = DescribeRecord(i);
    *r.ImageIndex = 0;
    *r.Checked = true;
  }
  WriteLog("AddDefaltItem ...");
  SearchText_.clear();
  // The first rows' thumbnails are asked for as the rows come (every row's on the pages that
  // do not ask as cells are drawn).
  BeginRowFill({static_cast<std::size_t>(count), [this, count](std::size_t n) {
                  const int index = FillIndex(count, n);
                  TListItem* item = AddGridRow(index, DescribeRecord(index));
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
  for (const TPicture::TFileFormat& format : TPicture::FileFormats())
    if (format.recognizes && format.recognizes(head, got)) return true;
  return false;
}

}  // namespace

TGPImage TThumbnailGridPage::DecodeThumbnail(const std::string& backup_file, const std::string& bytes,
                                             TBudgetAccount* budget, int scale) {
  try {
    TStringStream stream;
    // The bytes are held three times while they are decoded: as read, in the stream and in the
    // decoder's copy.
    TBudgetCharge charge;
    if (!backup_file.empty()) {
      const TCheckedFile file = OpenBackupFile(backup_file, kMaxPhotoFileBytes);
      if (!file.Ok() || file.Size() == 0 || file.Size() > static_cast<std::uint64_t>(kMaxPictureStreamBytes)) return nullptr;
      if (!BeginsAsPicture(file)) return nullptr;
      if (budget != nullptr) charge = budget->Charge(3 * file.Size(), "the picture of " + ExtractFileName(backup_file));
      const std::string content = file.ReadAll();
      stream.Write(content.data(), static_cast<std::int32_t>(content.size()));
    } else {
      if (bytes.empty()) return nullptr;
      if (budget != nullptr) charge = budget->Charge(2 * bytes.size(), "a picture");
      stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // A picture that keeps a smaller one of itself (a HEIC photo's own thumbnail) gives that
    // where it covers the cell.
    TGPImage image;
    LoadGPImageFromStream(stream, image, kThumbnailSize * scale, kThumbnailSize * scale);
    if (!image) return nullptr;
    TGPImage scaled;
    ScaleImage(image, kThumbnailSize, kThumbnailSize, scaled, true, scale);
    return scaled;
  } catch (...) {
    return nullptr;
  }
}

bool TThumbnailGridPage::CarriesRecord(const TListItem* item) {
  return item != nullptr && item->Data() != nullptr;
}

void TThumbnailGridPage::QueueThumbnail(TListItem& row) {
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
  if (!work->Decode) return;
  try {
    if (ThumbnailPool->AddWork(std::move(work))) ++pending_;
  } catch (...) {
    WriteLog("A thumbnail request was refused: " + CurrentExceptionMessage());
  }
}

void TThumbnailGridPage::ShowThumbnail(const TGridRecord& record, TGPImage picture) {
  pending_ = std::max(0, pending_ - 1);
  int& image_index = *record.ImageIndex;
  if (!picture || image_index > 0) return;
  const int index = ImgListIco->Add(picture.get(), nullptr);
  if (index <= 0) return;
  image_index = index;
  for (int i = 0; i < lv->Items()->Count() && ScanAbortFlag == 0; ++i) {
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
  if (!Filling && ThumbnailsOnDemand() && *record.ImageIndex <= 0) QueueThumbnail(*item);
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
