// Label markup through the HTML text renderer: drawn and checked at a point, as it stands and
// escaped, and the text it shows taken out of it. The first byte picks the options: a small or a
// tall, wide rectangle, word wrap, the alignment, check mode and the point; a line that is not
// wrapped is drawn with each ellipsis.
// Seeds in corpus/html_text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "controls/html_markup.h"
#include "controls/html_text.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"

namespace {

// One anchor style with a background, so that links change fonts and cells.
class TOneLink : public THtmlLinkStyles {
 public:
  TOneLink() {
    font_.SetName(std::string(kFixedMetricsFaceName));
    font_.SetHeight(-12);
    font_.SetStyle(TFontStyles{fsUnderline});
    hover_.Assign(&font_);
    hover_.SetColor(clRed);
  }
  int LinkStyleCount() const override { return 1; }
  TFont* LinkFont(int) const override { return &font_; }
  TFont* LinkFontHover(int) const override { return &hover_; }
  TColor LinkColorBg(int) const override { return clYellow; }

 private:
  mutable TFont font_;
  mutable TFont hover_;
};

}  // namespace

// FACE names fonts that pango finds through fontconfig, which keeps its caches until the process
// ends: not our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view markup(reinterpret_cast<const char*>(data + 1), size - 1);

  static TOneLink links;
  static TCustomImageList images(nullptr);
  if (images.Count() == 0) {
    images.SetSize(8, 8);
    TBitmap picture(8, 8);
    images.Add(&picture, nullptr);
  }

  TBitmap bitmap(64, 48);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Font()->SetName(std::string(kFixedMetricsFaceName));
  canvas->Font()->SetHeight(-10);
  canvas->Brush()->SetStyle(bsClear);

  THtmlTextInput input;
  input.Links = &links;
  input.Images = &images;
  input.Rect = (options & 1) != 0 ? TRect{0, 0, 64, 48} : TRect{-3, 0, 4000, 48 + 65535};
  input.WordWrap = (options & 2) != 0;
  input.Alignment = static_cast<TAlignment>((options >> 2) % 3);
  input.CheckOnly = (options & 0x10) != 0;
  input.LineSpacing = (options & 0x20) != 0 ? -3 : 2;
  input.XPos = (options >> 6) * 7;
  input.YPos = (options >> 5) * 3;
  input.HoverLink = 0;
  for (const std::string& text : {std::string(markup), HtmlEscape(markup)}) {
    // The text it shows (for hints): at most a U+FFFD, three bytes, for each byte of markup.
    if (HtmlShownText(text).size() > 3 * text.size()) __builtin_trap();
    input.Text = text;
    // A line that is not wrapped is cut by each kind of ellipsis.
    for (const TEllipsisPosition ellipsis : {epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis}) {
      if (input.WordWrap && ellipsis != epNone) break;
      input.Ellipsis = ellipsis;
      THtmlTextOutput output;
      DrawHtmlText(canvas, input, output);
    }
  }
  return 0;
}
