#include "ui/photos_page.h"

#include <algorithm>
#include <chrono>
#include <thread>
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

TThumbnailSource TFrameRePhoto::ThumbnailSource(const TRePhoto& photo) const {
  if (photo.FromBackupFile()) {
    if (photo.BackupFile.empty()) return {};
    return [file = photo.BackupFile, thumbnail = photo.ThumbnailFile, budget = LoadBudget](const TPictureRequest& request) {
      return PhotoThumbnail(file, thumbnail, budget.get(), request);
    };
  }
  return [bytes = std::string(photo.Data.begin(), photo.Data.end()), budget = LoadBudget](const TPictureRequest& request) {
    return DecodeThumbnailPicture({}, bytes, budget.get(), request);
  };
}

TDecodedPicture TFrameRePhoto::PhotoThumbnail(const std::string& file, const std::string& thumbnail,
                                              TBudgetAccount* budget, const TPictureRequest& request) {
  // The phone's own thumbnail of a picture that takes long to decode, where it fills the box;
  // else the picture (a HEIC file's own thumbnail where that fills it).
  if (!thumbnail.empty() && ThumbnailFillsBox(thumbnail, request)) {
    TDecodedPicture shown = DecodeThumbnailPicture(thumbnail, {}, budget, request);
    if (shown.Outcome == TPictureOutcome::Shown || shown.Outcome == TPictureOutcome::Interrupted) return shown;
  }
  return DecodeThumbnailPicture(file, {}, budget, request);
}

bool TFrameRePhoto::ThumbnailFillsBox(const std::string& thumbnail, const TPictureRequest& request) {
  // A JPEG's size is in its first bytes (a phone's thumbnail keeps no large block before it).
  const TCheckedFile file = OpenBackupFile(thumbnail, kMaxPhotoFileBytes);
  if (!file.Ok()) return false;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 64 * 1024)));
  std::size_t got = 0;
  if (ReadAllFromDescriptorAt(file.Descriptor(), head.data(), head.size(), 0, got) != 0) return false;
  head.resize(got);
  int width = 0;
  int height = 0;
  const int scale = std::max(1, request.Scale);
  return ReadJpegSize(head, width, height) && width >= request.Width * scale && height >= request.Height * scale;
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
  {
    const std::lock_guard lock(check_lock_);
    photos_taken_ = false;
    taken_at_stop_ = false;
    not_pictures_.clear();
  }
  // The new scan's photos are found apart and take the place of the shown ones in one step.
  auto finder = std::make_unique<TRecover_Photo>(
      [this](int percent, const std::string& path, bool flag) { PhotoScanProgress(percent, path, flag); });
  if (LoadBudget != nullptr) finder->Budget = LoadBudget;
  finder->Scan(*Manifest, BackupDir);
  NoteReadDamage(finder->Damage);
  NoteMissingFiles(finder->MissingFiles);
  WriteLog("Photo Check ....");
  SetProgress(50);
  // Existing photos first, deleted ones after them: the check takes nothing but the photos that
  // are no picture, so the order it leaves is the one sorting after it would give.
  finder->SortItems();
  for (const auto& photo : finder->Items) photo->NotChecked = true;
  // The photos are the page's before they are checked, so that a stop keeps them. The last
  // load's photos go with `finder`, on this thread, not the window's.
  ReplaceRecords([&] {
    PhotoFinder_.swap(finder);
    const std::lock_guard lock(check_lock_);
    photos_taken_ = true;
  });
  finder.reset();
  CheckPhotos();
  WriteLog("Photo DoCompare ....");
  RunOnMainThreadAndWait([this] {
    const std::lock_guard lock(check_lock_);
    if (!taken_at_stop_) DropNotPictures();
  });
  SetProgress(70);
}

void TFrameRePhoto::CheckPhotos() {
  int count = 0;
  {
    const std::lock_guard lock(check_lock_);
    count = PhotoFinder_->GetCount();
  }
  int done = 0;
  for (int i = count - 1; i >= 0 && ScanAbortFlag == 0; --i) {
    // While STOP asks, no photo more is checked.
    while (LoadHeld() && ScanAbortFlag == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TRePhoto* photo = nullptr;
    std::string status;
    std::string file, bytes;
    bool from_file = false;
    {
      // A stop may take the photos from here on: what the check needs of one is copied first.
      const std::lock_guard lock(check_lock_);
      if (taken_at_stop_ || ScanAbortFlag != 0) break;
      photo = PhotoFinder_->GetItem(i);
      status = photo->DevicePath;
      from_file = photo->FromBackupFile();
      if (from_file) {
        file = photo->BackupFile;
      } else {
        bytes.assign(photo->Data.begin(), photo->Data.end());
      }
    }
    // Whether it is a picture at all: its header answers that; no pixel is decoded.
    const bool picture =
        from_file ? !file.empty() && IsPictureFile(file)
                  : CheckPictureHead({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, true) ==
                        TPictureCheck::Picture;
    {
      const std::lock_guard lock(check_lock_);
      if (taken_at_stop_) break;
      photo->NotChecked = false;
      if (!picture) {
        status = photo->DevicePath + "_" + photo->FileName;
        not_pictures_.push_back(photo);
      }
    }
    ++done;
    SetStatusText(status);
    SetProgress(50 + ScaleProgress(count, done, 20));
  }
}

void TFrameRePhoto::DropNotPictures() {
  for (const TRePhoto* photo : not_pictures_) PhotoFinder_->Remove(const_cast<TRePhoto*>(photo));
  not_pictures_.clear();
}

bool TFrameRePhoto::TakeFoundAtStop() {
  const std::lock_guard lock(check_lock_);
  if (!photos_taken_) return false;
  taken_at_stop_ = true;
  DropNotPictures();
  int not_checked = 0;
  for (const auto& photo : PhotoFinder_->Items) not_checked += photo->NotChecked ? 1 : 0;
  WriteLog("Photos at the stop: " + std::to_string(PhotoFinder_->GetCount()) + " listed, " +
           std::to_string(not_checked) + " of them not checked");
  return true;
}
