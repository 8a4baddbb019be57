#pragma once
// The zebra look of the rows: which rows take the view's Color and the normal row picture, and
// which the step colour and the second picture (AllSkinItem's ItemDrawStep); an item's own
// RowColor wins.
#include "listview/list_view_types.h"

class TGraphic;

// The background colour of row `row_index` (the item may be null); `picture` gets the row
// picture (possibly an empty one).
TColor RowBackColor(TSkListView* view, int row_index, TGraphic*& picture, TListItem* item);
// Whether an own row colour stands for a colour (clDefault, clNone, 1 and clBackground do not).
bool IsOwnRowColor(TColor color);
