#pragma once
// The compares of the list views' sorts, in the form the control's sort calls them: below 0 when
// the first item goes first.
#include <cstdint>
#include <string>

#include "listview/list_view_types.h"

// Captions as the system's locale compare orders them: letters without regard to case first, on
// a tie the lower-case letter first.
int CompareCaptions(const std::string& a, const std::string& b);
// The default compare of the items' own skinned list view.
int DefaultCompareCallback(TListItem* item1, TListItem* item2, std::intptr_t data);
// Other list views: their OnCompare, else the captions.
int LibraryCompareCallback(TListItem* item1, TListItem* item2, std::intptr_t data);
// The total order of the rows when group rows are laid out: groups in ascending id, each group
// row before its members, the members in their present order.
int GroupRowsCompare(TListItem* item1, TListItem* item2, std::intptr_t data);
// A store sort is under way, and its compare applied to two items (0 without one).
bool SortInProgress();
int CompareWithCurrentSort(TListItem* item1, TListItem* item2);
