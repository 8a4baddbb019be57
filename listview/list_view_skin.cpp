/*
 * Fills a list view's item, group and header parts with skin pictures by walking three name
 * tables, then hands both scroll bars to LoadBarSkin. A name's place in its table is the index its
 * picture gets in the part, so reordering a table moves pictures to other slots without any error.
 * One TPicture is loaded again for each name and passed on with SetPicture; a name that does not
 * load skips that call, so its slot keeps what it had.
 */
#include "listview/list_view_skin.h"

#include <iterator>
#include <string>

#include "controls/skin_pictures.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/graphic.h"

namespace {

// The item pictures in the part's index order (0 .. 15).
const char* const kItemPictures[] = {
    "ComboBoxBtnNormalImage", "ComboBoxBtnHoverImage", "ComboBoxBtnDownImage", "ItemPic_BgSelect",
    "ItemPic_BgNormal",       "ItemPic_BgHover",       "ButtonNormalImage",    "ButtonHoverImage",
    "ButtonDownImage",        "StarLight",             "StarGray",             "StarHalf",
    "ProgressImage",          "ItemPic_CheckBox",      "ItemPic_UnCheckBox",   "ItemPic_BgNormal2"};
// Stops the build when the table and the count in the header disagree; it does not notice two
// names that have changed places.
static_assert(std::size(kItemPictures) == kListViewItemPictureCount);
const char* const kGroupPictures[] = {"GroupUpImage",   "GroupUpHoverImage",   "GroupUpPressImage", "GroupDownImage",
                                      "GroupDownHoverImage", "GroupDownPressImage", "GroupPic_Bg",       "GroupPic_BgHover",
                                      "GroupPic_BgSelect"};
static_assert(std::size(kGroupPictures) == kListViewGroupPictureCount);
const char* const kHeaderPictures[] = {"HeaderHoverImage", "HeaderPressImage", "HeaderBackGround",
                                       "HeaderChecked",    "HeaderUnChecked",  "HeaderDividingPic"};
static_assert(std::size(kHeaderPictures) == kListViewHeaderPictureCount);

}  // namespace

void LoadListViewSkin(TSkListView* view, int scale, const std::string& prefix) {
  TPicture picture;
  for (int i = 0; i < static_cast<int>(std::size(kItemPictures)); ++i) {
    // With the default prefix, i = 3 asks for
    // "FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgSelect".
    if (LoadSkinPicture(picture, prefix + "AllSkinItem." + kItemPictures[i], scale)) {
      view->AllSkinItem()->SetPicture(i, &picture);
    }
  }
  for (int i = 0; i < static_cast<int>(std::size(kGroupPictures)); ++i) {
    if (LoadSkinPicture(picture, prefix + "AllSkinGroup." + kGroupPictures[i], scale)) {
      view->AllSkinGroup()->SetPicture(i, &picture);
    }
  }
  for (int i = 0; i < static_cast<int>(std::size(kHeaderPictures)); ++i) {
    if (LoadSkinPicture(picture, prefix + "AllSkinHeader." + kHeaderPictures[i], scale)) {
      view->AllSkinHeader()->SetPicture(i, &picture);
    }
  }
  LoadBarSkin(view->AllSkinVertScroll(), prefix + "AllSkinVertScroll", scale);
  LoadBarSkin(view->AllSkinHorzScroll(), prefix + "AllSkinHorzScroll", scale);
}
