// Every picture of the data pages and of the options menu is drawn from the skin's picture for
// the screen's scale and lands on device pixels: at scale 1 the plain file, at scale 2 the @2x
// file, each fully opaque pixel of it found one for one on the screen (a plain picture doubled
// would show its anti-aliased edges as 2 x 2 blocks of one colour). The rows' check boxes and
// icons, the group rows' and the header's check boxes, the photo and video grids' check boxes
// and the menu's icons are looked at, on a screen of each scale (a process of its own each).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/sk_label.h"
#include "controls/sk_menu_ctrl.h"
#include "controls/sk_skin_menu.h"
#include "controls/skin_pictures.h"
#include "foundation/flags.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "listview/skin_parts.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/menus.h"
#include "platform/win/paint.h"
#include "recovery/data_category.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ui/results_page_host.h"
#include "tests/ui/scaled_screen.h"
#include "tools/backupcontent/backup_content.h"
#include "ui/category_records.h"
#include "ui/main_form.h"
#include "ui/results_page.h"

namespace {

// A skin picture as a screen of its scale shows it: its device pixels and which are opaque
// (only those come out the same over any background).
struct TScreenPicture {
  std::string name;
  int width = 0;  // device pixels
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
  std::vector<bool> opaque;
};

// The skin picture `name` at the scale: the opaque pixels of a picture drawn on its own. A strip
// of icons `icon_width` wide gives its icon `icon` as an image list holds it: drawn over the
// strip's background colour, of which only the pixels that differ from that colour are kept.
TScreenPicture SkinPictureAt(const std::string& name, int scale, int icon = 0, int icon_width = 0,
                             TColor background = clNone) {
  TScreenPicture out;
  out.name = name + (icon_width > 0 ? " #" + std::to_string(icon) : "");
  TPicture picture;
  if (!LoadSkinPicture(picture, name, scale)) {
    ADD_FAILURE() << name << " is missing";
    return out;
  }
  EXPECT_EQ(picture.Graphic()->PictureScale(), scale) << name;
  TBitmap bitmap;
  const bool over_background = background != clNone;
  if (over_background) {
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetScale(scale);
    bitmap.SetSize(picture.Width(), picture.Height());
    bitmap.Canvas()->Brush()->SetColor(background);
    bitmap.Canvas()->FillRect({0, 0, picture.Width(), picture.Height()});
    bitmap.Canvas()->Draw(0, 0, picture.Graphic());
  } else {
    bitmap.Assign(picture.Graphic());
  }
  const bool alpha = !over_background && bitmap.PixelFormat() == pf32bit && bitmap.AlphaFormat() != afIgnored;
  const std::uint32_t key = OpaquePixel(ColorToRGB(background)) & 0xFFFFFF;
  const int from = icon_width > 0 ? icon * icon_width * scale : 0;
  out.width = icon_width > 0 ? icon_width * scale : bitmap.PixelWidth();
  out.height = bitmap.PixelHeight();
  for (int y = 0; y < out.height; ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < out.width; ++x) {
      const std::uint32_t p = from + x < bitmap.PixelWidth() ? row[from + x] : 0;
      out.pixels.push_back(p & 0xFFFFFF);
      out.opaque.push_back(over_background ? (p & 0xFFFFFF) != key : !alpha || (p >> 24) == 0xFF);
    }
  }
  return out;
}

// Whether the picture has detail finer than a logical pixel (at scale 2: not its plain picture
// doubled); else a screen that shows it cannot be told from one that doubles the plain picture.
bool HasDeviceDetail(const TScreenPicture& picture) {
  for (int y = 0; y + 1 < picture.height; y += 2) {
    for (int x = 0; x + 1 < picture.width; x += 2) {
      const std::size_t at = static_cast<std::size_t>(y) * picture.width + x;
      const std::size_t below = at + picture.width;
      if (!picture.opaque[at] || !picture.opaque[at + 1] || !picture.opaque[below] || !picture.opaque[below + 1])
        continue;
      const std::uint32_t p = picture.pixels[at];
      if (picture.pixels[at + 1] != p || picture.pixels[below] != p || picture.pixels[below + 1] != p) return true;
    }
  }
  return false;
}

// The pixels a window of the screen shows: the back buffer of a control's top-level window.
class TShownPixels {
 public:
  explicit TShownPixels(TControl* control) : control_(control) {
    TWinControl* window = nullptr;
    for (TControl* c = control; c != nullptr; c = c->Parent()) {
      if (auto* w = dynamic_cast<TWinControl*>(c)) window = w;
    }
    top_ = GetAncestor(window->Handle(), GA_ROOT);
    GetWindowRect(top_, &top_rect_);
    buffer_ = GetWindowBackBuffer(top_);
    scale_ = buffer_ != nullptr ? buffer_->Scale() : 1;
  }
  int Scale() const { return scale_; }

  // Whether the picture shows, every opaque pixel of it, at some place of a rectangle of the
  // control's client area (logical pixels); the place is given in device pixels of the control.
  bool Shows(const TScreenPicture& picture, const TRect& client, TPoint* where = nullptr) const {
    if (buffer_ == nullptr || picture.width == 0) return false;
    const TPoint origin = control_->ClientToScreen({0, 0});
    const int left = (origin.X - top_rect_.Left) * scale_, top = (origin.Y - top_rect_.Top) * scale_;
    const int x0 = std::max(0, left + client.Left * scale_), y0 = std::max(0, top + client.Top * scale_);
    const int x1 = std::min(buffer_->Width(), left + client.Right * scale_) - picture.width;
    const int y1 = std::min(buffer_->Height(), top + client.Bottom * scale_) - picture.height;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (ShowsAt(picture, x, y)) {
          if (where != nullptr) *where = TPoint{x - left, y - top};
          return true;
        }
      }
    }
    return false;
  }

 private:
  bool ShowsAt(const TScreenPicture& picture, int x, int y) const {
    for (int py = 0; py < picture.height; ++py) {
      const std::uint32_t* row = buffer_->Row(y + py) + x;
      for (int px = 0; px < picture.width; ++px) {
        const std::size_t at = static_cast<std::size_t>(py) * picture.width + px;
        if (picture.opaque[at] && (row[px] & 0xFFFFFF) != picture.pixels[at]) return false;
      }
    }
    return true;
  }

  TControl* control_;
  HWND top_ = nullptr;
  TRect top_rect_;
  TSurfacePtr buffer_;
  int scale_ = 1;
};

class PictureScaleTest : public VclTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    const bool scaled = UseScaledHeadlessScreen(GetParam());
    VclTest::SetUp();
    if (!scaled) GTEST_SKIP() << "this process drew on a screen of another scale already";
  }
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
  }
  // A skin picture at the test's scale; at scale 2 one that a doubled plain picture cannot pass for.
  TScreenPicture Picture(const std::string& name, int icon = 0, int icon_width = 0, TColor background = clNone) {
    TScreenPicture picture = SkinPictureAt(name, GetParam(), icon, icon_width, background);
    if (GetParam() == 2) {
      EXPECT_TRUE(HasDeviceDetail(picture)) << picture.name << " is its plain picture doubled";
    }
    return picture;
  }
};

constexpr char kListSkin[] = "FrameHoardexShowForm/lv.";
constexpr int kRecordIconSize = 18;
// The colour of the pages' record area, over which their icon strips are cut.
constexpr TColor kRecordAreaColor = static_cast<TColor>(0x29241E);

// A data page and what its list shows: the strip of its rows' icons (none on the photo and video
// grids) and how many icons the strip holds, and whether group rows with a check box are shown.
struct TPageCase {
  TDataCategory category;
  const char* icons;
  int icon_count;
  bool groups;
};

constexpr TPageCase kPages[] = {
    {dcPhoto, "", 0, false},
    {dcVideo, "", 0, false},
    {dcMessage, "FrameSMS/ImagelistIcon", 5, true},
    {dcContact, "FormContactFrame/ImgListIco", 2, false},
    {dcCallLog, "FrameCallHistory/ImagelistIcon", 2, false},
    {dcWhatsApp, "FrameWhatsApp/ImgListIco", 2, true},
    {dcNotes, "FormNoteFrame/ImgListIco", 2, false},
    {dcCalendar, "FrameCalendar/ImagelistIcon", 2, false},
    {dcReminder, "FrameRemider/ImagelistIcon", 2, false},
    {dcBookmark, "FormBookmarkFrame/ImgListIco", 2, false},
};

TEST_P(PictureScaleTest, EveryDataPageDrawsItsListPicturesFromTheScreensScale) {
  const ScopedTempFolder root;
  const std::string backup = root.Path() + "backup/";
  WriteWholeBackup(backup, TManifestKind::ManifestDb);
  ScanAbortFlag = 0;
  const TResultsPageHost host = ShowResultsPage();
  TForm* form = host.form;
  auto* results = host.page;
  results->Scan(backup, false);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return results->ShowsResults(); }));
  Settle();

  const TScreenPicture boxes[] = {Picture(std::string(kListSkin) + "AllSkinItem.ItemPic_UnCheckBox"),
                                  Picture(std::string(kListSkin) + "AllSkinItem.ItemPic_CheckBox")};
  const TScreenPicture header_boxes[] = {Picture(std::string(kListSkin) + "AllSkinHeader.HeaderUnChecked"),
                                         Picture(std::string(kListSkin) + "AllSkinHeader.HeaderChecked")};
  for (const TPageCase& c : kPages) {
    TSaveFrameItem* item = results->FindCategory(c.category);
    ASSERT_NE(item, nullptr);
    SCOPED_TRACE(item->Key);
    ASSERT_NE(item->Page, nullptr);
    results->lblMenuPhotoClick(item->MenuLabel);
    Settle();
    TSkListView* list = item->Frame->GetListView();
    ASSERT_TRUE(list->Visible());
    std::vector<TScreenPicture> icons;
    for (int i = 0; i < c.icon_count; ++i) icons.push_back(Picture(c.icons, i, kRecordIconSize, kRecordAreaColor));

    const bool grid = c.icon_count == 0;
    const int header = grid ? 0 : list->AllSkinHeader()->HeaderHeight();
    if (!grid) {
      EXPECT_GT(header, 0);
    }
    // The rows wholly in sight (the first 400 rows at most).
    std::vector<TkListItem*> rows;
    for (int i = 0; i < list->Items()->Count() && i < 400; ++i) {
      auto* row = dynamic_cast<TkListItem*>(list->Items()->Item(i));
      ASSERT_NE(row, nullptr);
      const TRect bounds = row->DisplayRect(drBounds);
      if (bounds.Top >= header && bounds.Bottom <= list->ClientHeight() && bounds.Right <= list->ClientWidth() &&
          !bounds.IsEmpty())
        rows.push_back(row);
    }
    // The first record unchecked, so that both boxes show (and the header's unchecked one).
    for (TkListItem* row : rows) {
      if (row->GroupItem) continue;
      SetItemChecked(row, false);
      list->Invalidate();
      Settle();
      break;
    }
    const TShownPixels shown(list);
    ASSERT_EQ(shown.Scale(), GetParam());
    if (!grid) {
      EXPECT_TRUE(shown.Shows(header_boxes[list->CheckAll() ? 1 : 0], {0, 0, 60, header}))
          << "the header's check box";
    }
    int records = 0, groups = 0, unchecked = 0;
    for (TkListItem* row : rows) {
      SCOPED_TRACE((row->GroupItem ? "group row " : "row ") + std::to_string(row->Index()) + " " +
                   row->Caption().substr(0, 40));
      const TRect bounds = row->DisplayRect(drBounds);
      const bool checked = GetItemChecked(row);
      const TScreenPicture& box = boxes[checked ? 1 : 0];
      if (grid) {
        // Under the thumbnail's left edge, beside the caption.
        TRect cell = bounds;
        InflateRect(cell, 4, 4);
        EXPECT_TRUE(shown.Shows(box, cell)) << "the grid's check box";
        ++records;
        unchecked += checked ? 0 : 1;
        continue;
      }
      const bool with_box =
          row->Group == nullptr || (row->GroupItem ? row->Group->GroupHeadCheckbox : row->Group->GroupCheckboxes);
      if (row->GroupItem) {
        if (!with_box) continue;
        EXPECT_TRUE(shown.Shows(box, bounds)) << "the group row's check box";
        ++groups;
        continue;
      }
      if (with_box) {
        EXPECT_TRUE(shown.Shows(box, bounds)) << "the row's check box";
      }
      unchecked += with_box && !checked ? 1 : 0;
      bool icon_shown = false;
      for (const TScreenPicture& icon : icons) icon_shown = icon_shown || shown.Shows(icon, bounds);
      EXPECT_TRUE(icon_shown) << "the row's icon";
      ++records;
    }
    EXPECT_GT(unchecked, 0) << "no unchecked box shown";
    EXPECT_GT(records, 0) << "no record shown";
    if (c.groups) {
      EXPECT_GT(groups, 0) << "no group row shown";
    }
  }
  results->Free();
  form->Free();
}

TEST_P(PictureScaleTest, TheOptionsMenuDrawsItsIconsFromTheScreensScale) {
  ScopedTempFolder dir("tl_menu_scale_");
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "config");
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->pmMain->Popup(300, 200);
  Settle();
  TSkMenuCtrl* menu = form->pmMain->RootMenuCtrl();
  ASSERT_NE(menu, nullptr);
  const TShownPixels shown(menu);
  ASSERT_EQ(shown.Scale(), GetParam());
  const TCustomImageList* images = form->pmMain->Images();
  ASSERT_NE(images, nullptr);
  TMenuItem* items = form->pmMain->Items();
  int icons = 0;
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (item->ImageIndex() < 0) continue;
    SCOPED_TRACE(item->Caption());
    const TScreenPicture icon =
        Picture("FormTovalinMain/ImageList_Menu", item->ImageIndex(), images->Width(), form->pmMain->ColorBackground());
    EXPECT_TRUE(shown.Shows(icon, menu->GetItemRect(i))) << "the item's icon";
    ++icons;
  }
  EXPECT_EQ(icons, 4);
  form->pmMain->RootMenuCtrl()->ClosePopup();
  Settle();
}

INSTANTIATE_TEST_SUITE_P(Scales, PictureScaleTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

}  // namespace
