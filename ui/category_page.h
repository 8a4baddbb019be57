#pragma once
// The data page of one category built on the page template: a three-column list (title, date,
// content) of the category's records, existing and deleted, filtered, searched, checked,
// exported and, where the category allows it, written back to a device.
#include <memory>
#include <string>
#include <vector>

#include "ui/category_records.h"
#include "ui/page_template.h"

class TCategoryPage : public TRestoreFrameTemplate {
 public:
  TCategoryPage(TComponent* owner, int category);
  ~TCategoryPage() override;

  int Category() const { return category_; }
  int GetDeletedCount() override;
  int RestoreToDevice(TAMoblieDevice* device) override;
  // The device name the message and WhatsApp exports are titled with.
  void SetDeviceName(const std::string& name) { device_name_ = name; }

 protected:
  void LoadData() override;
  void FillList() override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(void* record) override;
  int RestoreItem(void* record) override;
  int ExportItem(void* record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;

 private:
  struct TRowRecord {
    int index;
    TCategoryRow row;         // made on the load thread, so filling the list only copies
    std::string search_text;  // title, date and content, lower case
    bool checked = true;      // kept while a filter hides the row
  };
  void AddRows(std::uint8_t mode, const std::string& search_text);

  int category_;
  std::unique_ptr<TCategoryRecords> records_;
  std::vector<TRowRecord> rows_;
  std::string device_name_;
  std::string udid_;
  int export_failures_ = 0;
};
