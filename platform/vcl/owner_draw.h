#pragma once
// Painting one owner-drawn item (CN_DRAWITEM) of a list box or combo box: the control's canvas
// borrows the item's device context, takes the control's font and colour (the highlight colours
// for a selected item), lets draw_item paint the item (an empty list: the rectangle is filled)
// and draws the focus rectangle over a focused item.
#include <functional>

#include "platform/vcl/std_ctrls.h"

using TDrawItemProc = std::function<void(int index, TRect rect, TOwnerDrawState state)>;

void PaintOwnerDrawnItem(TControlCanvas& canvas, TControl& control, const DRAWITEMSTRUCT& item,
                         const TDrawItemProc& draw_item);
