#pragma once
// The contacts page: the contacts of a backup, existing and deleted, in a three-column list
// (name, phone, e-mail) with the selected contact's card beside it; checked contacts are saved
// as "Contacts.html" or written back to a device. The page answers the rest of the program's
// contact-name look-ups: from the start of a scan until its contacts are read a look-up made on
// a worker thread waits for them, then answers from the index built with them.
#include <memory>
#include <string>
#include <vector>

#include "export/contact_export.h"
#include "ui/category_records.h"
#include "ui/detail_item.h"
#include "ui/record_page.h"
#include "ui/record_rows.h"

class TContactNameIndex;
class TContactObject;
class TPendingContactNames;
class TContactParase;
class TSkScrollBox;

class TFormContactFrame : public TRecordPage<TContactObject> {
 public:
  explicit TFormContactFrame(TComponent* owner);
  ~TFormContactFrame() override;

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
  void AddDetailRow(const std::string& value, const std::string& caption, int& top, bool space_after = true);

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
  std::string earlier_name_caption_ = "earlier name";
  TWriteTarget target_;
  std::unique_ptr<TLanguage> export_language_;
  TDocumentExport<TContactExport> doc_;
};

// The index answering name look-ups before any contacts are loaded: every address is its own
// name.
std::shared_ptr<const TContactNameIndex> NoContactNames();
