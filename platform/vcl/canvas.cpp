/*
 * Draws on a device context with the canvas's own font, pen and brush, which are selected into it
 * only when a drawing call needs them. The flags in state_ record what is in place: RequiredState
 * selects what is missing, and a change to a tool drops its flag so that the next call selects it
 * anew. The objects that the tools displaced are remembered, and DeselectHandles uses them to take
 * the tools off again. Methods that draw run Changing, then RequiredState, then the drawing call,
 * then Changed; those that only measure or query raise no events.
 */
#include <algorithm>

#include "platform/gfx/blit.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/text.h"
#include "platform/vcl/graphic.h"
#include "platform/vcl/graphics.h"

// Ors together one DT_ bit for each listed flag found in the set: {tfCenter, tfSingleLine} gives
// DT_CENTER | DT_SINGLELINE. An empty set gives 0, which DrawText takes as left and top aligned.
UINT TextFormatToDrawTextFlags(TTextFormat format) {
  UINT flags = 0;
  auto add = [&](TTextFormats f, UINT bit) {
    if (format.Contains(f)) flags |= bit;
  };
  add(tfBottom, DT_BOTTOM);
  add(tfCalcRect, DT_CALCRECT);
  add(tfCenter, DT_CENTER);
  add(tfEditControl, DT_EDITCONTROL);
  add(tfEndEllipsis, DT_END_ELLIPSIS);
  add(tfPathEllipsis, DT_PATH_ELLIPSIS);
  add(tfExpandTabs, DT_EXPANDTABS);
  add(tfExternalLeading, DT_EXTERNALLEADING);
  add(tfNoClip, DT_NOCLIP);
  add(tfNoPrefix, DT_NOPREFIX);
  add(tfRight, DT_RIGHT);
  add(tfRtlReading, DT_RTLREADING);
  add(tfSingleLine, DT_SINGLELINE);
  add(tfVerticalCenter, DT_VCENTER);
  add(tfWordBreak, DT_WORDBREAK);
  add(tfHidePrefix, DT_HIDEPREFIX);
  add(tfWordEllipsis, DT_WORD_ELLIPSIS);
  return flags;
}

// The handlers only drop a flag, so several tool changes in a row cost one selection at the next
// drawing call.
TCanvas::TCanvas() {
  font_.OnChange = [this](TObject*) { FontChanged(); };
  pen_.OnChange = [this](TObject*) { PenChanged(); };
  brush_.OnChange = [this](TObject*) { BrushChanged(); };
}

// The change events are cut first, so no listener is called from here on. The tools come off the
// context while they still exist, and their handlers, which hold this, are dropped before the
// members go.
TCanvas::~TCanvas() {
  OnChange = nullptr;
  OnChanging = nullptr;
  DeselectHandles();
  font_.OnChange = nullptr;
  pen_.OnChange = nullptr;
  brush_.OnChange = nullptr;
}

// A plain canvas has no way to get a context by itself: without an earlier SetHandle, the first
// call that needs one ends here.
void TCanvas::CreateHandle() { throw EInvalidOperation("Canvas does not allow drawing"); }

HDC TCanvas::Handle() {
  // As the class library: whoever takes the context gets the canvas's objects selected in it.
  RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
  return handle_;
}

// Setting the same context again is a no-op, so the selected tools stay. Otherwise the tools must
// leave the old context before handle_ is overwritten, because DeselectHandles works on handle_.
// The old context is not released here.
void TCanvas::SetHandle(HDC dc) {
  if (dc == handle_) return;
  DeselectHandles();
  handle_ = dc;
  // Only the handle counts as valid on a new context; each tool is selected when first required.
  state_ = dc != nullptr ? TCanvasState{csHandleValid} : TCanvasState{};
}

void TCanvas::DeselectHandles() {
  if (handle_ == nullptr) return;
  // The canvas's own objects come off the context (it may outlive them).
  if (state_.Contains(csFontValid) && stock_font_ != nullptr) SelectObject(handle_, stock_font_);
  if (state_.Contains(csPenValid) && stock_pen_ != nullptr) SelectObject(handle_, stock_pen_);
  if (state_.Contains(csBrushValid) && stock_brush_ != nullptr) SelectObject(handle_, stock_brush_);
  state_ -= TCanvasState{csFontValid, csPenValid, csBrushValid};
  // Forgotten so that the next selection records the objects of the context then in use.
  stock_font_ = stock_pen_ = stock_brush_ = nullptr;
}

// Works on the difference only: with handle and font valid, a request for handle, font and brush
// leaves just the brush to do. The handle comes first because the tools are selected into it.
void TCanvas::RequiredState(TCanvasState required) {
  const TCanvasState needed = required - state_;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    // CreateHandle may return without having set a context, and nothing below can work on a null
    // one.
    if (handle_ == nullptr) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (needed.Contains(csFontValid)) {
    const HGDIOBJ old = SelectObject(handle_, font_.Handle());
    // Only the first displaced object is kept. After a font change, SelectObject returns the
    // canvas's own previous font, which must not replace the remembered one.
    if (stock_font_ == nullptr) stock_font_ = old;
    // The text colour belongs to the context and not to the font object, so it is set along with
    // the font. ColorToRGB resolves the colour and the mask keeps its low 24 bits.
    SetTextColor(handle_, ColorToRGB(font_.Color()) & 0xFFFFFF);
    state_ += csFontValid;
  }
  if (needed.Contains(csPenValid)) {
    const HGDIOBJ old = SelectObject(handle_, pen_.Handle());
    if (stock_pen_ == nullptr) stock_pen_ = old;
    state_ += csPenValid;
  }
  if (needed.Contains(csBrushValid)) {
    const HGDIOBJ old = SelectObject(handle_, brush_.Handle());
    if (stock_brush_ == nullptr) stock_brush_ = old;
    // Background colour and mode follow the brush, which is why text output asks for csBrushValid
    // too: a bsClear brush leaves what lies behind the letters visible.
    SetBkColor(handle_, ColorToRGB(brush_.Color()) & 0xFFFFFF);
    SetBkMode(handle_, brush_.Style() == bsClear ? TRANSPARENT : OPAQUE);
    state_ += csBrushValid;
  }
}

void TCanvas::FontChanged() { state_ -= csFontValid; }
void TCanvas::PenChanged() { state_ -= csPenValid; }
void TCanvas::BrushChanged() { state_ -= csBrushValid; }

// Keeps handle_ and its flag, so the next drawing call selects the tools again and sets their
// colours anew.
void TCanvas::Refresh() { DeselectHandles(); }

// Drawing methods call this before RequiredState, so a pen, font or brush altered by the handler
// is already used by the drawing that follows.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// The position is kept by the context, not by the canvas, so it needs a handle but no pen.
TPoint TCanvas::PenPos() {
  RequiredState({csHandleValid});
  TPoint p;
  GetCurrentPositionEx(handle_, &p);
  return p;
}

void TCanvas::MoveTo(int x, int y) {
  RequiredState({csHandleValid});
  MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush is needed as well, since GDI fills the gaps of a styled pen with the background
  // colour and mode set along with it.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(handle_, x, y);
  Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(handle_, left, top, right, bottom);
  Changed();
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int corner_width, int corner_height) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(handle_, left, top, right, bottom, corner_width, corner_height);
  Changed();
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(handle_, left, top, right, bottom);
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(handle_, r, brush_.Handle());
  Changed();
}

// The outline is drawn with the brush; the pen plays no part.
void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(handle_, r, brush_.Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(handle_, r);
  Changed();
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ::TextOut(handle_, x, y, text);
  Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, std::string_view text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED;
  // ETO_OPAQUE fills the whole rectangle with the background colour before the text; with a
  // bsClear brush only the letters are drawn.
  if (brush_.Style() != bsClear) options |= ETO_OPAQUE;
  ::ExtTextOut(handle_, x, y, options, &rect, text);
  Changed();
}

// With tfCalcRect the call only measures: DrawText adjusts rect and nothing is drawn, so the
// change events are left out.
int TCanvas::TextRect(TRect& rect, std::string& text, TTextFormat format) {
  const bool calc = format.Contains(tfCalcRect);
  if (!calc) Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  const int height = DrawText(handle_, text, &rect, TextFormatToDrawTextFlags(format));
  if (!calc) Changed();
  return height;
}

TSize TCanvas::TextExtent(std::string_view text) {
  RequiredState({csHandleValid, csFontValid});
  TSize size;
  GetTextExtentPoint32(handle_, text, &size);
  return size;
}

// A null or empty graphic returns before Changing, so no event is raised for it. The graphic is
// drawn at its own size with its top left corner at x, y.
void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
  Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic, BYTE opacity) {
  if (graphic == nullptr || graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->DrawTransparent(this, Bounds(x, y, graphic->Width(), graphic->Height()), opacity);
  Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (graphic == nullptr) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, rect);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect) {
  if (source == nullptr) return;
  Changing();
  // No text is drawn, but GDI uses the text and background colours when it converts a monochrome
  // source, and those are set with the font and the brush.
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // Handle() also selects the source's tools, and raises EInvalidOperation if the source can get
  // no context.
  const HDC from = source->Handle();
  StretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), from, source_rect.Left, source_rect.Top,
             source_rect.Width(), source_rect.Height(), copy_mode_);
  Changed();
}

COLORREF TCanvas::Pixels(int x, int y) {
  RequiredState({csHandleValid});
  return GetPixel(handle_, x, y);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  SetPixel(handle_, x, y, ColorToRGB(color) & 0xFFFFFF);
  Changed();
}

TRect TCanvas::ClipRect() {
  RequiredState({csHandleValid});
  TRect r;
  GetClipBox(handle_, &r);
  return r;
}

// Draws width nested one-pixel frames and leaves in rect the area inside them: {0, 0, 10, 10} with
// width 2 becomes {2, 2, 8, 8}. The canvas's pen keeps width 1 and the last colour set.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_color, TColor bottom_color, int width) {
  canvas->Pen()->SetWidth(1);
  // Right and Bottom lie just outside the rectangle; while drawing they are moved onto its last
  // column and row, and the two increments at the end undo this.
  --rect.Bottom;
  --rect.Right;
  for (int i = 0; i < width; ++i) {
    canvas->Pen()->SetColor(top_color);
    canvas->Polyline({{rect.Left, rect.Bottom}, {rect.Left, rect.Top}, {rect.Right, rect.Top}});
    canvas->Pen()->SetColor(bottom_color);
    // GDI lines stop short of their end point, so this one runs to Left - 1 to cover the corner
    // pixel at Left.
    canvas->Polyline({{rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left - 1, rect.Bottom}});
    InflateRect(rect, -1, -1);
  }
  ++rect.Bottom;
  ++rect.Right;
}
