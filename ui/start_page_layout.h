#pragma once
// The start page's layout: the tabs sized by their captions and overlapping, and what follows a
// change of the frame's size (controls centred, tops scaled with the height, the trust page's
// items placed from their design positions).
#include <string>
#include <vector>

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
// A tab's focus mark stands this far inside its edges: clear of its slanted sides, which lie
// over and under its neighbours' (and their icons).
inline constexpr int kTabFocusInsetX = 28;
// Sizes the tabs by their captions (in whatever language they are) for the frame's width: the
// strip of tabs, overlapping by 70 pixels, grows with the frame, every caption on one line when
// the strip has room for that and else on two balanced lines; the top line runs from the last
// tab to the frame's right edge.
void LayoutTabs(TFrameHalfPageForm& page);
// The backup list, its no-backup panel and its SCAN button for the frame's size.
void LayoutBackupList(TFrameHalfPageForm& page);
// Centres, scales tops and places the trust page for the frame's size; the design size is the
// frame's size when it was made.
void ApplyResizeLayout(TFrameHalfPageForm& page, int design_width, int design_height);
