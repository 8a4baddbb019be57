#pragma once
// One caption and value pair of a page's detail pane: two word-wrapping labels placed side by
// side in a scroll box, the caption right-aligned in grey, the value left-aligned in white.
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

class TFont;
class TSkLabel;
class TSkScrollBox;

// The font of the pairs' texts (the caption's grey or the value's white): the panes scroll by its
// lines.
void SetDetailTextFont(TFont* font, bool caption = false);
// The width of a column of captions: as wide as the widest of them on one line, between `least`
// and `most` (a caption wider than that wraps).
int DetailCaptionWidth(const std::vector<std::string>& captions, int least, int most);
// Has the box scroll by lines of the pairs' text.
void ScrollByDetailLines(TSkScrollBox& box);

class TContactDetailItem {
 public:
  explicit TContactDetailItem(TSkScrollBox* box);
  ~TContactDetailItem();
  TContactDetailItem(const TContactDetailItem&) = delete;
  TContactDetailItem& operator=(const TContactDetailItem&) = delete;

  // Places the pair with its top at `top`: the caption (when not empty) at `left`, `caption_width`
  // wide; the value (when not empty) `gap` pixels to its right, `value_width` wide, centred on a
  // caption that is higher than it.
  void SetValues(const std::string& value, int top, const std::string& caption, int caption_width, int left,
                 int value_width, int gap);
  // The larger of the two labels' bottoms; 0 without labels.
  int GetBottom() const;
  void Hide();
  // A click on either label gives the pane's scroll bar the focus, so the wheel scrolls it.
  void LabelClick(TObject* sender);

  TSkLabel* CaptionLabel() const { return caption_.get(); }
  TSkLabel* ValueLabel() const { return value_.get(); }

 private:
  TComponentPtr<TSkLabel> MakeLabel(bool caption);

  // The pair frees its labels; the box only shows them.
  TComponentPtr<TSkLabel> caption_;
  TComponentPtr<TSkLabel> value_;
  TSkScrollBox* Box;
};
