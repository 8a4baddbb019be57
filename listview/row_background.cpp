/*
 * Picks a row's background colour and picture: the draw step assigns the row to the normal or the
 * second look, and the item's own colour is applied last.
 */
#include "listview/row_background.h"

#include "controls/scroll_bar_drawing.h"
#include "listview/sk_list_view.h"

bool IsOwnRowColor(TColor color) {
  return color != 1 && color != clNone && color != clDefault && color != clBackground;
}

TColor RowBackColor(TSkListView* view, int row_index, TGraphic*& picture, TListItem* item) {
  TkLVSkinItem* skin = view->AllSkinItem();
  const int step = skin->ItemDrawStep();
  // Step 2 makes rows 0, 3 and 6 normal; step -3 gives exactly those rows the second look.
  const bool normal = step >= 0 ? row_index % (step + 1) == 0 : row_index % step != 0;
  TColor colour = view->Color();
  if (normal) {
    picture = skin->ItemPic_BgNormal()->Graphic();
  } else {
    picture = skin->ItemPic_BgNormal2()->Graphic();
    const TColor step_colour = skin->ItemDrawStepColor();
    if (step_colour == clBackground) {
      colour = ChangeColorBrightness(view->Color(), 60);
    } else if (step_colour != clNone) {
      colour = step_colour;
    }
  }
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own != nullptr && IsOwnRowColor(own->RowColor)) colour = own->RowColor;
  return colour;
}
