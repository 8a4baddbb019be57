#pragma once
// A thumbnail grid page whose cells each show one record of the type `Record` (a photo, a
// video): the grid's record work typed. A record has the fields the grid shows and keeps
// (FileName, ImageIndex, Checked, Deleted); the page says where its records are, how a
// record's thumbnail is read and how a record is saved.
#include <functional>
#include <string>

#include "ui/record_page.h"
#include "ui/thumbnail_grid_page.h"

template <class Record>
class TGridRecordPage : public TRecordPage<Record, TThumbnailGridPage> {
 public:
  using TRecordPage<Record, TThumbnailGridPage>::TRecordPage;

 protected:
  // The index-th record of the page's finder (index below RecordCount).
  virtual Record* RecordAt(int index) const = 0;
  // The work that gives a record's thumbnail on the pool thread for the request it is given
  // (the box, the screen's scale read on the main thread when the request is queued); empty
  // when there is nothing to read. Made on the main thread: it must copy what it needs of the
  // record.
  virtual TThumbnailSource ThumbnailSource(const Record& record) const = 0;
  // Saves the record into the folder under its safe name: true when it was saved.
  virtual bool SaveRecord(const Record& record, const TTargetFolder& folder) const = 0;

  bool IsDeleted(const Record& record) const final { return record.Deleted; }
  // The grid's records are exported, never written to a device.
  int ExportItem(Record& record) final {
    return this->ExportRecord(record.FileName,
                              [&](const TTargetFolder& folder) { return SaveRecord(record, folder); });
  }

 private:
  static TGridRecord Describe(Record& record) {
    TGridRecord described{&record.FileName, &record.ImageIndex, &record.Checked, record.Deleted};
    // A record that says what its cell shows (a Live Photo's movie).
    if constexpr (requires { record.Caption; })
      if (!record.Caption.empty()) described.Caption = &record.Caption;
    if constexpr (requires { record.NotChecked; }) described.NotChecked = record.NotChecked;
    return described;
  }
  static Record& RowRecord(TListItem& row) { return *TRecordPage<Record, TThumbnailGridPage>::RecordOf(&row); }

  TGridRecord DescribeRecord(int index) const final { return Describe(*RecordAt(index)); }
  TGridRecord DescribeRow(TListItem& row) const final { return Describe(RowRecord(row)); }
  void CarryRecord(TListItem& row, int index) const final { row.SetData(RecordAt(index)); }
  TThumbnailSource RowThumbnailSource(TListItem& row) const final {
    return ThumbnailSource(RowRecord(row));
  }
  bool SaveRowRecord(TListItem& row, const TTargetFolder& folder) const final {
    return SaveRecord(RowRecord(row), folder);
  }
};
