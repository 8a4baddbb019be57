#include "platform/gfx/system_colors.h"

#include <array>

#include "platform/gfx/gdi_internal.h"

namespace {

constexpr std::array<COLORREF, kSystemColorCount> kColors = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 0, 0),        // desktop
    RGB(153, 180, 209),  // active caption
    RGB(191, 205, 219),  // inactive caption
    RGB(240, 240, 240),  // menu
    RGB(255, 255, 255),  // window
    RGB(100, 100, 100),  // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(0, 0, 0),        // caption text
    RGB(180, 180, 180),  // active border
    RGB(244, 247, 252),  // inactive border
    RGB(171, 171, 171),  // application workspace
    RGB(51, 153, 255),   // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(240, 240, 240),  // button face
    RGB(160, 160, 160),  // button shadow
    RGB(109, 109, 109),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(67, 78, 84),     // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(105, 105, 105),  // 3D dark shadow
    RGB(227, 227, 227),  // 3D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(181, 181, 181),  // (unused entry)
    RGB(0, 102, 204),    // hot-tracked item
    RGB(185, 209, 234),  // active caption gradient
    RGB(215, 228, 242),  // inactive caption gradient
    RGB(51, 153, 255),   // menu highlight
    RGB(240, 240, 240),  // menu bar
};

struct TColorBrushes {
  std::array<HBRUSH, kSystemColorCount> brushes{};
  TColorBrushes() {
    for (int i = 0; i < kSystemColorCount; ++i) {
      auto brush = std::make_shared<TBrushObject>(LOGBRUSH{BS_SOLID, kColors[static_cast<std::size_t>(i)], 0});
      brush->MakePermanent();
      brushes[static_cast<std::size_t>(i)] = static_cast<HBRUSH>(RegisterGdiObject(std::move(brush)));
    }
  }
};

const TColorBrushes& Brushes() {
  static const TColorBrushes brushes;
  return brushes;
}

}  // namespace

COLORREF GetSysColor(int index) {
  return index >= 0 && index < kSystemColorCount ? kColors[static_cast<std::size_t>(index)] : 0;
}

HBRUSH GetSysColorBrush(int index) {
  return index >= 0 && index < kSystemColorCount ? Brushes().brushes[static_cast<std::size_t>(index)] : nullptr;
}

bool BrushColor(HBRUSH brush, COLORREF* color) {
  const auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value >= 1 && value <= kSystemColorCount) {
    *color = GetSysColor(static_cast<int>(value) - 1);
    return true;
  }
  const auto object = LookupGdi<TBrushObject>(brush, TGdiKind::Brush);
  if (!object || object->IsNull()) return false;
  *color = object->Brush().lbColor;
  return true;
}
