#pragma once
// A data page whose rows each show one record of the type `Record`: the page template's record
// work typed, and the steps every such page takes when a filter rebuilds its rows. The rows
// carry their records; the page owns them. `Page` is the page template or a page base built on
// it (the thumbnail grid).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "listview/items_bracket.h"
#include "listview/list_item.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "ui/page_template.h"

template <class Record, class Page = TRestoreFrameTemplate>
class TRecordPage : public Page {
 public:
  using Page::Page;

 protected:
  // Whether the record is marked deleted.
  virtual bool IsDeleted(const Record& record) const = 0;
  // Per-record work of a device write and an export (on the recovery thread): 0 when done, else a
  // failure. The template's write and export do nothing.
  virtual int RestoreItem(Record&) { return 0; }
  virtual int ExportItem(Record&) { return 0; }
  // The icon of a record's row (see DeletedMarkIcon).
  virtual int RecordIcon(const Record& record) const { return this->DeletedMarkIcon(IsDeleted(record)); }

  // The record a row shows: null for a group row and a row without one.
  static Record* RecordOf(TListItem* item) {
    if (item == nullptr || IsGroupItem(item)) return nullptr;
    return static_cast<Record*>(item->Data());
  }

  // Whether the filter mode lets the record through (a record a stopped fill did not list never
  // shows).
  bool Shows(std::uint8_t mode, const Record& record) const {
    return Kept(record) && FilterShows(mode, IsDeleted(record));
  }
  // Whether the page keeps the record: every record of the load, unless a stop cut the load's fill
  // (then those it listed).
  bool Kept(const Record& record) const { return !kept_ || kept_->contains(&record); }
  // Of `records` (records, or pointers to them), those the page keeps and that are deleted.
  template <class Records>
  int CountKeptDeleted(const Records& records) const {
    int count = 0;
    for (const auto& entry : records) {
      const Record& record = Deref(entry);
      if (Kept(record) && IsDeleted(record)) ++count;
    }
    return count;
  }

  // The check marks stay with the records while a filter rebuilds the rows: every row's check
  // mark goes into its record's Checked.
  void KeepRowChecks() {
    TSkListView* lv = this->lv;
    for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
      TkListItem* item = lv->AllItems.GetItem(i);
      if (Record* record = RecordOf(item); record != nullptr) record->Checked = GetItemChecked(item);
    }
  }

  // A load's list (the page's FillList): every record checked, then the rows of the filter of
  // all. Each record is checked as its row is added, and that filter looks at no record (see
  // KeepChecksAndFilter): the first rows come without a walk over the records before them, and
  // the walk goes on a slice at a time with the rows.
  void ListLoadedRecords() {
    checks_all_ = true;
    const TScopeExit done([this] { checks_all_ = false; });
    this->ApplyFilter(kFilterAll, "");
  }

  // The first steps of a filter's rebuild: the rows' check marks kept, then the records of
  // `records` (records, or pointers to them), in their order, that the filter mode lets through
  // and, for a search text, `matches` takes (without one, as at every load, no record's texts
  // are looked at: 100,000 notes would keep the window a tenth of a second). When every record
  // shows (the filter of all, no search, no cut fill's records kept) none is looked at at all.
  template <class Records, class Matches>
  std::vector<Record*> KeepChecksAndFilter(Records& records, std::uint8_t mode, const std::string& search_text,
                                           Matches matches) {
    KeepRowChecks();
    const bool searched = !search_text.empty();
    const bool all = mode == kFilterAll && !searched && !kept_;
    std::vector<Record*> shown;
    shown.reserve(records.size());
    for (auto& entry : records) {
      Record& record = Deref(entry);
      if (all || (Shows(mode, record) && (!searched || matches(record)))) shown.push_back(&record);
    }
    return shown;
  }

  // The rest of the rebuild: the list emptied, then one row for each record of `shown`, its texts
  // set by `fill(row, record)`, carrying its record, the record's icon and its check mark (at a
  // load, ListLoadedRecords, the record is checked first);
  // `first_added` (when set) runs once the first row is there. At a load the rows come a slice
  // at a time (see BeginRowFill), so `fill` must hold nothing of its caller's but `this`.
  template <class Fill>
  void ShowRows(std::vector<Record*> shown, Fill fill, std::function<void()> first_added = {}) {
    TSkListView* lv = this->lv;
    InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
    auto rows = std::make_shared<const std::vector<Record*>>(std::move(shown));
    fill_records_ = rows;
    this->BeginRowFill({rows->size(),
                        [this, rows, fill, check = checks_all_](std::size_t index) {
                          Record* record = (*rows)[index];
                          if (check) record->Checked = true;
                          TListItem* row = this->lv->Items()->Add();
                          fill(*row, *record);
                          row->SetData(record);
                          this->ShowRecordIcon(row);
                          SetItemChecked(row, record->Checked);
                        },
                        std::move(first_added)});
  }

 private:
  static Record& Deref(Record& record) { return record; }
  static const Record& Deref(const Record& record) { return record; }
  template <class Pointer>
  static Record& Deref(const Pointer& pointer) {
    return *pointer;
  }

  void KeepFilledRows(std::size_t listed) override {
    if (!fill_records_) return;
    const std::vector<Record*>& rows = *fill_records_;
    kept_.emplace(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(listed, rows.size())));
  }
  void ForgetCutFill() override { kept_.reset(); }

  // The records of the last rebuild's rows, in their order; the records a stopped fill listed.
  std::shared_ptr<const std::vector<Record*>> fill_records_;
  std::optional<std::unordered_set<const Record*>> kept_;
  // Whether the rows ShowRows begins check their records (a load's, ListLoadedRecords).
  bool checks_all_ = false;

  bool RowRecordDeleted(TListItem& row) final {
    const Record* record = RecordOf(&row);
    return record != nullptr && IsDeleted(*record);
  }
  int RowRecordIcon(TListItem& row) final {
    const Record* record = RecordOf(&row);
    return record != nullptr ? RecordIcon(*record) : row.ImageIndex();
  }
  int SaveCheckedRecords(bool to_device) final {
    // Taken on the window's thread a piece at a time: a deque grows there by small blocks, where a
    // vector of 100,000 records would now and then move whole into fresh memory in one piece.
    std::deque<Record*> records;
    this->CheckedRecordRows([&](TListItem& row) { records.push_back(RecordOf(&row)); });
    return this->SaveEach(to_device, records.size(), [&](std::size_t i) {
      Record& record = *records[i];
      return to_device ? RestoreItem(record) : ExportItem(record);
    });
  }
};
