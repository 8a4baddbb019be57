#pragma once
// The program's list-view skin (the results page's "lv" pictures) loaded into a skinned list
// view: its item, group, header and scroll-bar pictures, at the screen's scale unless another
// is asked for. Missing pictures are left out.
#include <string>

#include "controls/skin_pictures.h"

class TSkListView;

// How many pictures each skin part holds (its pictures 0 .. count - 1).
constexpr int kListViewItemPictureCount = 16;
constexpr int kListViewGroupPictureCount = 9;
constexpr int kListViewHeaderPictureCount = 6;

// The skin's picture prefix: "<form>/lv.".
inline constexpr char kListViewSkin[] = "FrameHoardexShowForm/lv.";

void LoadListViewSkin(TSkListView* view, int scale = kScreenScale, const std::string& prefix = kListViewSkin);
