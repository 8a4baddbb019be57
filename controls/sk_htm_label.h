#pragma once
// TSkHtmLabel: a skinned label whose text is markup for the HTML text renderer (html_text.h).
// Its anchors are links: anchor i takes its font, hover font, background colour, mouse cursor and
// click event from entry i of LinkItems. A link is clicked by pressing and releasing the left
// button on the same link; the anchor under the mouse is drawn with its entry's hover font.
//
// The text is Lines, one string per line; Caption reads them joined with "<BR>", and setting a
// different Caption splits it into Lines at its line breaks. Of the inherited label it uses
// Alignment, Layout, Font, FontColorDisabled, Transparent, Align, WordWrap and EllipsisPosition;
// its background picture and inner margins are not drawn. With AutoSize its height follows the
// text (the width stays). Without WordWrap every line is one line of the label, and with an
// EllipsisPosition a line wider than the label ends in "..." within it (html_text.h).
//
// Text from outside (device names, file names, what a user typed) goes into the markup through
// HtmlEscape (html_markup.h), so that it shows as it is.
#include <functional>
#include <optional>
#include <string>

#include "controls/html_text.h"
#include "controls/sk_font.h"
#include "controls/sk_label.h"
#include "platform/vcl/collection.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/string_list.h"

class TSkHtmLabel;
class TSkHtmLabelLinks;

// The style and click event of one anchor. Its Font follows the label's font (what is set on it
// stays; a new one is the label's font underlined), and FontHover follows Font.
class TSkHtmLabelLink : public TCollectionItem {
 public:
  explicit TSkHtmLabelLink(TCollection* collection);
  ~TSkHtmLabelLink() override;

  // The anchor's text background; clNone leaves the background as it is.
  TColor ColorBg() const { return color_bg_; }
  void SetColorBg(TColor color);
  TSkFont* Font() { return &font_; }
  void SetFont(TFont* font) { font_.Assign(font); }
  TSkFont* FontHover() { return &font_hover_; }
  void SetFontHover(TFont* font) { font_hover_.Assign(font); }
  // A name for the designer; the label does not use it.
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // The mouse cursor while the mouse is on the anchor; crDefault keeps the label's.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor) { cursor_ = cursor; }
  // Sender is the link item.
  TNotifyEvent OnClick;

  TSkHtmLabel* Label() const { return label_; }
  std::string GetDisplayName() const override { return name_.empty() ? TCollectionItem::GetDisplayName() : name_; }
  // Another link item gets the colour, fonts, name, cursor and click event.
  void Assign(TPersistent* source) override;

 private:
  void FontChanged();

  std::string name_;
  TSkFont font_;
  TCursor cursor_ = crDefault;
  TColor color_bg_ = clNone;
  TSkFont font_hover_;
  TSkHtmLabel* label_;
};

class TSkHtmLabelLinks : public TOwnedCollection, public THtmlLinkStyles {
 public:
  explicit TSkHtmLabelLinks(TSkHtmLabel* label);
  TSkHtmLabel* Label() const { return label_; }
  // The entry at the index (EListError outside the entries).
  TSkHtmLabelLink* Items(int index) const { return static_cast<TSkHtmLabelLink*>(TCollection::Items(index)); }
  TSkHtmLabelLink* Add() { return static_cast<TSkHtmLabelLink*>(TCollection::Add()); }

  int LinkStyleCount() const override { return Count(); }
  TFont* LinkFont(int index) const override { return Items(index)->Font(); }
  TFont* LinkFontHover(int index) const override { return Items(index)->FontHover(); }
  TColor LinkColorBg(int index) const override { return Items(index)->ColorBg(); }

 private:
  TSkHtmLabel* label_;
};

class TSkHtmLabel : public TSkLabel {
 public:
  explicit TSkHtmLabel(TComponent* owner);
  ~TSkHtmLabel() override;

  // Caption: a text that differs from the caption becomes Lines.
  void SetText(const std::string& text) override;
  TStrings* Lines() { return &lines_; }
  // Null clears them.
  void SetLines(TStrings* lines);
  int LineSpacing() const { return line_spacing_; }
  void SetLineSpacing(int spacing);
  TSkHtmLabelLinks* LinkItems() { return &link_items_; }
  void SetLinkItems(TSkHtmLabelLinks* links) { link_items_.Assign(links); }
  // The pictures that <IMG SRC="IDX:n"> shows; none by default.
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  void SetAutoSize(bool on) override;

  // Lines joined with "<BR>".
  std::string GetDisplayText() const;
  // The anchor under the mouse: -2 while the mouse is outside the label, -1 on no link.
  int HoverLink() const { return hover_link_; }
  // The hovered link's title, or its href when it has none.
  const std::string& HoveredLinkText() const { return hovered_link_text_; }

  // The renderer with the label's links, pictures, alignment, word wrap and line spacing.
  bool RenderHtml(TCanvas* canvas, const std::string& text, const TRect& rect, int x, int y, int hover_link,
                  bool check_only, THtmlTextOutput& output);
  // The link at a point of the label: its index (-1 for none), the rectangle of its part on the
  // line where it closes, and its title (or href). False when the point lies on no anchor.
  bool GetLinkAt(int x, int y, std::string& anchor, int& link_index, TRect& link_rect);
  // Repaints a rectangle of the label (label coordinates).
  void InvalidateLinkRect(const TRect& rect);

  // With AutoSize: paints itself once off-screen, which sets the height.
  void AdjustBounds() override;
  // Around the whole label (its markup is no plain text to measure), clear of it all round.
  TRect FocusMarkRect() override { return FocusMarkOutside(*this); }
  void ReadState(TBuildReader& reader) override;
  void Dispatch(TMessage& message) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void LinesChanged();
  bool Loading() const;
  void RepaintLink(const TRect& rect);
  // Each link font follows the label's font again, keeping its style.
  void RelinkFonts(bool hover_too);

  TStringList lines_;
  int line_spacing_ = 0;
  TSkHtmLabelLinks link_items_;
  TCustomImageList* images_ = nullptr;
  TRect hover_rect_{-1, -1, -1, -1};
  int pressed_link_ = -1;
  int hover_link_ = -2;
  int previous_hover_link_ = -2;
  int mouse_x_ = -1;
  int mouse_y_ = -1;
  std::string hovered_link_text_;
  std::optional<TCursor> saved_cursor_;
};
