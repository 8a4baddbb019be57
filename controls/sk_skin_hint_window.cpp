/*
 * Shows one hint in a window that works in three modes: the library's own hint, a plain hint in
 * the component's fonts, or a skinned picture shown as a layered window. ActivateHint picks the
 * mode; the last two split the text, measure it, ask for a place and then show it, and the skinned
 * one first renders into a bitmap. That bitmap lives as long as a fade needs it, since each fade
 * step sends the same pixels out again at another opacity. The fade_showing_ flag ties showing and
 * hiding together: it is set while a skinned hint is up or fading in, and cleared before a fade
 * out may hide the window.
 */
#include "controls/sk_skin_hint_window.h"

#include <algorithm>
#include <cstdlib>

#include "controls/hint_anchor.h"
#include "controls/sk_fade.h"
#include "controls/sk_skin_hint.h"
#include "controls/skin_draw.h"
#include "controls/use_skin_hint.h"
#include "platform/vcl/bitmap.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"

namespace {

// An unlisted value falls back to the default quality, just as fdqDefault does.
TFontQuality QualityOf(TFontDrawQuality quality) {
  switch (quality) {
    case fdqNonAntialiased: return fqNonAntialiased;
    case fdqAntialiased: return fqAntialiased;
    case fdqClearType: return fqClearType;
    default: return fqDefault;
  }
}

void UseFont(TCanvas& canvas, TFont* font, TFontDrawQuality quality) {
  // The font goes first, because the quality is then set on the font the canvas holds.
  canvas.SetFont(font);
  canvas.Font()->SetQuality(QualityOf(quality));
}

// A copy of an arrow picture turned over: left to right for arrows above or below the hint,
// upside down for arrows beside it.
void DrawMirrored(TCanvas* canvas, const TRect& rect, TGraphic* graphic, bool horizontal) {
  TBitmap copy;
  copy.Assign(graphic);
  const int w = copy.PixelWidth();
  const int h = copy.PixelHeight();
  if (!horizontal) {
    // Reversing each row swaps left and right; the rows keep their places.
    for (int y = 0; y < h; ++y) std::reverse(copy.ScanLine(y), copy.ScanLine(y) + w);
  } else {
    // Swapping row y with row h - 1 - y for the upper half turns the picture upside down. With 5
    // rows, 0 and 4 then 1 and 3 change places and row 2 stays; running to h would swap everything
    // back.
    for (int y = 0; y < h / 2; ++y) std::swap_ranges(copy.ScanLine(y), copy.ScanLine(y) + w, copy.ScanLine(h - 1 - y));
  }
  // The rows were changed in memory, not through the canvas, so the bitmap has to be marked as
  // changed.
  copy.SetModified(true);
  canvas->StretchDraw(rect, &copy);
}

}  // namespace

TSkSkinHintWindow::TSkSkinHintWindow(TComponent* owner) : THintWindow(owner) {
  hide_pause_ = Application().HintHidePause();
}

// The qualified call runs this class's cleanup even if BeforeDestruction has already run; the
// second pass finds the fade and both pointers empty.
TSkSkinHintWindow::~TSkSkinHintWindow() { TSkSkinHintWindow::BeforeDestruction(); }

void TSkSkinHintWindow::BeforeDestruction() {
  // The fade goes first because its callbacks capture this window.
  fade_.reset();
  SetSkinHint(nullptr);
  SetControl(nullptr);
  THintWindow::BeforeDestruction();
}

void TSkSkinHintWindow::SetSkinHint(TSkSkinHint* hint) {
  // Returning early for the same hint keeps one free notification per stored pointer, which
  // Notification relies on to clear it.
  if (hint == skin_hint_) return;
  if (skin_hint_ != nullptr) skin_hint_->RemoveFreeNotification(this);
  skin_hint_ = hint;
  if (skin_hint_ != nullptr) skin_hint_->FreeNotification(this);
}

void TSkSkinHintWindow::SetControl(TControl* control) {
  if (control == control_) return;
  if (control_ != nullptr) control_->RemoveFreeNotification(this);
  control_ = control;
  if (control_ != nullptr) control_->FreeNotification(this);
}

void TSkSkinHintWindow::Notification(TComponent* component, TOperation operation) {
  THintWindow::Notification(component, operation);
  // The window owns neither the hint nor the control, so both pointers are dropped when their
  // component goes. Losing the hint also stops the fade, whose settings came from it.
  if (operation != opRemove) return;
  if (component == skin_hint_) {
    skin_hint_ = nullptr;
    StopFade();
  }
  if (component == control_) control_ = nullptr;
}

void TSkSkinHintWindow::SetArrowPictures(bool has_near, bool has_far) {
  has_near_picture_ = has_near;
  has_far_picture_ = has_far;
}

bool TSkSkinHintWindow::IsHintMsg(const MSG& msg) {
  // The mouse range starts at WM_LBUTTONDOWN, just above WM_MOUSEMOVE, so moving inside a client
  // area does not count, while moving over a window's frame does.
  const UINT m = msg.message;
  // Key releases leave the hint up.
  return m == WM_KEYDOWN || (m >= WM_CHAR && m <= WM_UNICHAR) || m == WM_COMMAND || m == CM_APPKEYDOWN ||
         m == CM_APPSYSCOMMAND || (m >= WM_LBUTTONDOWN && m <= WM_MOUSEWHEEL) || m == WM_NCMOUSEMOVE;
}

TRect TSkSkinHintWindow::CalcHintRect(int max_width, const std::string& hint, void* data) {
  // The font must be set before the inherited measuring, which would otherwise use whatever the
  // last hint left behind.
  Font()->Assign(Screen().HintFont());
  try {
    return THintWindow::CalcHintRect(max_width, hint, data);
  } catch (const Exception&) {
    // A failed measurement becomes the library's silent exception, so no error message appears and
    // no rectangle is returned.
    Abort();
  }
}

// Measuring and drawing share these flags so that lines break at the same places in both;
// MeasureTexts only adds DT_CALCRECT. Without a skinned hint the text is left-aligned.
UINT TSkSkinHintWindow::TextFlags() const {
  UINT flags = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_END_ELLIPSIS;
  if (skin_hint_ != nullptr && skin_hint_->TextAlign() == taRightJustify) flags |= DT_RIGHT;
  if (skin_hint_ != nullptr && skin_hint_->TextAlign() == taCenter) flags |= DT_CENTER;
  return flags;
}

void TSkSkinHintWindow::ActivateHint(TRect rect, const std::string& hint) {
  activation_rect_ = rect;
  body_ = hint;
  title_.clear();
  SetCaption(hint);  // the window's name on the desktop
  SetControl(Application().HintControl());
  if (control_ == nullptr) {
    ShowPlainLibraryHint(rect, hint);
    return;
  }
  // The search runs only while no hint is set; one found earlier, or given through SetSkinHint, is
  // kept for later activations. The control's mark is asked first, and the common hint serves only
  // controls with neither a mark nor a CustomHint.
  if (skin_hint_ == nullptr) {
    TUseSkinHint* mark = FindUseSkinHint(control_);
    if (mark != nullptr && mark->Hint() != nullptr) SetSkinHint(mark->Hint());
    const bool unmarked = control_->CustomHint() == nullptr && mark == nullptr;
    // A control without a hint of its own shows the common one, when there is one.
    if (unmarked) SetSkinHint(CommonSkinHint());
    if (skin_hint_ == nullptr || ((mark != nullptr || unmarked) && !skin_hint_->Active())) {
      ShowPlainLibraryHint(rect, hint);
      return;
    }
  }
  Application().SetHintColor(skin_hint_->HintColor());
  // A picture without width or height counts as none, which leads to the plain hint.
  const TGraphic* background = skin_hint_->BackgroundImage()->Graphic();
  if (background != nullptr && background->Width() > 0 && background->Height() > 0) {
    plain_mode_ = false;
    ActivateSkinned();
  } else {
    plain_mode_ = true;
    ActivatePlain();
  }
}

void TSkSkinHintWindow::ShowPlainLibraryHint(TRect rect, const std::string& hint) {
  // The window may still be layered and in the middle of a fade from its last use, so all of that
  // is undone before the inherited code shows it. With library_plain_ set, Paint passes on to the
  // base class and ShouldHideHint lets the hint go at once.
  StopFade();
  bitmap_.reset();
  fade_showing_ = false;
  LeaveLayered();
  library_plain_ = true;
  plain_mode_ = false;
  Font()->Assign(Screen().HintFont());
  THintWindow::ActivateHint(rect, hint);
}

THintPlace TSkSkinHintWindow::HintPlace(std::string& hint_str) {
  const THintReference ref = HintReferenceOf(control_, Application().HintCursorRect());
  TArrowOption* arrow = skin_hint_->ArrowOption();
  int kind = ApplyArrowAuto(HintPositionKind(ref.control, ref.centre), arrow->ArrowAutoUp(), arrow->ArrowAutoDown());
  int x = ref.control.x;
  int y = ref.control.y;
  int w = ref.control.width;
  int h = ref.control.height;
  // The handler gets plain copies and may change each of them; only what it leaves behind is used
  // below.
  skin_hint_->DoCalcPosHint(control_, this, kind, x, y, w, h, hint_str);
  THintPlace place;
  place.centred = kind <= 0;
  // The sign only carries the centring, so the kind is brought back into 1 to 4: -3 gives centred
  // with kind 3, 0 gives centred with kind 1, and 7 gives 4.
  place.kind = std::clamp(std::abs(kind), 1, 4);
  place.anchor = {x, y, w, h};
  // The screen area is looked up after the handler ran, so it belongs to the rectangle as changed.
  place.screen = HintScreenArea(place.anchor);
  place.bounds = arrow->InnerShow() && ref.form != nullptr ? ref.form_rect : place.screen;
  return place;
}

void TSkSkinHintWindow::PrepareTexts() {
  // The limits start afresh from the hint on each activation, so a change made by a handler lasts
  // for one showing only.
  max_width_ = skin_hint_->MaxWidth();
  max_height_ = skin_hint_->MaxHeight();
  std::string text = body_;
  skin_hint_->DoBeforeCalcHint(control_, this, max_width_, max_height_, text);
  // "Save##Writes the file" gives the title "Save" and the body "Writes the file". body_ held the
  // whole text until here, so this must run once per activation, before any measuring.
  const THintTexts texts = SplitHintText(text);
  title_ = texts.title;
  body_ = texts.body;
}

TRect TSkSkinHintWindow::MeasureTexts(TRect& title) {
  // The margins count on both sides: with a width of 250, a height of 600 and margins of 16, the
  // text gets 218 by 568.
  const TRect area{0, 0, max_width_ - 2 * skin_hint_->TextX(), max_height_ - 2 * skin_hint_->TextY()};
  const UINT flags = TextFlags() | DT_CALCRECT;
  TDCHandle dc(CreateInfoDC());
  TCanvas canvas;
  canvas.SetHandle(dc.get());
  UseFont(canvas, skin_hint_->Font(), skin_hint_->FontQuality());
  TRect body = area;
  DrawText(canvas.Handle(), body_, &body, flags);
  title = {};
  if (!title_.empty()) {
    UseFont(canvas, skin_hint_->FontTitle(), skin_hint_->FontQuality());
    title = area;
    DrawText(canvas.Handle(), title_, &title, flags);
    // Title and body share one width, so the wider of the two decides.
    body.Right = std::max(body.Right, title.Right);
  }
  canvas.SetHandle(nullptr);
  return body;
}

void TSkSkinHintWindow::ActivatePlain() {
  // A fade left from a skinned showing must not go on changing this window.
  StopFade();
  bitmap_.reset();
  fade_showing_ = false;
  library_plain_ = false;
  PrepareTexts();
  TRect title;
  const TRect body = MeasureTexts(title);
  const int text_x = skin_hint_->TextX();
  const int text_y = skin_hint_->TextY();
  body_rect_ = body;
  OffsetRect(body_rect_, text_x, text_y);
  title_rect_ = {};
  // A body of 100 by 40 with margins of 16 makes a window of 132 by 72.
  const TSize size{body.Width() + 2 * text_x, body.Height() + 2 * text_y};

  const THintPlace place = HintPlace(body_);
  window_rect_ = PlacePlainHint(place.anchor, place.kind, place.centred, size, place.bounds, place.screen);
  arrow_shown_ = false;
  arrow_rect_ = {};

  if (skin_hint_->AlphaBlend()) {
    MakeLayered();
    SetLayeredWindowAttributes(Handle(), 0, skin_hint_->AlphaBlendValue(), LWA_ALPHA);
    plain_translucency_ = true;
  } else {
    LeaveLayered();
  }
  opacity_ = skin_hint_->AlphaBlend() ? skin_hint_->AlphaBlendValue() : 255;
  PopupIn(window_rect_);
  Invalidate();
}

void TSkSkinHintWindow::ActivateSkinned() {
  library_plain_ = false;
  // The mode is read once here, so that layout and painting of this showing agree on it.
  horizontal_ = skin_hint_->ArrowOption()->ArrowHorzMode();
  // The fade object is made even if no animation follows; ShouldHideHint takes its absence to mean
  // that nothing can fade.
  if (!fade_) fade_ = std::make_unique<TSkFade>();
  try {
    Render();
  } catch (...) {
    // A hint that cannot be drawn is not shown.
  }
}

void TSkSkinHintWindow::Render() {
  // This has to come first: the hooks it calls may change the limits and report the arrow pictures
  // through SetArrowPictures, and the layout below reads both.
  PrepareTexts();
  const int text_x = skin_hint_->TextX();
  const int text_y = skin_hint_->TextY();
  TRect title;
  TRect body = MeasureTexts(title);
  if (!title_.empty()) {
    // The title, and half a title line between it and the body.
    body.Bottom += std::abs(skin_hint_->FontTitle()->Height()) / 2 + title.Height();
  }
  OffsetRect(body, text_x, text_y);
  if (!title_.empty()) OffsetRect(title, text_x, text_y);

  const THintPlace place = HintPlace(body_);
  TArrowOption* arrow = skin_hint_->ArrowOption();
  TBackgroundOption* borders = skin_hint_->BackgroundOption();
  TSkinnedHintLayout layout;
  layout.text = {body.Width(), body.Height()};
  layout.text_x = text_x;
  layout.text_y = text_y;
  // The layout gets both this showing's limits, which a handler may have changed, and the hint's
  // own width limit.
  layout.max_width = max_width_;
  layout.max_height = max_height_;
  layout.hint_max_width = skin_hint_->MaxWidth();
  layout.arrow_width = arrow->ArrowWidth();
  layout.arrow_height = arrow->ArrowHeight();
  layout.show_arrow = arrow->ShowArrow();
  layout.horizontal = horizontal_;
  layout.has_near_picture = has_near_picture_;
  layout.has_far_picture = has_far_picture_;
  layout.border_left = borders->BorderWidthLeft();
  layout.border_top = borders->BorderWidthTop();
  layout.border_right = borders->BorderWidthRight();
  layout.border_bottom = borders->BorderWidthBottom();
  const TSkinnedHintPlacement placed =
      PlaceSkinnedHint(layout, place.anchor, place.kind, place.centred, place.bounds, place.screen);
  window_rect_ = placed.window;
  arrow_shown_ = placed.arrow_shown;
  arrow_near_ = placed.arrow_near;
  mirror_arrow_ = placed.mirror;
  arrow_rect_ = placed.arrow;
  // The placement can only shorten the text block, and does so while the title's height is still
  // part of it.
  if (placed.text_height < body.Height()) body.Bottom = body.Top + placed.text_height;
  // Only the top moves: with a margin of 16 and a title of 15 it goes from 16 to 31, and the
  // bottom stays.
  body.Top += title.Height();  // the body right below the title
  PaintSkinned(body, title);
}

void TSkSkinHintWindow::PaintSkinned(const TRect& body_in, const TRect& title_in) {
  const int w = window_rect_.Width();
  const int h = window_rect_.Height();
  if (w <= 0 || h <= 0) return;
  TArrowOption* arrow = skin_hint_->ArrowOption();
  const int aw = arrow->ArrowWidth();
  const int ah = arrow->ArrowHeight();
  // Each showing starts with a new bitmap, so nothing of the last hint shines through.
  bitmap_ = std::make_unique<TBitmap>();
  bitmap_->SetPixelFormat(pf32bit);
  bitmap_->SetAlphaFormat(afPremultiplied);
  bitmap_->SetScale(ScreenDeviceScale());  // the layered picture at the screen's resolution
  bitmap_->SetSize(w, h);
  TCanvas* canvas = bitmap_->Canvas();

  // The background leaves the arrow's band free.
  TRect back{0, 0, w, h};
  // In a window of 200 by 80 with a 10 pixel arrow, an arrow above leaves the background rows 10
  // to 80, one on the left leaves columns 10 to 190, and one on the right columns 0 to 190.
  if (arrow_shown_) {
    if (!horizontal_ && arrow_near_) {
      back.Top += ah;
    } else if (!horizontal_) {
      back.Bottom -= ah;
    } else if (arrow_near_) {
      back.Left += aw;
      back.Right -= aw;  // the clear band on the far side
    } else {
      back.Right -= aw;
    }
  }
  TBackgroundOption* borders = skin_hint_->BackgroundOption();
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  DrawNineSlice(blend, canvas->Handle(), skin_hint_->BackgroundImage()->Graphic(), back,
                borders->BorderWidthLeft(), borders->BorderWidthTop(), borders->BorderWidthRight(),
                borders->BorderWidthBottom(), sdmStretch);

  if (arrow_shown_) {
    // The offsets shift only this copy; arrow_rect_ keeps the place the layout gave.
    TRect r = arrow_rect_;
    if (!horizontal_) {
      OffsetRect(r, 0, arrow_near_ ? arrow->ArrowOffsetUpY() : arrow->ArrowOffsetDownY());
    } else {
      OffsetRect(r, arrow_near_ ? arrow->ArrowOffsetLeftX() : arrow->ArrowOffsetRightX(), 0);
    }
    TPicture* picture = arrow_near_ ? (horizontal_ ? skin_hint_->ArrowImageLeft() : skin_hint_->ArrowImageUp())
                                    : (horizontal_ ? skin_hint_->ArrowImageRight() : skin_hint_->ArrowImageDown());
    TGraphic* graphic = picture->Graphic();
    if (graphic != nullptr && !graphic->Empty()) {
      if (mirror_arrow_) {
        DrawMirrored(canvas, r, graphic, horizontal_);
      } else {
        canvas->StretchDraw(r, graphic);
      }
    }
  }

  TRect body = body_in;
  TRect title = title_in;
  // The text rectangles were made as if there were no arrow. An arrow above or on the left pushes
  // the text along by its size; one below or on the right leaves the text's origin alone.
  if (arrow_shown_ && arrow_near_) {
    const int dx = horizontal_ ? aw : 0;
    const int dy = horizontal_ ? 0 : ah;
    OffsetRect(body, dx, dy);
    if (!title.IsEmpty()) OffsetRect(title, dx, dy);
  }
  body_rect_ = body;
  title_rect_ = title;
  DrawHintText(body, title);
  AfterTextDrawn();

  MakeLayered();
  plain_translucency_ = false;
  if (skin_hint_->AlphaBlendAnimation() && skin_hint_->AlphaBlend()) {
    FadeIn();
  } else {
    // An earlier fade out must not reach this hint, so it is stopped before the flag is set and
    // the pixels are shown.
    StopFade();
    fade_showing_ = true;
    ShowLayered(skin_hint_->AlphaBlend() ? skin_hint_->AlphaBlendValue() : 255);
    // Without a fade the pixels are sent once and are not needed again.
    bitmap_.reset();
  }
}

void TSkSkinHintWindow::DrawHintText(TRect body_rect, TRect title_rect) {
  if (!bitmap_) return;
  TCanvas* canvas = bitmap_->Canvas();
  const UINT flags = TextFlags();
  // A clear brush keeps the text from painting a box over the background picture.
  canvas->Brush()->SetStyle(bsClear);
  UseFont(*canvas, skin_hint_->Font(), skin_hint_->FontQuality());
  DrawText(canvas->Handle(), body_, &body_rect, flags);
  if (!title_.empty() && title_rect.Height() > 0) {
    UseFont(*canvas, skin_hint_->FontTitle(), skin_hint_->FontQuality());
    DrawText(canvas->Handle(), title_, &title_rect, flags);
  }
}

void TSkSkinHintWindow::ShowLayered(BYTE alpha) {
  // A fade step can still arrive after the pixels were freed; there is nothing to show then.
  if (!bitmap_) return;
  opacity_ = alpha;
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = alpha;
  blend.AlphaFormat = AC_SRC_ALPHA;
  const TSize size{window_rect_.Width(), window_rect_.Height()};
  const TPoint source{0, 0};
  const HDC pixels = bitmap_->Canvas()->Handle();
  const HWND hwnd = Handle();
  // Taken before the update, because the first showing needs more work: the pixels are handed over
  // first, so that the window has content when it pops up.
  const bool shown = PoppedUp() && IsWindowVisible(hwnd);
  TPoint at = window_rect_.TopLeft();
  const bool updated = UpdateLayeredWindow(hwnd, nullptr, &at, &size, pixels, &source, 0, &blend, ULW_ALPHA);
  if (shown) return;
  PopupIn(window_rect_);
  TRect placed;
  GetWindowRect(hwnd, &placed);
  // Popping up may put the window elsewhere, and the first update may have failed, so the pixels
  // are sent again for the position it really has.
  if (!updated || placed.TopLeft() != at) {
    at = placed.TopLeft();
    UpdateLayeredWindow(hwnd, nullptr, &at, &size, pixels, &source, 0, &blend, ULW_ALPHA);
  }
}

void TSkSkinHintWindow::FadeIn() {
  fade_showing_ = true;
  if (!fade_) fade_ = std::make_unique<TSkFade>();
  const BYTE value = skin_hint_->AlphaBlendValue();
  // An opacity of 255 in 10 steps gives 25 per step. The inner limit prevents a division by zero;
  // the outer one keeps the step at 1 or more, as with an opacity of 5 in 10 steps, which would
  // otherwise never move.
  const int step = std::max(value / std::max<int>(skin_hint_->AlphaBlendAnimationTimes(), 1), 1);
  fade_->OnStep = [this](BYTE alpha) {
    if (skin_hint_ == nullptr || !bitmap_) {
      fade_->Stop();
      return;
    }
    ShowLayered(alpha);
  };
  // The same fade object serves both directions, so the HideNow call left by a fade out is
  // removed.
  fade_->OnDone = nullptr;
  fade_->Start(0, value, step, skin_hint_->AlphaBlendAnimationInterval());
}

void TSkSkinHintWindow::StartFadeOut() {
  if (!fade_showing_ || !fade_ || !bitmap_ || skin_hint_ == nullptr) return;
  // Clearing the flag makes a second call return at once and allows HideNow to act at the end.
  fade_showing_ = false;
  const int step =
      std::max(skin_hint_->AlphaBlendValue() / std::max<int>(skin_hint_->AlphaBlendAnimationTimes(), 1), 1);
  fade_->OnStep = [this](BYTE alpha) { ShowLayered(alpha); };
  fade_->OnDone = [this] { HideNow(); };
  // It starts from the opacity reached so far, so a hint caught at 100 while fading in goes down
  // from there without a jump.
  fade_->Start(opacity_, 0, step, skin_hint_->AlphaBlendAnimationInterval());
}

void TSkSkinHintWindow::StopFade() {
  if (fade_) fade_->Stop();
}

void TSkSkinHintWindow::HideNow() {
  // A new showing sets the flag again, and a late end of the old fade out must not hide it.
  if (fade_showing_) return;
  bitmap_.reset();
  if (HandleAllocated()) {
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
}

// True lets the caller hide the window at once; false means the window sees to it with a fade out.
// Hints without a running skin, control or animation have nothing to fade and give true.
bool TSkSkinHintWindow::ShouldHideHint() {
  if (skin_hint_ == nullptr || library_plain_ || plain_mode_ || !skin_hint_->AlphaBlendAnimation() ||
      !skin_hint_->AlphaBlend() || !fade_) {
    return true;
  }
  if (control_ == nullptr) return true;
  const TUseSkinHint* mark = FindUseSkinHint(control_);
  const bool hinted = control_->CustomHint() != nullptr || mark != nullptr || skin_hint_ == CommonSkinHint();
  if (!hinted || (mark != nullptr && !skin_hint_->Active())) return true;
  // With the flag already cleared a fade out is under way, so repeated calls leave it alone and
  // still return false.
  if (fade_showing_) {
    if (!bitmap_) return true;
    StartFadeOut();
  }
  return false;  // it fades out and hides itself
}

void TSkSkinHintWindow::MakeLayered() {
  const HWND hwnd = Handle();
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style | WS_EX_LAYERED));
}

void TSkSkinHintWindow::LeaveLayered() {
  plain_translucency_ = false;
  // Asking for Handle would create a window just to remove a style from it, so a window without
  // one is left alone.
  if (!HandleAllocated()) return;
  const HWND hwnd = Handle();
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  if ((ex_style & WS_EX_LAYERED) == 0) return;
  SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
  SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style & ~WS_EX_LAYERED));
}

void TSkSkinHintWindow::Paint() {
  if (library_plain_ || skin_hint_ == nullptr) {
    THintWindow::Paint();
    return;
  }
  if (!plain_mode_) return;  // the skinned hint's pixels come from UpdateLayeredWindow
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(skin_hint_->HintColor());
  canvas->FillRect(ClientRect());
  canvas->Brush()->SetStyle(bsClear);
  UseFont(*canvas, skin_hint_->Font(), skin_hint_->FontQuality());
  // DrawText gets a copy, so body_rect_ stays as measured for the next paint.
  TRect r = body_rect_;
  DrawText(canvas->Handle(), body_, &r, TextFlags());
}

void TSkSkinHintWindow::DoClosePopup(TPopupCloseReason reason) {
  // The popup can be closed in the middle of a fade. Fade, flag and pixels are cleared before the
  // inherited close, so no later step shows or hides anything.
  StopFade();
  fade_showing_ = false;
  bitmap_.reset();
  THintWindow::DoClosePopup(reason);
}
