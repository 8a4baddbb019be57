// The page container: pages read from a form, switching, adding and removing pages (exactly one
// page shown at any time), and the pages' hit test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/page_note.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/std_ctrls.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// A form with a container whose pages are stored in the given order, each page but the one
// the form names as active stored hidden.
class TPagesForm : public TForm {
 public:
  // The pages are added in the order of stored, so a page's index is its place in that list. The
  // name in active must be one of them, or FindComponent finds no page to activate.
  TPagesForm(TComponent* owner, const std::vector<std::string>& stored, const std::string& active) : TForm(owner) {
    TFormBuilder b(this);
    SetBounds(0, 0, 300, 200);
    note = b.Add<TPageNote>("PageNote", this, [](TPageNote& n) {
      n.SetBounds(0, 0, 300, 200);
      n.SetTabIndex(1);  // read before the pages exist: ignored
    });
    for (const std::string& name : stored) {
      b.Add<TPageTab>(name, note, [&](TPageTab& p) {
        p.SetVisible(name == active);
        p.SetTabName(name);
      });
    }
    // Ends the loading before the active page is set below.
    b.Done();
    // The form's reference to its active page is resolved once the whole form is read.
    note->SetActivePage(static_cast<TPageTab*>(FindComponent(active)));
  }
  TPageNote* note = nullptr;
};

// Tests work on note_, a container that fills form_. The pages are owned by form_ but shown in a
// container, so a page taken out of its container lives on until it or the form is freed. Some
// tests free note_ themselves and must then replace it or set it to null.
class PageNoteTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 300, 200);
    note_ = MakeComponent<TPageNote>(form_);
    note_->SetAlign(alClient);
    note_->SetParent(form_);
  }
  // The name is set before the page is added, since Shown and Order identify pages by name. Adding
  // also makes the page the shown one.
  TPageTab* NewPage(TPageNote* note, const std::string& name) {
    auto* page = MakeComponent<TPageTab>(form_);
    page->SetName(name);
    note->AddPage(page);
    return page;
  }
  std::vector<TPageTab*> NewPages(int count) {
    std::vector<TPageTab*> pages;
    for (int i = 0; i < count; ++i) pages.push_back(NewPage(note_, "P" + std::to_string(i)));
    return pages;
  }
  // The names of the visible pages, in page order.
  static std::string Shown(TPageNote* note) {
    // Two visible pages would read "P0,P1" and none would read "", so comparing with a single name
    // checks that exactly one page is shown.
    std::string shown;
    for (int i = 0; i < note->TabCount(); ++i) {
      if (note->Pages(i)->Visible()) shown += (shown.empty() ? "" : ",") + note->Pages(i)->Name();
    }
    return shown;
  }
  static std::string Order(TPageNote* note) {
    std::string order;
    for (int i = 0; i < note->TabCount(); ++i) order += note->Pages(i)->Name();
    return order;
  }
  TForm* form_ = nullptr;
  TPageNote* note_ = nullptr;
};

}  // namespace

TEST_F(PageNoteTest, PagesReadFromAFormShowTheOneTheFormNames) {
  // The active page A is stored first, in the middle and last, so the result cannot depend on
  // which page was read last.
  const std::vector<std::vector<std::string>> orders = {{"A", "B", "C"}, {"B", "A", "C"}, {"C", "B", "A"}};
  for (const auto& stored : orders) {
    auto* form = Application().CreateForm<TPagesForm>(stored, "A");
    TPageNote* note = form->note;
    std::string expected_order;
    for (const std::string& name : stored) expected_order += name;
    EXPECT_EQ(Order(note), expected_order);
    EXPECT_EQ(Shown(note), "A") << expected_order;
    EXPECT_EQ(note->ActivePage()->Name(), "A");
    // The index and the page reference must agree, wherever A ended up.
    EXPECT_EQ(note->Pages(note->TabIndex()), note->ActivePage());
    for (int i = 0; i < note->TabCount(); ++i) {
      TPageTab* page = note->Pages(i);
      EXPECT_EQ(page->Parent(), note);
      EXPECT_EQ(page->Align(), alClient);
      EXPECT_EQ(page->BevelOuter(), bvNone);
      EXPECT_EQ(page->TabName(), page->Name());
    }
    form->Free();
  }
}

TEST_F(PageNoteTest, SwitchingIgnoresIndexesOutsideThePages) {
  EXPECT_EQ(note_->ActivePage(), nullptr);
  EXPECT_EQ(note_->TabIndex(), -1);
  // With no pages even index 0 is out of range, so the index stays -1.
  note_->SetTabIndex(0);
  EXPECT_EQ(note_->TabIndex(), -1);

  const std::vector<TPageTab*> pages = NewPages(3);
  EXPECT_EQ(note_->TabIndex(), 2) << "each page added is shown";
  note_->SetTabIndex(0);
  EXPECT_EQ(Shown(note_), "P0");
  // 0 is the page already shown, and 3 is the first index past the end; none of the four may
  // change anything.
  for (int index : {0, -1, 3, 17}) {
    note_->SetTabIndex(index);
    EXPECT_EQ(note_->TabIndex(), 0);
    EXPECT_EQ(Shown(note_), "P0");
  }
  auto* other = MakeComponent<TPageNote>(form_);
  other->SetParent(form_);
  TPageTab* foreign = NewPage(other, "Foreign");
  // A page of another container and a null page are both ignored, and the other container keeps
  // its own active page.
  note_->SetActivePage(foreign);
  note_->SetActivePage(nullptr);
  EXPECT_EQ(note_->ActivePage(), pages[0]);
  EXPECT_EQ(other->ActivePage(), foreign);
  note_->SetActivePage(pages[2]);
  EXPECT_EQ(Shown(note_), "P2");
}

TEST_F(PageNoteTest, AddedPageGoesAfterThePageShownAndIsShown) {
  NewPages(4);
  note_->SetTabIndex(1);
  NewPage(note_, "New");
  // The new page goes in at index 2, right after P1, and the pages behind it move up by one.
  EXPECT_EQ(Order(note_), "P0P1NewP2P3");
  EXPECT_EQ(note_->TabIndex(), 2);
  EXPECT_EQ(Shown(note_), "New");

  auto* captioned = MakeComponent<TPageTab>(form_);
  // Set before the page is added, to see that the caption is cleared.
  captioned->SetCaption("Caption");
  note_->AddPage(captioned);
  note_->AddPage(captioned);  // once only
  EXPECT_EQ(captioned->Caption(), "") << "a page shows no caption";
  EXPECT_EQ(note_->TabCount(), 6);
  // New was shown at index 2, so this page went in at 3. The repeated AddPage added nothing: 4 + 1
  // + 1 makes 6 pages.
  EXPECT_EQ(note_->TabIndex(), 3);
}

TEST_F(PageNoteTest, RemovingAPageKeepsExactlyOnePageShown) {
  struct Case {
    int shown;
    int removed;
    int tab_index;
    const char* now_shown;
  };
  // Removing an earlier page lowers the index but not the page: with P2 shown, dropping P0 moves
  // P2 from index 2 to 1. Removing the shown page keeps the index, now held by the next page,
  // unless it was the last one, where the index drops by one.
  const Case cases[] = {
      {2, 0, 1, "P2"},  // a page before the shown one
      {2, 3, 2, "P2"},  // a page after it
      {2, 2, 2, "P3"},  // the shown page: the next one takes its place
      {3, 3, 2, "P2"},  // the shown last page: the one before it
      {0, 0, 0, "P1"},
  };
  // A page can leave by being freed or through RemovePage, and the container must end in the same
  // state either way.
  for (bool by_freeing : {true, false}) {
    for (const Case& c : cases) {
      // This frees the old pages too, so the names P0 to P3 can be used again under form_, their
      // owner.
      note_->Free();
      note_ = MakeComponent<TPageNote>(form_);
      note_->SetParent(form_);
      const std::vector<TPageTab*> pages = NewPages(4);
      note_->SetTabIndex(c.shown);
      if (by_freeing) {
        pages[static_cast<std::size_t>(c.removed)]->Free();
      } else {
        note_->RemovePage(pages[static_cast<std::size_t>(c.removed)]);
        // A removed page is detached and hidden but still exists, so the test frees it below.
        EXPECT_EQ(pages[static_cast<std::size_t>(c.removed)]->PageNote(), nullptr);
        EXPECT_FALSE(pages[static_cast<std::size_t>(c.removed)]->Visible());
        pages[static_cast<std::size_t>(c.removed)]->Free();
      }
      EXPECT_EQ(note_->TabCount(), 3);
      EXPECT_EQ(note_->TabIndex(), c.tab_index) << "shown " << c.shown << ", removed " << c.removed;
      EXPECT_EQ(Shown(note_), c.now_shown) << "shown " << c.shown << ", removed " << c.removed;
      EXPECT_EQ(note_->ActivePage()->Name(), c.now_shown);
    }
  }
  // The only page.
  note_->Free();
  note_ = MakeComponent<TPageNote>(form_);
  note_->SetParent(form_);
  // With no neighbour to take over, the container goes back to its empty state.
  NewPages(1)[0]->Free();
  EXPECT_EQ(note_->TabIndex(), -1);
  EXPECT_EQ(note_->ActivePage(), nullptr);
}

TEST_F(PageNoteTest, ContainerFreesItsPagesAndShownPageTakesStrayControls) {
  const std::vector<TPageTab*> pages = NewPages(2);
  auto* label = MakeComponent<TLabel>(form_);
  label->SetName("Stray");
  // Put straight into the container, not into a page. P1 is the page shown at this point.
  label->SetParent(note_);
  note_->ShowControl(pages[0]);
  EXPECT_EQ(Shown(note_), "P0");
  EXPECT_EQ(label->Parent(), pages[0]) << "a child that is no page moves into the page shown";

  note_->Free();
  // The pages belong to form_, so FindComponent would still find them if the container had not
  // freed them.
  note_ = nullptr;
  EXPECT_EQ(form_->FindComponent("P0"), nullptr);
  EXPECT_EQ(form_->FindComponent("P1"), nullptr);
}

TEST_F(PageNoteTest, ClicksOnAPageFallThroughUnlessTabsAreEdited) {
  form_->Show();
  Pump();
  TPageTab* page = NewPages(1)[0];
  Pump();
  // WM_NCHITTEST carries screen coordinates, so the point is converted from the page's client area
  // first.
  const TPoint inside = page->ClientToScreen({10, 10});
  const LPARAM at = LParamFromPoint(inside);
  // HTTRANSPARENT passes the mouse on to the window beneath, so the container gets the click
  // instead of the page.
  EXPECT_EQ(page->Perform(WM_NCHITTEST, 0, at), HTTRANSPARENT);
  // While tabs are edited the page answers the hit test itself and so takes its own clicks.
  note_->SetEditTabs(true);
  EXPECT_NE(page->Perform(WM_NCHITTEST, 0, at), HTTRANSPARENT);
}
