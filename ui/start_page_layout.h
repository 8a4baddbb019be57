#pragma once
// The start page's layout: the tabs sized by their captions and overlapping, and what follows a
// change of the frame's size (controls centred, tops scaled with the height, the trust page's
// items placed from their design positions).
#include <string>
#include <vector>

#include "platform/gfx/gdi_types.h"

class TControl;
class TFrameHalfPageForm;

class TFont;

// The text's width in the font, measured off screen (the frame may have no window yet).
int TextWidthOf(TFont* font, const std::string& text);
// The controls whose design tops are kept in their Tag.
std::vector<TControl*> DesignTopControls(TFrameHalfPageForm& page);
// The labels whose centred text spans the frame (the page texts and device names): a resize
// keeps them centred in the frame, as it does the pictures and buttons.
std::vector<TControl*> CentredTexts(TFrameHalfPageForm& page);
// The width the form gives each tab before the layout sizes it by its caption.
inline constexpr int kTabDesignWidth = 330;
// The room a tab keeps right of its caption at the least; the layout adds to it.
inline constexpr int kTabTextRightMargin = 56;
// Where a tab's icon and caption begin, from its left edge, when no neighbour may lie over it
// (the layout moves them right, clear of a neighbour's side, where one may).
inline constexpr int kTabIconOffset = 56;
inline constexpr int kTabTextLeftMargin = 96;
// A tab's focus mark stands this far inside what shows of it: clear of its slanted sides and of
// the neighbours' sides that lie over it.
inline constexpr int kTabFocusInset = 2;
// The outline of what shows of a tab (client coordinates): its face between its slanted sides,
// less what the neighbours lying over it cover of it (their slanted sides), drawn `inset` pixels
// inside that. `over_left` and `over_right` are how far a neighbour lying over the tab reaches
// into it from that side (0: none lies over it there).
std::vector<TPoint> TabOutline(int width, int height, int over_left, int over_right, int inset);
// Gives each tab the outline of what shows of it for its focus mark: after the tabs moved or
// another came to lie over the rest.
void OutlineTabFocusMarks(TFrameHalfPageForm& page);
// Sizes the tabs by their captions (in whatever language they are) for the frame's width: the
// strip of tabs, overlapping by 70 pixels, grows with the frame, every caption on one line when
// the strip has room for that and else on two balanced lines; the top line runs from the last
// tab to the frame's right edge. Each tab's icon and caption stand clear of the sides of the
// neighbours that may lie over it.
void LayoutTabs(TFrameHalfPageForm& page);
// The backup list, its no-backup panel and its SCAN button for the frame's size.
void LayoutBackupList(TFrameHalfPageForm& page);
// A page text as it was designed: its font's height, its width and its height.
struct TDesignText {
  TControl* control = nullptr;
  int font_height = 0;
  int width = 0;
  int height = 0;
};
// The page texts (CentredTexts) as they are now: taken when the frame is made.
std::vector<TDesignText> DesignTexts(TFrameHalfPageForm& page);
// The most the page texts grow in a large window.
inline constexpr double kMostTextScale = 1.5;
// Centres, scales tops and places the trust page for the frame's size; the design size is the
// frame's size when it was made, `texts` the page texts then. In a frame taller than that each
// page's content stands around the middle of the room under the tabs as it does at the design
// size, its gaps grown with the height and its texts with them (up to kMostTextScale).
void ApplyResizeLayout(TFrameHalfPageForm& page, int design_width, int design_height,
                       const std::vector<TDesignText>& texts);
