// The start page's progress bar at the positions a backup goes through.
#include <string>

#include "controls/sk_progress_bar.h"
#include "controls/skin_pictures.h"
#include "tools/gallery/gallery_sections.h"

void BuildProgressBarSection(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("TSkProgressBar with FrameHalfPageForm/PB: ImgBackground and ImgBar drawn with margins 4,3,4,3, " +
              std::to_string(300 * s) + " px wide.");
  const struct {
    int max;
    int position;
    const char* caption;
    const char* detail;
  } states[] = {
      {1000, 0, "Position 0 of 1000", "the groove only"},
      {1000, 1, "Position 1 of 1000", "as wide as the bar's two edges"},
      {3, 1, "Position 1 of 3", "rounded up: 100 px"},
      {1000, 500, "Position 500 of 1000", ""},
      {1000, 1000, "Position 1000 of 1000", ""},
      {1000, 1500, "Position 1500 of 1000", "past Max: full"},
      {0, 5, "Max 0 = Min", "no bar at any position"},
  };
  for (const auto& state : states) {
    auto* bar = MakeComponent<TSkProgressBar>(layout.Owner());
    LoadSkinPicture(*bar->ImgBackground(), "FrameHalfPageForm/PB.ImgBackground", s);
    LoadSkinPicture(*bar->ImgBar(), "FrameHalfPageForm/PB.ImgBar", s);
    // The left and top margins grow with the pictures, 4,3 at scale 1 and 8,6 at scale 2; the last
    // two values are the same at every scale.
    bar->ImgBackgroundOption()->SetMargins(4 * s, 3 * s, -1000, -1000);
    bar->ImgBarOption()->SetMargins(4 * s, 3 * s, -1000, -1000);
    // Max goes in before Position, so that each position meets the range of its own row: 1500 is
    // set against 1000. Min keeps its default, which the row with Max 0 takes to be 0.
    bar->SetMax(state.max);
    bar->SetPosition(state.position);
    bar->SetBounds(0, 0, 300 * s, 9 * s);
    layout.Item(bar, {state.caption, state.detail});
  }
}
