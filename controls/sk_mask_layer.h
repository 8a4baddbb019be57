#pragma once
// TSkMaskLayer: a veil over a form while the program is busy or shows a dialog over it: a still
// picture of the form's client area (greyed, blurred or sharpened as set), optionally covered by
// a picture that takes the clicks instead of the form.
//
// Show and Hide are counted so that nested users can each show and hide the veil: Show always
// counts up and shows a hidden veil; Hide counts down and hides the veil when the count reaches
// 0 or below (the count may go negative; a later Show still shows). The picture is taken only
// when the veil goes up. The veil can hide itself AutoHide milliseconds after it went up (one
// counted Hide, measured on a GUI timer of the main thread), or on a click on the cover picture
// (HideOnClick) once FreezeUp milliseconds have passed.
#include <cstdint>

#include "controls/sk_timer.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"

enum TSkMaskMode { mmNone, mmImage, mmGray };
enum TSkMaskFilter { mfNone, mfBlur, mfSharpen };

// The treatment of a snapshot: mfBlur blurs with radius 5, mfSharpen sharpens with amount 150
// and threshold 50. The pixels are made opaque first (a snapshot whose alpha bytes are 0 would
// otherwise blur as fully transparent, to black).
void FilterSnapshot(TBitmap& snapshot, TSkMaskFilter filter);

class TSkMaskLayer : public TComponent {
 public:
  // HostForm is the owner when that is a form, else the application's main form.
  explicit TSkMaskLayer(TComponent* owner);
  void BeforeDestruction() override;

  TCustomForm* HostForm() const { return host_form_; }
  void SetHostForm(TCustomForm* form);
  // The veil panel's colour.
  TColor BackColor() const;
  void SetBackColor(TColor color);
  // The picture laid over the snapshot in mmImage (copied in).
  TPicture* Image() { return &image_; }
  void SetImage(TPicture* picture) { image_.Assign(picture); }
  TSkMaskMode MaskMode() const { return mask_mode_; }
  void SetMaskMode(TSkMaskMode mode) { mask_mode_ = mode; }
  TSkMaskFilter MaskFilter() const { return mask_filter_; }
  void SetMaskFilter(TSkMaskFilter filter) { mask_filter_ = filter; }
  // Milliseconds after the veil went up at which it hides itself; 0: never. Read afresh while
  // the wait runs.
  std::uint32_t AutoHide() const { return auto_hide_; }
  void SetAutoHide(std::uint32_t ms) { auto_hide_ = ms; }
  // Milliseconds after the veil went up during which a click does not hide it.
  std::uint32_t FreezeUp() const { return freeze_up_; }
  void SetFreezeUp(std::uint32_t ms) { freeze_up_ = ms; }
  bool HideOnClick() const { return hide_on_click_; }
  void SetHideOnClick(bool on) { hide_on_click_ = on; }

  // Counted show and hide (see above).
  void Show();
  void Hide();
  int ShowCount() const { return count_; }
  // The veil is up.
  bool Shown() const;

  // The controls of the veil: the panel laid over the form, the snapshot in it and the cover
  // picture over the snapshot.
  TPanel* Veil() const { return panel_; }
  TImage* Snapshot() const { return snapshot_; }
  TImage* Cover() const { return cover_; }

  // Forwarded from the cover picture (the sender is the cover picture).
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseUp;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void TakeSnapshot();
  void StartAutoHide();
  void AutoHideTick();
  void CoverClicked(TObject* sender);

  TCustomForm* host_form_ = nullptr;
  TPanel* panel_ = nullptr;
  TImage* snapshot_ = nullptr;
  TImage* cover_ = nullptr;
  TPicture image_;
  TSkMaskMode mask_mode_ = mmGray;
  TSkMaskFilter mask_filter_ = mfNone;
  std::uint32_t auto_hide_ = 0;
  std::uint32_t freeze_up_ = 0;
  bool hide_on_click_ = false;
  DWORD shown_at_ = 0;
  // The auto-hide wait: a timer that polls every 10 ms until AutoHide has passed since
  // auto_hide_start_.
  TComponentPtr<TSkTimer> auto_hide_timer_;
  DWORD auto_hide_start_ = 0;
  int count_ = 0;
};
