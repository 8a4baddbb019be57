#include "ui/photos_page.h"

#include <algorithm>

#include "controls/skin_pictures.h"
#include "device/backup_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/file_helpers.h"
#include "foundation/thread_pool.h"
#include "foundation/usage_statistics.h"
#include "controls/skin_draw.h"
#include "listview/cell_painters.h"
#include "listview/items_bracket.h"
#include "platform/gfx/draw_text.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/checked_file.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/streams.h"
#include "platform/base/utf.h"
#include "platform/vcl/img_list.h"
#include "recovery/photo_recovery.h"

namespace {

constexpr char kSkin[] = "FrameRePhoto/";
constexpr int kPreparedRows = 5000;

// A thumbnail request: what the pool thread needs to read the photo, copied on the main thread
// so the pool never touches the finder's items.
class TPhotoWork : public TWorkDataObj {
 public:
  TRePhoto* Photo = nullptr;
  std::uint64_t Generation = 0;
  std::string BackupFile;  // read when set
  std::string Bytes;       // else these
};

int ScaleProgress(int total, int done, int range) { return total > 0 ? range * done / total : range; }

// Where a photo's content is: the backup file of an existing photo or of one the finder gave a
// thumbnail file; else the bytes it read.
bool FromBackupFile(const TRePhoto& photo) { return !photo.Deleted || photo.HasThumbnail; }

}  // namespace

TFrameRePhoto::TFrameRePhoto(TComponent* owner) : TRestoreFrameTemplate(owner) {
  SetName("FrameRePhoto");
  PhotoFinder_ = std::make_unique<TRecover_Photo>();
  ImgListIco = MakeComponent<TImageList>(this);
  ImgListIco->SetSize(kThumbnailSize, kThumbnailSize);
  img_default = MakeComponent<TImage>(this);
  img_default->SetName("img_default");
  img_default->SetVisible(false);
  LoadSkinPicture(*img_default->Picture(), std::string(kSkin) + "img_default");
  skbtn_delete = MakeComponent<TImage>(this);
  skbtn_delete->SetName("skbtn_delete");
  skbtn_delete->SetVisible(false);
  LoadSkinPicture(*skbtn_delete->Picture(), std::string(kSkin) + "skbtn_delete.ImageNormal");
  lvIconBgBtn = MakeComponent<TImage>(this);
  lvIconBgBtn->SetName("lvIconBgBtn");
  lvIconBgBtn->SetVisible(false);
  LoadSkinPicture(*lvIconBgBtn->Picture(), std::string(kSkin) + "lvIconBgBtn.ImageOver");
  LoadSkinPicture(*ImgNoDataIco->Picture(), std::string(kSkin) + "ImgNoDataIco");
  lv->Columns()->Add()->SetWidth(0);
  // The cells are drawn by the page (DrawPhotoItem), not as report rows.
  lv->SetOpenOwnerDraw(false);
  lv->SetViewStyle(vsIcon);
  lv->SetLargeImages(ImgListIco);
  lv->OnAdvancedCustomDrawItem = [this](TCustomListView* s, TListItem* item, TCustomDrawState state,
                                        TCustomDrawStage stage, bool& default_draw) {
    lvAdvancedCustomDrawItem(s, item, default_draw);
    DrawPhotoItem(s, item, state, stage, default_draw);
  };
  lv->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbLeft) lvMouseDown(x, y);
  };
  lv->OnDblClick = [this](TObject*) { lvDblClick(); };
  AddDefaultPicture();
  Reset();
}

TFrameRePhoto::~TFrameRePhoto() = default;

void TFrameRePhoto::BeforeDestruction() {
  // The load thread goes first; thumbnails that arrive later find no page.
  TRestoreFrameTemplate::BeforeDestruction();
  alive_.reset();
  RemoveQueuedCalls(this);
  ThumbnailPool.reset();
}

int TFrameRePhoto::GetItemCount() { return PhotoFinder_->GetCount(); }

int TFrameRePhoto::GetDeletedCount() {
  return static_cast<int>(std::count_if(PhotoFinder_->Items.begin(), PhotoFinder_->Items.end(),
                                        [](const std::unique_ptr<TRePhoto>& p) { return p->Deleted; }));
}

bool TFrameRePhoto::IsDeleted(void* record) { return static_cast<TRePhoto*>(record)->Deleted; }

void TFrameRePhoto::DoProgress() {
  if (OnProgress) OnProgress(this, StatusText);
}

void TFrameRePhoto::PhotoScanProgress(int percent, const std::string& path, bool flag) {
  if (flag) return;
  RunOnMainThreadAndWait([&] { StatusText = path; });
  SetProgress(percent);
}

// ---- Loading ----------------------------------------------------------------------------------

void TFrameRePhoto::LoadData() {
  if (!ThumbnailPool) {
    auto pool = std::make_unique<TQuickThreadPool>();
    std::weak_ptr<TToken> alive = alive_;
    pool->SetWorkEnv([this, alive](TQuickThreadPool*, TWorkDataObj* data, TPoolThread*) {
      auto* work = dynamic_cast<TPhotoWork*>(data);
      if (work == nullptr || work->Kind != 0 || ScanAbortFlag != 0) return;
      TGPImage picture = DecodeThumbnail(work->BackupFile, work->Bytes);
      TRePhoto* photo = work->Photo;
      const std::uint64_t generation = work->Generation;
      QueueOnMainThread(
          [this, alive, photo, generation, picture = std::move(picture)] {
            if (alive.expired() || generation != generation_) return;
            ShowThumbnail(photo, picture);
          },
          this);
    });
    pool->SetThreadCount(1);
    ThumbnailPool = std::move(pool);
  }
  SetProgress(10);
  WriteLog("Photo Scan ....");
  // The new scan's photos are found apart and take the place of the shown ones in one step.
  auto finder = std::make_unique<TRecover_Photo>(
      [this](int percent, const std::string& path, bool flag) { PhotoScanProgress(percent, path, flag); });
  finder->Scan(*Manifest, BackupDir);
  WriteLog("Photo Check ....");
  SetProgress(50);
  RunOnMainThreadAndWait([&] {
    InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
    ++generation_;
    requested_.clear();
    pending_ = 0;
    PhotoFinder_ = std::move(finder);
  });
  CheckPhotos();
  WriteLog("Photo DoCompare ....");
  PhotoFinder_->SortItems();
  SetProgress(70);
}

void TFrameRePhoto::CheckPhotos() {
  const int count = PhotoFinder_->GetCount();
  int done = 0;
  for (int i = count - 1; i >= 0 && ScanAbortFlag == 0; --i) {
    TRePhoto* photo = PhotoFinder_->GetItem(i);
    std::string status = photo->DevicePath;
    bool loadable = false;
    try {
      if (FromBackupFile(*photo)) {
        loadable = DecodeThumbnail(photo->BackupFile, {}) != nullptr;
      } else {
        loadable = DecodeThumbnail({}, std::string(photo->Data.begin(), photo->Data.end())) != nullptr;
      }
    } catch (...) {
      loadable = false;
    }
    if (!loadable) {
      status = photo->DevicePath + "_" + photo->FileName;
      PhotoFinder_->Remove(photo);
    }
    ++done;
    RunOnMainThreadAndWait([&] { StatusText = status; });
    SetProgress(50 + ScaleProgress(count, done, 20));
  }
}

void TFrameRePhoto::AddDefaultPicture() {
  ImgListIco->Clear();
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetSize(kThumbnailSize, kThumbnailSize);
  if (TGraphic* graphic = img_default->Picture()->Graphic(); graphic != nullptr && !graphic->Empty()) {
    picture.Canvas()->StretchDraw(TRect{0, 0, kThumbnailSize, kThumbnailSize}, graphic);
  } else {
    picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x39312A));
    picture.Canvas()->FillRect(TRect{0, 0, kThumbnailSize, kThumbnailSize});
  }
  ImgListIco->Add(&picture, nullptr);
}

void TFrameRePhoto::FillList() {
  WriteLog("AdddefaltPt ...");
  AddDefaultPicture();
  for (const auto& photo : PhotoFinder_->Items) photo->ImageIndex = 0;
  WriteLog("AddDefaltItem ...");
  AddAllPhotoRows();
  WriteLog("Start to Load ...");
  const int rows = lv->AllItems.GetCount();
  for (int i = 0; i < rows && ScanAbortFlag == 0; ++i) {
    auto* photo = static_cast<TRePhoto*>(lv->AllItems.GetItem(i)->Data());
    if (photo == nullptr) continue;
    if (i < kFirstThumbnails) QueueThumbnail(photo);
    StatusText = photo->Deleted ? photo->DevicePath + "-" + photo->FileName : photo->DevicePath;
    SetProgress(80 + ScaleProgress(rows, i + 1, 20));
  }
}

void TFrameRePhoto::AddAllPhotoRows() {
  const int count = PhotoFinder_->GetCount();
  Filling = true;
  try {
    InItemsBracket(
        lv->Items(),
        [&] {
          lv->Items()->Clear();
          int added = 0;
          for (int i = count - 1; i >= 0 && ScanAbortFlag == 0; --i) {
            TRePhoto* photo = PhotoFinder_->GetItem(i);
            TListItem* item = lv->Items()->Add();
            item->SetCaption(photo->FileName);
            item->SetImageIndex(0);
            item->SetData(photo);
            SetItemChecked(item, true);
            photo->Checked = true;
            ++added;
            SetProgress(70 + ScaleProgress(count, added, 10));
          }
        },
        count);
  } catch (...) {
    Filling = false;
    throw;
  }
  Filling = false;
}

template <class Take>
void TFrameRePhoto::FillPhotos(Take take) {
  const std::string needle = AsciiUpper(SearchText_);
  Filling = true;
  try {
    InItemsBracket(
        lv->Items(),
        [&] {
          for (int i = PhotoFinder_->GetCount() - 1; i >= 0; --i) {
            TRePhoto* photo = PhotoFinder_->GetItem(i);
            if (!take(*photo)) continue;
            if (!needle.empty() && AsciiUpper(photo->FileName).find(needle) == std::string::npos) continue;
            TListItem* item = lv->Items()->Add();
            item->SetCaption(photo->FileName);
            item->SetImageIndex(std::max(0, photo->ImageIndex));
            item->SetData(photo);
            SetItemChecked(item, photo->Checked);
            if (photo->ImageIndex <= 0 && lv->Items()->Count() <= kFirstThumbnails) QueueThumbnail(photo);
          }
        },
        kPreparedRows);
  } catch (...) {
    Filling = false;
    throw;
  }
  Filling = false;
}

void TFrameRePhoto::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  // The check marks stay with the photos while the rows are rebuilt.
  for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    if (!item->GroupItem && item->Data() != nullptr) static_cast<TRePhoto*>(item->Data())->Checked = GetItemChecked(item);
  }
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  SearchText_ = search_text;
  switch (mode) {
    case kFilterDeleted: FillPhotos([](const TRePhoto& p) { return p.Deleted; }); break;
    case kFilterExisting: FillPhotos([](const TRePhoto& p) { return !p.Deleted; }); break;
    case kFilterAll: FillPhotos([](const TRePhoto&) { return true; }); break;
    default: break;
  }
}

// ---- Thumbnails -------------------------------------------------------------------------------

TGPImage TFrameRePhoto::DecodeThumbnail(const std::string& backup_file, const std::string& bytes) {
  try {
    TStringStream stream;
    if (!backup_file.empty()) {
      const TCheckedFile file = OpenBackupFile(backup_file, kMaxPhotoFileBytes);
      if (!file.Ok() || file.Size() == 0) return nullptr;
      const std::string content = file.ReadAll();
      stream.Write(content.data(), static_cast<std::int32_t>(content.size()));
    } else {
      if (bytes.empty()) return nullptr;
      stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    TGPImage image;
    LoadGPImageFromStream(stream, image);
    if (!image) return nullptr;
    TGPImage scaled;
    ScaleImage(image, kThumbnailSize, kThumbnailSize, scaled, true);
    return scaled;
  } catch (...) {
    return nullptr;
  }
}

void TFrameRePhoto::QueueThumbnail(TRePhoto* photo) {
  if (!ThumbnailPool || photo == nullptr || photo->ImageIndex > 0) return;
  // One request per photo: a photo that cannot be decoded keeps the default picture instead of
  // being asked for again at every paint.
  if (!requested_.insert(photo).second) return;
  auto work = std::make_unique<TPhotoWork>();
  work->Kind = 0;
  work->Photo = photo;
  work->Generation = generation_;
  if (FromBackupFile(*photo)) {
    work->BackupFile = photo->BackupFile;
    if (work->BackupFile.empty()) return;
  } else {
    work->Bytes.assign(photo->Data.begin(), photo->Data.end());
  }
  try {
    if (ThumbnailPool->AddWork(std::move(work))) ++pending_;
  } catch (...) {
    WriteLog("A thumbnail request was refused: " + CurrentExceptionMessage());
  }
}

void TFrameRePhoto::ShowThumbnail(TRePhoto* photo, TGPImage picture) {
  pending_ = std::max(0, pending_ - 1);
  if (!picture || photo->ImageIndex > 0) return;
  const int index = ImgListIco->Add(picture.get(), nullptr);
  if (index <= 0) return;
  photo->ImageIndex = index;
  for (int i = 0; i < lv->AllItems.GetCount() && ScanAbortFlag == 0; ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    if (item->Data() == photo) {
      item->SetImageIndex(index);
      break;
    }
  }
}

// ---- Drawing and the mouse --------------------------------------------------------------------

void TFrameRePhoto::DrawPhotoItem(TCustomListView* sender, TListItem* item, TCustomDrawState state, TCustomDrawStage stage,
                                  bool& default_draw) {
  if (item == nullptr || item->Data() == nullptr || stage != cdPrePaint) return;
  auto* photo = static_cast<TRePhoto*>(item->Data());
  if (!Filling && photo->ImageIndex <= 0) QueueThumbnail(photo);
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
      if (TGraphic* back = lvIconBgBtn->Picture()->Graphic(); back != nullptr && !back->Empty()) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        DrawNineSlice(blend, canvas->Handle(), back, cell, 53, 40, 53, 40, sdmStretch);
      }
    } catch (...) {
    }
  }
  // The check box under the picture's left edge, the picture, the deleted mark on its corner.
  const int box = 16;
  DrawCheckBoxPicture(view, canvas, TRect{icon.Left - 2, icon.Top + image_height + 3, icon.Left - 2 + box,
                                          icon.Top + image_height + 3 + box},
                      GetItemChecked(item));
  ImgListIco->Draw(canvas, icon.Left, icon.Top, std::max(0, item->ImageIndex()));
  if (photo->Deleted) {
    if (TGraphic* mark = skbtn_delete->Picture()->Graphic(); mark != nullptr && !mark->Empty())
      canvas->Draw(icon.Right - mark->Width(), icon.Top, mark);
  }
  // The caption beside the check box: whole when selected, else cut with an ellipsis.
  TRect caption{icon.Left + 18, icon.Top + image_height + 3, icon.Right + 5, cell.Bottom};
  canvas->Font()->Assign(sender->Font());
  canvas->Font()->SetColor(photo->Deleted ? kDeletedRowColor : kExistingRowColor);
  canvas->Brush()->SetStyle(bsClear);
  const UINT format = item->Selected() ? DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX
                                       : DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
  DrawText(canvas->Handle(), item->Caption(), &caption, format);
}

void TFrameRePhoto::lvMouseDown(int x, int y) {
  last_press_ = {x, y};
  TListItem* item = lv->GetItemAt(x, y);
  if (item == nullptr || item->Data() == nullptr) return;
  const TRect icon = item->DisplayRect(drIcon);
  const TRect label = item->DisplayRect(drLabel);
  // The picture and the caption under it toggle the check mark; the gap beside them does not.
  const TPoint p{x, y};
  const bool on_picture = icon.Contains(p);
  const bool on_caption = p.X >= icon.Left && p.X < icon.Right && p.Y >= label.Top && p.Y < label.Bottom;
  if (!on_picture && !on_caption) return;
  item->SetSelected(true);
  SetItemChecked(item, !GetItemChecked(item));
  lvItemChecked(item);
  DoCheckChanged();
}

void TFrameRePhoto::lvItemChecked(TListItem* item) {
  if (item != nullptr && item->Data() != nullptr) static_cast<TRePhoto*>(item->Data())->Checked = GetItemChecked(item);
}

void TFrameRePhoto::lvDblClick() {
  TListItem* item = lv->GetItemAt(last_press_.X, last_press_.Y);
  if (item == nullptr || item->Data() == nullptr || !item->DisplayRect(drIcon).Contains(last_press_)) return;
  const std::string path = MakePreview(*static_cast<TRePhoto*>(item->Data()));
  if (!path.empty()) OpenUrlOrFile(path, "", "", false);
}

std::string TFrameRePhoto::MakePreview(const TRePhoto& photo) {
  return Previews.Make(photo.FileName, "photo",
                       [&photo](const std::string& folder) { return photo.SaveToFolder(folder) == 0; });
}

void TFrameRePhoto::chkShowDelClick() {
  const bool device = ScanFromDevice;
  CountUsage(device ? 74 : 352);
  CountUsageEx(device ? 75 : 353);
}

// ---- Export -----------------------------------------------------------------------------------

void TFrameRePhoto::CreateExporter() {
  export_target_ = ExportFolder + "Photos/";
  for (int i = 0; i < 21 && !DirectoryExists(export_target_); ++i) ForceDirectories(export_target_);
}

int TFrameRePhoto::ExportItem(void* record) {
  const auto* photo = static_cast<const TRePhoto*>(record);
  RunOnMainThreadAndWait([&] { StatusText = photo->FileName; });
  return photo->SaveToFolder(export_target_) == 0 ? 0 : 1;
}
