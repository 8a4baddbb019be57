#pragma once
// Colours, the drawing objects (font, pen, brush) and the canvas of the class library, over the
// drawing layer's device contexts (platform/gfx). A canvas selects its font, pen and brush into
// its device context when it draws and again after any of them changed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/dc.h"
#include "platform/gfx/draw_text.h"
#include "platform/vcl/classes.h"

// Colours: $00BBGGRR for a plain colour, $FF0000nn for system colour nn, clNone ($1FFFFFFF) for
// no colour and clDefault ($20000000) for "not set".
using TColor = std::int32_t;
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour (system colours looked up); clNone and clDefault give their own bits.
COLORREF ColorToRGB(TColor color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };
using TFontCharset = BYTE;
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
                pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// Screen resolution that point sizes refer to.
constexpr int kScreenPixelsPerInchVcl = 96;

class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

class TFont : public TGraphicsObject {
 public:
  TFont();
  ~TFont() override;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  // Height in pixels: negative for the character height, positive for the cell height.
  int Height() const { return height_; }
  void SetHeight(int height);
  // Size in points at 96 pixels per inch (from and to Height).
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  int Orientation() const { return orientation_; }  // tenths of a degree
  void SetOrientation(int orientation);
  TFontQuality Quality() const { return quality_; }
  void SetQuality(TFontQuality quality);
  int PixelsPerInch() const { return kScreenPixelsPerInchVcl; }

  // The font as a drawing-layer description and handle (made when asked, kept until a change).
  LOGFONT LogFont() const;
  HFONT Handle();

  void Assign(TPersistent* source) override;
  // Same description and colour.
  bool Equals(const TFont& other) const;

 protected:
  void Changed() override;

 private:
  std::string name_;
  int height_;
  TFontStyles style_;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  int orientation_ = 0;
  TFontQuality quality_ = fqDefault;
  TGdiHandle<HFONT> handle_;
};

// The default font of new fonts: Tahoma with 11-pixel characters (8 points).
inline constexpr const char* kDefaultFontName = "Tahoma";
constexpr int kDefaultFontHeight = -11;

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Width() const { return width_; }
  void SetWidth(int width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  // Kept for callers; lines are always drawn copying the pen colour.
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);
  HPEN Handle();
  void Assign(TPersistent* source) override;

 protected:
  void Changed() override;

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  TGdiHandle<HPEN> handle_;
};

class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // bsClear paints nothing; hatched styles paint solid.
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  HBRUSH Handle();
  void Assign(TPersistent* source) override;

 protected:
  void Changed() override;

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TGdiHandle<HBRUSH> handle_;
};

// Text formats of TCanvas::TextRect (the DrawText flags).
enum TTextFormats {
  tfBottom, tfCalcRect, tfCenter, tfEditControl, tfEndEllipsis, tfPathEllipsis, tfExpandTabs, tfExternalLeading,
  tfLeft, tfModifyString, tfNoClip, tfNoPrefix, tfRight, tfRtlReading, tfSingleLine, tfTop, tfVerticalCenter,
  tfWordBreak, tfHidePrefix, tfNoFullWidthCharBreak, tfPrefixOnly, tfTabStop, tfWordEllipsis, tfComposited
};
using TTextFormat = TSet<TTextFormats>;
UINT TextFormatToDrawTextFlags(TTextFormat format);

enum TCanvasStateFlag { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = TSet<TCanvasStateFlag>;

class TGraphic;

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device context, with the canvas's font, pen and brush selected (and its text colour and
  // background mode set); made by CreateHandle when there is none (a plain canvas has none to
  // make: EInvalidOperation "Canvas does not allow drawing").
  HDC Handle();
  // Takes a context that someone else owns (null: none); the objects it had selected come off
  // the old one.
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return handle_ != nullptr; }

  TFont* Font() { return &font_; }
  TPen* Pen() { return &pen_; }
  TBrush* Brush() { return &brush_; }
  // Assign into the canvas's own objects.
  void SetFont(TFont* font) { font_.Assign(font); }
  void SetPen(TPen* pen) { pen_.Assign(pen); }
  void SetBrush(TBrush* brush) { brush_.Assign(brush); }
  TPoint PenPos();
  void SetPenPos(TPoint position) { MoveTo(position.X, position.Y); }
  DWORD CopyMode() const { return copy_mode_; }
  void SetCopyMode(DWORD mode) { copy_mode_ = mode; }

  // Drawing from several places at once: a canvas is in use while its lock count is above 0.
  void Lock() { ++lock_count_; }
  void Unlock() {
    if (lock_count_ > 0) --lock_count_;
  }
  int LockCount() const { return lock_count_; }

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int left, int top, int right, int bottom, int corner_width, int corner_height);
  void Ellipse(int left, int top, int right, int bottom);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  void FillRect(const TRect& r);  // with the brush
  void FrameRect(const TRect& r);  // a one-pixel frame in the brush colour
  void DrawFocusRect(const TRect& r);

  void TextOut(int x, int y, std::string_view text);
  // Text at (x, y) clipped to the rectangle, the rectangle filled first unless the brush is clear.
  void TextRect(const TRect& rect, int x, int y, std::string_view text);
  // DrawText of the text in the rectangle; with tfCalcRect the rectangle is measured and
  // nothing drawn. Answers the text's height.
  int TextRect(TRect& rect, std::string& text, TTextFormat format);
  TSize TextExtent(std::string_view text);
  int TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int TextHeight(std::string_view text) { return TextExtent(text).cy; }

  // Pictures at their own size, stretched into a rectangle, or with a constant opacity.
  void Draw(int x, int y, TGraphic* graphic);
  void Draw(int x, int y, TGraphic* graphic, BYTE opacity);
  void StretchDraw(const TRect& rect, TGraphic* graphic);
  // Copies a rectangle of another canvas (by CopyMode), scaled when the sizes differ.
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect);

  COLORREF Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);
  // What can be drawn, in logical coordinates.
  TRect ClipRect();
  // Selects the objects again at the next drawing.
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void CreateHandle();
  void Changing();
  void Changed();
  void RequiredState(TCanvasState required);
  TCanvasState State() const { return state_; }

 private:
  void DeselectHandles();
  void FontChanged();
  void PenChanged();
  void BrushChanged();

  HDC handle_ = nullptr;
  TCanvasState state_;
  TFont font_;
  TPen pen_;
  TBrush brush_;
  DWORD copy_mode_ = 0x00CC0020;  // SRCCOPY
  int lock_count_ = 0;
  HGDIOBJ stock_font_ = nullptr;
  HGDIOBJ stock_pen_ = nullptr;
  HGDIOBJ stock_brush_ = nullptr;
};

// Draws a 3D frame just inside the rectangle (top-left in one colour, bottom-right in the
// other), `width` pixels thick, and shrinks the rectangle by it.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_color, TColor bottom_color, int width);
