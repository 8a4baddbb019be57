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
// The width the form gives each tab; the layout makes a tab narrower for a short caption.
inline constexpr int kTabDesignWidth = 330;
// Sizes the tabs by their captions (in whatever language they are), lets them overlap by 70
// pixels and runs the top line from the last tab to the frame's right edge.
void LayoutTabs(TFrameHalfPageForm& page);
// The backup list, its no-backup panel and its SCAN button for the frame's size.
void LayoutBackupList(TFrameHalfPageForm& page);
// Centres, scales tops and places the trust page for the frame's size; the design size is the
// frame's size when it was made.
void ApplyResizeLayout(TFrameHalfPageForm& page, int design_width, int design_height);
