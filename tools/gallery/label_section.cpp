// The skinned label in its states, and the transparent label beside the class library's own
// over the same picture.
#include <string>

#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "controls/transparent_label.h"
#include "platform/vcl/ext_ctrls.h"
#include "tools/gallery/gallery_sections.h"

namespace {

constexpr TColor kText = static_cast<TColor>(0xF5F5F5);
constexpr TColor kRaised = static_cast<TColor>(0x39312A);  // a control standing on a page
constexpr TColor kDeep = static_cast<TColor>(0x1F1B17);
// The repair page's path field: a frame with margins of 5.
constexpr const char* kField = "FrameFixOS/SkImageButton1.ImageNormal";

TSkLabel* NewLabel(TGalleryLayout& layout, const std::string& caption) {
  // The label gets no bounds and sizes itself to its text; callers that want a fixed size go
  // through Framed, which turns auto-size off.
  auto* label = MakeComponent<TSkLabel>(layout.Owner());
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(-13);
  label->Font()->SetColor(kText);
  label->SetCaption(caption);
  return label;
}

// Inner margins of h pixels left and right and v above and below.
void SetBorder(TSkLabel* label, int h, int v) {
  // The -1000 values make right and bottom follow left and top, so 18,12 becomes 18,12,18,12.
  label->TextBorder()->SetMargins(h, v, -1000, -1000);
  // The margins were changed on the border object, so the label is asked to work out its size
  // again with them.
  label->AdjustBounds();
}

// A label of a fixed size on the field frame, so that its area shows.
TSkLabel* Framed(TGalleryLayout& layout, const std::string& caption, int width, int height) {
  const int s = layout.Scale();
  TSkLabel* label = NewLabel(layout, caption);
  // Must be off before the bounds are set, or the label would shrink to its text and the area
  // around it could not be seen.
  label->SetAutoSize(false);
  LoadSkinPicture(*label->Background(), kField, s);
  label->BackgroundOption()->SetMargins(5 * s, 5 * s, -1000, -1000);
  SetBorder(label, 8, 0);
  label->SetBounds(0, 0, width, height);
  return label;
}

void AddAlignments(TGalleryLayout& layout) {
  const struct {
    TAlignment alignment;
    const char* caption;
  } alignments[] = {{taLeftJustify, "Left"}, {taCenter, "Centre"}, {taRightJustify, "Right"}};
  for (const auto& a : alignments) {
    TSkLabel* label = Framed(layout, std::string(a.caption) + " aligned", 170, 26);
    label->SetAlignment(a.alignment);
    label->SetLayout(tlCenter);
    layout.Item(label, {std::string("Alignment ") + a.caption, "Background: field frame, 5,5,5,5"});
  }
  const struct {
    TTextLayout layout;
    const char* caption;
  } layouts[] = {{tlTop, "Top"}, {tlCenter, "Centre"}, {tlBottom, "Bottom"}};
  for (const auto& l : layouts) {
    TSkLabel* label = Framed(layout, l.caption, 120, 52);
    // Replaces the 8,0 from Framed. Of the 52 px height, 52 - 6 - 6 = 40 are left for one line of
    // 13 px text, enough room for the three layouts to differ.
    SetBorder(label, 8, 6);
    label->SetLayout(l.layout);
    layout.Item(label, {std::string("Layout ") + l.caption, "TextBorder 8,6,8,6"});
  }
}

void AddSizes(TGalleryLayout& layout) {
  const int s = layout.Scale();
  TSkLabel* received = NewLabel(layout, "Are you coming tonight?");
  LoadSkinPicture(*received->Background(), "FrameSMS/Image_bg.ImageNormal", s);
  received->BackgroundOption()->SetMargins(59 * s, 14 * s, -1000, -1000);
  // The auto-size adds the border on both sides: a text of 100 x 16 makes a label of 136 x 40, and
  // the background is stretched to that.
  SetBorder(received, 18, 12);
  layout.Item(received, {"Auto-size: the text plus", "TextBorder 18,12,18,12"});

  TSkLabel* sent = NewLabel(layout, "Yes, I will bring the photos from the trip. See you at eight!");
  LoadSkinPicture(*sent->Background(), "FrameSMS/skbtn_bg2.ImageNormal", s);
  sent->BackgroundOption()->SetMargins(59 * s, 14 * s, -1000, -1000);
  SetBorder(sent, 18, 12);
  // Sets the width in which the text wraps: 230 - 18 - 18 = 194 px are left for each line, and the
  // height follows from the number of lines.
  sent->SetWidth(230);
  sent->SetWordWrap(true);
  layout.Item(sent, {"Auto-size with word wrap", "in 230 px"});

  TSkLabel* right = NewLabel(layout, "42 %");
  right->SetAlignment(taRightJustify);
  // The font grows from 13 to 15 after the caption and the alignment are set, so the label has to
  // resize while right-aligned. That is the case in which it keeps its right edge.
  right->Font()->SetHeight(-15);
  layout.Item(right, {"Right-aligned auto-size", "(keeps its right edge)"});
}

void AddEllipses(TGalleryLayout& layout) {
  const char* file = "Holiday pictures from the beach and the old town.jpeg";
  // The same file name is cut in two ways, at a character and at a word. The path has a row of its
  // own because a path ellipsis keeps the last part, here the file name, and drops folders from
  // the middle.
  const struct {
    TEllipsisPosition position;
    const char* text;
    const char* caption;
  } ellipses[] = {
      {epEndEllipsis, file, "End ellipsis"},
      {epWordEllipsis, file, "Word ellipsis"},
      {epPathEllipsis, "/var/mobile/Library/SMS/Attachments/0f/15/IMG_0042.JPG", "Path ellipsis"},
  };
  for (const auto& e : ellipses) {
    TSkLabel* label = Framed(layout, e.text, 200, 26);
    label->SetLayout(tlCenter);
    label->SetEllipsisPosition(e.position);
    layout.Item(label, {e.caption});
  }
  // A height of 38 has room for two lines of this font, fewer than the sentence needs, so the end
  // has to be cut.
  TSkLabel* wrapped = Framed(layout,
                             "Please keep your device connected. Your iOS device will restart when the repair has "
                             "finished, and the data on it stays as it is.",
                             220, 38);
  wrapped->SetWordWrap(true);
  wrapped->SetEllipsisPosition(epEndEllipsis);
  layout.Item(wrapped, {"Word wrap with end ellipsis:", "cut word by word"});
}

void AddStates(TGalleryLayout& layout) {
  TSkLabel* disabled = NewLabel(layout, "Disabled text");
  disabled->SetEnabled(false);
  layout.Item(disabled, {"Disabled:", "FontColorDisabled"});
  TSkLabel* accel = NewLabel(layout, "&Recover to PC");
  layout.Item(accel, {"ShowAccelChar on"});
  TSkLabel* plain = NewLabel(layout, "");
  // Turned off while the caption is still empty, so the ampersand is taken as plain text from the
  // start. The label above has the same caption with the setting on and underlines the R instead.
  plain->SetShowAccelChar(false);
  plain->SetCaption("&Recover to PC");
  layout.Item(plain, {"ShowAccelChar off"});
  TSkLabel* opaque = NewLabel(layout, "Opaque label");
  opaque->SetTransparent(false);
  opaque->SetColor(kRaised);
  // The border widens the filled area, so that the colour shows 6 px beside and 3 px above and
  // below the text.
  SetBorder(opaque, 6, 3);
  layout.Item(opaque, {"Transparent off, Color set"});
}

// A picture with a label over it.
template <class Label>
TPanel* OverPicture(TGalleryLayout& layout, const std::string& caption) {
  // Label can be either class, as both take the same calls. With the same picture, font and
  // position, any difference between the two items comes from the label class alone.
  auto* host = MakeComponent<TPanel>(layout.Owner());
  host->SetBevelOuter(bvNone);
  host->SetParentBackground(false);
  host->SetColor(kDeep);
  host->SetBounds(0, 0, 260, 38);
  auto* picture = MakeComponent<TImage>(layout.Owner());
  LoadSkinPicture(*picture->Picture(), "FormMsgBox/btnOK.ImageNormal", layout.Scale());
  picture->SetStretch(true);
  picture->SetAlign(alClient);
  // The picture gets its parent before the label does. Both are drawn by the panel in the order
  // they were added, so the other way round the picture would cover the label.
  picture->SetParent(host);
  auto* label = MakeComponent<Label>(layout.Owner());
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(-13);
  label->Font()->SetColor(kText);
  label->SetCaption(caption);
  label->SetLeft(42);
  label->SetTop(11);
  label->SetParent(host);
  return host;
}

}  // namespace

void BuildLabelSection(TGalleryLayout& layout) {
  layout.Note("TSkLabel: the text in Tahoma 13 px; labels with a fixed size stand on the field frame picture so "
              "that their area shows.");
  AddAlignments(layout);
  layout.Break();
  AddSizes(layout);
  AddStates(layout);
  layout.Break();
  AddEllipses(layout);
  layout.Break();
  layout.Item(OverPicture<TLabel_Transparent::TLabel>(layout, "Transparent label"),
              {"TLabel_Transparent::TLabel", "over a button picture"});
  // Uses the same template as the item before, so that the two stand side by side and show what a
  // transparent background changes.
  layout.Item(OverPicture<TLabel>(layout, "Class library label"), {"The class library's TLabel", "fills its area"});
}
