/*
 * Shows one caption and value pair as two labels in a scroll box. SetValues makes a label the
 * first time it has text for it, reuses it afterwards and hides it when its text is empty. Each
 * label's width is pinned before its text goes in, so the wrapped text decides the height.
 * GetBottom reads those heights, so it is meaningful only after SetValues. The free functions
 * supply the shared font, the caption column's width and the box's scroll step.
 */
#include "ui/detail_item.h"

#include <algorithm>

#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "platform/gfx/draw_text.h"
#include "platform/vcl/bitmap.h"

namespace {

// Auto-size comes back on after the new text is in, so the height follows that text at the width
// FixWidth has set before.
void PlaceText(TSkLabel& label, const std::string& text) {
  label.SetAutoSize(false);
  label.SetCaption(text);
  label.SetAutoSize(true);
}

// Equal minimum and maximum leave auto-size only the height to change.
void FixWidth(TSkLabel& label, int width) {
  label.Constraints()->SetMinWidth(width);
  label.Constraints()->SetMaxWidth(width);
  label.SetWidth(width);
}

}  // namespace

void SetDetailTextFont(TFont* font, bool caption) {
  font->SetName("Tahoma");
  font->SetHeight(-13);
  font->SetColor(static_cast<TColor>(caption ? 0x808080 : 0xF5F5F5));
}

int DetailCaptionWidth(const std::vector<std::string>& captions, int least, int most) {
  // Measured as the captions' labels draw them (DrawText, "&" no accelerator).
  TBitmap bitmap;
  // One pixel is enough: the bitmap only lends a canvas, and DT_CALCRECT measures without drawing.
  bitmap.SetSize(1, 1);
  TCanvas* canvas = bitmap.Canvas();
  SetDetailTextFont(canvas->Font(), true);
  int width = least;
  for (const std::string& caption : captions) {
    TRect line{0, 0, 0, 0};
    DrawText(canvas->Handle(), caption, &line, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_CALCRECT);
    // One pixel is added to the measured width: with least 60 and most 120, a caption measuring 80
    // gives 81, and one measuring 150 gives 151, cut to 120 below.
    width = std::max(width, line.Width() + 1);
  }
  // When most is smaller than least, least wins: 100 and 80 give 100.
  return std::min(width, std::max(least, most));
}

void ScrollByDetailLines(TSkScrollBox& box) {
  TFont font;
  SetDetailTextFont(&font);
  box.SetTextFont(&font);
}

TContactDetailItem::TContactDetailItem(TSkScrollBox* box) : Box(box) {}

TContactDetailItem::~TContactDetailItem() = default;

TComponentPtr<TSkLabel> TContactDetailItem::MakeLabel(bool caption) {
  auto label = MakeOwned<TSkLabel>();
  label->SetParent(Box);
  // Values, and captions such as a phone's own label, come from the records: shown as they are,
  // "&" marks no accelerator.
  label->SetShowAccelChar(false);
  label->SetWordWrap(true);
  label->SetAlignment(caption ? taRightJustify : taLeftJustify);
  SetDetailTextFont(label->Font(), caption);
  // The handler holds this pair's address, which is why the pair owns its labels and takes them
  // with it.
  label->OnClick = [this](TObject* sender) { LabelClick(sender); };
  return label;
}

void TContactDetailItem::SetValues(const std::string& value, int top, const std::string& caption, int caption_width,
                                   int left, int value_width, int gap) {
  if (!caption.empty()) {
    if (!caption_) caption_ = MakeLabel(true);
    caption_->Show();
    FixWidth(*caption_, caption_width);
    caption_->SetLeft(left);
    caption_->SetTop(top);
    PlaceText(*caption_, caption);
  } else if (caption_) {
    caption_->Hide();
  }
  if (!value.empty()) {
    if (!value_) value_ = MakeLabel(false);
    value_->Show();
    // The caption's width counts even without a caption, so values stay in one column: left 10,
    // width 80 and gap 8 put the value at 98.
    value_->SetLeft(left + caption_width + gap);
    FixWidth(*value_, value_width);
    value_->SetTop(top);
    PlaceText(*value_, value);
    // A hidden caption keeps its old height and must not move the value. With top 100, a caption
    // 40 high and a value 16 high, the value moves to 112.
    if (caption_ && caption_->Visible() && caption_->Height() > value_->Height())
      value_->SetTop(top + (caption_->Height() - value_->Height()) / 2);
  } else if (value_) {
    value_->Hide();
  }
}

int TContactDetailItem::GetBottom() const {
  int bottom = 0;
  for (const TSkLabel* label : {caption_.get(), value_.get()}) {
    // A hidden label keeps its last place, so counting it would leave a gap below the pair.
    if (label != nullptr && label->Visible()) bottom = std::max(bottom, label->Top() + label->Height());
  }
  return bottom;
}

void TContactDetailItem::Hide() {
  for (TSkLabel* label : {caption_.get(), value_.get()}) {
    if (label != nullptr) label->Hide();
  }
}

void TContactDetailItem::LabelClick(TObject*) {
  if (Box != nullptr && Box->VScroll() != nullptr && Box->VScroll()->CanFocus()) Box->VScroll()->SetFocus();
}
