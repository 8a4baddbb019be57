// Region drawing of PNG pictures: any source rectangle into any destination rectangle, with the
// picture's per-pixel alpha or transparent colour and a constant opacity. Rectangles are logical;
// the work is done in pixels, the picture's own (an @2x picture has two across per logical pixel)
// and the context's (a scaled screen's back buffer likewise), so a picture of the screen's scale
// lands pixel for pixel and what lies under a blended picture keeps its resolution.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "controls/png_image.h"
#include "controls/png_shared.h"
#include "platform/gfx/blit.h"

namespace {

// Rows of a picture copied one for one at a time.
constexpr int kCopyBandRows = 16;

// P[a][c] = round(a * c / 255) and U[x][y] = 255 - ((255 - x) * (255 - y) + 127) / 255.
struct TBlendTables {
  std::array<std::array<std::uint8_t, 256>, 256> product{};
  std::array<std::array<std::uint8_t, 256>, 256> unite{};
  TBlendTables() {
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        product[a][c] = static_cast<std::uint8_t>(a == 0 ? 0 : (a * c + 127) / 255);
        unite[a][c] = static_cast<std::uint8_t>(255 - ((255 - a) * (255 - c) + 127) / 255);
      }
    }
  }
};

const TBlendTables& Tables() {
  static const TBlendTables tables;
  return tables;
}

// Makes a negative extent positive by moving the origin.
void Normalize(int& x, int& w) {
  if (w < 0) {
    x += w;
    w = -w;
  }
}

// Cuts the source rectangle to the picture on all four sides, moving and shrinking the
// destination by the same share. False when nothing is left.
bool ClipSource(int& x, int& y, int& w, int& h, int& sx, int& sy, int& sw, int& sh, int pw, int ph) {
  if (sw <= 0 || sh <= 0) return false;
  auto cut = [](int& d, int& dw, int& s, int& swidth, int limit) {
    if (s < 0) {
      const long long c = -static_cast<long long>(s);
      const int dc = static_cast<int>(c * dw / swidth);
      d += dc;
      dw -= dc;
      swidth -= static_cast<int>(c);
      s = 0;
    }
    if (swidth > 0 && s + static_cast<long long>(swidth) > limit) {
      const int keep = limit - s;
      if (keep <= 0) {
        swidth = 0;
        return;
      }
      dw = static_cast<int>(static_cast<long long>(dw) * keep / swidth);
      swidth = keep;
    }
  };
  cut(x, w, sx, sw, pw);
  cut(y, h, sy, sh, ph);
  return sw > 0 && sh > 0 && w != 0 && h != 0;
}

// A memory context with a new 32-bit bitmap of that logical size and scale selected.
struct TScratch {
  TDCHandle dc;
  TGdiHandle<HBITMAP> bitmap;
  HGDIOBJ old = nullptr;
  TSurfacePtr surface;
  TScratch(int w, int h, int scale) {
    bitmap.reset(CreateScaledBitmap32(w, h, scale));
    if (!bitmap) return;
    dc.reset(CreateCompatibleDC(nullptr));
    if (!dc) return;
    old = SelectObject(dc.get(), bitmap.get());
    surface = GetBitmapSurface(bitmap.get());
  }
  ~TScratch() {
    if (dc && old) SelectObject(dc.get(), old);
  }
  bool ok() const { return dc && surface; }
};

}  // namespace

void TPngImage::DrawRegion(HDC dc, int x, int y, int w, int h, int src_x, int src_y, int src_w, int src_h,
                           BYTE opacity) {
  TChunkIHDR* header = Header();
  if (dc == nullptr || header == nullptr || opacity == 0) return;
  if (header->Rows() == nullptr) return;
  header->Alpha();
  const int pw = Width();
  const int ph = Height();
  const int ps = PictureScale();
  const int ds = GetDCScale(dc);
  const TPngTransparencyKind kind = TransparencyKind();
  const bool alpha_plane = header->alpha_ != nullptr;

  if (w == 0 || h == 0 || src_w == 0 || src_h == 0) return;

  // Pictures without per-pixel alpha at full opacity: copied (halftone stretching), or copied
  // without their transparent colour.
  if (opacity == 255 && (kind == ptmNone || kind == ptmBit)) {
    const bool keyed = kind == ptmBit;
    if (keyed) {
      Normalize(x, w);
      Normalize(y, h);
      Normalize(src_x, src_w);
      Normalize(src_y, src_h);
    }
    if (src_w < 0 || src_h < 0) {
      // A mirrored source: take the whole rectangle the right way round and mirror the target.
      Normalize(src_x, src_w);
      Normalize(src_y, src_h);
      x += w;
      w = -w;
    }
    if (!ClipSource(x, y, w, h, src_x, src_y, src_w, src_h, pw, ph)) return;
    // Copied one for one: only what the clip box lets through is read and copied (a large
    // background repainted behind a small label costs the label's area).
    if (w == src_w && h == src_h) {
      TRect box;
      if (GetClipBox(dc, &box) == RGN_ERROR) return;
      const int left = std::max(x, box.Left), top = std::max(y, box.Top);
      const int right = std::min(x + w, box.Right), bottom = std::min(y + h, box.Bottom);
      if (right <= left || bottom <= top) return;
      src_x += left - x;
      src_y += top - y;
      x = left;
      y = top;
      w = src_w = right - left;
      h = src_h = bottom - top;
    }
    // A copy one for one goes a band of rows at a time through a small bitmap, never one of the
    // whole picture's size (fresh memory for a large background costs more than its copy); a
    // stretch reads the whole source.
    const bool one_for_one = w == src_w && h == src_h;
    const int band = one_for_one ? std::min(src_h, kCopyBandRows) : src_h;
    TScratch scratch(src_w, band, ps);
    if (!scratch.ok()) return;
    const TColor key = keyed ? TransparentKeyColor() : TColor{};
    const int old_mode = keyed ? 0 : SetStretchBltMode(dc, HALFTONE);
    for (int top = 0; top < src_h; top += band) {
      const int rows = std::min(band, src_h - top);
      for (int row = 0; row < rows * ps; ++row) {
        SourceRowToBgra((src_y + top) * ps + row, src_x * ps, src_w * ps, scratch.surface->Row(row), false, false,
                        false);
      }
      const int to_y = one_for_one ? y + top : y;
      const int to_h = one_for_one ? rows : h;
      if (keyed) {
        TransparentBlt(dc, x, to_y, w, to_h, scratch.dc.get(), 0, 0, src_w, rows, static_cast<UINT>(key));
      } else {
        StretchBlt(dc, x, to_y, w, to_h, scratch.dc.get(), 0, 0, src_w, rows, SRCCOPY);
      }
    }
    if (old_mode != 0) SetStretchBltMode(dc, old_mode);
    return;
  }

  // The compositor: the picture is never mirrored.
  Normalize(x, w);
  Normalize(y, h);
  Normalize(src_x, src_w);
  Normalize(src_y, src_h);
  if (!ClipSource(x, y, w, h, src_x, src_y, src_w, src_h, pw, ph)) return;
  const bool keyed = kind == ptmBit && !alpha_plane;
  // Palette pictures read their alpha from the tRNS chunk.
  const bool use_alpha = alpha_plane || kind == ptmPartial;

  // One-pixel strips of 24-bit pictures are stretched by AlphaBlend.
  if (header->bitmap_info_.biBitCount == 24 && (src_w == 1 || src_h == 1)) {
    TScratch scratch(src_w, src_h, ps);
    if (!scratch.ok()) return;
    for (int row = 0; row < src_h * ps; ++row) {
      SourceRowToBgra(src_y * ps + row, src_x * ps, src_w * ps, scratch.surface->Row(row), true, use_alpha, keyed);
    }
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = opacity;
    blend.AlphaFormat = AC_SRC_ALPHA;
    AlphaBlend(dc, x, y, w, h, scratch.dc.get(), 0, 0, src_w, src_h, blend);
    return;
  }

  TRect box;
  if (GetClipBox(dc, &box) == RGN_ERROR) return;
  const int cx0 = std::max(x, box.Left);
  const int cy0 = std::max(y, box.Top);
  const int cx1 = std::min(x + w, box.Right);
  const int cy1 = std::min(y + h, box.Bottom);
  if (cx1 <= cx0 || cy1 <= cy0) return;
  const int cw = cx1 - cx0;
  const int ch = cy1 - cy0;
  TScratch scratch(cw, ch, ds);
  if (!scratch.ok()) return;
  BitBlt(scratch.dc.get(), 0, 0, cw, ch, dc, cx0, cy0, SRCCOPY);

  const auto& P = Tables().product;
  const auto& U = Tables().unite;
  // From here on in pixels: the target's (d*) and the picture's (s*).
  const int dw = w * ds, dh = h * ds;
  const int sw = src_w * ps, sh = src_h * ps;
  const bool stretched = dw != sw || dh != sh;
  std::vector<std::uint32_t> source_row(static_cast<std::size_t>(sw));
  std::vector<int> columns(static_cast<std::size_t>(cw * ds));
  for (int i = 0; i < cw * ds; ++i) {
    const long long di = static_cast<long long>(cx0 - x) * ds + i;
    columns[static_cast<std::size_t>(i)] = static_cast<int>(stretched ? di * sw / dw : di);
  }
  int loaded_row = -1;
  for (int j = 0; j < ch * ds; ++j) {
    const long long dj = static_cast<long long>(cy0 - y) * ds + j;
    const int sr = static_cast<int>(stretched ? dj * sh / dh : dj);
    if (sr >= sh) break;
    if (sr != loaded_row) {
      SourceRowToBgra(src_y * ps + sr, src_x * ps, sw, source_row.data(), false, use_alpha, keyed);
      loaded_row = sr;
    }
    std::uint32_t* target = scratch.surface->Row(j);
    for (int i = 0; i < cw * ds; ++i) {
      const int sc = columns[static_cast<std::size_t>(i)];
      if (sc >= sw) break;
      const std::uint32_t s = source_row[static_cast<std::size_t>(sc)];
      const std::uint32_t sa = s >> 24;
      const std::uint32_t a = use_alpha || keyed ? P[sa][opacity] : opacity;
      if (a == 0) continue;
      if (a == 255) {
        target[i] = s | 0xFF000000u;
        continue;
      }
      const std::uint32_t t = target[i];
      const std::uint32_t inv = 255 - a;
      const std::uint32_t b = P[inv][t & 0xFF] + P[a][s & 0xFF];
      const std::uint32_t g = P[inv][(t >> 8) & 0xFF] + P[a][(s >> 8) & 0xFF];
      const std::uint32_t r = P[inv][(t >> 16) & 0xFF] + P[a][(s >> 16) & 0xFF];
      const std::uint32_t ta = U[a][t >> 24];
      target[i] = (ta << 24) | (std::min<std::uint32_t>(r, 255) << 16) | (std::min<std::uint32_t>(g, 255) << 8) |
                  std::min<std::uint32_t>(b, 255);
    }
  }
  BitBlt(dc, cx0, cy0, cw, ch, scratch.dc.get(), 0, 0, SRCCOPY);
}
