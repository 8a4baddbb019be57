/*
 * Draws a panel from the outside in: outer bevel, border, inner bevel, background and caption,
 * each working on the rectangle the previous step left. AdjustClientRect takes the same bevels off
 * the area for child controls, so bevel setters realign as well as repaint, while caption and
 * alignment setters only repaint.
 */
#include "platform/gfx/draw_text.h"
#include "platform/vcl/ext_ctrls.h"

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  control_style_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                    csReplicatable, csParentBackground};
  SetBounds(Left(), Top(), 185, 41);
  SetParentColor(false);
  SetColor(clBtnFace);
}

void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (border_style_ == bsSingle) params.Style |= WS_BORDER;
}

void TCustomPanel::SetBevelInner(TBevelCut bevel) {
  if (bevel == bevel_inner_) return;
  bevel_inner_ = bevel;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut bevel) {
  if (bevel == bevel_outer_) return;
  bevel_outer_ = bevel;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int width) {
  if (width == bevel_width_) return;
  bevel_width_ = width;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // The border is a window style applied in CreateParams, so a repaint is not enough.
  RecreateWnd();
}

void TCustomPanel::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TCustomPanel::SetVerticalAlignment(TVerticalAlignment alignment) {
  if (alignment == vertical_alignment_) return;
  vertical_alignment_ = alignment;
  Invalidate();
}

void TCustomPanel::SetShowCaption(bool on) {
  if (on == show_caption_) return;
  show_caption_ = on;
  Invalidate();
}

// Each bevel present takes its width from every side: with both bevels on and a width of 2, the
// rectangle shrinks by 4 on each side.
void TCustomPanel::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  int bevel = 0;
  if (bevel_outer_ != bvNone) bevel += bevel_width_;
  if (bevel_inner_ != bvNone) bevel += bevel_width_;
  InflateRect(rect, -bevel, -bevel);
}

void TCustomPanel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  // A lowered bevel swaps the two colours, dark at the top and light at the bottom; other kinds
  // get the raised look.
  auto colors = [](TBevelCut bevel, TColor& top, TColor& bottom) {
    top = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor top = clBtnHighlight;
  TColor bottom = clBtnShadow;
  if (bevel_outer_ != bvNone) {
    colors(bevel_outer_, top, bottom);
    Frame3D(canvas, rect, top, bottom, bevel_width_);
  }
  if (ParentBackground()) {
    // The parent's background shows through here, so the border is only skipped over, not painted.
    InflateRect(rect, -BorderWidth(), -BorderWidth());
  } else {
    // One colour on all sides makes a flat border, and Frame3D also moves the rectangle inwards
    // past it.
    Frame3D(canvas, rect, Color(), Color(), BorderWidth());
  }
  if (bevel_inner_ != bvNone) {
    colors(bevel_inner_, top, bottom);
    Frame3D(canvas, rect, top, bottom, bevel_width_);
  }
  if (!ParentBackground()) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
  }
  if (show_caption_ && !Caption().empty()) {
    // A clear brush keeps the text from painting a box over the background behind it.
    canvas->Brush()->SetStyle(bsClear);
    canvas->SetFont(Font());
    UINT flags = DT_EXPANDTABS | DT_SINGLELINE;
    flags |= vertical_alignment_ == taAlignTop ? DT_TOP : (vertical_alignment_ == taAlignBottom ? DT_BOTTOM : DT_VCENTER);
    flags |= alignment_ == taLeftJustify ? DT_LEFT : (alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER);
    DrawText(canvas->Handle(), Caption(), &rect, flags);
  }
}

void TCustomPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED: Invalidate(); return;
    default: TCustomControl::Dispatch(m); return;
  }
}
