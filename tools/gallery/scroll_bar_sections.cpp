// The skinned scroll bars in each state, drawn from the skins the forms give them and without
// pictures, a live bar of each kind to try with the mouse, and the skinned scroll box.
#include <string>
#include <vector>

#include "controls/sk_scroll_box.h"
#include "controls/skin_pictures.h"
#include "platform/base/files.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/std_ctrls.h"
#include "tools/gallery/gallery_sections.h"

namespace {

constexpr int kBarLength = 160;
constexpr TColor kPaneColour = static_cast<TColor>(0x181512);   // detail panes, 0x00BBGGRR
constexpr TColor kTextColour = static_cast<TColor>(0xE6E6E6);

// A bar frozen in one state: the mouse does not change it.
class TStateBar : public TSkScrollBarEx {
 public:
  explicit TStateBar(TComponent* owner) : TSkScrollBarEx(owner) {
    SetControlStyle(ControlStyle() + csNoStdEvents);
    SetWaitInterval(0);  // a pressed arrow takes its one step and does not repeat
  }
  void ShowState(TScrollBarPos hot, TScrollBarPos pressed) {
    SetHotPart(hot);
    if (pressed != spNone) SetPressedPart(pressed);
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_MOUSELEAVE) return;
    TSkScrollBarEx::Dispatch(m);
  }
};

// A scroll box that starts scrolled down (the class library knows the range once the window exists).
class TScrolledBox : public TSkScrollBox {
 public:
  TScrolledBox(TComponent* owner, int start) : TSkScrollBox(owner), start_(start) {}

 protected:
  void CreateWnd() override {
    TSkScrollBox::CreateWnd();
    VertScrollBar()->SetPosition(start_);
  }

 private:
  int start_;
};

struct TState {
  const char* name;
  TScrollBarPos hot;
  TScrollBarPos pressed;
  bool disabled;
};
const TState kStates[] = {
    {"normal", spNone, spNone, false},       {"thumb hot", spTrack, spNone, false},
    {"thumb pressed", spTrack, spTrack, false}, {"arrow hot", spRightBtn, spNone, false},
    {"arrow pressed", spRightBtn, spRightBtn, false}, {"disabled", spNone, spNone, true},
};

TSize BarSize(TScrollBarKind kind, int scale) {
  return kind == sbVertical ? TSize{17, kBarLength * scale} : TSize{kBarLength * scale, 17};
}

// One row: the bar in every state, then a live one.
void BarRow(TGalleryLayout& layout, const std::string& title, const std::string& prefix, TScrollBarKind kind,
            bool auto_arrow) {
  const int scale = layout.Scale();
  const TSize size = BarSize(kind, scale);
  // With AutoArrow a skin without arrow pictures has no arrows to show in their states.
  const bool arrows = !auto_arrow || (!prefix.empty() && FileExists(SkinPicturePath(prefix + ".BtnLeft", scale)));
  for (const TState& state : kStates) {
    if (!arrows && state.hot == spRightBtn) continue;
    auto* bar = MakeComponent<TStateBar>(layout.Owner());
    bar->SetKind(kind);
    bar->SetOption(kOptionAutoArrow, auto_arrow);
    if (!prefix.empty()) LoadBarSkin(bar->AllSkinImage(), prefix, scale);
    bar->SetBounds(0, 0, size.cx, size.cy);
    layout.Item(bar, {title, state.name});
    bar->SetParams(0, 99, state.disabled ? 0 : 30, state.disabled ? 100 : 25, false, false);
    bar->ShowState(state.hot, state.pressed);
  }
  auto* live = MakeComponent<TSkScrollBar>(layout.Owner());
  live->SetKind(kind);
  live->SetOption(kOptionAutoArrow, auto_arrow);
  if (!prefix.empty()) LoadBarSkin(live->AllSkinImage(), prefix, scale);
  live->SetBounds(0, 0, size.cx, size.cy);
  live->SetColor(clNone);
  layout.Item(live, {title, "live: try it"});
  live->SetParams(0, 99, 0, 25, false, false);
  layout.Break();
}

// A pane of text lines, taller and wider than the box that shows it.
void FillPane(TWinControl* pane, TComponent* owner, int lines, int width) {
  for (int i = 0; i < lines; ++i) {
    auto* label = MakeComponent<TLabel>(owner);
    label->SetAutoSize(false);
    label->SetTransparent(true);
    label->Font()->SetName("Tahoma");
    label->Font()->SetHeight(-12);
    label->Font()->SetColor(kTextColour);
    label->SetEllipsisPosition(epEndEllipsis);
    label->SetCaption("Line " + std::to_string(i + 1) +
                      ": a long line of a recovered note, wider than the pane that shows it, so that it scrolls "
                      "to the side as well.");
    label->SetBounds(8, 6 + 20 * i, width, 18);
    label->SetParent(pane);
  }
}

// A box with its two bars beside it on a panel of the box's size and theirs.
void ScrollBoxItem(TGalleryLayout& layout, int width, int height, int lines, int line_width, int start,
                   const std::vector<std::string>& captions) {
  auto* holder = MakeComponent<TPanel>(layout.Owner());
  holder->SetBevelOuter(bvNone);
  holder->SetColor(kPaneColour);
  holder->SetBounds(0, 0, width, height);
  layout.Item(holder, captions);
  auto* box = MakeComponent<TScrolledBox>(layout.Owner(), start);
  box->SetColor(kPaneColour);
  box->SetParent(holder);
  box->SetAlign(alClient);
  const int scale = layout.Scale();
  LoadBarSkin(box->VScroll()->AllSkinImage(), "FrameHoardexShowForm/lv.AllSkinVertScroll", scale);
  LoadBarSkin(box->HScroll()->AllSkinImage(), "FrameHoardexShowForm/lv.AllSkinHorzScroll", scale);
  FillPane(box, layout.Owner(), lines, line_width);
}

}  // namespace

void BuildScrollBarSection(TGalleryLayout& layout) {
  layout.Note(
      "Each bar at rest, with the thumb hot and pressed, with the second arrow hot and pressed, and disabled "
      "(the page covers the range: no thumb); the last one of each row answers the mouse and the wheel.");
  BarRow(layout, "list view, vertical", "FrameHoardexShowForm/lv.AllSkinVertScroll", sbVertical, true);
  BarRow(layout, "list view, horizontal", "FrameHoardexShowForm/lv.AllSkinHorzScroll", sbHorizontal, true);
  BarRow(layout, "messages pane", "FrameSMS/skscrlbxText.VScroll", sbVertical, false);
  BarRow(layout, "language list", "frmSetting/cbb_Lan.VScrollBar", sbVertical, true);
  layout.Note("Without pictures: system arrows and a bevelled thumb with grips, no track background.");
  BarRow(layout, "no pictures", "", sbVertical, false);
  BarRow(layout, "no pictures", "", sbHorizontal, false);
}

void BuildScrollBoxSection(TGalleryLayout& layout) {
  layout.Note(
      "A skinned scroll box with the list view's bar pictures: the class library scrolls the pane, the bars "
      "follow it (scrolled down here) and scroll it; a pane that fits shows no bars.");
  ScrollBoxItem(layout, 360, 200, 30, 620, 120, {"scroll box", "scrolled down 120 px"});
  ScrollBoxItem(layout, 360, 200, 3, 300, 0, {"scroll box", "content fits: no bars"});
  layout.Break();
}
