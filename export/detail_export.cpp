/*
 * Appends records as definition lists, with CurrentList as the shared state: AddDetailBlock must
 * run before the first row, and each further call directs the rows that follow into a new block.
 */
#include "export/detail_export.h"

void TDetailExportBase::AddDetailRow(std::string_view value, std::string_view caption) {
  TXmlElement* row = AddElement(CurrentList, "dd");
  AddTextElement(row, "span", caption);
  AddTextElement(row, "cite", value);
}

void TDetailExportBase::AddDetailLinesRow(std::string_view value, std::string_view caption) {
  TXmlElement* row = AddElement(CurrentList, "dd");
  AddTextElement(row, "span", caption);
  AddLinesElement(row, "cite", value);
}

void TDetailExportBase::AddDetailBlock(std::string_view heading) {
  TXmlElement* detail = AddElement(ContentElement, "div");
  SetAttribute(detail, "class", "detail");
  CurrentList = AddElement(detail, "dl");
  AddTextElement(CurrentList, "dt", heading);
}
