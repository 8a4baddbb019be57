#include "controls/rotate_pointer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "controls/png_image.h"
#include "controls/sk_image_button.h"
#include "platform/base/streams.h"
#include "platform/gfx/cairo_dc.h"
#include "platform/vcl/ext_ctrls.h"

namespace {

// A picture for a scaled screen (an @2x file) comes back from its stream as its own pixels, a
// picture twice its size: it is made a picture of its logical size at that scale again, pixel
// for pixel, so it turns at its size and as sharp as the screen shows it.
TGPImage WithPictureScale(TGPImage image, int scale) {
  if (scale <= 1 || image->Width() % scale != 0 || image->Height() % scale != 0) return image;
  auto scaled = std::make_shared<TBitmap>();
  scaled->SetPixelFormat(pf32bit);
  scaled->SetAlphaFormat(image->AlphaFormat());
  scaled->SetScale(scale);
  if (scaled->Scale() != scale) return image;
  scaled->SetSize(image->Width() / scale, image->Height() / scale);
  for (int y = 0; y < image->PixelHeight(); ++y)
    std::memcpy(scaled->ScanLine(y), image->ScanLine(y), static_cast<std::size_t>(image->Stride()));
  return scaled;
}

}  // namespace

// Forgets the host when it goes before the rotator.
class TRotatePointer::THostWatch : public TComponent {
 public:
  explicit THostWatch(TRotatePointer* rotator) : TComponent(nullptr), rotator_(rotator) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == rotator_->host_) {
      rotator_->host_ = nullptr;
      rotator_->Stop();
    }
  }

 private:
  TRotatePointer* rotator_;
};

// The paint handler the host gets.
struct TRotatePointer::THostPaint {
  std::weak_ptr<TRotatePointer*> rotator;
  void operator()(TObject* sender) const {
    if (const auto r = rotator.lock()) (*r)->HostPaint(sender);
  }
};

TRotatePointer::TRotatePointer(TControl* host, TPicture* picture)
    : picture_(picture), host_(host), self_(std::make_shared<TRotatePointer*>(this)) {
  // The picture is read back from its stream, PNG pictures included.
  RegisterPngFormat();
  if (TNotifyEvent* event = HostPaintEvent()) {
    old_paint_ = *event;
    *event = THostPaint{self_};
  }
  if (host_ != nullptr) {
    host_watch_ = TComponentPtr<THostWatch>(MakeComponent<THostWatch>(this));
    host_->FreeNotification(host_watch_.get());
  }
  timer_ = MakeOwned<TSkTimer>();
  timer_->SetEnabled(false);
  timer_->SetInterval(kInterval);
  timer_->SetOnTimer([this](TObject*) { TimerTick(); });
}

TRotatePointer::~TRotatePointer() {
  timer_.reset();
  // The host gets its own handler back, unless it has been given another one since.
  if (TNotifyEvent* event = HostPaintEvent()) {
    const THostPaint* ours = event->target<THostPaint>();
    if (ours != nullptr && ours->rotator.lock() == self_) *event = std::move(old_paint_);
  }
  if (host_ != nullptr && host_watch_ != nullptr) host_->RemoveFreeNotification(host_watch_.get());
  self_.reset();
  host_ = nullptr;
  picture_ = nullptr;
}

TNotifyEvent* TRotatePointer::HostPaintEvent() const {
  if (auto* box = dynamic_cast<TPaintBox*>(host_)) return &box->OnPaint;
  if (auto* button = dynamic_cast<TSkImageButton*>(host_)) return &button->OnPaintImage;
  return nullptr;
}

bool TRotatePointer::Running() const { return timer_ != nullptr && timer_->Enabled(); }

void TRotatePointer::Start(bool loop) {
  angle_ = 0;
  loop_ = loop;
  if (loop) end_angle_ = 360;
  timer_->SetEnabled(true);
}

void TRotatePointer::Stop() {
  if (timer_ != nullptr) timer_->SetEnabled(false);
}

void TRotatePointer::TimerTick() {
  angle_ += step_;
  if (angle_ >= end_angle_) {
    if (loop_) {
      angle_ -= end_angle_;
    } else {
      timer_->SetEnabled(false);
      angle_ = end_angle_;
    }
  }
  if (host_ != nullptr) host_->Invalidate();
}

void TRotatePointer::HostPaint(TObject*) {
  auto* control = dynamic_cast<TGraphicControl*>(host_);
  if (control == nullptr) return;
  DrawFrame(control->Canvas()->Handle(), 0, 0, control->Width(), control->Height());
}

void TRotatePointer::CallOldPaint() {
  if (old_paint_ && host_ != nullptr) old_paint_(host_);
}

void TRotatePointer::DrawFrame(HDC dc, int x, int y, int width, int height) {
  if (picture_ == nullptr || picture_->Graphic() == nullptr || picture_->Graphic()->Empty()) return;
  try {
    if (DrawSmooth(dc, x, y, width, height)) return;
  } catch (const std::exception&) {
    // Drawn plainly below; the next frame tries again.
  }
  DrawPlain(dc);
}

bool TRotatePointer::DrawSmooth(HDC dc, int x, int y, int width, int height) {
  if (gp_image_ == nullptr) {
    // Made once: a later change of the picture is not seen.
    TMemoryStream stream;
    picture_->Graphic()->SaveToStream(stream);
    stream.SetPosition(0);
    LoadGPImageFromStream(stream, gp_image_);
    if (gp_image_ == nullptr) return false;
    gp_image_ = WithPictureScale(std::move(gp_image_), picture_->Graphic()->PictureScale());
  }
  const int w = gp_image_->Width();
  const int h = gp_image_->Height();
  centre_x_ = static_cast<float>(w) / 2;
  centre_y_ = static_cast<float>(h) / 2;
  if (width < 1) width = w;
  if (height < 1) height = h;
  // What the host paints itself lies under the picture.
  CallOldPaint();
  const TCairoDC cairo(dc);
  if (!cairo) return true;  // nothing of the context can be drawn on
  cairo_t* cr = cairo.get();
  // The picture's pixels are premultiplied 32-bit pixels, as cairo's own images are.
  // w x h logical pixels; an @2x picture holds two across and down for each.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(gp_image_->ScanLine(0)),
                                          CAIRO_FORMAT_ARGB32, gp_image_->PixelWidth(), gp_image_->PixelHeight(),
                                          gp_image_->Stride());
  cairo_surface_set_device_scale(image, gp_image_->Scale(), gp_image_->Scale());
  cairo_translate(cr, x + centre_x_ - static_cast<float>(w - width) / 2,
                  y + centre_y_ - static_cast<float>(h - height) / 2);
  cairo_rotate(cr, angle_ * std::numbers::pi / 180.0);
  cairo_set_source_surface(cr, image, -centre_x_, -centre_y_);
  cairo_paint(cr);
  cairo_surface_destroy(image);
  return true;
}

void TRotatePointer::DrawPlain(HDC dc) {
  const int saved = SaveDC(dc);
  try {
    // Two frames only: upright while the whole angle is 0 to 179, upside down from 180 on.
    const int whole = static_cast<int>(std::lrint(angle_)) % 360;
    TCanvas canvas;
    canvas.SetHandle(dc);
    TGraphic* graphic = picture_->Graphic();
    if (whole >= 180) {
      TBitmap turned;
      turned.SetPixelFormat(pf32bit);
      turned.SetAlphaFormat(afDefined);
      turned.SetScale(graphic->PictureScale());  // an @2x picture keeps its pixels
      turned.SetSize(graphic->Width(), graphic->Height());
      turned.Canvas()->Draw(0, 0, graphic);
      const int rows = turned.PixelHeight();
      const int columns = turned.PixelWidth();
      std::vector<std::uint32_t> line(static_cast<std::size_t>(columns));
      for (int i = 0; i < rows; ++i) {
        std::uint32_t* row = turned.ScanLine(i);
        std::reverse(row, row + columns);
      }
      for (int i = 0; i < rows / 2; ++i) {
        std::uint32_t* top = turned.ScanLine(i);
        std::uint32_t* bottom = turned.ScanLine(rows - 1 - i);
        std::memcpy(line.data(), top, line.size() * 4);
        std::memcpy(top, bottom, line.size() * 4);
        std::memcpy(bottom, line.data(), line.size() * 4);
      }
      canvas.Draw(0, 0, &turned);
    } else {
      canvas.Draw(0, 0, graphic);
    }
    CallOldPaint();
    canvas.SetHandle(nullptr);
  } catch (const std::exception&) {
    // A frame that cannot be drawn is left out.
  }
  RestoreDC(dc, saved);
}
