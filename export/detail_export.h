#pragma once
// Pages that write one block of captioned values per record:
//   <div class="detail"><dl><dt>heading</dt>
//     <dd><span>caption</span><cite>value</cite></dd> ...
//   </dl></div>
#include <string_view>

#include "export/export_base.h"

class TDetailExportBase : public TInfoExportBase {
 public:
  // Appends a dd with a span (caption) and a cite (value) to the current list.
  void AddDetailRow(std::string_view value, std::string_view caption);
  // The same with a value of several lines (separated by line feeds), each line break a br.
  void AddDetailLinesRow(std::string_view value, std::string_view caption);

 protected:
  TDetailExportBase() = default;
  // Appends a div of class "detail" with a dl to the content div and a dt with the heading
  // to the dl; the dl becomes the current list.
  void AddDetailBlock(std::string_view heading);

  TXmlElement* CurrentList = nullptr;
};
