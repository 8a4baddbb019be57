// The HTML label: the link lines of the forms (plain and disabled), outside text put into
// markup, and what the renderer draws of its tags, lists, paragraphs, pictures and layouts.
#include <string>

#include "controls/html_markup.h"
#include "controls/sk_htm_label.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/img_list.h"
#include "tools/gallery/gallery_sections.h"

namespace {

// TColor keeps blue in its high byte and red in its low one. The link colour 0xF5A04A is therefore
// red 0x4A, green 0xA0, blue 0xF5, a light blue, although read as a web colour it would be orange.
constexpr TColor kText = static_cast<TColor>(0xF5F5F5);
constexpr TColor kLink = static_cast<TColor>(0xF5A04A);   // light blue
constexpr TColor kHover = static_cast<TColor>(0xFFD08F);  // lighter blue
constexpr TColor kCount = static_cast<TColor>(0x2A9BF5);  // orange
constexpr TColor kRaised = static_cast<TColor>(0x39312A);

TSkHtmLabel* NewLabel(TGalleryLayout& layout, const std::string& markup, int width) {
  auto* label = MakeComponent<TSkHtmLabel>(layout.Owner());
  label->Font()->SetName("Tahoma");
  // A negative font height asks for the height of the characters themselves; a positive 13 would
  // count the internal leading too and give smaller text.
  label->Font()->SetHeight(-13);
  label->Font()->SetColor(kText);
  label->SetBounds(0, 0, width, 20);
  label->SetCaption(markup);
  // The font, the width and the markup are already set here, so the label is sized from its final
  // text. The height of 20 passed above is only a starting value.
  label->SetAutoSize(true);
  return label;
}

// A link entry in the forms' link style: light blue, underlined, a hand over it.
TSkHtmLabelLink* AddLink(TSkHtmLabel* label) {
  // Callers add one entry for the single <a> in their markup. The entry is returned so that they
  // can change its font afterwards; a change to Font() leaves the hover colour set here as it is.
  TSkHtmLabelLink* link = label->LinkItems()->Add();
  link->Font()->SetColor(kLink);
  link->FontHover()->SetColor(kHover);
  link->SetCursor(crHandPoint);
  return link;
}

void AddFormLines(TGalleryLayout& layout) {
  const std::string download = "You can <a>download iTunes</a> manually from the Apple's official website ";
  TSkHtmLabel* plain = NewLabel(layout, download, 480);
  AddLink(plain);
  layout.Item(plain, {"The start page's link", "LinkItems[0]: blue, underlined; lighter under the mouse"});

  layout.Break();
  TSkHtmLabel* selected = NewLabel(layout, "Selected <a>128</a> files", 200);
  selected->SetAlignment(taCenter);
  TSkHtmLabelLink* count = AddLink(selected);
  count->Font()->SetColor(kCount);
  // SetStyle replaces the whole style set. Giving it fsBold alone makes the count bold and also
  // takes away the underline that the other links have.
  count->Font()->SetStyle(TFontStyles{fsBold});
  layout.Item(selected, {"The result page's count, centred", "link font bold, not underlined"});

  // Only the name goes through HtmlEscape; the <a> tags around it must stay markup. Without the
  // call <iPhone> would be read as a tag, and the literal &amp; in the name would shrink to a
  // single ampersand instead of showing as typed.
  TSkHtmLabel* device = NewLabel(layout, "Scanning <a>" + HtmlEscape("Tom & Jerry's <iPhone> &amp; more") + "</a>...", 320);
  AddLink(device)->Font()->SetColor(kCount);
  layout.Item(device, {"A device name put in through HtmlEscape", "shows as it is"});

  TSkHtmLabel* disabled = NewLabel(layout, "You can <a>download iTunes</a> later", 240);
  AddLink(disabled);
  disabled->SetEnabled(false);
  layout.Item(disabled, {"Disabled: FontColorDisabled", "(the link keeps its font)"});
}

void AddTags(TGalleryLayout& layout) {
  TSkHtmLabel* tags = NewLabel(layout,
                               "<b>bold</b> <i>italic</i> <u>underline</u> <s>strike</s> "
                               "<font color=\"clred\">red</font> <font color=\"#4AE05A\" size=\"4\">green 14 pt</font> "
                               "x<sup>2</sup> H<sub>2</sub>O <hi>highlight</hi> <e>mispeled</e> "
                               "<font bgcolor=\"clnavy\">on navy</font> &copy; &euro; &lt;tag&gt; a&&b",
                               340);
  layout.Item(tags, {"Tags, word-wrapped in 340 px", "B I U S FONT SUP SUB HI E, references"});

  // The items are left without closing tags, so a new <li> or the end of the list ends the one
  // before. The inner <ul> opens while "Messages" is still open, which puts "Attachments" and
  // "Voice notes" one level deeper; after its end tag "Photos" is back on the outer level.
  TSkHtmLabel* lists = NewLabel(layout,
                                "<ol><li>Connect the device<li>Choose a backup<li>Scan it</ol><br>"
                                "<ul><li>Messages<ul><li>Attachments<li>Voice notes</ul><li>Photos</ul>"
                                "<ul><li type=\"square\" color=\"clred\">Square<li type=\"circle\">Circle</ul>",
                                220);
  layout.Item(lists, {"Lists: OL, UL in UL,", "LI TYPE square and circle"});

  TSkHtmLabel* paragraphs = NewLabel(layout,
                                     "<p align=\"center\">Centred paragraph</p><p align=\"right\">right</p>"
                                     "<p bgcolor=\"clteal\">On a teal paragraph that wraps over two lines</p>"
                                     "<p bgcolor=\"clnavy\" bgcolorto=\"clpurple\">Gradient</p>"
                                     "<hr color=\"clsilver\">After the rule",
                                     220);
  layout.Item(paragraphs, {"Paragraphs: ALIGN, BGCOLOR,", "BGCOLORTO, HR"});
}

void AddPicturesAndLayouts(TGalleryLayout& layout) {
  auto* images = MakeComponent<TImageList>(layout.Owner());
  images->SetSize(16, 16);
  TBitmap picture(16, 16);
  picture.SetPixelFormat(pf32bit);
  TCanvas* canvas = picture.Canvas();
  canvas->Brush()->SetColor(kRaised);
  // The whole square is filled before the disc is drawn because the list gets no mask: the corners
  // outside the disc stay visible in this colour.
  canvas->FillRect({0, 0, 16, 16});
  canvas->Brush()->SetColor(kCount);
  // The pen draws the outline and the brush the inside. Both need the same colour, or the disc
  // would get a rim in the pen's default colour.
  canvas->Pen()->SetColor(kCount);
  // GDI leaves out the right and bottom edge of the box, so the disc covers pixels 1 to 14 and
  // keeps one free pixel on each side of the 16.
  canvas->Ellipse(1, 1, 15, 15);
  images->Add(&picture, nullptr);

  TSkHtmLabel* icons = NewLabel(layout,
                                "<img src=\"idx:0\" align=\"middle\"> 3 photos found, "
                                "<a href=\"open\"><img src=\"idx:0\"> open</a>; shell icons "
                                "[<img src=\"SSYS:C:\\Windows\"><img src=\"LSYS:3\">] draw nothing",
                                280);
  // The idx:0 in the markup is a position in this list, whose only picture is the disc added
  // above.
  icons->SetImages(images);
  AddLink(icons);
  layout.Item(icons, {"IMG: IDX from Images", "SSYS and LSYS draw nothing"});

  const struct {
    TTextLayout text_layout;
    const char* name;
  } layouts[] = {{tlTop, "tlTop"}, {tlCenter, "tlCenter"}, {tlBottom, "tlBottom"}};
  for (const auto& l : layouts) {
    auto* host = MakeComponent<TPanel>(layout.Owner());
    host->SetBevelOuter(bvNone);
    // With a parent background a themed panel shows what lies behind it instead of its Color, and
    // the area of the label could not be seen.
    host->SetParentBackground(false);
    host->SetColor(kRaised);
    host->SetBounds(0, 0, 150, 48);
    TSkHtmLabel* label = NewLabel(layout, "Scan <a>complete</a>", 150);
    // The vertical layout shows only when the label is taller than its text. Auto-size is
    // therefore turned off and the label fills the 48 px host, which leaves one 13 px line room to
    // stand at the top, middle or bottom.
    label->SetAutoSize(false);
    label->SetAlign(alClient);
    label->SetLayout(l.text_layout);
    label->SetAlignment(taCenter);
    AddLink(label);
    // Alignment works against a parent, so alClient takes effect from here on.
    label->SetParent(host);
    layout.Item(host, {std::string("Layout ") + l.name, "Alignment taCenter"});
  }
}

}  // namespace

void BuildHtmlLabelSection(TGalleryLayout& layout) {
  layout.Note("TSkHtmLabel: markup in Tahoma 13 px on the page colour; links take their fonts and cursor from "
              "LinkItems. Move the mouse over a link to see its hover font.");
  AddFormLines(layout);
  layout.Break();
  AddTags(layout);
  layout.Break();
  AddPicturesAndLayouts(layout);
}
