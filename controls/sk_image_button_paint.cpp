// The image button's layout and painting: the face, the caption box with its offsets, margins
// and ellipsis, the icon and the check box.
#include <algorithm>
#include <utility>

#include "controls/caption_fit.h"
#include "controls/html_text.h"
#include "controls/png_image.h"
#include "controls/sk_image_button.h"
#include "controls/skin_draw.h"
#include "controls/skin_graphic.h"
#include "platform/gfx/draw_text.h"

namespace {

// Keeps the box's height and moves it: 13 high in a span of 0 to 24 gives 5 to 18. A box taller
// than the span sticks out above and below.
void CentreVertically(TRect& box, const TRect& span) {
  const int height = box.Height();
  box.Top = span.Top + (span.Height() - height) / 2;
  box.Bottom = box.Top + height;
}

void CentreHorizontally(TRect& box, const TRect& span) {
  const int width = box.Width();
  box.Left = span.Left + (span.Width() - width) / 2;
  box.Right = box.Left + width;
}

UINT AlignmentFlag(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return DT_LEFT;
  }
}

// The offset of a box of size `size` in a span of `span` by an alignment, as the icon and the
// check box are placed across the button.
int AlignedOffset(TAlignment alignment, int span, int size, int offset) {
  // The offset pushes inward from the left or right edge, but to the right of the middle when
  // centred. Span 100, size 16 and offset 10 give 10, 74 and 52 for left, right and centre.
  switch (alignment) {
    case taLeftJustify: return offset;
    case taRightJustify: return span - size - offset;
    default: return (span - size) / 2 + offset;
  }
}

// The room between a check box and its caption.
constexpr int kCheckBoxCaptionGap = 6;

}  // namespace

TRect TSkImageButton::GetIconRect(int w, int h) {
  // The empty rectangle has zero width, which CalcTextRect takes as no icon to keep clear of.
  if (!icon_visible_) return {};
  int y = 0;
  switch (icon_align_y_) {
    case taAlignTop: y = icon_offset_y_; break;
    case taAlignBottom: y = Height() - h - icon_offset_y_; break;
    // For a height of 40, an icon 16 high and an offset of 4, y is 4 at the top, 20 at the bottom
    // and 16 in the middle.
    default: y = (Height() - h) / 2 + icon_offset_y_; break;
  }
  const int x = AlignedOffset(icon_align_, Width(), w, icon_offset_);
  return {x, y, x + w, y + h};
}

void TSkImageButton::SetFocusMarkOutline(std::vector<TPoint> outline) {
  // An unchanged outline costs no redraw.
  if (outline == focus_mark_outline_) return;
  // Where the last mark stood and where the new one stands.
  Invalidate();
  focus_mark_outline_ = std::move(outline);
  Invalidate();
}

TRect TSkImageButton::FocusMarkRect() {
  // The sources are tried in order: an explicit outline, the inset, the whole button when it has a
  // face and no check box, and last a mark outside.
  if (!focus_mark_outline_.empty()) {
    // Starting from the first point rather than from zero keeps the origin out of the bounds; it
    // needs the non-empty test above.
    TRect bounds{focus_mark_outline_[0].X, focus_mark_outline_[0].Y, focus_mark_outline_[0].X,
                 focus_mark_outline_[0].Y};
    for (const TPoint& p : focus_mark_outline_) {
      bounds.Left = std::min(bounds.Left, p.X);
      bounds.Top = std::min(bounds.Top, p.Y);
      bounds.Right = std::max(bounds.Right, p.X);
      bounds.Bottom = std::max(bounds.Bottom, p.Y);
    }
    return bounds;
  }
  // An all-zero inset means none is set. Otherwise its four fields are distances from the edges: a
  // Right of 3 in a width of 100 ends the mark at 97.
  if (focus_mark_inset_ != TRect{}) {
    return {focus_mark_inset_.Left, focus_mark_inset_.Top, Width() - focus_mark_inset_.Right,
            Height() - focus_mark_inset_.Bottom};
  }
  if (!show_check_box_ && HasSkinGraphic(image_normal_)) return ClientRect();
  return FocusMarkOutside(*this);
}

TRect TSkImageButton::CheckBoxRect(int w, int h) const {
  const int x = AlignedOffset(check_box_align_x_, Width(), w, check_box_offset_);
  int y = 0;
  // Top and bottom align to the caption box kept by the last DrawCheckBox, so they are current
  // only after a paint; the middle case uses the button's height.
  switch (check_box_align_y_) {
    case taAlignTop: y = check_box_reference_.Top + check_box_offset_y_; break;
    case taAlignBottom: y = check_box_reference_.Bottom - h - check_box_offset_y_; break;
    default: y = (Height() - h) / 2 + check_box_offset_y_; break;
  }
  return {x, y, x + w, y + h};
}

void TSkImageButton::MeasureText(TCanvas* canvas, TRect& rect, UINT flags) {
  // DT_CALCRECT draws nothing and resizes the rectangle to the text. Wrapped text is laid out in
  // the width passed in, so callers set that first.
  DrawText(canvas->Handle(), Caption(), &rect, flags | DT_CALCRECT);
}

void TSkImageButton::CalcTextRect(TCanvas* canvas, TRect& rect, bool painting, UINT& flags, TPicture*& icon,
                                  TRect& text) {
  // The untouched copy lets margin and offset compete instead of adding up: a left margin of 5 and
  // a text offset of 20 start the caption at 20, not 25.
  const TRect given = rect;
  flags = 0;
  if (caption_alignment_ == taLeftJustify) {
    rect.Left += text_offset_;
  } else if (caption_alignment_ == taRightJustify) {
    rect.Right -= text_offset_;
  }
  // Paint skips the margins here because it applies them itself, as limits on the placed text.
  if (!painting) {
    rect.Left = std::max(given.Left + text_left_margin_, rect.Left);
    rect.Right = std::min(given.Right - text_right_margin_, rect.Right);
    rect.Top += text_top_margin_;
  }
  flags = word_wrap_ ? (DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP) : (DT_SINGLELINE | DT_NOCLIP);
  icon = nullptr;
  if (icon_visible_) {
    icon = &IconSet()[icon_state_];
    // The room is reckoned from the normal icon, not the one showing, so the caption does not jump
    // when a hover icon has another size.
    const TPicture& normal = IconSet()[IconNormal];
    const TRect box = GetIconRect(normal.Width(), normal.Height());
    if (box.Width() != 0) {
      if (icon_align_ == taLeftJustify) {
        // An icon ending at 26 starts a left-aligned caption at 46 with a text offset of 20, and
        // any other caption at 26. A centred icon reserves nothing.
        rect.Left = std::max(box.Right + (caption_alignment_ == taLeftJustify ? text_offset_ : 0), rect.Left);
      } else if (icon_align_ == taRightJustify) {
        rect.Right = std::min(box.Left - (caption_alignment_ == taRightJustify ? text_offset_ : 0), rect.Right);
      }
    }
  }
  // A check box beside the caption keeps it a gap away, as the other check boxes' labels stand.
  const TPicture& box = check_box_images_[0];
  if (show_check_box_ && box.Width() > 0 && check_box_align_x_ != taCenter) {
    const TRect place = CheckBoxRect(box.Width(), box.Height());
    if (check_box_align_x_ == taLeftJustify) {
      // A box from 10 to 23 starts the caption at 29 at the earliest.
      rect.Left = std::max(rect.Left, place.Right + kCheckBoxCaptionGap);
    } else {
      rect.Right = std::min(rect.Right, place.Left - kCheckBoxCaptionGap);
    }
  }
  // From here rect is the room for the caption and text the size it takes; callers need both.
  text = rect;
  MeasureText(canvas, text, flags);
}

void TSkImageButton::RecalcLayout() {
  // painting_ stops a loop: a layout asked for by a handler that Paint calls would otherwise start
  // another paint through WM_PAINT below.
  if (Building() || painting_) return;
  // A memory device context allows measuring without a window. If none can be had, size and flags
  // stay as they were.
  const TDCHandle dc(CreateCompatibleDC(nullptr));
  if (!dc) return;
  if (auto_size_by_text_) {
    TCanvas canvas;
    canvas.SetHandle(dc.get());
    canvas.SetFont(Font());
    TRect area = ClientRect();
    const int right = area.Right;
    UINT flags = 0;
    TPicture* icon = nullptr;
    TRect text;
    CalcTextRect(&canvas, area, false, flags, icon, text);
    // Detaches the canvas before the context it borrowed is released.
    canvas.SetHandle(nullptr);
    // Gives back the room taken off on the right. With a client width of 100, room ending at 70
    // and text ending at 60, the button needs 90.
    text.Right += right - area.Right;
    int w = 0;
    if (show_check_box_) {
      const TPicture& box = check_box_images_[0];
      text.Bottom = std::max(text.Bottom, box.Height() + check_box_offset_y_);
      w = box.Width() + check_box_offset_;
    }
    if (icon != nullptr && HasSkinGraphic(*icon)) {
      text.Bottom = std::max(text.Bottom, icon->Height() + icon_offset_y_);
      w = std::max(w, icon->Width() + icon_offset_);
    }
    // The check box and icon set a least width; the larger of them counts, not their sum.
    text.Right = std::max(text.Right, w);
    int width = Width();
    int height = Height();
    // Only a dimension the alignment leaves free is changed; alTop, for instance, keeps its width.
    if (Align() == alNone || Align() == alLeft || Align() == alRight) width = text.Right;
    if (Align() == alNone || Align() == alTop || Align() == alBottom) height = text_top_offset_ + text.Bottom;
    SetBounds(Left(), Top(), width, height);
  }
  // One paint where nobody sees it brings FoundTextEllipsis, FoundTextWordBreak and the check
  // box's place up to date.
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
}

int TSkImageButton::CaptionRoom() {
  const TDCHandle dc(CreateCompatibleDC(nullptr));
  // Without a context the full width stands in for the answer.
  if (!dc) return Width();
  TCanvas canvas;
  canvas.SetHandle(dc.get());
  canvas.SetFont(Font());
  TRect area = ClientRect();
  UINT flags = 0;
  TPicture* icon = nullptr;
  TRect text;
  CalcTextRect(&canvas, area, false, flags, icon, text);
  canvas.SetHandle(nullptr);
  // Offsets, icon and check box together can exceed a narrow button, which would make the room
  // negative.
  return std::max(0, static_cast<int>(area.Width()));
}

TGraphic* TSkImageButton::FacePicture() {
  // Each choice needs its picture and otherwise falls to the next. Over is tried before Expand but
  // never covers a selected or disabled button. The result may be null, which Paint allows for.
  if (state_ == StateDown && hover_ && image_down_.Width() > 0) return image_down_.Graphic();
  if (hover_ && over_copy_ != nullptr && !over_copy_->Empty() && Enabled() && state_ != StateSelected) {
    return over_copy_.get();
  }
  if (state_ == StateDisabled && image_disabled_.Width() > 0) return image_disabled_.Graphic();
  if (state_ == StateSelected && image_selected_.Width() > 0) return image_selected_.Graphic();
  if (expand_ && expand_image_.Width() > 0) return expand_image_.Graphic();
  return normal_copy_.get();
}

TColor TSkImageButton::StateFontColor() const {
  switch (state_) {
    case StateDown: return font_down_color_;
    case StateDisabled: return font_disabled_color_;
    case StateSelected: return font_selected_color_;
    // clDefault tells Paint to leave the control's font colour alone.
    default: return hover_ ? font_hover_color_ : clDefault;
  }
}

void TSkImageButton::Paint() {
  painting_ = true;
  // The destructor clears painting_ however Paint is left, even by an exception; a flag left set
  // would block RecalcLayout for good.
  struct TPaintDone {
    bool& flag;
    ~TPaintDone() { flag = false; }
  } done{painting_};

  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  TRect area = client;
  canvas->SetFont(Font());
  TGraphic* face = FacePicture();
  if (const TColor color = StateFontColor(); color != clDefault) canvas->Font()->SetColor(color);
  if (face != nullptr) DrawSkinGraphicEx(canvas, face, client, &image_option_);
  // Called between face and caption, so what the handler draws lies under the text.
  if (OnPaintImage) OnPaintImage(this);

  UINT flags = 0;
  TPicture* icon = nullptr;
  TRect text;
  CalcTextRect(canvas, area, true, flags, icon, text);

  switch (caption_alignment_) {
    case taLeftJustify:
      CentreVertically(text, area);
      // The box takes the whole room, not the measured width.
      text.Left = area.Left;
      text.Right = area.Right;
      break;
    case taRightJustify: {
      CentreVertically(text, area);
      const int width = text.Width();
      // Text wider than the room starts at the room's left edge instead of running out of it.
      text.Left = std::max(area.Right - width, area.Left);
      text.Right = area.Right;
      break;
    }
    default:
      CentreVertically(text, area);
      CentreHorizontally(text, area);
      break;
  }

  // The stricter of margin and room wins: a margin of 5 with room from 29 gives 29.
  const int left_limit = std::max(client.Left + text_left_margin_, area.Left);
  const int right_limit = std::min(client.Right - text_right_margin_, area.Right);
  const int top_limit = std::max(client.Top + text_top_margin_, area.Top);
  // A trimmed box may wrap into more lines, so its height is measured again and centred. The
  // measured sides are dropped and the trimmed ones kept.
  auto measure_again = [&] {
    TRect box{text.Left, area.Top, text.Right, area.Bottom};
    MeasureText(canvas, box, flags);
    CentreVertically(box, area);
    text.Top = box.Top;
    text.Bottom = box.Bottom;
  };
  if (text.Left < left_limit) {
    // Shift first, trim only if that fails. With a left limit of 10, text at 2 to 60 moves to 10
    // to 68; a right limit of 64 then cuts it to 10 to 64.
    OffsetRect(text, left_limit - text.Left, 0);
    if (text.Right > right_limit) {
      text.Right = right_limit;
      measure_again();
    }
  } else if (text.Right > right_limit) {
    OffsetRect(text, right_limit - text.Right, 0);
    if (text.Left < left_limit) {
      text.Left = left_limit;
      measure_again();
    }
  }
  // Comes after all centring, which could lift the text above the limit again.
  if (text.Top < top_limit) OffsetRect(text, 0, top_limit - text.Top);

  // Measuring ran without clipping; the drawing must stay inside its box.
  flags &= ~static_cast<UINT>(DT_NOCLIP);
  found_text_ellipsis_ = false;
  if (word_wrap_ && ellipsis_by_height_) ApplyEllipsisByHeight(canvas, client, area, flags, top_limit, text);

  // Has to wait until now, because ApplyEllipsisByHeight adds the same offset to its own copies.
  OffsetRect(text, 0, text_top_offset_);
  canvas->Brush()->SetStyle(bsClear);
  SetBkMode(canvas->Handle(), TRANSPARENT);
  flags |= AlignmentFlag(text_warp_align_);
  // A one-line caption wider than its room (a longer translation) is drawn smaller until it fits,
  // down to a size still read with ease; only past that it is cut with "…".
  const bool smaller = !word_wrap_ && !Caption().empty() && FitFontToWidth(canvas, Caption(), text.Width());
  // Smaller text is lower than the box measured for it, so it is centred there.
  if (smaller) flags |= DT_VCENTER;
  // Drawn through a copy, so text stays intact for the comparisons and for the check box.
  TRect drawn = text;
  DrawText(canvas->Handle(), Caption(), &drawn, flags | DT_END_ELLIPSIS);

  // Measures the caption unbroken. If that is 13 high and the box 26, the caption was wrapped.
  TRect one_line = text;
  DrawText(canvas->Handle(), Caption(), &one_line, (flags & ~static_cast<UINT>(DT_WORDBREAK)) | DT_CALCRECT | DT_NOCLIP);
  if (!word_wrap_ && one_line.Width() > text.Width()) found_text_ellipsis_ = true;
  // (Drawn smaller, one line is lower than the box measured at the button's size, unbroken.)
  found_text_word_break_ = !smaller && one_line.Height() < text.Height();

  DrawIcon(canvas, icon);
  // Must follow the placing of the caption, whose box is the reference for a top- or
  // bottom-aligned check box.
  DrawCheckBox(canvas, text);
  if (OnPaintEnd) OnPaintEnd(this);
}

void TSkImageButton::ApplyEllipsisByHeight(TCanvas* canvas, const TRect& client, const TRect& area, UINT flags,
                                           int top_limit, TRect& text) {
  // The height the caption takes when drawn, found where nothing shows.
  TRect probe = text;
  OffsetRect(probe, 0, 1000);
  const int height = DrawText(canvas->Handle(), Caption(), &probe, flags | DT_END_ELLIPSIS);
  TRect shown = text;
  // The fit is judged where the caption will appear, while text itself stays unshifted for Paint
  // to move.
  OffsetRect(shown, 0, text_top_offset_);
  shown.Bottom = shown.Top + height;
  if (shown.Bottom <= client.Bottom) return;
  found_text_ellipsis_ = true;
  // At least 1, as it is a divisor below.
  const int line = std::max(ReferenceTextHeight(canvas), 1);
  // The whole lines that fit where the caption shows (at least one), centred in the area.
  auto fit = [&](const TRect& box) {
    // Only the part inside the client counts: a box from 10 to 70, a client of 0 to 48 and lines
    // of 13 give 38 / 13 = 2 lines. In an area of 0 to 48 the text then stands at 11 to 37.
    const int lines = std::max((std::min(box.Bottom, client.Bottom) - std::max(box.Top, client.Top)) / line, 1);
    text.Top = area.Top + (area.Height() - lines * line) / 2;
    text.Bottom = text.Top + lines * line;
  };
  fit(shown);
  shown = text;
  OffsetRect(shown, 0, text_top_offset_);
  // Centring moved the box, and with the offset it may cross an edge again, so the lines are
  // counted once more from the new place.
  if (shown.Bottom > client.Bottom || shown.Top < client.Top) fit(shown);
  if (text.Top < top_limit) OffsetRect(text, 0, top_limit - text.Top);
}

void TSkImageButton::DrawIcon(TCanvas* canvas, TPicture* icon) {
  if (!icon_visible_) return;
  TGraphic* graphic = nullptr;
  // Declared out here so that a grey copy lives until StretchDraw has used it.
  std::unique_ptr<TBitmap> grey;
  if (Enabled()) {
    // An enabled button without a picture for its icon state shows the normal icon. A disabled one
    // uses its own icon, or a grey copy of the normal one.
    if (icon == nullptr || icon->Width() == 0) icon = &IconSet()[IconNormal];
    if (icon->Width() == 0) return;
    graphic = icon->Graphic();
  } else if (TPicture& disabled = IconSet()[IconDisabled]; disabled.Width() > 0) {
    graphic = disabled.Graphic();
  } else {
    TPicture& normal = IconSet()[IconNormal];
    if (normal.Width() == 0) return;
    grey = GreyCopyOf(*normal.Graphic());
    graphic = grey.get();
  }
  // Placed by the size of the icon really drawn, unlike the room in CalcTextRect.
  canvas->StretchDraw(GetIconRect(graphic->Width(), graphic->Height()), graphic);
}

TPicture* TSkImageButton::CheckBoxPicture() {
  TPicture& normal = check_box_images_[0];
  TPicture& checked = check_box_images_[1];
  TPicture& grayed = check_box_images_[2];
  TPicture& checked_grayed = check_box_images_[3];
  const bool enabled = Enabled();
  // Missing grey pictures fall back to the plain ones, so the result is never null. A disabled
  // unchecked box borrows the picture of the grayed state.
  switch (check_state_) {
    case cbChecked: return enabled || !HasSkinGraphic(checked_grayed) ? &checked : &checked_grayed;
    case cbGrayed: return HasSkinGraphic(grayed) ? &grayed : &normal;
    default: return enabled || !HasSkinGraphic(grayed) ? &normal : &grayed;
  }
}

void TSkImageButton::DrawCheckBox(TCanvas* canvas, const TRect& reference) {
  // Stored before CheckBoxRect reads it, and even when the box is hidden, so later calls work from
  // the latest caption place.
  check_box_reference_ = reference;
  if (!show_check_box_) return;
  TPicture* box = CheckBoxPicture();
  if (box->Width() < 1 || box->Height() < 1) return;
  const TRect place = CheckBoxRect(box->Width(), box->Height());
  canvas->Draw(place.Left, place.Top, box->Graphic());
}
