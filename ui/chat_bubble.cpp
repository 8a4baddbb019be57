/*
 * Builds the controls of a chat bubble and fits them to each message. BubbleTextArea gives the
 * room across, SetBubbleText wraps the text into it, and only then is the bottom known that
 * PlaceChatBubble needs for the height.
 */
#include "ui/chat_bubble.h"

#include <algorithm>

#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "ui/page_template.h"

namespace {

constexpr TColor kBubbleDateColor = static_cast<TColor>(0x979797);

// The owner frees the control; the parent is where it is shown.
template <class Control>
Control* MakeNamed(TComponent* owner, TWinControl* parent, const char* name) {
  auto* control = MakeComponent<Control>(owner);
  control->SetName(name);
  control->SetParent(parent);
  return control;
}

}  // namespace

TSkImageButton* MakeChatBubble(TComponent* owner, TWinControl* parent, const std::string& skin, const char* name,
                               int left, int top, int width, int height) {
  auto* bubble = MakeNamed<TSkImageButton>(owner, parent, name);
  LoadSkinPicture(*bubble->ImageNormal(), skin + name + ".ImageNormal");
  // The edges of a nine-slice picture are not stretched: these take 118 pixels across and 28 down.
  bubble->ImageOption()->SetMargins(59, 14, 59, 14);
  bubble->SetBounds(left, top, width, height);
  bubble->SetVisible(false);
  return bubble;
}

TSkLabel* MakeBubbleDateLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                              int height) {
  auto* label = MakeNamed<TSkLabel>(owner, parent, name);
  label->SetAutoSize(false);
  label->SetAlignment(taCenter);
  label->SetWordWrap(true);
  label->SetTransparent(true);
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(-12);
  label->Font()->SetColor(kBubbleDateColor);
  label->SetBounds(left, top, width, height);
  return label;
}

TSkLabel* MakeBubbleTextLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width) {
  auto* label = MakeNamed<TSkLabel>(owner, parent, name);
  // A message's text is shown as it is: "&" marks no accelerator.
  label->SetShowAccelChar(false);
  label->SetWordWrap(true);
  label->SetTransparent(true);
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(-13);
  label->Font()->SetColor(kExistingRowColor);
  label->SetBounds(left, top, width, 16);
  // Switched on last, so that the label grows from the width just set; the height of 16 is only a
  // start.
  label->SetAutoSize(true);
  return label;
}

void ShowChatBubble(TSkImageButton* received, TSkImageButton* own, bool from_me) {
  // Only the received bubble needs placing beforehand, as an own message copies its bounds.
  if (from_me) own->SetBounds(received->Left(), received->Top(), received->Width(), received->Height());
  received->SetVisible(!from_me);
  own->SetVisible(from_me);
}

void PlaceChatBubble(TSkImageButton* bubble, int left, int top, int width, int content_bottom) {
  // With top 40 and content ending at 100, the height is 72: the bubble ends at 112, 12 below its
  // content. Content ending far above the top gives height 0.
  bubble->SetBounds(left, top, width, std::max(0, content_bottom + kBubblePadding - top));
}

TBubbleTextArea BubbleTextArea(int bubble_left, int bubble_width, bool from_me) {
  // For a bubble at 100, 300 wide, the text is 269 wide and starts at 119 when received, at 112
  // when own. Below a width of 31 no room is left and the width is 0.
  const int body_left = bubble_left + (from_me ? 0 : kBubbleTail);
  const int body_width = bubble_width - kBubbleTail;
  return {body_left + kBubblePadding, std::max(0, body_width - 2 * kBubblePadding)};
}

void SetBubbleText(TSkLabel* label, const TBubbleTextArea& area, const std::string& text, TAlignment alignment) {
  label->SetBounds(area.left, label->Top(), area.width, label->Height());
  label->SetAlignment(alignment);
  if (label->Caption() == text) {
    label->AdjustBounds();  // the same text measured at the whole width again
  } else {
    label->SetCaption(text);
  }
  // The auto-sized label may now be narrower than the area, so it is moved to the middle: 100 wide
  // in an area at 119, 269 wide, it goes to 203.
  if (alignment == taCenter) label->SetLeft(area.left + (area.width - label->Width()) / 2);
}
