#pragma once
// The base of the photos and videos pages: the records of a backup as a grid of 100 x 100
// thumbnails with check boxes. The grid fills at once with the default picture; thumbnails are
// read and decoded on a one-thread pool and only added to the image list on the main thread.
// A click on a picture or its caption toggles its check mark (on the pages whose pictures take
// clicks; elsewhere only the caption does); a double click on a picture
// opens a copy in the desktop's viewer (see TPreviewFiles); an export copies the checked
// records into a folder of the export folder.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "foundation/gui/picture_decode.h"
#include "foundation/gui/picture_scaling.h"
#include "platform/base/byte_allowance.h"
#include "platform/vcl/list_view.h"
#include "ui/page_template.h"
#include "ui/preview_files.h"

class TImageList;
class TQuickThreadPool;

// Thumbnails queued when the grid is filled; the others follow as their cells are drawn (on the
// pages that ask for thumbnails on demand; the others ask for every row's when the grid fills).
inline constexpr int kFirstThumbnails = 24;
inline constexpr int kThumbnailSize = 100;
// The most memory the thumbnail decodes of a page hold together (their allowance): each takes
// what it will hold (told before it allocates) and waits while the others hold too much. A roll
// of 12-megapixel photos that must each be decoded whole (no thumbnail of their own, one coded
// picture: 93 MB each) decoded one a processor on 8 processors holds 750 MB at once
// (bench_picture_budget, BM_PhotosFill/roll12); with a third more it runs as fast as before, and
// no roll, however crafted, makes the decodes hold more. At least one picture's own budget.
inline constexpr std::uint64_t kThumbnailDecodesBytes = std::uint64_t{1} << 30;
static_assert(kThumbnailDecodesBytes >= kShownPictureBudget.MaxMemoryBytes);
// The pictures the image list begins with: the default picture (a thumbnail not read yet), the
// plain one that says a picture cannot be shown (past its budget, damaged, no picture after
// all), and the one that says a photo was not checked (a stop came first). Thumbnails follow.
inline constexpr int kDefaultTile = 0;
inline constexpr int kCannotBeShownTile = 1;
inline constexpr int kNotCheckedTile = 2;

// The work that gives a record's thumbnail on the pool thread for the request it is given (the
// box, the screen's scale read on the main thread when the request was queued, and whether the
// thumbnail is still wanted).
using TThumbnailSource = std::function<TDecodedPicture(const TPictureRequest& request)>;

// What the grid shows of a record and keeps with it: the record's own fields. Two of them are
// of one record when they point at the same fields.
struct TGridRecord {
  const std::string* Name = nullptr;
  int* ImageIndex = nullptr;
  bool* Checked = nullptr;
  bool Deleted = false;
  // A record a stop came before the check of: it shows the tile that says so, and no thumbnail
  // is read for it.
  bool NotChecked = false;
  // What the cell shows under the picture, and what a search looks in, where it is not the name.
  const std::string* Caption = nullptr;

  const std::string& Shown() const { return Caption != nullptr ? *Caption : *Name; }

  bool SameRecord(const TGridRecord& other) const { return ImageIndex == other.ImageIndex; }
};

class TThumbnailGridPage : public TRestoreFrameTemplate {
 public:
  // `skin` names the skin folder of the page's pictures ("FrameRePhoto/").
  // `save_fallback` is the name a record without a usable name is saved under.
  TThumbnailGridPage(TComponent* owner, const std::string& skin, const std::string& export_folder_name,
                     const std::string& save_fallback);
  ~TThumbnailGridPage() override;
  void BeforeDestruction() override;

  TImageList* ImgListIco = nullptr;
  TImage* img_default = nullptr;
  TImage* skbtn_delete = nullptr;
  TImage* skbtn_select_bg = nullptr;  // the background of a selected or hot cell

  // Every record of the load shown, whatever the filter lets through.
  int GetItemCount() override;
  int CountDeleted() override;

  // Writes a copy of the record a row carries for a look into the page's own temporary folder:
  // its path, "" when it could not be written. The copies go with the page.
  std::string MakePreview(TListItem& row);
  std::string PreviewFolder() const { return Previews.Folder(); }
  // Thumbnail requests queued and not yet shown, and queued since the last load.
  int PendingThumbnails() const { return pending_; }
  int RequestedThumbnails() const { return static_cast<int>(requested_.size()); }
  // What the thumbnail decodes hold together (and held at most).
  const TByteAllowance& DecodesAllowance() const { return *decodes_allowance_; }

  void lvMouseDown(int x, int y);
  void lvDblClick();
  void lvItemChecked(TListItem* item);

  // The picture of encoded bytes or of a backup file (opened as outside data) for the request
  // (DecodePicture: fitted to its box at the smallest scale the format allows, held to its
  // budget). Any thread.
  // Only a file that begins as a picture of a known format, and is no larger than a picture
  // may be, is read (a sparse giant of zeros costs a read of its first bytes). With `budget`,
  // what the decode holds in memory is charged to the scan's budget while it runs; a charge
  // that does not fit makes the picture one that cannot be shown.
  static TDecodedPicture DecodeThumbnailPicture(const std::string& backup_file, const std::string& bytes,
                                                TBudgetAccount* budget, const TPictureRequest& request);
  // The same at 100 x 100, the middle cut to a square; null when it cannot be shown. With
  // `scale` above 1 the picture is made for a scaled screen: still 100 x 100 logical pixels,
  // holding `scale` pixels across and down for each.
  static TGPImage DecodeThumbnail(const std::string& backup_file, const std::string& bytes,
                                  TBudgetAccount* budget = nullptr, int scale = 1);
  // The request of a grid thumbnail at the screen's scale.
  static TPictureRequest ThumbnailRequest(int scale);
  // The photo check of a backup file: whether it is a picture, from its first bytes (read in
  // steps of 64 KiB, 1 MiB, then whole, as far as its header goes). Any thread.
  static bool IsPictureFile(const std::string& backup_file);

 protected:
  // The page's records, in the order of its finder, and the records the rows carry (a row given
  // to these carries one). TGridRecordPage answers them for its record type.
  virtual int RecordCount() const = 0;
  virtual TGridRecord DescribeRecord(int index) const = 0;
  virtual TGridRecord DescribeRow(TListItem& row) const = 0;
  // The row carries the index-th record from now on.
  virtual void CarryRecord(TListItem& row, int index) const = 0;
  // The work that gives the thumbnail of a row's record on the pool thread
  // (TGridRecordPage::ThumbnailSource).
  virtual TThumbnailSource RowThumbnailSource(TListItem& row) const = 0;
  // Saves a row's record into the folder under its safe name: true when it was saved.
  virtual bool SaveRowRecord(TListItem& row, const TTargetFolder& folder) const = 0;
  // Whether the grid lists the records from the last to the first.
  virtual bool ListsBackwards() const { return false; }
  // Whether a press on a picture toggles its check mark (else only one on its caption does).
  virtual bool PictureTogglesCheck() const { return true; }
  // The most decodes the page runs at once (besides the memory of each and the processors).
  virtual int DecodesAtOnce() const { return 64; }
  // Whether thumbnails are asked for as cells are drawn and rows refiltered; else every row's is
  // asked for once, when the grid is filled after a load, and never while filtering or drawing.
  virtual bool ThumbnailsOnDemand() const { return true; }

  // Takes the new records in one step on the main thread, after the load thread found them;
  // `take` swaps them in. Rows and requests of the old records go first.
  void ReplaceRecords(const std::function<void()>& take);
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  // Thumbnails still being read for the rows that went are given up.
  void Reset() override;
  // The tiles say their words in the new language.
  void SetLanguage(const std::string& language_name) override;
  void CreateExporter() override;
  // One record of an export: `save` saves it into the folder it is given; 0 when saved, else 1.
  // The record's name is the status shown with the progress.
  int ExportRecord(const std::string& name, const std::function<bool(const TTargetFolder& folder)>& save);
  void DoProgress() override;
  // Creates the pool on the first load.
  void EnsurePool();

  // The path or name the page is working on, shown with its progress; any thread sets it.
  void SetStatusText(std::string text);

 private:
  mutable std::mutex status_lock_;
  std::string status_text_;
  struct TToken {};
  // The image list's first pictures: the default one and the two tiles with their words.
  void AddTilePictures();
  void MakeTile(TBitmap& picture, const std::string& words);
  // The record the n-th row of a fill of every record shows (of `count`), and whether the page
  // keeps it (a stop during the load's fill keeps the rows it listed).
  int FillIndex(int count, std::size_t n) const;
  bool Kept(int n) const;
  // Adds the row of the index-th record.
  TListItem* AddGridRow(int index, const TGridRecord& record);
  void KeepFilledRows(std::size_t listed) override;
  void ForgetCutFill() override { kept_rows_ = -1; }
  // The rows a stopped fill listed (-1: every record's).
  int kept_rows_ = -1;
  // Whether a row carries a record.
  static bool CarriesRecord(const TListItem* item);
  // Queues the row's thumbnail (`drawn`: its cell is on the screen, and goes first).
  void QueueThumbnail(TListItem& row, bool drawn = false);
  // The threads the thumbnails are decoded on.
  int ThumbnailThreads() const;
  void ShowThumbnail(const TGridRecord& record, const TDecodedPicture& picture);
  void DrawGridItem(TCustomListView* sender, TListItem* item, TCustomDrawState state, TCustomDrawStage stage,
                    bool& default_draw);

  std::string export_folder_name_;
  std::string save_fallback_;
  std::unique_ptr<TQuickThreadPool> ThumbnailPool;
  std::string SearchText_;
  bool Filling = false;
  // Records asked for since the grid was last rebuilt from a load (by their image index's
  // place, which is theirs alone): one request each.
  std::unordered_set<const int*> requested_;
  int pending_ = 0;
  // Thumbnails that arrive for an earlier load's records, or after a Reset, are dropped; the
  // pool's thread reads the shared copy to give up the work of a generation gone.
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> live_generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  void NextGeneration();
  std::shared_ptr<TToken> alive_ = std::make_shared<TToken>();
  // What the thumbnail decodes hold together (kThumbnailDecodesBytes), shared with the pool's
  // threads.
  std::shared_ptr<TByteAllowance> decodes_allowance_ = std::make_shared<TByteAllowance>(kThumbnailDecodesBytes);
  // Held (shared) by each of the pool's threads while it decodes, and whole by the page's end,
  // which waits for every decode; shared, so a late worker may still take it.
  std::shared_ptr<std::shared_mutex> decoding_ = std::make_shared<std::shared_mutex>();
  // The export's folder of the category's files, made in the export's folder.
  TTargetFolder export_target_;
  TPreviewFiles Previews;
  TPoint last_press_{-1, -1};
};
