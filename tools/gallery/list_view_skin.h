#pragma once
// The results page's list-view skin (FrameHoardexShowForm/lv.*) loaded into a skinned list view:
// its item pictures and header pictures, at the screen's scale. Missing pictures are left out.
class TSkListView;

void LoadListViewSkin(TSkListView* view, int scale = 1);
