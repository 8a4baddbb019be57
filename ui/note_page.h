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
  // content, as shown (NoteShownTitle, NoteShownText) on one line: a note of the old database
  // with its line breaks removed, a note of the note store with each one a blank.
  static std::string ListTitle(const TNotesObject& note, const TNoteObjectWords& words = {});
  static std::string ListContent(const TNotesObject& note, const TNoteObjectWords& words = {});
  static std::string ListDate(const TNotesObject& note);
  // The tip of a note's content cell where the cell cuts it: a note store's text with its lines
  // (at most kTipLines of them and kTipCharacters, "…" where it goes on); "" for the old
  // database's notes, whose tip is the cell's text.
  static std::string ContentTip(const TNotesObject& note, const TNoteObjectWords& words = {});
  static constexpr std::size_t kTipLines = 15;
  static constexpr std::size_t kTipCharacters = 600;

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
  // Sets a row's texts from its note.
  void ShowTexts(TListItem& item, const TNotesObject& note) const;
  void SelectFirst();
  void ShowDetail();
  void AddDetail(const std::string& value, const std::string& caption, int& top);

  std::unique_ptr<TNotesParase> source_;
  std::vector<std::unique_ptr<TContactDetailItem>> detail_items_;
  bool detail_shown_ = false;
  const TNotesObject* detail_note_ = nullptr;
  std::string title_caption_ = "Title";
  std::string content_caption_ = "Content";
  TNoteObjectWords object_words_;
  TWriteTarget target_;
  std::unique_ptr<TLanguage> export_language_;
  TDocumentExport<TNoteExport> doc_;
};
