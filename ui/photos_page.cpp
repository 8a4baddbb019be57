#include "ui/photos_page.h"

#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/main_queue.h"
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
      // The phone's own thumbnail of a picture that takes long to decode, else the picture.
      if (!thumbnail.empty())
        if (TGPImage shown = DecodeThumbnail(thumbnail, {}, budget.get(), scale)) return shown;
      return DecodeThumbnail(file, {}, budget.get(), scale);
    };
  }
  return [bytes = std::string(photo.Data.begin(), photo.Data.end()), budget = LoadBudget](int scale) {
    return DecodeThumbnail({}, bytes, budget.get(), scale);
  };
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
