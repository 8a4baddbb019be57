#pragma once
// Panels, images, paint boxes and the timer component.
#include <memory>

#include "platform/vcl/graphic.h"
#include "platform/vcl/controls.h"

// A container with bevels and a centred caption. With ParentBackground (the default) it shows
// what its parent shows behind it instead of filling with its Color.
class TCustomPanel : public TCustomControl {
 public:
  explicit TCustomPanel(TComponent* owner);

  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut bevel);
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut bevel);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int width);
  TBevelKind BevelKind() const { return bevel_kind_; }
  void SetBevelKind(TBevelKind kind) { bevel_kind_ = kind; }
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TVerticalAlignment VerticalAlignment() const { return vertical_alignment_; }
  void SetVerticalAlignment(TVerticalAlignment alignment);
  bool ShowCaption() const { return show_caption_; }
  void SetShowCaption(bool on);
  bool FullRepaint() const { return full_repaint_; }
  void SetFullRepaint(bool on) { full_repaint_ = on; }
  bool Locked() const { return locked_; }
  void SetLocked(bool on) { locked_ = on; }

  void AdjustClientRect(TRect& rect) override;
  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;

 private:
  TBevelCut bevel_inner_ = bvNone;
  TBevelCut bevel_outer_ = bvRaised;
  int bevel_width_ = 1;
  TBevelKind bevel_kind_ = bkNone;
  TBorderStyle border_style_ = bsNone;
  TAlignment alignment_ = taCenter;
  TVerticalAlignment vertical_alignment_ = taVerticalCenter;
  bool show_caption_ = true;
  bool full_repaint_ = true;
  bool locked_ = false;
};

class TPanel : public TCustomPanel {
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// A picture on a form: drawn at its size, centred, or stretched (keeping its proportions with
// Proportional).
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() { return &picture_; }
  void SetPicture(TPicture* picture) { picture_.Assign(picture); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  bool Center() const { return center_; }
  void SetCenter(bool on);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  // The canvas of the picture's bitmap (a bitmap of the image's size is made when the picture
  // is empty); EInvalidOperation when the picture holds another kind of graphic.
  TCanvas* Canvas();
  // Where the picture is drawn, in client coordinates.
  TRect DestRect();
  bool CanAutoSize(int& new_width, int& new_height) override;

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  // An opaque picture stretched over the image is drawn at its size once, and that copy is what
  // each paint shows (a page's large stretched backgrounds are painted many times a second while
  // its list fills); made anew when the picture, its place or the screen's scale changes.
  bool PaintStretchedCopy(TCanvas* canvas, const TRect& dest, TGraphic* graphic);
  struct TStretchedCopy;
  std::unique_ptr<TStretchedCopy> stretched_;
  TPicture picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
  bool drawing_ = false;
};

// A rectangle whose painting is the OnPaint handler's (on its Canvas).
class TPaintBox : public TGraphicControl {
 public:
  explicit TPaintBox(TComponent* owner);
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

// Calls OnTimer every Interval milliseconds while Enabled (on the main thread, from the
// message loop). An exception of the handler goes to the application's exception display.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT interval);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(TNotifyEvent handler);

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  bool enabled_ = true;
  UINT interval_ = 1000;
  TNotifyEvent on_timer_;
  UINT_PTR timer_id_ = 0;
};
