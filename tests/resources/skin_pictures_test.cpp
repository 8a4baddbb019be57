// The skin pictures as the controls draw them: nine-slice pictures keep their corners and
// stretch cleanly, the states of a picture can be told apart, and the text the forms draw on a
// picture is readable (WCAG AA, 4.5:1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "controls/design_rect.h"
#include "controls/png_image.h"
#include "controls/skin_draw.h"
#include "platform/vcl/bitmap.h"
#include "tests/resources/form_pictures.h"
#include "tests/resources/skin_files.h"
#include "tools/skingen/skin_paint.h"

namespace {

const TSkinManifest& Manifest() {
  static const TSkinManifest manifest = LoadSkinManifest(TOVALIN_SKIN_MANIFEST);
  return manifest;
}

constexpr std::uint32_t kBackground = 0xFF3A5F7Du;  // a colour no picture uses, behind them

// A picture drawn by the skin drawing routine into a w x h bitmap over kBackground.
class TDrawn {
 public:
  TDrawn(TPngImage& png, int w, int h, const TSkinMargins& margins) {
    bitmap_.SetPixelFormat(pf32bit);
    bitmap_.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::fill(bitmap_.ScanLine(y), bitmap_.ScanLine(y) + w, kBackground);
    TDesignRect option;
    option.SetMargins(margins.left, margins.top, margins.right, margins.bottom);
    DrawSkinGraphicEx(bitmap_.Canvas(), &png, TRect{0, 0, w, h}, &option);
  }
  std::uint32_t At(int x, int y) { return bitmap_.ScanLine(y)[x] & 0xFFFFFFu; }

 private:
  TBitmap bitmap_;
};

int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

// Every file of a picture (its states), with the picture.
struct TFile {
  const TSkinPicture* picture;
  std::string name;
};
std::vector<TFile> Files() {
  std::vector<TFile> files;
  for (const TSkinPicture& p : Manifest().pictures) {
    for (const std::string& state : p.StateNames()) files.push_back({&p, p.name + (state.empty() ? "" : "." + state)});
  }
  return files;
}

}  // namespace

// Drawn larger than they are, nine-slice pictures keep their four corners pixel for pixel, and
// where their form stretches them the stretched pieces hold the same pixels all along (so no
// rounded corner or glyph is pulled out of shape).
TEST(SkinPictures, NineSliceCornersStayAndEdgesStretchCleanly) {
  constexpr int kTolerance = 12;  // a gradient across a stretched piece is fine
  int checked = 0;
  for (const TFile& file : Files()) {
    const TSkinPicture& p = *file.picture;
    if (!p.margins || !p.frames.empty()) continue;
    for (int scale : {1, 2}) {
      SCOPED_TRACE(file.name + (scale == 2 ? "@2x" : ""));
      TPngImage png;
      png.LoadFromFile(SkinFile(file.name, scale));
      const int w = p.width * scale, h = p.height * scale;
      const TSkinMargins m{p.margins->left * scale, p.margins->top * scale, p.margins->right * scale,
                           p.margins->bottom * scale};
      TDrawn own(png, w, h, m);

      // Larger in both directions: the corners are the picture's own.
      const int bw = w * 2 + 13, bh = h * 2 + 7;
      TDrawn big(png, bw, bh, m);
      const int corner_w = std::min(m.left, w), corner_h = std::min(m.top, h);
      for (int y = 0; y < corner_h; ++y) {
        for (int x = 0; x < corner_w; ++x) ASSERT_EQ(big.At(x, y), own.At(x, y)) << "top-left " << x << "," << y;
      }
      for (int y = 0; y < std::min(m.bottom, h); ++y) {
        for (int x = 0; x < std::min(m.right, w); ++x) {
          ASSERT_EQ(big.At(bw - 1 - x, bh - 1 - y), own.At(w - 1 - x, h - 1 - y)) << "bottom-right " << x << "," << y;
        }
      }

      // At the size the form draws it, in each direction that is stretched there.
      const int uw = p.use_width * scale, uh = p.use_height * scale;
      if (uw > 0 && std::abs(uw - w) > 1 && m.left + m.right > 0 && m.left + m.right < w) {
        TDrawn wide(png, uw, h, m);
        const int middle = m.left + (w - m.left - m.right) / 2;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < m.left; ++x) ASSERT_EQ(wide.At(x, y), own.At(x, y)) << "left " << x << "," << y;
          for (int x = 0; x < m.right; ++x) ASSERT_EQ(wide.At(uw - 1 - x, y), own.At(w - 1 - x, y)) << "right";
          for (int x = m.left; x < uw - m.right; ++x) {
            ASSERT_LE(Distance(wide.At(x, y), own.At(middle, y)), kTolerance) << "stretched across at " << x << "," << y;
          }
        }
        ++checked;
      }
      if (uh > 0 && std::abs(uh - h) > 1 && m.top + m.bottom > 0 && m.top + m.bottom < h) {
        TDrawn tall(png, w, uh, m);
        const int middle = m.top + (h - m.top - m.bottom) / 2;
        for (int x = 0; x < w; ++x) {
          for (int y = 0; y < m.top; ++y) ASSERT_EQ(tall.At(x, y), own.At(x, y)) << "top " << x << "," << y;
          for (int y = 0; y < m.bottom; ++y) ASSERT_EQ(tall.At(x, uh - 1 - y), own.At(x, h - 1 - y)) << "bottom";
          for (int y = m.top; y < uh - m.bottom; ++y) {
            ASSERT_LE(Distance(tall.At(x, y), own.At(x, middle)), kTolerance) << "stretched down at " << x << "," << y;
          }
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10) << "pictures stretched by their forms";
}

// Each state of a picture (and each image of an image list) differs visibly from the others.
TEST(SkinPictures, StatesCanBeToldApart) {
  constexpr int kVisible = 6;
  const TSkinColour page = Manifest().Colour("page");
  for (const TSkinPicture& p : Manifest().pictures) {
    std::vector<std::pair<std::string, TPixelImage>> looks;
    if (!p.frames.empty()) {
      const TPixelImage strip = ReadSkinFile(SkinFile(p.name));
      ASSERT_EQ(strip.width, p.FileWidth()) << p.name;
      for (std::size_t f = 0; f < p.frames.size(); ++f) {
        TPixelImage frame;
        frame.width = p.width;
        frame.height = p.height;
        for (int y = 0; y < p.height; ++y) {
          for (int x = 0; x < p.width; ++x) frame.pixels.push_back(strip.At(static_cast<int>(f) * p.width + x, y));
        }
        looks.emplace_back(p.frames[f], frame);
      }
    } else if (p.states.size() > 1) {
      for (const std::string& state : p.states) looks.emplace_back(state, ReadSkinFile(SkinFile(p.name + "." + state)));
    }
    for (std::size_t i = 0; i < looks.size(); ++i) {
      for (std::size_t j = i + 1; j < looks.size(); ++j) {
        const TPixelImage& a = looks[i].second;
        const TPixelImage& b = looks[j].second;
        ASSERT_EQ(a.pixels.size(), b.pixels.size()) << p.name;
        int most = 0;
        for (std::size_t k = 0; k < a.pixels.size(); ++k) {
          const TSkinColour ca = Over(a.pixels[k], page), cb = Over(b.pixels[k], page);
          most = std::max({most, std::abs(ca.r - cb.r), std::abs(ca.g - cb.g), std::abs(ca.b - cb.b)});
        }
        EXPECT_GE(most, kVisible) << p.name << ": " << looks[i].first << " and " << looks[j].first << " look the same";
      }
    }
  }
}

// The text colours of the forms against every pixel of the part of the picture the text lies on.
TEST(SkinPictures, TextOnPicturesMeetsTheContrastRatio) {
  struct TCase {
    const char* picture;
    unsigned text;                // class library colour, 0x00BBGGRR
    int x = 0, y = 0, w = 0, h = 0;  // where the text lies; w 0: inside a 3-pixel frame
  };
  const unsigned kWhite = 0xFFFFFF, kLight = 0xF5F5F5, kDeleted = 0x3784FD;
  const TCase cases[] = {
      // Tabs of the start page: captions at rest and selected.
      {"FrameHalfPageForm/btnFromDevicePage.ImageNormal", 12631999, 80, 12, 140, 40},
      {"FrameHalfPageForm/btnFromDevicePage.ImageOver", 12631999, 80, 12, 140, 40},
      {"FrameHalfPageForm/btnFromDevicePage.ImageDown", 12631999, 80, 12, 140, 40},
      {"FrameHalfPageForm/btnFromDevicePage.ImageSelected", 16756788, 80, 12, 140, 40},
      // Big buttons, captioned in white.
      {"FrameHalfPageForm/btnBackupDev.ImageNormal", kWhite},
      {"FrameHalfPageForm/btnBackupDev.ImageOver", kWhite},
      {"FrameHalfPageForm/btnBackupDev.ImageDown", kWhite},
      {"FrameHalfPageForm/btnBackupStop.ImageNormal", kWhite},
      {"FrameHalfPageForm/btnBackupStop.ImageOver", kWhite},
      {"FrameHoardexShowForm/btnRecover.ImageNormal", kWhite, 43, 8, 88, 25},
      {"FrameHoardexShowForm/btnRecover.ImageOver", kWhite, 43, 8, 88, 25},
      {"FrameHoardexShowForm/btnRecover.ImageDown", kWhite, 43, 8, 88, 25},
      {"FrameHoardexShowForm/btnStop.ImageNormal", kWhite},
      {"FrameHoardexShowForm/btnStop.ImageOver", kWhite},
      {"FormRecoverConfirm/btnOK.ImageNormal", kWhite},
      {"FormRecoverConfirm/btnOK.ImageOver", kWhite},
      {"FormMsgBox/btnOK.ImageNormal", 16382457},
      {"FormMsgBox/btnOK.ImageOver", 16382457},
      {"FormMsgBox/btnCancel.ImageNormal", 16382457},
      {"FormMsgBox/btnCancel.ImageOver", 16382457},
      // The category menu: the current category's label and the counts.
      {"FrameHoardexShowForm/listview_left_selected", kLight, 30, 0, 160, 26},
      {"FrameHoardexShowForm/CountButton.ImageNormal", kLight, 4, 3, 20, 10},
      {"FrameHoardexShowForm/CountButton.ImageOver", kLight, 4, 3, 20, 10},
      // List rows (existing and deleted records), group rows and the header.
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgNormal", kLight, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgNormal2", kLight, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgHover", kLight, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgSelect", kLight, 0, 1, 8, 46},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgNormal", kDeleted, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgNormal2", kDeleted, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgHover", kDeleted, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinItem.ItemPic_BgSelect", kDeleted, 0, 1, 8, 46},
      {"FrameHoardexShowForm/lv.AllSkinGroup.GroupPic_Bg", 0x988E85, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinGroup.GroupPic_BgHover", 0x988E85, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinGroup.GroupPic_BgSelect", 0x988E85, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinGroup.GroupPic_Bg", kLight, 0, 0, 8, 47},
      {"FrameHoardexShowForm/lv.AllSkinHeader.HeaderBackGround", 0x9D9B99, 0, 0, 8, 27},
      {"FrameHoardexShowForm/lv.AllSkinHeader.HeaderHoverImage", 0x9D9B99, 0, 0, 8, 27},
      {"FrameHoardexShowForm/lv.AllSkinHeader.HeaderPressImage", 0x9D9B99, 0, 0, 8, 27},
      {"FrameHoardexShowForm/lv.AllSkinHeader.HeaderBackGround", kLight, 0, 0, 8, 27},
      // Filter boxes of the data pages.
      {"RestoreFrameTemplate/skCombox.Background", kLight, 5, 3, 150, 18},
      {"RestoreFrameTemplate/skCombox.BackgroundHot", kLight, 5, 3, 150, 18},
      {"RestoreFrameTemplate/skCombox.BackgroundClick", kLight, 5, 3, 150, 18},
      {"FormRecoverConfirm/cbxDevice.Background", kLight, 5, 5, 150, 24},
      {"frmSetting/cbb_Lan.Background", kLight, 5, 4, 165, 22},
      // Message panes: bubbles and dates.
      {"FrameSMS/Image_bg.ImageNormal", kLight, 18, 8, 110, 24},
      {"FrameSMS/skbtn_bg2.ImageNormal", kLight, 12, 8, 110, 24},
      {"FrameSMS/Image_bg1", 0x979797},
      {"FrameWhatsApp/skbtn_msg.ImageNormal", 16119285, 18, 8, 110, 24},
      {"FrameWhatsApp/skbtn_bg2.ImageNormal", 16119285, 12, 8, 110, 24},
      {"FrameWhatsApp/Image3", 9934743, 424, 32, 233, 18},
      // Detail panes: names, values and grey captions.
      {"FormContactFrame/Image_bg1", 16119285},
      {"FormContactFrame/Image_bg1", 0x808080},
      {"FormNoteFrame/Image3", 0x808080, 408, 0, 250, 429},
      // The recovery panel.
      {"FrameHoardexShowForm/Image13", kLight, 13, 80, 482, 19},
      {"FrameHoardexShowForm/Image13", 0x898989, 13, 124, 500, 19},
      // The message box: title, message, the do-not-show label, the help link.
      {"FormMsgBox/Image3", 16382457, 36, 9, 300, 18},
      {"FormMsgBox/ImgContentBg", 14474460},
      {"FormMsgBox/ImgContentBg", kWhite, 6, 146, 89, 19},
      {"FormMsgBox/Image1", 10064264, 30, 19, 180, 16},
      // The about box: the name and the version under the mark.
      {"frmAbout/img_Bg", 14474460, 5, 179, 266, 24},
      {"frmAbout/img_Bg", 10064264, 5, 209, 266, 16},
      // The recover-confirm dialog: its device hint, the path in its frame.
      {"FormRecoverConfirm/Image1", 11711154, 40, 152, 392, 45},
      {"FormRecoverConfirm/SkImageButton1.ImageNormal", 16119285},
      {"FrameFixOS/SkImageButton1.ImageNormal", 16119285},
  };
  const TSkinColour page = Manifest().Colour("page");
  for (const TCase& c : cases) {
    const TPixelImage image = ReadSkinFile(SkinFile(c.picture));
    ASSERT_FALSE(image.pixels.empty()) << c.picture;
    const int x0 = c.w ? c.x : 3, y0 = c.w ? c.y : 3;
    const int x1 = c.w ? c.x + c.w : image.width - 3, y1 = c.w ? c.y + c.h : image.height - 3;
    ASSERT_LE(x1, image.width) << c.picture;
    ASSERT_LE(y1, image.height) << c.picture;
    const TSkinColour text = FromTColor(c.text);
    double worst = 21;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) worst = std::min(worst, ContrastRatio(text, Over(image.At(x, y), page)));
    }
    EXPECT_GE(worst, 4.5) << c.picture << " with text 0x" << std::hex << c.text;
  }
}
