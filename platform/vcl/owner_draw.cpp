/*
 * Sets up the control's canvas on the item's device context, then passes the item's index,
 * rectangle and decoded state to the callback. Colours and font are set beforehand, so the
 * callback can draw with them as they stand.
 */
#include "platform/vcl/owner_draw.h"

#include "platform/gfx/shapes.h"

namespace {

TOwnerDrawState OwnerDrawStateOf(UINT item_state) {
  TOwnerDrawState state;
  for (int bit = 0; bit <= odComboBoxEdit; ++bit) {
    // Bit n becomes the flag with ordinal n: an item_state of 0x11 yields flags 0 and 4.
    if ((item_state & (1u << bit)) != 0) state += static_cast<TOwnerDrawStateFlag>(bit);
  }
  return state;
}

}  // namespace

void PaintOwnerDrawnItem(TControlCanvas& canvas, TControl& control, const DRAWITEMSTRUCT& item,
                         const TDrawItemProc& draw_item) {
  const TControlCanvasDC item_dc(canvas, item.hDC);
  const TOwnerDrawState state = OwnerDrawStateOf(item.itemState);
  canvas.SetFont(control.Font());
  canvas.Brush()->SetColor(control.Color());
  canvas.Brush()->SetStyle(bsSolid);
  if (item.itemID >= 0 && state.Contains(odSelected)) {
    canvas.Brush()->SetColor(clHighlight);
    canvas.Font()->SetColor(clHighlightText);
  }
  if (item.itemID >= 0) {
    draw_item(item.itemID, item.rcItem, state);
  } else {
    canvas.FillRect(item.rcItem);
  }
  if (state.Contains(odFocused)) ::DrawFocusRect(canvas.Handle(), item.rcItem);
}
