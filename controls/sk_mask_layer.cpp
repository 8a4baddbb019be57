/*
 * Lays a panel with a still picture over a form and takes it away again. Show attaches the panel
 * to the host form, fills the snapshot while the panel is still hidden and only then makes it
 * visible; the auto-hide timer and a click on the cover both end in the same counted Hide as a
 * call from outside. Notification clears the pointers to controls that are freed elsewhere, and
 * Show and Hide test them before use.
 */
#include "controls/sk_mask_layer.h"

#include "controls/gray_bitmap.h"
#include "controls/image_filters.h"
#include "platform/gfx/blit.h"
#include "platform/win/screen.h"
#include "platform/win/timers.h"

namespace {

constexpr int kBlurRadius = 5;
constexpr int kSharpenAmount = 150;
constexpr int kSharpenThreshold = 50;
constexpr int kAutoHidePollMs = 10;

}  // namespace

// The filter runs on a copy, and its pixels are then copied back, so the snapshot keeps its own
// pixel format. With a scale of 2 the blur radius becomes 10 device pixels, which looks the same
// as 5 at a scale of 1.
void FilterSnapshot(TBitmap& snapshot, TSkMaskFilter filter) {
  if (filter == mfNone || snapshot.Empty()) return;
  TBitmap work;
  work.Assign(&snapshot);
  // Opaque before filtering: alpha 0 would count as fully transparent and blur to black.
  work.SetPixelFormat(pf24bit);
  if (filter == mfBlur) {
    // The same blur on a scaled snapshot: the radius counts logical pixels.
    GaussianBlurBitmap(work, kBlurRadius * work.Scale());
  } else {
    UnsharpMaskBitmap(work, kSharpenAmount, kSharpenThreshold);
  }
  BitBlt(snapshot.Canvas()->Handle(), 0, 0, work.Width(), work.Height(), work.Canvas()->Handle(), 0, 0, SRCCOPY);
}

TSkMaskLayer::TSkMaskLayer(TComponent* owner) : TComponent(owner) {
  SetHostForm(dynamic_cast<TCustomForm*>(owner) != nullptr ? static_cast<TCustomForm*>(owner)
                                                            : Application().MainForm());
  panel_ = MakeComponent<TPanel>(this);
  panel_->SetVisible(false);
  panel_->SetAlign(alNone);
  // The panel must not take over the form's colour or background, or BackColor would have no
  // effect.
  panel_->SetParentColor(false);
  panel_->SetColor(static_cast<TColor>(0));
  panel_->SetBevelInner(bvNone);
  panel_->SetBevelOuter(bvNone);
  panel_->SetBevelKind(bkNone);
  panel_->SetDoubleBuffered(true);
  panel_->SetParentBackground(false);
  panel_->SetShowCaption(false);
  for (TImage** image : {&snapshot_, &cover_}) {
    *image = MakeComponent<TImage>(this);
    (*image)->SetAlign(alClient);
    (*image)->SetStretch(true);
  }
  // The snapshot is a whole picture of the form: drawn opaque (as a transparent bitmap it would
  // leave out every pixel of its bottom-left pixel's colour).
  cover_->SetTransparent(true);
  cover_->OnClick = [this](TObject* sender) { CoverClicked(sender); };
  // The forwarders look up the public event at the time of the call, so a handler assigned after
  // construction works, and an empty one is passed over.
  cover_->OnDblClick = [this](TObject* sender) {
    if (OnDblClick) OnDblClick(sender);
  };
  cover_->OnMouseEnter = [this](TObject* sender) {
    if (OnMouseEnter) OnMouseEnter(sender);
  };
  cover_->OnMouseLeave = [this](TObject* sender) {
    if (OnMouseLeave) OnMouseLeave(sender);
  };
  cover_->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(sender, button, shift, x, y);
  };
  cover_->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(sender, button, shift, x, y);
  };
  cover_->OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(sender, shift, x, y);
  };
}

void TSkMaskLayer::BeforeDestruction() {
  // Ends a running auto-hide wait without its Hide.
  auto_hide_timer_.reset();
  // Withdraws the free notification from the form, which may outlive this component.
  SetHostForm(nullptr);
  TComponent::BeforeDestruction();
}

void TSkMaskLayer::SetHostForm(TCustomForm* form) {
  if (form == host_form_) return;
  if (host_form_ != nullptr) host_form_->RemoveFreeNotification(this);
  host_form_ = form;
  if (form != nullptr) form->FreeNotification(this);
}

void TSkMaskLayer::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == host_form_) {
    host_form_ = nullptr;
    // A window control destroys the controls inside it. Taking the panel out of the dying form
    // keeps the veil usable with another host.
    if (panel_ != nullptr) {
      panel_->SetVisible(false);
      panel_->SetParent(nullptr);
    }
  }
  if (component == panel_) panel_ = nullptr;
  if (component == snapshot_) snapshot_ = nullptr;
  if (component == cover_) cover_ = nullptr;
}

TColor TSkMaskLayer::BackColor() const { return panel_ != nullptr ? panel_->Color() : static_cast<TColor>(0); }

void TSkMaskLayer::SetBackColor(TColor color) {
  if (panel_ != nullptr && panel_->Color() != color) panel_->SetColor(color);
}

bool TSkMaskLayer::Shown() const { return panel_ != nullptr && panel_->Visible(); }

void TSkMaskLayer::Show() {
  // Counted even if nothing can be shown or the veil is already up, so that each Show has its
  // matching Hide.
  ++count_;
  if (host_form_ == nullptr || panel_ == nullptr || snapshot_ == nullptr || cover_ == nullptr || panel_->Visible()) {
    return;
  }
  panel_->SetParent(host_form_);
  snapshot_->SetParent(panel_);
  cover_->SetParent(panel_);
  // The client area: the panel lies in it, and the snapshot is of it.
  panel_->SetBounds(0, 0, host_form_->ClientWidth(), host_form_->ClientHeight());
  // This has to come before the panel is made visible, or the veil itself could get into the
  // picture.
  TakeSnapshot();
  panel_->BringToFront();
  cover_->BringToFront();
  panel_->SetVisible(true);
  if (auto_hide_ > 0) StartAutoHide();
  // With a freeze time of 0 the stamp is not needed, as CoverClicked then accepts any elapsed
  // time.
  if (freeze_up_ > 0) shown_at_ = GetTickCount();
  // Lets the veil be painted before the caller goes on to work that blocks the message loop.
  // Handlers run in here too, so Hide may be called before Show returns.
  Application().ProcessMessages();
}

void TSkMaskLayer::Hide() {
  --count_;
  if (count_ > 0) return;
  if (panel_ != nullptr && panel_->Visible()) {
    panel_->SendToBack();
    panel_->SetVisible(false);
    Application().ProcessMessages();
  }
}

void TSkMaskLayer::TakeSnapshot() {
  const int width = host_form_->ClientWidth();
  const int height = host_form_->ClientHeight();
  // What the form shows in its client area now, with all of the screen's pixels.
  const int scale = ScreenDeviceScale();
  TBitmap work;
  work.SetScale(scale);
  work.SetSize(std::max(host_form_->Width(), 0), std::max(host_form_->Height(), 0));
  BitBlt(work.Canvas()->Handle(), 0, 0, width, height, host_form_->Canvas()->Handle(), 0, 0, SRCCOPY);
  // Dropping the old picture makes Bitmap() start from a fresh one, without the size, scale or
  // format of the last snapshot.
  snapshot_->Picture()->Assign(nullptr);
  TBitmap* picture = snapshot_->Picture()->Bitmap();
  picture->SetScale(scale);
  picture->SetSize(std::max(width, 0), std::max(height, 0));
  BitBlt(picture->Canvas()->Handle(), 0, 0, width, height, work.Canvas()->Handle(), 0, 0, SRCCOPY);
  // Of the three modes only mmImage shows the cover, so forwarded mouse events and HideOnClick
  // depend on it. Greying comes before the filter, which therefore works on the grey pixels.
  switch (mask_mode_) {
    case mmNone: cover_->SetVisible(false); break;
    case mmImage:
      cover_->Picture()->Assign(&image_);
      cover_->SetVisible(true);
      break;
    case mmGray:
      GrayBitmap(*picture);
      cover_->SetVisible(false);
      break;
  }
  FilterSnapshot(*picture, mask_filter_);
  snapshot_->Invalidate();
}

void TSkMaskLayer::StartAutoHide() {
  // A new Show replaces the timer of an earlier one, so a single wait runs at a time.
  auto_hide_timer_ = MakeOwned<TSkTimer>();
  auto_hide_timer_->SetEnabled(false);
  auto_hide_timer_->SetInterval(kAutoHidePollMs);
  auto_hide_timer_->SetOnTimer([this](TObject*) { AutoHideTick(); });
  auto_hide_start_ = GetTickCount();
  auto_hide_timer_->SetEnabled(true);
}

void TSkMaskLayer::AutoHideTick() {
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms.
  if (auto_hide_timer_ == nullptr || static_cast<DWORD>(GetTickCount() - auto_hide_start_) < auto_hide_) return;
  // Stopped before Hide, because Hide processes messages and a further tick in there would count
  // down a second time.
  auto_hide_timer_->SetEnabled(false);
  Hide();
}

void TSkMaskLayer::CoverClicked(TObject* sender) {
  if (OnClick) OnClick(sender);
  // The handler runs first, so it can still change HideOnClick or FreezeUp for this very click.
  // With FreezeUp at 500, a click after 300 ms leaves the veil up and one after 500 ms calls Hide.
  if (hide_on_click_ && static_cast<DWORD>(GetTickCount() - shown_at_) >= freeze_up_) Hide();
}
