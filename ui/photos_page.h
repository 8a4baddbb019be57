#pragma once
// The photos page: the photos of a backup, existing and deleted (also those only a thumbnail
// cache still holds), in the thumbnail grid. Photos that are no picture (by their header: the
// photo check reads no pixels) are dropped while loading; the grid lists the deleted ones first.
// A stop during the photo check keeps every photo found: those checked as they are, the others
// listed as not checked.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "recovery/photo_item.h"
#include "ui/grid_record_page.h"

class TRecover_Photo;

class TFrameRePhoto : public TGridRecordPage<TRePhoto> {
 public:
  explicit TFrameRePhoto(TComponent* owner);
  ~TFrameRePhoto() override;

  int RestoreToDevice(TAMoblieDevice*) override { return 0; }
  // The finder of the last scan.
  TRecover_Photo* PhotoFinder() const { return PhotoFinder_.get(); }
  // The thumbnail of a photo whose content is the backup file `file` (DecodeThumbnailPicture):
  // from the phone's own `thumbnail` of it (a V2 thumbnail, "" for none) where that is large
  // enough to fill the request's box, else from the photo. Any thread.
  static TDecodedPicture PhotoThumbnail(const std::string& file, const std::string& thumbnail, TBudgetAccount* budget,
                                        const TPictureRequest& request);

 protected:
  void LoadData() override;
  std::string GetSearchHint() override { return PageText("SearchPhoto"); }
  std::string GetNoDataText() override { return PageText("NO_Photo"); }
  int RecordCount() const override;
  TRePhoto* RecordAt(int index) const override;
  TThumbnailSource ThumbnailSource(const TRePhoto& photo) const override;
  bool SaveRecord(const TRePhoto& photo, const TTargetFolder& folder) const override;
  bool ListsBackwards() const override { return true; }
  bool TakeFoundAtStop() override;

 private:
  void PhotoScanProgress(int percent, const std::string& path, bool flag);
  // Whether the JPEG thumbnail file's shorter side fills the request's box.
  static bool ThumbnailFillsBox(const std::string& thumbnail, const TPictureRequest& request);
  // The photo check, over the page's photos (the load hands them to the page before it): marks
  // each photo checked and notes those that are no picture. It waits while the results page
  // asks whether to stop, and ends at a stop.
  void CheckPhotos();
  // Drops the photos the check found to be no picture (main thread, under check_lock_).
  void DropNotPictures();

  std::unique_ptr<TRecover_Photo> PhotoFinder_;
  // What the load thread and the window's thread share while the photos are checked: whether
  // the load's photos are the page's yet, whether a stop took them, and the photos found to be
  // no picture (dropped at the end of the check, or at the stop).
  std::mutex check_lock_;
  bool photos_taken_ = false;
  bool taken_at_stop_ = false;
  std::vector<const TRePhoto*> not_pictures_;
};
