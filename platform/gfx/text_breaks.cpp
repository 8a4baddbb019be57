#include "platform/gfx/text_breaks.h"

#include <pango/pango.h>

#include "platform/base/utf8_walk.h"
#include "platform/gfx/drawable_text.h"

TTextBreaks::TTextBreaks(std::string_view text) : flags_(text.size() + 1, 0) {
  flags_[text.size()] = kCharacterStart;
  if (text.empty()) return;
  std::vector<std::size_t> starts;  // the first byte of each character, as Utf8CharAt walks
  for (std::size_t i = 0; i < text.size(); i += Utf8CharAt(text, i).length) starts.push_back(i);
  // Pango reads valid UTF-8 only (on broken bytes it runs for minutes), one character for each
  // character of the text.
  const TDrawableText drawable(text);
  const std::string_view valid = drawable.Text();
  std::vector<PangoLogAttr> attrs(starts.size() + 1);
  pango_get_log_attrs(valid.data(), static_cast<int>(valid.size()), -1, pango_language_from_string("en"),
                      attrs.data(), static_cast<int>(attrs.size()));
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::uint8_t flags = 0;
    if (k == 0 || attrs[k].is_cursor_position) flags |= kCharacterStart;
    if (k > 0 && attrs[k].is_line_break) flags |= kBreakBefore;
    flags_[starts[k]] = flags;
  }
}
