#pragma once
// TRotatePointer: the busy indicator. It turns a picture about its centre on a host control (a
// paint box or an image button) while the program is busy: it takes over the host's paint event
// (the paint box's OnPaint, the button's OnPaintImage), calls the host's own handler under the
// picture, and turns the picture by Step degrees on every tick of a 20 ms skin timer. The frame is
// drawn anti-aliased at any angle; when that fails, a plain fallback draws the picture at the
// host's top-left corner, upright for whole angles 0 to 179 and upside down from 180 on.
//
// It is a plain object, not a component. When it goes, the host gets its own paint handler back;
// a host that goes first is forgotten.
#include <memory>

#include "controls/sk_timer.h"
#include "foundation/gui/picture_scaling.h"
#include "platform/vcl/controls.h"

class TRotatePointer : public TObject {
 public:
  static constexpr float kStep = 4;
  static constexpr int kInterval = 20;

  // Neither the host nor the picture is owned (the forms pass a hidden image's picture).
  TRotatePointer(TControl* host, TPicture* picture);
  ~TRotatePointer() override;
  TRotatePointer(const TRotatePointer&) = delete;
  TRotatePointer& operator=(const TRotatePointer&) = delete;

  // Starts a turn from 0. With loop the angle wraps at 360 until Stop; without it the turn ends
  // at EndAngle (180 unless a looping start raised it to 360) and the timer stops itself.
  void Start(bool loop);
  // Stops the turn where it is (the host is not repainted).
  void Stop();

  float Angle() const { return angle_; }
  float Step() const { return step_; }
  float EndAngle() const { return end_angle_; }
  bool Loop() const { return loop_; }
  bool Running() const;
  TControl* Host() const { return host_; }
  TPicture* Picture() const { return picture_; }

  // One tick: the angle moves on by Step (see Start) and the host is invalidated.
  void TimerTick();
  // The host's paint event: DrawFrame on the host's canvas over the whole host.
  void HostPaint(TObject* sender);
  // Draws one frame: the host's own handler, then the picture at its natural size turned by
  // Angle about the centre of (x, y, width, height) (a width or height below 1: the picture's).
  void DrawFrame(HDC dc, int x, int y, int width, int height);

 private:
  class THostWatch;
  struct THostPaint;
  TNotifyEvent* HostPaintEvent() const;
  void CallOldPaint();
  bool DrawSmooth(HDC dc, int x, int y, int width, int height);
  void DrawPlain(HDC dc);

  float angle_ = 0;
  TPicture* picture_;
  TGPImage gp_image_;
  float step_ = kStep;
  float end_angle_ = 180;
  TControl* host_;
  TComponentPtr<TSkTimer> timer_;
  bool loop_ = false;
  TNotifyEvent old_paint_;
  float centre_x_ = 0;
  float centre_y_ = 0;
  // The handler given to the host refers to the rotator through this, and does nothing once the
  // rotator has gone.
  std::shared_ptr<TRotatePointer*> self_;
  TComponentPtr<THostWatch> host_watch_;
};
