#pragma once
// The call history page: the calls of a backup, existing and deleted, as a flat table of name,
// phone number, date, direction and duration. Checked calls are saved as "Call Logs.html"; calls
// cannot be written back to a device.
#include <memory>
#include <string>

#include "recovery/display_records.h"
#include "ui/record_page.h"

class TCallHistoryExport;

class TFrameCallHistory : public TRecordPage<TDisplayCallHistory> {
 public:
  explicit TFrameCallHistory(TComponent* owner);
  ~TFrameCallHistory() override;

  void SetLanguage(const std::string& language_name) override;
  int RestoreToDevice(TAMoblieDevice*) override { return 0; }
  int CountDeleted() override;

  // The loaded calls (deleted ones first, then the newest first) and whether their dates count
  // from 1970 (systems below iOS 8) rather than 2001.
  const TDisplayCallHistoryList& Records() const { return *records_; }
  bool IsUnixTime() const { return unix_time_; }

 protected:
  void LoadData() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TDisplayCallHistory& record) const override;
  int ExportItem(TDisplayCallHistory& record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;

 private:
  void AddRows(std::uint8_t mode, const std::string& search_text);
  std::string TypeText(const TDisplayCallHistory& call) const;

  std::shared_ptr<TDisplayCallHistoryList> records_;
  bool unix_time_ = false;
  std::unique_ptr<TCallHistoryExport> exporter_;
  int exported_ = 0;
};

// Whether a call matches a search text: an empty text, or the text (letters compared without
// case) within the call's number, else within its name.
bool CallMatchesSearch(const TDisplayCallHistory& call, const std::string& search_text);
