// The skinned hint in each placement: below and above a control, centred or with an edge
// aligned, flipped at the bottom of its area with and without a down arrow, losing the arrow at
// the left edge, beside the control, without a title, and as a plain hint without a background.
// Each stage stands for a screen: the hint is placed inside it and shown next to its control.
#include <string>

#include "controls/sk_skin_hint.h"
#include "controls/sk_skin_hint_window.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/std_ctrls.h"
#include "tools/gallery/gallery_sections.h"
#include "tools/gallery/gallery_snapshot.h"

namespace {

constexpr TColor kStage = static_cast<TColor>(0x29241E);  // the page colour
constexpr TColor kControl = static_cast<TColor>(0x39312A);
constexpr TColor kText = static_cast<TColor>(0xF5F5F5);
constexpr TColor kAccent = static_cast<TColor>(0xFFAF34);

// A hint window placed inside a stage instead of the screen.
class TStageHintWindow : public TSkSkinHintWindow {
 public:
  explicit TStageHintWindow(TComponent* owner) : TSkSkinHintWindow(owner) {}
  THintPlace place;

 protected:
  // The text is not looked at: ShowStage has to fill `place` before it activates the window.
  THintPlace HintPlace(std::string&) override { return place; }
};

// One stage of the section. The rectangle is in unscaled stage pixels, and the flags' defaults
// give the usual hint with its background and all four arrows, so a case names only what differs.
struct TStageCase {
  const char* caption;
  const char* detail;
  TRect control;  // in the stage
  // The sign carries a second value: -1 is kind 1 centred, 2 is kind 2 with an edge aligned.
  // ShowStage takes the two apart.
  int kind;       // 0 or below: centred
  bool horizontal = false;
  bool down_picture = true;
  bool background = true;
  const char* text = "Backup##Has the connected device write a new backup before it is scanned.";
};

TSkSkinHint* MakeHint(TGalleryLayout& layout) {
  const int s = layout.Scale();
  auto* hint = MakeComponent<TSkSkinHint>(layout.Owner());
  // ShowStage copies the window right after showing it, and a fade would be caught halfway.
  hint->SetAlphaBlendAnimation(false);
  hint->SetMaxWidth(220 * s);
  hint->SetTextX(14 * s);
  hint->SetTextY(10 * s);
  hint->Font()->SetName("Tahoma");
  hint->Font()->SetHeight(-12 * s);
  hint->Font()->SetColor(kText);
  hint->FontTitle()->SetName("Microsoft YaHei UI");
  hint->FontTitle()->SetHeight(-14 * s);
  hint->FontTitle()->SetStyle({fsBold});
  hint->FontTitle()->SetColor(kAccent);
  hint->SetHintColor(static_cast<TColor>(0x39312A));
  return hint;
}

// The stages share one hint, so each call sets every picture and option anew; anything skipped
// would keep the look of the case before.
void LoadPictures(TSkSkinHint* hint, int s, const TStageCase& c) {
  TPicture picture;
  const std::string base = "FrameHalfPageForm/SkinHint.";
  // Cleared first, so a case without a background, or one whose picture does not load, does not
  // show the last one's.
  hint->SetBackgroundImage(nullptr);
  if (c.background && LoadSkinPicture(picture, base + "BackgroundImage", s)) hint->SetBackgroundImage(&picture);
  hint->BackgroundOption()->SetBorderWidthTop(16 * s);
  hint->BackgroundOption()->SetBorderWidthBottom(16 * s);
  hint->BackgroundOption()->SetBorderWidthLeft(16 * s);
  hint->BackgroundOption()->SetBorderWidthRight(16 * s);
  // Pairs each arrow's name with the setter that takes it, so that one loop serves all four.
  const struct {
    const char* name;
    void (TSkSkinHint::*set)(TPicture*);
    bool wanted;
  } arrows[] = {
      {"ArrowImageUp", &TSkSkinHint::SetArrowImageUp, true},
      {"ArrowImageDown", &TSkSkinHint::SetArrowImageDown, c.down_picture},
      {"ArrowImageLeft", &TSkSkinHint::SetArrowImageLeft, true},
      {"ArrowImageRight", &TSkSkinHint::SetArrowImageRight, true},
  };
  for (const auto& a : arrows) {
    // Stays empty when the arrow is not wanted, and is set all the same, to replace the arrow of
    // an earlier case.
    TPicture arrow;
    if (a.wanted) LoadSkinPicture(arrow, base + a.name, s);
    (hint->*a.set)(&arrow);
  }
  hint->ArrowOption()->SetArrowHorzMode(c.horizontal);
}

// Shows the real hint window for a moment, copies its pixels into an image on the stage and hides
// it again. What stays in the gallery is a panel with a label and a picture, not a live hint.
void ShowStage(TGalleryLayout& layout, TSkSkinHint* hint, TStageHintWindow* window, const TStageCase& c) {
  const int s = layout.Scale();
  const int width = 330 * s;
  const int height = 200 * s;
  auto* stage = MakeComponent<TPanel>(layout.Owner());
  stage->SetBevelOuter(bvNone);
  stage->SetParentBackground(false);
  stage->SetColor(kStage);
  stage->SetBounds(0, 0, width, height);
  auto* control = MakeComponent<TLabel>(stage);
  control->SetParent(stage);
  control->SetAutoSize(false);
  control->SetTransparent(false);
  control->SetColor(kControl);
  control->Font()->SetName("Tahoma");
  control->Font()->SetHeight(-12 * s);
  control->Font()->SetColor(kText);
  control->SetAlignment(taCenter);
  control->SetLayout(tlCenter);
  control->SetCaption("control");
  // The control may reach over the stage's edge: the case from -70 to 10 leaves 10 pixels of it to
  // be seen.
  const TRect r{c.control.Left * s, c.control.Top * s, c.control.Right * s, c.control.Bottom * s};
  control->SetBoundsRect(r);

  LoadPictures(hint, s, c);
  window->SetSkinHint(hint);
  // Left, top, width and height, not four edges: at scale 1 a control of {105, 20, 225, 46} gives
  // 105, 20, 120, 26.
  window->place.anchor = {r.Left, r.Top, r.Width(), r.Height()};
  window->place.kind = c.kind <= 0 ? -c.kind : c.kind;
  window->place.centred = c.kind <= 0;
  // The stage plays the screen with its corner at 0, 0, so the hint's place on the desktop is also
  // its place inside the stage. The image below is positioned by that.
  window->place.bounds = {0, 0, width, height};
  window->place.screen = window->place.bounds;
  // Names the control only while the hint is being shown, and is taken back afterwards.
  Application().SetHintControl(control);
  window->ActivateHint({}, c.text);
  // Paints at once; the copy below reads the window's buffer and would otherwise come before the
  // drawing.
  window->Update();
  Application().SetHintControl(nullptr);
  // If the window was not shown, the stage keeps its control alone.
  if (window->HandleAllocated() && IsWindowVisible(window->Handle())) {
    TImage* picture = SnapshotWindows(stage, {window->Handle()});
    picture->SetParent(stage);
    const TRect placed = window->WindowRect();
    // SnapshotWindows leaves the image at 0, 0; here it moves to where the hint stood.
    picture->SetBounds(placed.Left, placed.Top, picture->Width(), picture->Height());
    // The next stage uses the same window, and the last must not leave it on the desktop.
    ShowWindow(window->Handle(), SW_HIDE);
  }
  layout.Item(stage, {c.caption, c.detail});
}

}  // namespace

void BuildHintSection(TGalleryLayout& layout) {
  layout.Note("TSkSkinHint with FrameHalfPageForm/SkinHint (background 16,16,16,16, arrows 20 x 10 and 10 x 20). "
              "Each stage stands for the screen the hint is kept on; kinds: 1 upper left, 2 upper right, "
              "3 lower left, 4 lower right of the form.");
  TSkSkinHint* hint = MakeHint(layout);
  // Needed only while the stages are made: it goes at the end of this function, while the copied
  // images stay with the layout's owner.
  TComponentPtr<TStageHintWindow> window = MakeOwned<TStageHintWindow>();
  // Rectangles lie in a stage of 330 x 200. A control whose bottom is at 176 leaves 24 pixels
  // below it, too few for the hint, which is why the cases at the bottom use it.
  const TStageCase cases[] = {
      {"Kind 1, centred (HP_Center)", "below, arrow in the middle", {105, 20, 225, 46}, -1},
      {"Kind 2, HP_Auto", "below, right edges aligned, mirrored", {190, 20, 290, 46}, 2},
      {"Kind 3, HP_Auto", "above, left edges aligned", {40, 150, 140, 176}, 3},
      {"Kind 4, HP_Auto", "above, right edges aligned", {190, 150, 290, 176}, 4},
      {"Below would leave the area", "flipped above, arrow at the bottom", {110, 150, 210, 176}, 1},
      {"The same without a down picture", "flipped above without arrow", {110, 150, 210, 176}, 1, false, false},
      {"At the left edge", "10 px of the control show: no arrow", {-70, 30, 10, 56}, 1},
      {"Horizontal, kind 1", "right of the control", {20, 80, 100, 106}, 1, true},
      {"Horizontal, kind 2", "left of the control", {230, 80, 310, 106}, 2, true},
      {"No \"##\"", "no title", {105, 20, 225, 46}, -1, false, true, true, "Only a body: no title line above it."},
      {"No background picture", "the plain hint in the hint's fonts", {105, 20, 225, 46}, -1, false, true, false},
  };
  for (const TStageCase& c : cases) ShowStage(layout, hint, window.get(), c);
  layout.Break();
  auto* button = MakeComponent<TButton>(layout.Owner());
  button->SetCaption("Rest the pointer here");
  button->SetBounds(0, 0, 160 * layout.Scale(), 26 * layout.Scale());
  button->SetHint("Live hint##Shown by the class library's hint timer, faded in and out.");
  button->SetShowHint(true);
  // A hint of its own, because this one fades and stays in use after the section is built.
  TSkSkinHint* live = MakeHint(layout);
  live->SetAlphaBlendAnimation(true);
  // LoadPictures reads only the flags of a case, here at their defaults; the empty texts and
  // rectangle are not used.
  TStageCase live_case{"", "", {}, 1};
  LoadPictures(live, layout.Scale(), live_case);
  live->SetHintPosition(HP_Center);
  button->SetCustomHint(live);
  layout.Item(button, {"A real hint", "after half a second"});
}
