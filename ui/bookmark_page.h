#pragma once
// The Safari bookmarks page: the bookmarks, history entries and open pages of a backup, existing
// and deleted, listed by title and URL; checked ones are saved as "Bookmark.html" or written
// back to a device.
#include <memory>
#include <string>

#include "export/bookmark_export.h"
#include "ui/category_records.h"
#include "ui/record_page.h"
#include "ui/record_rows.h"

class TBookmarkObject;
class TBookmarkParase;

class TFormBookmarkFrame : public TRecordPage<TBookmarkObject> {
 public:
  explicit TFormBookmarkFrame(TComponent* owner);
  ~TFormBookmarkFrame() override;

  int CountDeleted() override;
  int RestoreToDevice(TAMoblieDevice* device) override;

 protected:
  void LoadData() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TBookmarkObject& record) const override;
  int RestoreItem(TBookmarkObject& record) override;
  int ExportItem(TBookmarkObject& record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;

 private:
  // Sets a row's texts from its bookmark.
  void ShowTexts(TListItem& item, const TBookmarkObject& bookmark) const;
  void SelectFirst();

  std::unique_ptr<TBookmarkParase> source_;
  TWriteTarget target_;
  std::unique_ptr<TLanguage> export_language_;
  TDocumentExport<TBookmarkExport> doc_;
};
