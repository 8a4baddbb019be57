/*
 * Copies the asked-for parts of a canvas into members on construction; the destructor runs Restore
 * through RunScopeCleanup to put them back. The device context goes first, then the font, brush
 * and pen objects, each compared with its copy so that an unchanged one is not assigned. The
 * canvas pointer is only borrowed, so the canvas must outlive the scope.
 */
#include "listview/canvas_state_scope.h"

#include <exception>

#include "listview/scope_exit.h"

namespace {

// The same font but for its colour.
bool SameButColour(const TFont& a, const TFont& b) {
  return a.Name() == b.Name() && a.Height() == b.Height() && a.Style() == b.Style() && a.Charset() == b.Charset() &&
         a.Pitch() == b.Pitch() && a.Orientation() == b.Orientation() && a.Quality() == b.Quality();
}

void RestoreFont(TFont* font, TFont* saved) {
  if (font->Equals(*saved)) return;
  if (SameButColour(*font, *saved)) {
    font->SetColor(saved->Color());
    return;
  }
  font->Assign(saved);
}

void RestoreBrush(TBrush* brush, TBrush* saved) {
  if (brush->Color() == saved->Color() && brush->Style() == saved->Style()) return;
  brush->Assign(saved);
}

void RestorePen(TPen* pen, TPen* saved) {
  if (pen->Color() == saved->Color() && pen->Width() == saved->Width() && pen->Style() == saved->Style() &&
      pen->Mode() == saved->Mode()) {
    return;
  }
  pen->Assign(saved);
}

}  // namespace

TCanvasStateScope::TCanvasStateScope(TCanvas* canvas, unsigned parts)
    : canvas_(canvas), parts_(parts), exceptions_(std::uncaught_exceptions()) {
  if ((parts_ & cspFont) != 0) font_.Assign(canvas_->Font());
  if ((parts_ & cspBrush) != 0) brush_.Assign(canvas_->Brush());
  if ((parts_ & cspPen) != 0) pen_.Assign(canvas_->Pen());
  if ((parts_ & cspContext) != 0) {
    dc_ = canvas_->Handle();
    saved_ = SaveDC(dc_);
  }
}

TCanvasStateScope::~TCanvasStateScope() noexcept(false) {
  auto restore = [this] { Restore(); };
  RunScopeCleanup(restore, exceptions_);
}

void TCanvasStateScope::Restore() {
  // SaveDC returns 0 when it fails, and saved_ also stays 0 without cspContext, so both cases skip
  // the device context.
  if (saved_ != 0) RestoreDC(dc_, saved_);
  if ((parts_ & cspFont) != 0) RestoreFont(canvas_->Font(), &font_);
  if ((parts_ & cspBrush) != 0) RestoreBrush(canvas_->Brush(), &brush_);
  if ((parts_ & cspPen) != 0) RestorePen(canvas_->Pen(), &pen_);
}
