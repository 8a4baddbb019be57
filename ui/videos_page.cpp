/*
 * Scans a backup for videos and supplies the grid with their records and thumbnails. LoadData
 * fills and sorts a finder of its own, then swaps it in through ReplaceRecords, so the page keeps
 * the previous videos until the new ones are complete. A thumbnail comes from the video's
 * thumbnail file when it has one, else from a still cut out of the video, and both end in
 * DecodeThumbnailPicture.
 */
#include "ui/videos_page.h"

#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "recovery/scan_budget.h"
#include "recovery/video_recovery.h"
#include "ui/video_frames.h"

TFrameVideo::TFrameVideo(TComponent* owner)
    : TGridRecordPage(owner, "FrameVideo/", "Videos", "video"), VideoFinder_(std::make_unique<TRecover_Video>()) {
  SetName("FrameVideo");
  SetFilterUsageCounters(76, 354);
  Reset();
}

TFrameVideo::~TFrameVideo() = default;

int TFrameVideo::RecordCount() const { return VideoFinder_->GetCount(); }

TReVideo* TFrameVideo::RecordAt(int index) const { return VideoFinder_->GetItem(index); }

TDecodedPicture TFrameVideo::VideoThumbnailPicture(const std::string& thumbnail_file, const std::string& backup_file,
                                                   const std::string& file_name, TBudgetAccount* budget,
                                                   const TPictureRequest& request) {
  // A thumbnail file that cannot be decoded is not replaced by a cut frame; its outcome is the
  // answer.
  if (!thumbnail_file.empty()) return DecodeThumbnailPicture(thumbnail_file, {}, budget, request);
  const std::string frame = ExtractVideoFrame(backup_file, file_name, budget);
  if (frame.empty()) return {nullptr, TPictureOutcome::CannotBeShown, "no still could be cut out of " + file_name};
  // The cut frame is held while it is decoded.
  TBudgetCharge held;
  if (budget != nullptr) {
    try {
      // The charge for the cut ended when ExtractVideoFrame returned, so the frame is charged anew
      // at its real size: one of 6,000,000 bytes takes 6,000,000, not kStillDecodeBytes.
      held = budget->Charge(frame.size(), "the still of " + file_name);
    } catch (const EScanBudgetSpent& e) {
      return {nullptr, TPictureOutcome::CannotBeShown, e.what()};
    }
  }
  return DecodeThumbnailPicture({}, frame, budget, request);
}

TGPImage TFrameVideo::VideoThumbnail(const std::string& thumbnail_file, const std::string& backup_file,
                                     const std::string& file_name, TBudgetAccount* budget, int scale) {
  return VideoThumbnailPicture(thumbnail_file, backup_file, file_name, budget, ThumbnailRequest(scale)).Image;
}

TThumbnailSource TFrameVideo::ThumbnailSource(const TReVideo& video) const {
  // The names are captured by value because the work runs later on a pool thread, when a new load
  // may have replaced the record.
  return [thumbnail = video.HasThumbnail ? video.ThumbnailFile : std::string(), file = video.BackupFile,
          name = video.FileName, budget = LoadBudget](const TPictureRequest& request) {
    return VideoThumbnailPicture(thumbnail, file, name, budget.get(), request);
  };
}

bool TFrameVideo::SaveRecord(const TReVideo& video, const TTargetFolder& folder) const {
  return video.SaveToFolder(folder);
}

void TFrameVideo::LoadData() {
  EnsurePool();
  SetProgress(10);
  auto finder = std::make_unique<TRecover_Video>([this](int percent, const std::string& path) {
    SetStatusText(path);
    SetProgress(percent);
  });
  if (LoadBudget != nullptr) finder->Budget = LoadBudget;
  finder->Scan(*Manifest, BackupDir);
  // Damage and missing files are noted before the swap; afterwards `finder` holds the previous
  // load's.
  NoteReadDamage(finder->Damage);
  NoteMissingFiles(finder->MissingFiles);
  finder->SortItems();
  // The last load's videos go with `finder`, on this thread, not the window's.
  ReplaceRecords([&] {
    VideoFinder_.swap(finder);
    // A Live Photo's movie says so under its picture after its name ("%s"): a caption cut to its
    // cell still shows the name, which is what tells the movies apart.
    const std::string live = PageText("LivePhotoMovie");
    // The swap came first, so these are the new videos. With the text "%s (Live)", IMG_0001.MOV
    // gets the caption "IMG_0001.MOV (Live)".
    for (const auto& video : VideoFinder_->Items)
      if (!video->LivePhotoOf.empty()) video->Caption = ReplaceAll(live, "%s", video->FileName);
  });
  SetProgress(70);
}
