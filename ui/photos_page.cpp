#include "ui/photos_page.h"

#include <algorithm>
#include <vector>

#include "device/backup_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/checked_file.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/vcl/jpeg_image.h"
#include "recovery/photo_recovery.h"

namespace {

int ScaleProgress(int total, int done, int range) { return total > 0 ? range * done / total : range; }

}  // namespace

TFrameRePhoto::TFrameRePhoto(TComponent* owner)
    : TGridRecordPage(owner, "FrameRePhoto/", "Photos", "photo"), PhotoFinder_(std::make_unique<TRecover_Photo>()) {
  SetName("FrameRePhoto");
  SetFilterUsageCounters(74, 352);
  Reset();
}

TFrameRePhoto::~TFrameRePhoto() = default;

int TFrameRePhoto::RecordCount() const { return PhotoFinder_->GetCount(); }

TRePhoto* TFrameRePhoto::RecordAt(int index) const { return PhotoFinder_->GetItem(index); }

std::function<TGPImage(int scale)> TFrameRePhoto::ThumbnailSource(const TRePhoto& photo) const {
  if (photo.FromBackupFile()) {
    if (photo.BackupFile.empty()) return {};
    return [file = photo.BackupFile, thumbnail = photo.ThumbnailFile, budget = LoadBudget](int scale) {
      return PhotoThumbnail(file, thumbnail, budget.get(), scale);
    };
  }
  return [bytes = std::string(photo.Data.begin(), photo.Data.end()), budget = LoadBudget](int scale) {
    return DecodeThumbnail({}, bytes, budget.get(), scale);
  };
}

TGPImage TFrameRePhoto::PhotoThumbnail(const std::string& file, const std::string& thumbnail, TBudgetAccount* budget,
                                       int scale) {
  // The phone's own thumbnail of a picture that takes long to decode, where it fills the cell;
  // else the picture (a HEIC file's own thumbnail where that fills it).
  if (!thumbnail.empty() && ThumbnailFillsCell(thumbnail, scale))
    if (TGPImage shown = DecodeThumbnail(thumbnail, {}, budget, scale)) return shown;
  return DecodeThumbnail(file, {}, budget, scale);
}

bool TFrameRePhoto::ThumbnailFillsCell(const std::string& thumbnail, int scale) {
  // A JPEG's size is in its first bytes (a phone's thumbnail keeps no large block before it).
  const TCheckedFile file = OpenBackupFile(thumbnail, kMaxPhotoFileBytes);
  if (!file.Ok()) return false;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 64 * 1024)));
  std::size_t got = 0;
  if (ReadAllFromDescriptorAt(file.Descriptor(), head.data(), head.size(), 0, got) != 0) return false;
  head.resize(got);
  int width = 0;
  int height = 0;
  return ReadJpegSize(head, width, height) && std::min(width, height) >= kThumbnailSize * scale;
}

bool TFrameRePhoto::SaveRecord(const TRePhoto& photo, const TTargetFolder& folder) const {
  return photo.SaveToFolder(folder) == 0;
}

void TFrameRePhoto::PhotoScanProgress(int percent, const std::string& path, bool flag) {
  if (flag) return;
  SetStatusText(path);
  SetProgress(percent);
}

void TFrameRePhoto::LoadData() {
  EnsurePool();
  SetProgress(10);
  WriteLog("Photo Scan ....");
  // The new scan's photos are found apart and take the place of the shown ones in one step.
  auto finder = std::make_unique<TRecover_Photo>(
      [this](int percent, const std::string& path, bool flag) { PhotoScanProgress(percent, path, flag); });
  if (LoadBudget != nullptr) finder->Budget = LoadBudget;
  finder->Scan(*Manifest, BackupDir);
  NoteReadDamage(finder->Damage);
  NoteMissingFiles(finder->MissingFiles);
  WriteLog("Photo Check ....");
  SetProgress(50);
  CheckPhotos(*finder);
  WriteLog("Photo DoCompare ....");
  finder->SortItems();
  // The last load's photos go with `finder`, on this thread, not the window's.
  ReplaceRecords([&] { PhotoFinder_.swap(finder); });
  SetProgress(70);
}

void TFrameRePhoto::CheckPhotos(TRecover_Photo& finder) {
  const int count = finder.GetCount();
  int done = 0;
  for (int i = count - 1; i >= 0 && ScanAbortFlag == 0; --i) {
    TRePhoto* photo = finder.GetItem(i);
    std::string status = photo->DevicePath;
    const auto decode = ThumbnailSource(*photo);
    // Whether it is a picture at all: the smallest decode answers that.
    if (!decode || decode(1) == nullptr) {
      // Past the scan's budget nothing more is decoded: the photos not checked yet stay.
      if (LoadBudget != nullptr && LoadBudget->Spent()) break;
      status = photo->DevicePath + "_" + photo->FileName;
      finder.Remove(photo);
    }
    ++done;
    SetStatusText(status);
    SetProgress(50 + ScaleProgress(count, done, 20));
  }
}
