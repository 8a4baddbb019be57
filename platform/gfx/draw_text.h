#pragma once
// DrawText and DrawTextEx: formatted text in a rectangle, with the selected font, text colour
// and background mode. Text is UTF-8.
//
// Layout rules:
// - Lines are split at CR LF, CR or LF (a line break at the very end starts no new line); with
//   DT_SINGLELINE line breaks are dropped and everything is one line.
// - DT_WORDBREAK wraps a line where it would pass the rectangle's right edge, at a place where
//   a line may break (after blanks, and between characters of scripts written without blanks);
//   blanks at a wrap point stay at the end of the line and do not count towards its width.
//   A word wider than the rectangle runs past its edge, unless DT_EDITCONTROL is set: then it is
//   broken between characters.
// - Line height is the font's cell height, plus its external leading with DT_EXTERNALLEADING.
// - DT_CENTER and DT_RIGHT place each line within the rectangle ((width - line width) / 2,
//   truncated); DT_VCENTER ((height - line height) / 2) and DT_BOTTOM only apply with
//   DT_SINGLELINE.
// - "&" marks the next character to be underlined and "&&" shows one "&"; DT_NOPREFIX shows the
//   text as it is, DT_HIDEPREFIX removes the marks without underlining.
// - DT_EXPANDTABS moves a tab to the next multiple of 8 average character widths from the line
//   start (DrawTextEx: iTabLength widths); without it a tab takes no room.
// - Ellipses ("..."): a line wider than the rectangle is cut so that it and "..." fit:
//   DT_END_ELLIPSIS cuts at the end, DT_WORD_ELLIPSIS at the end of the last whole word that fits
//   (between characters when none does), DT_PATH_ELLIPSIS in the part before the last "/" or "\"
//   so that the last path part stays whole. With DT_WORDBREAK, only lines with a word wider than
//   the rectangle are cut; and when drawing with DT_WORDBREAK and DT_END_ELLIPSIS, text that
//   needs more lines than fit in the rectangle (at least one) ends on the last line that fits
//   whole, cut with "...".
// - DT_EDITCONTROL (without DT_CALCRECT) does not draw a line that would be only partly visible,
//   except the first.
// - Drawing is clipped to the rectangle unless DT_NOCLIP.
// - DT_CALCRECT draws nothing: the rectangle keeps its left and top; its right becomes left +
//   the widest line and its bottom top + the height of all lines.
// - Only what can show is laid out (DrawTextShownCharacters): a line's first
//   kShownLineCharacters characters (drawable_text.h), and of wrapped text as many lines as the
//   rectangle holds, or a few hundred when it does not bound them (DT_CALCRECT, DT_NOCLIP).
// Answer: the height of all lines (for DT_VCENTER and DT_BOTTOM single lines, the distance from
// the rectangle's top to the bottom of the text); 0 on failure.
#include <cstddef>
#include <string_view>

#include "platform/gfx/dc.h"

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_RTLREADING = 0x00020000;  // accepted; text direction follows the text itself
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;

struct DRAWTEXTPARAMS {
  UINT cbSize = sizeof(DRAWTEXTPARAMS);
  int iTabLength = 0;    // tab stops in average character widths (0: 8)
  int iLeftMargin = 0;   // kept free at the left of the rectangle
  int iRightMargin = 0;  // kept free at the right
  UINT uiLengthDrawn = 0;  // out: bytes of the text laid out
};

// What ends a line that an ellipsis flag cut.
inline constexpr std::string_view kTextEllipsis = "...";

int DrawText(HDC dc, std::string_view text, TRect* rect, UINT format);

// At most how many characters of a text can show when drawn with these flags in the rectangle
// with the context's font: DrawText lays out no more of a text than that.
std::size_t DrawTextShownCharacters(HDC dc, const TRect& rect, UINT format);
int DrawTextEx(HDC dc, std::string_view text, TRect* rect, UINT format, DRAWTEXTPARAMS* params);
