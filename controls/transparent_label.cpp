/*
 * Takes csOpaque out of the label's style and turns a standard exception during text drawing into
 * a result of 0.
 */
#include "controls/transparent_label.h"

#include <exception>

namespace TLabel_Transparent {

TLabel::TLabel(TComponent* owner) : ::TLabel(owner) { control_style_ -= csOpaque; }

int TLabel::DrawLabelText(HDC dc, std::string_view text, TRect& rect, UINT flags) {
  try {
    return ::TLabel::DrawLabelText(dc, text, rect, flags);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace TLabel_Transparent
