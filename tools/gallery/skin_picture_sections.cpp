// The skin pictures, as the manifest beside the program names them, loaded through the PNG
// picture class like every skin, and the nine-slice ones drawn through the skin drawing routine
// at the size their form uses.
#include <map>
#include <memory>

#include "controls/design_rect.h"
#include "controls/skin_draw.h"
#include "controls/skin_pictures.h"
#include "platform/base/errors.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/std_ctrls.h"
#include "tools/gallery/gallery_sections.h"
#include "tools/skingen/skin_manifest.h"

namespace {

// A skin picture drawn into its bounds by a design rect, as a skinned control draws it.
class TSkinSample : public TGraphicControl {
 public:
  explicit TSkinSample(TComponent* owner) : TGraphicControl(owner) {}
  TPicture* Picture() { return &picture_; }
  TDesignRect* Option() { return &option_; }

 protected:
  void Paint() override { DrawSkinGraphic(Canvas(), ClientRect(), &option_, picture_.Graphic()); }

 private:
  TPicture picture_;
  TDesignRect option_;
};

constexpr int kLargeSide = 320;

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

TControl* MissingPicture(TGalleryLayout& layout, const std::string& file) {
  auto* label = MakeComponent<TLabel>(layout.Owner());
  label->SetCaption("missing: " + file);
  label->Font()->SetColor(static_cast<TColor>(0x3784FD));
  label->SetBounds(0, 0, 200, 16);
  return label;
}

void AddPicture(TGalleryLayout& layout, const TSkinPicture& picture, const std::string& state) {
  const std::string name = picture.name + (state.empty() ? "" : "." + state);
  const std::string component = picture.name.substr(picture.name.find('/') + 1);
  const int scale = layout.Scale();
  auto* image = MakeComponent<TImage>(layout.Owner());
  if (!LoadSkinPicture(*image->Picture(), name, scale)) {
    image->Free();
    layout.Item(MissingPicture(layout, name), {component, state});
    return;
  }
  // Backgrounds of whole windows and pages are shown at half their size.
  const bool halved = picture.height > kLargeSide && picture.FileWidth() > kLargeSide;
  image->SetStretch(halved);
  const int shrink = halved ? 2 : 1;
  image->SetBounds(0, 0, image->Picture()->Width() / shrink, image->Picture()->Height() / shrink);
  std::string detail = SizeText(picture.FileWidth(), picture.height) + (halved ? ", shown at half size" : "");
  if (!picture.frames.empty()) detail += ", " + std::to_string(picture.frames.size()) + " frames";
  if (picture.margins) {
    const TSkinMargins& m = *picture.margins;
    detail += ", margins " + std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) +
              "," + std::to_string(m.bottom);
  }
  layout.Item(image, {component, state.empty() ? detail : state, state.empty() ? "" : detail});

  // Drawn at the size the form draws it: by its nine-slice margins, or stretched whole.
  if (picture.use_width > 0) {
    auto* sample = MakeComponent<TSkinSample>(layout.Owner());
    LoadSkinPicture(*sample->Picture(), name, scale);
    if (picture.margins) {
      const TSkinMargins& m = *picture.margins;
      sample->Option()->SetMargins(m.left * scale, m.top * scale, m.right * scale, m.bottom * scale);
    }
    sample->SetBounds(0, 0, picture.use_width * scale, picture.use_height * scale);
    layout.Item(sample, {component, state, "drawn at " + SizeText(picture.use_width, picture.use_height)});
  }
}

}  // namespace

void BuildSkinPictureSections(TGalleryLayout& layout) {
  const std::string path = SkinFolder() + "manifest.txt";
  TSkinManifest manifest;
  try {
    manifest = LoadSkinManifest(path);
  } catch (const Exception& e) {
    layout.Section("Skin pictures");
    layout.Note(std::string("The skin manifest cannot be read: ") + e.what());
    return;
  }
  std::vector<std::string> folders;
  std::map<std::string, std::vector<const TSkinPicture*>> by_folder;
  for (const TSkinPicture& picture : manifest.pictures) {
    const std::string folder = picture.name.substr(0, picture.name.find('/'));
    if (by_folder.count(folder) == 0) folders.push_back(folder);
    by_folder[folder].push_back(&picture);
  }
  for (const std::string& folder : folders) {
    if (!layout.Wants(folder)) continue;
    layout.Section(folder + (layout.Scale() == 2 ? " (pictures for scaled screens, @2x)" : ""));
    std::string same;
    for (const TSkinPicture* picture : by_folder[folder]) {
      // A picture repeated under another name is named, not shown again.
      const std::string source = picture->Param("as");
      if (!source.empty()) {
        same += (same.empty() ? "" : ";  ") + picture->name.substr(folder.size() + 1) + " = " + source;
        continue;
      }
      if (picture->frames.empty()) {
        for (const std::string& state : picture->StateNames()) AddPicture(layout, *picture, state);
      } else {
        AddPicture(layout, *picture, "");
      }
    }
    if (!same.empty()) layout.Note("The same pictures: " + same);
  }
}
