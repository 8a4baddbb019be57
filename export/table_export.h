#pragma once
// Pages that write their records as the rows of one table: a head row of captions, then one
// row per record with the classes "odd" and "even" in turn (the first row is "odd").
#include <string>
#include <string_view>
#include <vector>

#include "export/export_base.h"

class TTableExportBase : public TInfoExportBase {
 public:
  TXmlElement* TableElement = nullptr;
  TXmlElement* TableBodyElement = nullptr;
  int RowCount = 0;

 protected:
  // `head_captions` are the captions of the head row; the exporter's constructor calls
  // Create(style, title) afterwards.
  explicit TTableExportBase(std::vector<std::string> head_captions) : head_captions_(std::move(head_captions)) {}
  void BuildDocument(const std::string& style, const std::string& title) override;

  // Appends a row to the table body with its odd/even class and counts it.
  TXmlElement* AddRowElement();
  // Appends a cell with one text.
  void AddCell(TXmlElement* row, std::string_view text);
  // Appends a cell whose text is split at each carriage return and line feed by line breaks,
  // two breaks in a row folded into one.
  void AddMultilineCell(TXmlElement* row, std::string_view text);

 private:
  std::vector<std::string> head_captions_;
};
