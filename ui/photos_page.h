#pragma once
// The photos page: the photos of a backup, existing and deleted (also those only a thumbnail
// cache still holds), as a grid of 100 x 100 thumbnails with check boxes. The grid fills at once
// with the default picture; the thumbnails are read and decoded on a one-thread pool and only
// added to the image list on the main thread, the first screen's when the grid is filled and
// the others when their cells are first drawn. A double click opens a copy of the photo in the
// desktop's viewer; the checked photos are copied into the "Photos" folder of an export.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "foundation/picture_scaling.h"
#include "platform/vcl/list_view.h"
#include "ui/page_template.h"
#include "ui/preview_files.h"

class TImageList;
class TQuickThreadPool;
class TRecover_Photo;
class TRePhoto;
class TWorkDataObj;

// Thumbnails queued when the grid is filled; the others follow as their cells are drawn.
inline constexpr int kFirstThumbnails = 24;
inline constexpr int kThumbnailSize = 100;

class TFrameRePhoto : public TRestoreFrameTemplate {
 public:
  explicit TFrameRePhoto(TComponent* owner);
  ~TFrameRePhoto() override;
  void BeforeDestruction() override;

  TImageList* ImgListIco = nullptr;
  TImage* img_default = nullptr;
  TImage* skbtn_delete = nullptr;
  TImage* lvIconBgBtn = nullptr;  // the background of a selected or hot cell

  int GetItemCount() override;
  int GetDeletedCount() override;
  int RestoreToDevice(TAMoblieDevice*) override { return 0; }

  // The finder of the last scan (for a look at what it found).
  TRecover_Photo* PhotoFinder() const { return PhotoFinder_.get(); }
  // Writes a copy of the photo for a look into the page's own temporary folder: its path, ""
  // when it could not be written. The copies go with the page.
  std::string MakePreview(const TRePhoto& photo);
  // The page's folder of preview copies ("" before the first).
  std::string PreviewFolder() const { return Previews.Folder(); }
  // Thumbnail requests queued and not yet shown.
  int PendingThumbnails() const { return pending_; }

  void lvMouseDown(int x, int y);
  void lvDblClick();
  void lvItemChecked(TListItem* item);
  void chkShowDelClick();

  // The picture a thumbnail request gives for the photo's content: 100 x 100, the middle of the
  // picture cut to a square; null when the content cannot be read or decoded. Any thread.
  static TGPImage DecodeThumbnail(const std::string& backup_file, const std::string& bytes);

 protected:
  void LoadData() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override { return "Search photos"; }
  std::string GetNoDataText() override { return "No Photos Found"; }
  bool IsDeleted(void* record) override;
  void CreateExporter() override;
  int ExportItem(void* record) override;
  void DoProgress() override;

 private:
  struct TToken {};
  void PhotoScanProgress(int percent, const std::string& path, bool flag);
  void CheckPhotos();
  void AddDefaultPicture();
  void AddAllPhotoRows();
  // Adds a row for every photo that `take` accepts, from the last photo to the first.
  template <class Take>
  void FillPhotos(Take take);
  void QueueThumbnail(TRePhoto* photo);
  void ShowThumbnail(TRePhoto* photo, TGPImage picture);
  void DrawPhotoItem(TCustomListView* sender, TListItem* item, TCustomDrawState state, TCustomDrawStage stage,
                     bool& default_draw);

  std::unique_ptr<TRecover_Photo> PhotoFinder_;
  std::unique_ptr<TQuickThreadPool> ThumbnailPool;
  std::string StatusText;
  std::string SearchText_;
  bool Filling = false;
  // Photos asked for since the grid was last rebuilt from a scan: one request each.
  std::unordered_set<const TRePhoto*> requested_;
  int pending_ = 0;
  // Thumbnails that arrive for an earlier scan's photos are dropped.
  std::uint64_t generation_ = 0;
  std::shared_ptr<TToken> alive_ = std::make_shared<TToken>();
  std::string export_target_;
  TPreviewFiles Previews;
  TPoint last_press_{-1, -1};
};
