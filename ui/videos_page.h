#pragma once
// The videos page: the videos of a backup, existing and deleted, in the thumbnail grid. A
// video's picture is the backup's own thumbnail file when the finder attached one, else a frame
// the media thumbnail library cuts out of the video, both decoded on the pool thread. Cutting a
// frame is dear, so every row's thumbnail is asked for once when the grid fills, never while
// filtering or drawing; only a press on a caption toggles a check mark, a press on a picture
// does nothing.
#include <memory>
#include <string>

#include "recovery/video_recovery.h"
#include "ui/grid_record_page.h"


class TFrameVideo : public TGridRecordPage<TReVideo> {
 public:
  explicit TFrameVideo(TComponent* owner);
  ~TFrameVideo() override;

  TRecover_Video* VideoFinder() const { return VideoFinder_.get(); }

  // The thumbnail of a video for the request: its thumbnail file, else a frame cut out of the
  // video, decoded as DecodeThumbnailPicture decodes. Any thread. With `budget` the decode and
  // the cut are charged to the scan's budget while they run; when they do not fit the video
  // cannot be shown.
  static TDecodedPicture VideoThumbnailPicture(const std::string& thumbnail_file, const std::string& backup_file,
                                               const std::string& file_name, TBudgetAccount* budget,
                                               const TPictureRequest& request);
  // The same at 100 x 100; null when it cannot be shown. `scale` as in DecodeThumbnail.
  static TGPImage VideoThumbnail(const std::string& thumbnail_file, const std::string& backup_file,
                                 const std::string& file_name, TBudgetAccount* budget = nullptr, int scale = 1);

 protected:
  void LoadData() override;
  std::string GetSearchHint() override { return PageText("SearchVideo"); }
  std::string GetNoDataText() override { return PageText("NO_Video"); }
  int RecordCount() const override;
  TReVideo* RecordAt(int index) const override;
  TThumbnailSource ThumbnailSource(const TReVideo& video) const override;
  bool SaveRecord(const TReVideo& video, const TTargetFolder& folder) const override;
  bool PictureTogglesCheck() const override { return false; }
  bool ThumbnailsOnDemand() const override { return false; }
  // A still's cut holds kStillDecodeBytes of the scan's budget while it runs: two at once leave
  // half of a scan's least budget to the other categories (which stop when it runs out).
  int DecodesAtOnce() const override { return 2; }

 private:
  std::unique_ptr<TRecover_Video> VideoFinder_;
};
