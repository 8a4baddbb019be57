#pragma once
// The contacts page: the contacts of a backup, existing and deleted, in a three-column list
// (name, phone, e-mail) with the selected contact's card beside it; checked contacts are saved
// as "Contacts.html" or written back to a device. A contact's picture is read from the image
// database only when its card shows it (decoded off the window's thread to the card's size, the
// small picture kept) or when the contact is written to a device; a picture larger than
// kMaxContactPhotoShownBytes is said too large and never decoded. The page answers the rest of the program's
// contact-name look-ups: from the start of a scan until its contacts are read a look-up made on
// a worker thread waits for them, then answers from the index built with them.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/contact_export.h"
#include "foundation/gui/picture_scaling.h"
#include "ui/category_records.h"
#include "ui/detail_item.h"
#include "ui/record_page.h"
#include "ui/record_rows.h"

class TContactNameIndex;
class TQuickThreadPool;
class TContactObject;
class TPendingContactNames;
class TContactParase;
class TSkScrollBox;

class TFormContactFrame : public TRecordPage<TContactObject> {
 public:
  explicit TFormContactFrame(TComponent* owner);
  ~TFormContactFrame() override;
  // The picture being decoded is waited for; none starts after.
  void BeforeDestruction() override;

  TImage* Image3 = nullptr;  // background of the area below the top bar
  TImage* Image2 = nullptr;  // line between the list and the card
  TSkScrollBox* SkSB = nullptr;
  TImage* ImgHead = nullptr;
  TSkLabel* lblUserName = nullptr;
  TSkLabel* lblCompany = nullptr;
  TSkLabel* lblBottom = nullptr;

  void StartScan(const std::string& backup_dir, std::shared_ptr<const TManifestFile> manifest,
                 std::shared_ptr<TScanBudget> budget = nullptr) override;
  int CountDeleted() override;
  int RestoreToDevice(TAMoblieDevice* device) override;
  void SetLanguage(const std::string& language_name) override;
  void Reset() override;

  void lvClick(TObject* sender);
  void SkSBClick(TObject* sender);
  void HideCard();
  // The contact whose card shows (nullptr when hidden), and the card's rows in use.
  const TContactObject* CardContact() const { return card_contact_; }
  std::vector<std::pair<std::string, std::string>> CardRows() const;
  // Name look-ups now waiting for the contacts of the load that runs.
  int NameLookupsWaiting() const;
  // Pictures asked for the card and not yet shown.
  int PhotosPending() const { return photos_pending_; }
  // What the card's picture place shows.
  enum class TCardPhoto { None, Pending, Shown, TooLarge, CannotBeShown };
  TCardPhoto CardPhoto() const { return card_photo_; }

 protected:
  void LoadData() override;
  void LoadEnded() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TContactObject& record) const override;
  int RestoreItem(TContactObject& record) override;
  int ExportItem(TContactObject& record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;

 private:
  // Sets a row's texts from its contact.
  void ShowTexts(TListItem& item, const TContactObject& contact) const;
  void SelectFirst();
  void ShowCard();
  // The card's picture of the contact: its small picture when it was made, else asked for.
  void ShowCardPhoto(const TContactObject& contact);
  void ShowPhotoTile(const std::string& words);
  struct TPhotoMade {
    TGPImage Picture;  // null: it cannot be shown
  };
  void ShowPhotoMade(const TPhotoMade& made);
  void QueuePhoto(const TContactObject& contact);
  // The pictures of the last load's contacts go (a new load, a Reset).
  void ForgetPhotos();
  // The card's caption and value pairs are gathered first, then placed together below `top`
  // (their captions' column as wide as they need); answers where the next text may begin.
  void AddDetailRow(const std::string& value, const std::string& caption, bool space_after = true);
  int PlaceDetailRows(int top);
  struct TCardRow {
    std::string value;
    std::string caption;
    bool space_after = true;
  };
  std::vector<TCardRow> card_rows_;

  std::unique_ptr<TContactParase> source_;
  std::shared_ptr<const TContactNameIndex> names_;  // built with the records
  std::shared_ptr<TPendingContactNames> pending_;   // the names of the load that runs
  std::vector<std::unique_ptr<TContactDetailItem>> detail_rows_;
  std::size_t rows_used_ = 0;
  bool card_shown_ = false;
  const TContactObject* card_contact_ = nullptr;
  std::string zip_caption_ = "Zip";
  std::string birthday_caption_ = "birthday";
  std::string nickname_caption_ = "nickname";
  std::string note_caption_ = "note";
  std::string photo_too_large_ = "Too large to show";
  std::string photo_cannot_show_ = "Cannot be shown";
  // The image database of the last load, the small pictures made of it for the card (or whether
  // one could not be shown), and the pool that reads and decodes them.
  std::string images_path_;
  std::unordered_map<const TContactObject*, TPhotoMade> card_photos_;
  TCardPhoto card_photo_ = TCardPhoto::None;
  std::unique_ptr<TQuickThreadPool> photo_pool_;
  int photos_pending_ = 0;
  struct TToken {};
  std::shared_ptr<TToken> photo_alive_ = std::make_shared<TToken>();
  std::shared_ptr<std::atomic<std::uint64_t>> photo_generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::mutex> photo_decoding_ = std::make_shared<std::mutex>();
  // The contact whose card shows (read by the pool's thread: a request of another is dropped).
  std::shared_ptr<std::atomic<const void*>> photo_wanted_ = std::make_shared<std::atomic<const void*>>(nullptr);
  std::string earlier_name_caption_ = "earlier name";
  TWriteTarget target_;
  std::unique_ptr<TLanguage> export_language_;
  TDocumentExport<TContactExport> doc_;
};

// The index answering name look-ups before any contacts are loaded: every address is its own
// name.
std::shared_ptr<const TContactNameIndex> NoContactNames();
