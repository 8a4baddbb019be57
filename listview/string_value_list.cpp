/*
 * Keeps name=value lines in order of their names. CompareStrings cuts both texts at the separator
 * before the base list compares them. Adding, replacing and IndexOfName rest on that compare, so
 * the list must stay sorted.
 */
#include "listview/string_value_list.h"

#include "listview/scope_exit.h"

namespace {

std::string_view NamePart(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

}  // namespace

TStringValueList::TStringValueList() { SetSorted(true); }

int TStringValueList::CompareStrings(std::string_view a, std::string_view b) const {
  return TStringList::CompareStrings(NamePart(a, NameValueSeparator()), NamePart(b, NameValueSeparator()));
}

void TStringValueList::Put(int index, const std::string& text) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // One change notice around the whole replacement.
  BeginUpdate();
  TScopeExit done([this] { EndUpdate(); });
  // Read before Delete takes the line away; adding again lets a changed name find its new place.
  TObject* object = GetObject(index);
  Delete(index);
  AddObject(text, object);
}

int TStringValueList::IndexOfName(std::string_view name) const {
  int index = 0;
  return Find(name, index) ? index : -1;
}

void TStringValueList::SetText(std::string_view text) {
  const std::string& separator = LineBreak();
  if (separator.empty() || separator == "\r\n") {
    TStringList::SetText(text);
    return;
  }
  BeginUpdate();
  TScopeExit done([this] { EndUpdate(); });
  Clear();
  // With "," as separator, "2=7,4=9," yields 2=7, then 4=9; start is then 8, the text's size, so
  // the closing separator adds no empty line.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    Add(std::string(text.substr(start, end - start)));
    start = end + separator.size();
  }
}

std::unique_ptr<TStringValueList> NewColumnValues() {
  auto list = std::make_unique<TStringValueList>();
  list->SetLineBreak(",");
  return list;
}
