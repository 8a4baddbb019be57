// The busy indicator turning the results page's pointer picture: held at several angles, turning
// on a paint box, and turning on an image button.
#include <memory>
#include <string>

#include "controls/rotate_pointer.h"
#include "controls/sk_image_button.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/ext_ctrls.h"
#include "tools/gallery/gallery_sections.h"

namespace {

constexpr TColor kPane = static_cast<TColor>(0x181512);  // 0x00BBGGRR

// Keeps an indicator and its picture as long as the gallery.
class TIndicatorHolder : public TComponent {
 public:
  TIndicatorHolder(TComponent* owner, TControl* host, int scale) : TComponent(owner) {
    LoadSkinPicture(picture_, "FrameHoardexShowForm/Image16", scale);
    rotator_ = std::make_unique<TRotatePointer>(host, &picture_);
  }
  TRotatePointer* Rotator() const { return rotator_.get(); }

 private:
  TPicture picture_;
  std::unique_ptr<TRotatePointer> rotator_;
};

TPaintBox* PaneBox(TGalleryLayout& layout) {
  const int s = layout.Scale();
  auto* box = MakeComponent<TPaintBox>(layout.Owner());
  box->SetBounds(0, 0, 48 * s, 48 * s);
  box->OnPaint = [box](TObject*) {
    box->Canvas()->Brush()->SetColor(kPane);
    box->Canvas()->FillRect(box->ClientRect());
  };
  return box;
}

}  // namespace

void BuildBusyIndicatorSection(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("FrameHoardexShowForm/Image16 turned about the centre of its host, 4 degrees every 20 ms.");
  for (int degrees : {0, 44, 88, 136, 180, 268}) {
    TPaintBox* box = PaneBox(layout);
    TRotatePointer* rotator = MakeComponent<TIndicatorHolder>(box, box, s)->Rotator();
    rotator->Start(true);  // turning all the way round, held here
    rotator->Stop();
    for (int i = 0; i < degrees / 4; ++i) rotator->TimerTick();
    layout.Item(box, {std::to_string(degrees) + " degrees"});
  }
  TPaintBox* live = PaneBox(layout);
  MakeComponent<TIndicatorHolder>(live, live, s)->Rotator()->Start(true);
  layout.Item(live, {"turning"});

  auto* button = MakeComponent<TSkImageButton>(layout.Owner());
  button->SetBounds(0, 0, 120 * s, 48 * s);
  LoadSkinPicture(*button->ImageNormal(), "FormMsgBox/btnOK.ImageNormal", s);
  button->ImageOption()->SetMargins(8 * s, 8 * s, -1000, -1000);
  MakeComponent<TIndicatorHolder>(button, button, s)->Rotator()->Start(true);
  layout.Item(button, {"on an image button"});
  layout.Break();
}
