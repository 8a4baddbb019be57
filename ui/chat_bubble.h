#pragma once
// The speech bubble of the chat pages' detail panes: a centred date line above a nine-slice
// bubble picture, one picture for received and one for own messages at the same place, and the
// message text on the bubble.
#include <string>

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
// The message text: word-wrapped at `width`, light, transparent, growing with its text.
TSkLabel* MakeBubbleTextLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width);
// Shows the own-message bubble at the received bubble's place for an own message, else the
// received bubble; the other one is hidden.
void ShowChatBubble(TSkImageButton* received, TSkImageButton* own, bool from_me);
