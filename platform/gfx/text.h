#pragma once
// Text output and measuring with the font selected into a device context. Text is UTF-8.
// Drawing uses the context's text colour, and in OPAQUE background mode first fills the text's
// cell with the background colour.
#include <string>
#include <string_view>

#include "platform/gfx/dc.h"

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
  bool tmItalic = false;
  bool tmUnderlined = false;
  bool tmStruckOut = false;
};

bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Text is shaped as far as one line can show (kShownLineCharacters, drawable_text.h).
// Width of the text and the font's cell height.
bool GetTextExtentPoint32(HDC dc, std::string_view text, TSize* size);
std::string GetTextFace(HDC dc);

// Draws at (x, y), placed by the text alignment (TA_LEFT/TA_CENTER/TA_RIGHT, TA_TOP/TA_BASELINE/
// TA_BOTTOM; with TA_UPDATECP from and to the current position instead).
bool TextOut(HDC dc, int x, int y, std::string_view text);

constexpr UINT ETO_OPAQUE = 0x0002;   // fill the rectangle with the background colour first
constexpr UINT ETO_CLIPPED = 0x0004;  // clip the text to the rectangle
bool ExtTextOut(HDC dc, int x, int y, UINT options, const TRect* rect, std::string_view text);
