#pragma once
// Keeps what a painter changes on a canvas and puts it back when the scope ends, also when an
// exception passes: the canvas's font, brush and pen as they were, and the state of its device
// context (clip, origins, selected objects, colours and modes), each part when asked for. Only
// what differs is put back, the way a painter would by hand: a font whose colour alone changed
// gets its colour back and keeps its handle.
#include "platform/vcl/graphics.h"

enum TCanvasStatePart : unsigned {
  cspFont = 1,
  cspBrush = 2,
  cspPen = 4,
  cspContext = 8,  // the device context's state; the canvas makes its context if it had none
  cspAll = cspFont | cspBrush | cspPen | cspContext,
};

class TCanvasStateScope {
 public:
  explicit TCanvasStateScope(TCanvas* canvas, unsigned parts = cspAll);
  ~TCanvasStateScope() noexcept(false);
  TCanvasStateScope(const TCanvasStateScope&) = delete;
  TCanvasStateScope& operator=(const TCanvasStateScope&) = delete;

  // The canvas's font as it was (with cspFont): what a painter's own fonts start from.
  TFont* SavedFont() { return &font_; }

 private:
  void Restore();

  TCanvas* canvas_;
  unsigned parts_;
  TFont font_;
  TBrush brush_;
  TPen pen_;
  HDC dc_ = nullptr;
  int saved_ = 0;
  int exceptions_;
};
