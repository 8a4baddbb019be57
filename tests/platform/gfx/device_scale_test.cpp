// Drawing on a surface of a scaled screen: each logical pixel is scale x scale pixels. What the
// system draws pixel-exactly lands as the same picture at twice the size; text, curves and
// pictures of the screen's own scale come out at its resolution, in the same logical places.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/blit.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/scroll_dc.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_face.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A memory context over a bitmap of width x height logical pixels at `scale`.
class TScaledCanvas {
 public:
  TScaledCanvas(int width, int height, int scale, std::uint32_t fill = kWhite)
      : bitmap_(CreateScaledBitmap32(width, height, scale)), dc_(CreateCompatibleDC(nullptr)) {
    SelectObject(dc_.get(), bitmap_.get());
    Surface().Fill(fill);
  }
  HDC dc() const { return dc_.get(); }
  TSurface& Surface() const { return *GetBitmapSurface(bitmap_.get()); }

 private:
  TGdiHandle<HBITMAP> bitmap_;
  TDCHandle dc_;
};

// The picture of a scale-1 surface at twice its size, each pixel a 2 x 2 block.
std::vector<std::uint32_t> Doubled(const TSurface& surface) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < surface.Height() * 2; ++y) {
    for (int x = 0; x < surface.Width() * 2; ++x) out.push_back(surface.At(x / 2, y / 2));
  }
  return out;
}

std::vector<std::uint32_t> Pixels(const TSurface& surface) {
  return {surface.Bits(), surface.Bits() + static_cast<std::size_t>(surface.Width()) * surface.Height()};
}

// How many 2 x 2 blocks of a scale-2 surface hold more than one colour: detail finer than a
// logical pixel.
int MixedBlocks(const TSurface& surface) {
  int mixed = 0;
  for (int y = 0; y + 1 < surface.Height(); y += 2) {
    for (int x = 0; x + 1 < surface.Width(); x += 2) {
      const std::uint32_t p = surface.At(x, y);
      if (surface.At(x + 1, y) != p || surface.At(x, y + 1) != p || surface.At(x + 1, y + 1) != p) ++mixed;
    }
  }
  return mixed;
}

// The smallest logical rectangle holding every pixel that is not `background`.
TRect InkBox(const TSurface& surface, std::uint32_t background = kWhite) {
  TRect box{surface.Width(), surface.Height(), 0, 0};
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      if (surface.At(x, y) == background) continue;
      box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
    }
  }
  const int s = surface.Scale();
  return {box.Left / s, box.Top / s, (box.Right + s - 1) / s, (box.Bottom + s - 1) / s};
}

HFONT MakeFont(const std::string& face, int height, bool underline = false) {
  LOGFONT font;
  font.lfHeight = -height;
  font.lfFaceName = face;
  font.lfUnderline = underline;
  return CreateFontIndirect(font);
}

// A context state that every case draws under: moved origins and a clip that cuts the drawing.
void PrepareState(HDC dc) {
  SetViewportOrgEx(dc, 3, 2, nullptr);
  SetWindowOrgEx(dc, 1, -1, nullptr);
  IntersectClipRect(dc, 0, 0, 36, 25);
  ExcludeClipRect(dc, 10, 10, 13, 12);
}

struct TDrawCase {
  const char* name;
  std::function<void(HDC)> draw;
};

}  // namespace

TEST(DeviceScale, SurfacesAndBitmapsKnowTheirScale) {
  const TSurface surface(7, 5, 2);
  EXPECT_EQ(surface.Width(), 14);
  EXPECT_EQ(surface.Height(), 10);
  EXPECT_EQ(surface.Scale(), 2);
  EXPECT_EQ(surface.LogicalBounds(), (TRect{0, 0, 7, 5}));
  EXPECT_THROW(TSurface(1, 1, 0), std::length_error);
  EXPECT_THROW(TSurface(1, 1, TSurface::kMaxScale + 1), std::length_error);
  EXPECT_EQ(CreateScaledBitmap32(4, 4, 0), nullptr);
  EXPECT_EQ(CreateScaledBitmap32(1 << 14, 1 << 14, 2), nullptr);  // 2^28 logical pixels, four times that in all

  TSurface resized(3, 3, 2);
  resized.At(5, 5) = 7;
  resized.Resize(4, 2);
  EXPECT_EQ(resized.Width(), 8);
  EXPECT_EQ(resized.Height(), 4);
  EXPECT_EQ(resized.At(5, 3), 0u);

  // Contexts and bitmaps made for a scaled context share its scale; the stand-in bitmap of a
  // fresh memory context does not hide it.
  const TScaledCanvas window(20, 10, 2);
  EXPECT_EQ(GetDCScale(window.dc()), 2);
  EXPECT_EQ(GetDeviceCaps(window.dc(), HORZRES), 20);
  EXPECT_EQ(GetDeviceCaps(window.dc(), VERTRES), 10);
  TRect box;
  GetClipBox(window.dc(), &box);
  EXPECT_EQ(box, (TRect{0, 0, 20, 10}));
  TDCHandle memory(CreateCompatibleDC(window.dc()));
  EXPECT_EQ(GetDCScale(memory.get()), 2);
  TGdiHandle<HBITMAP> buffer(CreateCompatibleBitmap(memory.get(), 6, 4));
  EXPECT_EQ(GetBitmapSurface(buffer.get())->Scale(), 2);
  EXPECT_EQ(GetBitmapSurface(buffer.get())->Width(), 12);
  TDCHandle info(CreateInfoDC(2));
  EXPECT_EQ(GetDCScale(info.get()), 2);
  TDCHandle plain(CreateCompatibleDC(nullptr));
  EXPECT_EQ(GetDCScale(plain.get()), 1);
}

// Everything drawn pixel-exactly at scale 2 is the scale-1 picture at twice the size, under
// origins and clipping alike.
TEST(DeviceScale, ExactDrawingIsTheSamePictureAtTwiceTheSize) {
  const TDrawCase cases[] = {
      {"FillRect", [](HDC dc) {
         TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(200, 10, 30)));
         FillRect(dc, TRect{-2, 1, 30, 20}, brush.get());
       }},
      {"FrameRect", [](HDC dc) {
         TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(0, 90, 0)));
         FrameRect(dc, TRect{4, 4, 25, 16}, brush.get());
       }},
      {"FillRgn", [](HDC dc) {
         TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(0, 0, 200)));
         TGdiHandle<HRGN> a(CreateRectRgn(2, 2, 12, 9));
         TGdiHandle<HRGN> b(CreateRectRgn(8, 6, 20, 18));
         CombineRgn(a.get(), a.get(), b.get(), RGN_OR);
         FillRgn(dc, a.get(), brush.get());
       }},
      {"PatBlt and InvertRect", [](HDC dc) {
         PatBlt(dc, 1, 1, 20, 10, BLACKNESS);
         InvertRect(dc, TRect{5, 3, 30, 14});
       }},
      {"Rectangle with a wide pen", [](HDC dc) {
         TGdiHandle<HPEN> pen(CreatePen(PS_SOLID, 2, RGB(10, 20, 30)));
         TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(250, 200, 0)));
         SelectObject(dc, pen.get());
         SelectObject(dc, brush.get());
         Rectangle(dc, 3, 2, 26, 19);
       }},
      {"one-pixel lines", [](HDC dc) {
         TGdiHandle<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(120, 0, 120)));
         SelectObject(dc, pen.get());
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 33, 21);
         LineTo(dc, 2, 20);
         LineTo(dc, 2, 3);
       }},
      {"focus rectangle and pixels", [](HDC dc) {
         DrawFocusRect(dc, TRect{2, 2, 27, 17});
         SetPixel(dc, 7, 7, RGB(1, 2, 3));
         SetPixel(dc, 30, 1, RGB(4, 5, 6));
       }},
      {"frame control", [](HDC dc) {
         TRect r{4, 3, 24, 20};
         DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN);
       }},
      {"text of fixed metrics, opaque and underlined", [](HDC dc) {
         TGdiHandle<HFONT> font(MakeFont(std::string(kFixedMetricsFaceName), 10, true));
         SelectObject(dc, font.get());
         SetBkMode(dc, OPAQUE);
         SetBkColor(dc, RGB(200, 200, 255));
         SetTextColor(dc, RGB(90, 0, 0));
         TextOut(dc, 1, 3, "Ab cd");
         TRect r{2, 14, 30, 24};
         DrawText(dc, "wrapped words here", &r, DT_WORDBREAK);
       }},
      {"scrolled", [](HDC dc) {
         TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(0, 150, 150)));
         FillRect(dc, TRect{4, 4, 14, 10}, brush.get());
         ScrollDC(dc, 5, 3, nullptr, nullptr, nullptr, nullptr);
       }},
  };
  for (const TDrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TScaledCanvas plain(40, 28, 1), scaled(40, 28, 2);
    for (const TScaledCanvas* canvas : {&plain, &scaled}) {
      PrepareState(canvas->dc());
      c.draw(canvas->dc());
    }
    EXPECT_NE(Pixels(plain.Surface()), std::vector<std::uint32_t>(40 * 28, kWhite)) << "the case draws nothing";
    EXPECT_EQ(Pixels(scaled.Surface()), Doubled(plain.Surface()));
  }
}

// Text of a real font, curves and anti-aliased shapes are drawn at the surface's resolution:
// finer than logical pixels, in the same logical place as at scale 1.
TEST(DeviceScale, TextAndCurvesAreDrawnAtTheSurfacesResolution) {
  const TDrawCase cases[] = {
      {"text", [](HDC dc) {
         TGdiHandle<HFONT> font(MakeFont("DejaVu Sans", 13));
         SelectObject(dc, font.get());
         SetBkMode(dc, TRANSPARENT);
         TextOut(dc, 2, 4, "Message 42");
       }},
      {"word-wrapped text", [](HDC dc) {
         TGdiHandle<HFONT> font(MakeFont("DejaVu Sans", 11));
         SelectObject(dc, font.get());
         SetBkMode(dc, TRANSPARENT);
         TRect r{1, 1, 34, 27};
         DrawText(dc, "a bubble of several words", &r, DT_WORDBREAK);
       }},
      {"ellipse", [](HDC dc) {
         TGdiHandle<HBRUSH> brush(CreateSolidBrush(RGB(0, 120, 220)));
         SelectObject(dc, brush.get());
         Ellipse(dc, 3, 3, 30, 22);
       }},
      {"rounded rectangle", [](HDC dc) {
         RoundRect(dc, 2, 2, 32, 24, 12, 12);
       }},
  };
  for (const TDrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TScaledCanvas plain(40, 28, 1), scaled(40, 28, 2);
    for (const TScaledCanvas* canvas : {&plain, &scaled}) c.draw(canvas->dc());
    EXPECT_GT(MixedBlocks(scaled.Surface()), 8) << "pixel-doubled, not drawn at the surface's resolution";
    const TRect a = InkBox(plain.Surface()), b = InkBox(scaled.Surface());
    EXPECT_LE(std::abs(a.Left - b.Left), 1);
    EXPECT_LE(std::abs(a.Top - b.Top), 1);
    EXPECT_LE(std::abs(a.Right - b.Right), 1);
    EXPECT_LE(std::abs(a.Bottom - b.Bottom), 1);
  }
}

// Copies between surfaces of one scale move every pixel; between scales they stretch.
TEST(DeviceScale, BlitsKeepTheDetailOfSourcesOfTheTargetsScale) {
  // A source at scale 2 whose pixels are a checkerboard: detail a scale-1 copy cannot hold.
  const TScaledCanvas source(6, 4, 2);
  for (int y = 0; y < source.Surface().Height(); ++y) {
    for (int x = 0; x < source.Surface().Width(); ++x) {
      source.Surface().At(x, y) = ((x + y) & 1) != 0 ? 0xFF000000u : 0xFF00FF00u;
    }
  }
  struct TBlitCase {
    const char* name;
    std::function<bool(HDC dest, HDC src)> blit;
  };
  BLENDFUNCTION opaque;
  opaque.SourceConstantAlpha = 255;
  const TBlitCase cases[] = {
      {"BitBlt", [](HDC d, HDC s) { return BitBlt(d, 1, 2, 6, 4, s, 0, 0, SRCCOPY); }},
      {"StretchBlt at the same size", [](HDC d, HDC s) { return StretchBlt(d, 1, 2, 6, 4, s, 0, 0, 6, 4, SRCCOPY); }},
      {"AlphaBlend", [opaque](HDC d, HDC s) { return AlphaBlend(d, 1, 2, 6, 4, s, 0, 0, 6, 4, opaque); }},
      {"TransparentBlt", [](HDC d, HDC s) { return TransparentBlt(d, 1, 2, 6, 4, s, 0, 0, 6, 4, RGB(1, 1, 1)); }},
  };
  for (const TBlitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TScaledCanvas target(10, 8, 2);
    ASSERT_TRUE(c.blit(target.dc(), source.dc()));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) ASSERT_EQ(target.Surface().At(2 + x, 4 + y), source.Surface().At(x, y)) << x << "," << y;
    }
    EXPECT_EQ(target.Surface().At(1, 3), kWhite);
    EXPECT_EQ(target.Surface().At(14, 12), kWhite);
  }

  // A scale-1 source lands doubled on a scale-2 target, and a scale-2 source on a scale-1
  // target takes one pixel of each block.
  const TScaledCanvas small(3, 2, 1);
  small.Surface().At(1, 0) = 0xFF123456u;
  const TScaledCanvas up(4, 3, 2);
  ASSERT_TRUE(BitBlt(up.dc(), 1, 1, 3, 2, small.dc(), 0, 0, SRCCOPY));
  for (int y = 2; y < 4; ++y) {
    for (int x = 4; x < 6; ++x) EXPECT_EQ(up.Surface().At(x, y), 0xFF123456u);
  }
  EXPECT_EQ(up.Surface().At(3, 2), kWhite);
  const TScaledCanvas down(6, 4, 1);
  ASSERT_TRUE(BitBlt(down.dc(), 0, 0, 6, 4, source.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(down.Surface().At(2, 1), source.Surface().At(5, 3));
  EXPECT_EQ(down.Surface().At(3, 1), source.Surface().At(7, 3));
}
