/*
 * Builds the table of a page and fills it row by row. BuildDocument must run before any row is
 * added, since it creates the body element that AddRowElement appends to; the cell methods then
 * fill the row it returned.
 */
#include "export/table_export.h"

void TTableExportBase::BuildDocument(const std::string& style, const std::string& title) {
  TInfoExportBase::BuildDocument(style, title);
  TableElement = tinyxml_CreateElement(Document, "table");
  TableBodyElement = tinyxml_CreateElement(Document, "tbody");
  tinyxml_Node_LinkEndChild(ContentElement, TableElement);
  SetAttribute(TableElement, "class", "infodetail");
  TXmlElement* head = AddElement(TableElement, "thead");
  TXmlElement* row = AddElement(head, "tr");
  for (const std::string& caption : head_captions_) AddCell(row, caption);
  // Linked last so that the body follows the finished head in the page.
  tinyxml_Node_LinkEndChild(TableElement, TableBodyElement);
}

TXmlElement* TTableExportBase::AddRowElement() {
  TXmlElement* row = AddElement(TableBodyElement, "tr");
  // Tested before the count goes up: count 0 gives "odd", count 1 "even".
  SetAttribute(row, "class", RowCount % 2 == 0 ? "odd" : "even");
  ++RowCount;
  return row;
}

void TTableExportBase::AddCell(TXmlElement* row, std::string_view text) { AddTextElement(row, "td", text); }

void TTableExportBase::AddMultilineCell(TXmlElement* row, std::string_view text) {
  TXmlElement* cell = AddElement(row, "td");
  std::size_t run_start = 0;
  std::size_t breaks = 0;  // line ends seen since the last text
  auto flush_breaks = [&] {
    // Each CR and each LF is a break; pairs of breaks fold into one (CR LF gives one).
    for (std::size_t i = 0; i < (breaks + 1) / 2; ++i) AddElement(cell, "br");
    breaks = 0;
  };
  // Runs one step past the text so that the last line is written without a line end after it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end && text[i] != '\r' && text[i] != '\n') continue;
    if (i > run_start) {
      flush_breaks();
      AddText(cell, text.substr(run_start, i - run_start));
    }
    if (!end) ++breaks;
    run_start = i + 1;
  }
  // Writes the breaks that end the text: "a\n" gives the text and one br.
  flush_breaks();
  if (cell->NoChildren()) AddText(cell, "");
}
