#pragma once
// The notes page: the notes of a backup, existing and deleted, in a three-column list (title,
// date, content) with the selected note's title and text in a pane beside it; checked notes are
// saved as "Notes.html" or written back to a device.
#include <memory>
#include <string>
#include <vector>

#include "export/note_export.h"
#include "ui/category_records.h"
#include "ui/detail_item.h"
#include "ui/record_page.h"
#include "ui/record_rows.h"

class TNotesObject;
class TNotesParase;
class TSkScrollBox;

class TFormNoteFrame : public TRecordPage<TNotesObject> {
 public:
  explicit TFormNoteFrame(TComponent* owner);
  ~TFormNoteFrame() override;

  TImage* Image3 = nullptr;  // background of the area below the top bar
  TImage* Image2 = nullptr;  // line between the list and the pane
  TSkScrollBox* SkSB = nullptr;
  TSkLabel* lblBottom = nullptr;

  int CountDeleted() override;
  int RestoreToDevice(TAMoblieDevice* device) override;
  void SetLanguage(const std::string& language_name) override;
  void Reset() override;

  // A click in the list: a click on empty space keeps the selected row; another row shows its
  // note in the pane.
  void lvClick(TObject* sender);
  void HideDetail();
  // The note whose detail the pane shows (nullptr when hidden).
  const TNotesObject* DetailNote() const { return detail_note_; }
  const std::vector<std::unique_ptr<TContactDetailItem>>& DetailItems() const { return detail_items_; }

  // The texts of a note's row: title, date ("yyyy-m-d hh:nn", empty when unknown) and
  // content, markup taken out and line breaks removed.
  static std::string ListText(const std::string& text);
  static std::string ListDate(const TNotesObject& note);

 protected:
  void LoadData() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TNotesObject& record) const override;
  int RestoreItem(TNotesObject& record) override;
  int ExportItem(TNotesObject& record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;

 private:
  void AddItem(TNotesObject& note);
  void SelectFirst();
  void ShowDetail();
  void AddDetail(const std::string& value, const std::string& caption, int& top);

  std::unique_ptr<TNotesParase> source_;
  std::vector<std::unique_ptr<TContactDetailItem>> detail_items_;
  bool detail_shown_ = false;
  const TNotesObject* detail_note_ = nullptr;
  std::string title_caption_ = "Title";
  std::string content_caption_ = "Content";
  TWriteTarget target_;
  std::unique_ptr<TLanguage> export_language_;
  TDocumentExport<TNoteExport> doc_;
};
