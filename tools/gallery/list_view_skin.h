#pragma once
// The results page's list-view skin (FrameHoardexShowForm/lv.*) loaded into a skinned list view:
// its item, group, header and scroll-bar pictures, at the screen's scale. Missing pictures are
// left out.
class TSkListView;

// The group pictures of the skin (the group part's pictures 0 .. 8).
constexpr int kListViewGroupPictureCount = 9;

void LoadListViewSkin(TSkListView* view, int scale = 1);
