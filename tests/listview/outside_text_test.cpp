// Text from a backup in the list view's cells and group captions: a NUL byte or another control
// character shows as its stand-in (with a real font, where Pango once aborted on a messages
// group caption holding a NUL), and a cell or caption of megabytes paints like one merely too long
// for its room while shaping little.
#include <string>
#include <vector>

#include "platform/gfx/drawable_text.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/text_face.h"
#include "platform/win/paint.h"
#include "tests/controls/outside_text_cases.h"
#include "tests/listview/list_view_fixture.h"

namespace {

constexpr int kRowsHeight = 20 + 3 * 24;  // the header, the group row, its member and the row below

// Where in the view a text from outside goes, and who draws it: the view's own painters (as the
// program's record lists and their group rows are drawn) or the plain control, which asks its
// owner for each cell's text through a buffer (as the picture grid is drawn).
struct TPlace {
  const char* name;
  void (*put)(TkListItem* item, TkListGroup* group, const std::string& text);
  bool own_drawing;
};

void PutCaption(TkListItem* item, TkListGroup*, const std::string& text) { item->SetCaption(text); }
void PutSubItem(TkListItem* item, TkListGroup*, const std::string& text) { item->SubItems()->Put(0, text); }
void PutGroupCaption(TkListItem*, TkListGroup* group, const std::string& text) { group->SetHeader(text); }

const TPlace kPlaces[] = {
    {"item caption, own drawing", PutCaption, true},
    {"sub-item cell, own drawing", PutSubItem, true},
    {"group caption, own drawing", PutGroupCaption, true},
    {"item caption, plain control", PutCaption, false},
    {"sub-item cell, plain control", PutSubItem, false},
};

class ListOutsideTextTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    view_->Font()->SetName("Tahoma");
    view_->Font()->SetHeight(-12);
    view_->SetItemHeight(24);
    view_->SetGroupFont(view_->Font());
    AddColumns({160, 160});
    group_ = view_->Groups()->Add();
    group_->SetHeader("Messages");
    item_ = view_->Items()->AddToGroup(group_->GroupID());
    item_->SetCaption("member");
    item_->SubItems()->Add("+1 555 0100");
    PaintNow();
    LOGFONT font;
    GetObject(view_->Font()->Handle(), font);
    face_ = ResolveTextFace(font);
  }

  struct TPaint {
    std::vector<COLORREF> pixels;
    std::size_t shaped = 0;  // bytes the face shaped for it
  };
  TPaint Paint(const TPlace& place, const std::string& text) {
    view_->SetOpenOwnerDraw(place.own_drawing);
    view_->SetOpenGroupDraw(place.own_drawing);
    const std::size_t before = face_->ShapedBytes();
    place.put(item_, group_, text);
    InvalidateRect(view_->Handle(), nullptr, false);
    PaintNow();
    TPaint out;
    for (int y = 0; y < kRowsHeight; ++y) {
      for (int x = 0; x < 400; ++x) out.pixels.push_back(PixelAt(view_, x, y));
    }
    out.shaped = face_->ShapedBytes() - before;
    return out;
  }

  TkListGroup* group_ = nullptr;
  TkListItem* item_ = nullptr;
  std::shared_ptr<const TTextFace> face_;
};

}  // namespace

TEST_F(ListOutsideTextTest, ControlCharactersShowAsTheirStandInsInCellsAndGroupCaptions) {
  for (const TPlace& place : kPlaces) {
    for (const TOutsideTextCase& c : OutsideTextCases()) {
      SCOPED_TRACE(std::string(place.name) + " / " + ::testing::PrintToString(c.text));
      const TPaint hostile = Paint(place, c.text);
      const TPaint shown = Paint(place, c.shown);
      EXPECT_TRUE(hostile.pixels == shown.pixels);
      // Not an empty row: the text shows.
      EXPECT_TRUE(shown.pixels != Paint(place, "").pixels);
    }
  }
}

TEST_F(ListOutsideTextTest, ACellOrGroupCaptionOfMegabytesPaintsLikeOneTooLongForItsRoom) {
  const std::string huge = MegabyteCaption();
  const std::string too_long(LeadingCharacters(huge, 300));
  for (const TPlace& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const TPaint big = Paint(place, huge);
    EXPECT_LE(big.shaped, kMostShapedForACaption);
    EXPECT_TRUE(big.pixels == Paint(place, too_long).pixels);
  }
}
