#pragma once
// The photos page: the photos of a backup, existing and deleted (also those only a thumbnail
// cache still holds), in the thumbnail grid. Photos that are no loadable picture are dropped
// while loading; the grid lists the deleted ones first.
#include <memory>
#include <string>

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
  // The thumbnail of a photo whose content is the backup file `file` (DecodeThumbnail): from
  // the phone's own `thumbnail` of it (a V2 thumbnail, "" for none) where that is large enough
  // to fill the cell at the scale, else from the photo. Any thread.
  static TGPImage PhotoThumbnail(const std::string& file, const std::string& thumbnail, TBudgetAccount* budget,
                                 int scale);

 protected:
  void LoadData() override;
  std::string GetSearchHint() override { return PageText("SearchPhoto"); }
  std::string GetNoDataText() override { return PageText("NO_Photo"); }
  int RecordCount() const override;
  TRePhoto* RecordAt(int index) const override;
  std::function<TGPImage(int scale)> ThumbnailSource(const TRePhoto& photo) const override;
  bool SaveRecord(const TRePhoto& photo, const TTargetFolder& folder) const override;
  bool ListsBackwards() const override { return true; }

 private:
  void PhotoScanProgress(int percent, const std::string& path, bool flag);
  // Whether the JPEG thumbnail file's shorter side fills a cell at the scale.
  static bool ThumbnailFillsCell(const std::string& thumbnail, int scale);
  // Drops the photos of the finder that are no loadable picture (before the page shows them).
  void CheckPhotos(TRecover_Photo& finder);

  std::unique_ptr<TRecover_Photo> PhotoFinder_;
};
