#pragma once
// The speech bubble of the chat pages' detail panes: a centred date line above a nine-slice
// bubble picture, one picture for received and one for own messages at the same place, and the
// message text on the bubble.
#include <string>

#include "platform/vcl/controls.h"

class TComponent;
class TSkImageButton;
class TSkLabel;
class TWinControl;

// Date and time of a message above its bubble (U+3000, the ideographic space, between them).
inline constexpr char kBubbleDateFormat[] = "yyyy-m-d\xE3\x80\x80h:mm:ss";

// A hidden bubble named `name` on `parent`, drawn from the skin picture "<skin><name>.ImageNormal"
// with the bubbles' nine-slice margins.
TSkImageButton* MakeChatBubble(TComponent* owner, TWinControl* parent, const std::string& skin, const char* name,
                               int left, int top, int width, int height);
// The date line: centred, grey, transparent.
TSkLabel* MakeBubbleDateLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                              int height);
// The message text: word-wrapped at `width`, light, transparent, growing with its text, shown as
// it is ("&" marks no accelerator).
TSkLabel* MakeBubbleTextLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width);
// Shows the own-message bubble at the received bubble's place for an own message, else the
// received bubble; the other one is hidden.
void ShowChatBubble(TSkImageButton* received, TSkImageButton* own, bool from_me);

// The bubble pictures draw their tail within this many pixels of their width: at the left of a
// received bubble, at the right of an own one. The rest is the bubble's body.
inline constexpr int kBubbleTail = 7;
// The room between the body's edges and what it holds: the same at the left and the right of its
// text, and above and below its text (or its picture and caption).
inline constexpr int kBubblePadding = 12;

// The top of what a bubble at `bubble_top` holds.
inline constexpr int BubbleContentTop(int bubble_top) { return bubble_top + kBubblePadding; }
// Puts the bubble at (`left`, `top`), `width` wide, around what it holds from BubbleContentTop
// down to `content_bottom`, with as much room below that as above it: the text (or the picture
// and its caption) stands in the middle of the bubble.
void PlaceChatBubble(TSkImageButton* bubble, int left, int top, int width, int content_bottom);

// Where the text stands across a bubble at `bubble_left`, `bubble_width` wide: its left edge and
// its width.
struct TBubbleTextArea {
  int left = 0;
  int width = 0;
};
TBubbleTextArea BubbleTextArea(int bubble_left, int bubble_width, bool from_me);

// Puts `text` into a text label made by MakeBubbleTextLabel, word-wrapped across the text area of
// the bubble and left-aligned or centred in it. The label takes the whole area before the text,
// as an auto-sized label shrinks to its widest line: the wrap never depends on the text shown
// before.
void SetBubbleText(TSkLabel* label, const TBubbleTextArea& area, const std::string& text,
                   TAlignment alignment = taLeftJustify);
