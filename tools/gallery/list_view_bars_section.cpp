// The skinned list view with its own skinned scroll bars and its frame: a long, wide list scrolled
// down and to the right, the same with the vertical bar running beside the header, and a list
// whose rows fit (no bars, the frame alone).
#include <string>

#include "listview/sk_list_view.h"
#include "tools/gallery/gallery_sections.h"
#include "listview/list_view_skin.h"

namespace {

constexpr TColor kPage = static_cast<TColor>(0x29241E);
constexpr TColor kText = static_cast<TColor>(0xF5F5F5);
constexpr TColor kHeaderText = static_cast<TColor>(0xB4AEA8);
constexpr TColor kFrame = static_cast<TColor>(0x6E6254);

// A view that scrolls to its rows and pixels once its window is there.
class TScrolledListView : public TSkListView {
 public:
  using TSkListView::TSkListView;
  int start_row = 0;
  int start_x = 0;

 protected:
  void CreateWnd() override {
    TSkListView::CreateWnd();
    ScrollTo(start_x, start_row, false, true, true);
  }
};

TScrolledListView* MakeBarView(TGalleryLayout& layout, int width, int height, int rows, bool wide) {
  const int s = layout.Scale();
  auto* view = MakeComponent<TScrolledListView>(layout.Owner());
  view->SetBorderStyle(bsSingle);
  view->SetFrameColor(kFrame);
  view->SetViewStyle(vsReport);
  view->SetColor(kPage);
  view->Font()->SetName("Tahoma");
  view->Font()->SetHeight(-12 * s);
  view->Font()->SetColor(kText);
  view->HeaderFont()->SetName("Tahoma");
  view->HeaderFont()->SetHeight(-12 * s);
  view->HeaderFont()->SetColor(kHeaderText);
  view->SetOpenOwnerDraw(true);
  view->SetItemHeight(30 * s);
  view->SetBounds(0, 0, width * s, height * s);
  LoadListViewSkin(view, s);
  view->AllSkinItem()->SetItemDrawStep(1);
  view->SetShowCustomVertScroll(true);
  view->SetShowCustomHorzScroll(true);
  const char* captions[] = {"Sender", "Message", "Time"};
  // The wide list scrolled to its end shows the last two columns whole.
  const int widths[] = {wide ? 170 : 120, wide ? 306 : 170, 110};
  for (int c = 0; c < 3; ++c) {
    TkListColumn* column = view->Columns()->Add();
    column->SetCaption(captions[c]);
    column->SetWidth(widths[c] * s);
  }
  const char* senders[] = {"Anna Berg", "Ben Ortiz", "Carla Diaz", "Dmitri Volkov", "Emma Laurent"};
  const char* texts[] = {"See you at eight at the station", "Bring the photos from Berlin", "Call me back",
                         "The flight lands at 10:40, terminal 2", "Thanks!"};
  view->Items()->BeginUpdate(0);
  for (int i = 0; i < rows; ++i) {
    TListItem* item = view->Items()->Add();
    item->SetCaption(senders[i % 5]);
    item->SubItems()->Add(texts[(i * 3) % 5]);
    item->SubItems()->Add("12 May 18:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60));
  }
  view->Items()->EndUpdate();
  return view;
}

}  // namespace

void BuildListViewBarsSection(TGalleryLayout& layout) {
  layout.Note(
      "The list view's own skinned bars (FrameHoardexShowForm/lv.AllSkinVertScroll and AllSkinHorzScroll) in place of "
      "the system's, following the rows and columns, and the one-pixel frame in FrameColor round the view.");
  TScrolledListView* scrolled = MakeBarView(layout, 420, 240, 40, true);
  scrolled->start_row = 12;
  scrolled->start_x = -2;
  layout.Item(scrolled, {"own bars, both directions", "scrolled to row 13 and to the right end"});

  TScrolledListView* crossing = MakeBarView(layout, 420, 240, 40, false);
  crossing->AllSkinHeader()->SetVertScrollBarCross(true);
  crossing->start_row = 39;
  layout.Item(crossing, {"vertical bar beside the header", "scrolled to the end; the columns fit"});

  TScrolledListView* fitting = MakeBarView(layout, 420, 240, 4, false);
  layout.Item(fitting, {"rows and columns fit", "no bars, the frame alone"});
  layout.Break();
}
