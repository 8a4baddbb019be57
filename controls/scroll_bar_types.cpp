/*
 * One table serves both lookups, by index and by exact name, so its order must match
 * TScrollBarPicture. An index outside the table gives an empty view instead of reading past its
 * end.
 */
#include "controls/scroll_bar_types.h"

namespace {

constexpr std::string_view kPictureNames[kScrollBarPictureCount] = {
    "BtnLeft",  "BtnLeftHot",  "BtnRight",    "BtnRightHot",    "ScrollBgTop",    "ScrollBg",         "ScrollBgBottom",
    "TrackTop", "TrackTopHot", "TrackCenter", "TrackCenterHot", "TrackBottom", "TrackBottomHot",
};

}  // namespace

std::string_view ScrollBarPictureName(int index) {
  return index >= 0 && index < kScrollBarPictureCount ? kPictureNames[index] : std::string_view();
}

int ScrollBarPictureIndex(std::string_view name) {
  for (int i = 0; i < kScrollBarPictureCount; ++i) {
    if (kPictureNames[i] == name) return i;
  }
  return -1;
}
