#pragma once
// TStringValueList: a sorted list of name=value lines whose lookups compare the name part only
// (ASCII case ignored), so a line is found by its name whatever its value. An item keeps its own
// cell kinds in one, with "," as its line break ("2=7,4=9,").
#include <memory>
#include <string>
#include <string_view>

#include "platform/vcl/string_list.h"

class TStringValueList : public TStringList {
 public:
  TStringValueList();

  // Replaces line `index` (keeping its object) and moves it to its sorted place; the list's index
  // error for a position outside the list.
  void Put(int index, const std::string& text) override;
  // The sorted search by name.
  int IndexOfName(std::string_view name) const;
  // Splits at the line break the list uses.
  void SetText(std::string_view text) override;

 protected:
  int CompareStrings(std::string_view a, std::string_view b) const override;
};

// An item's list of cell kinds: sorted, "," as its line break.
std::unique_ptr<TStringValueList> NewColumnValues();
