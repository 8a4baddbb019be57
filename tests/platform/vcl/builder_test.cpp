// Forms built with the form builder: names, owners, parents, the loading phase, the registry
// of live forms and the dump of components; and a small form's looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/component_dump.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/base/files.h"
#include "platform/win/input.h"
#include "tests/support/test_support.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Shared log of what the sample classes below do, in order. It outlives a single test, so
// BuilderTest clears it in SetUp.
std::vector<std::string> g_events;

// A control that paints itself one colour and counts its clicks.
class TSwatch : public TCustomControl {
 public:
  explicit TSwatch(TComponent* owner) : TCustomControl(owner) {}
  TColor fill = clRed;
  int clicks = 0;
  void Loaded() override {
    // The state is read before the inherited Loaded runs, so the entry tells whether the swatch
    // still counted as loading when the call came in.
    g_events.push_back(std::string("loaded ") + Name() + (ComponentState().Contains(csLoading) ? " (loading)" : ""));
    TCustomControl::Loaded();
  }

 protected:
  void Paint() override {
    // The colour is read at each paint. Being a plain field, fill causes no repaint when assigned;
    // the caller has to call Invalidate.
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
  }
  void Click() override {
    ++clicks;
    TCustomControl::Click();
  }
};

// A form built in its constructor: each Add takes a name, a parent and a function that sets
// properties. The form owns all four components, also the label, whose parent is the panel. The
// pixel and dump tests rely on the positions and colours set here.
class TFormSample final : public TForm {
 public:
  explicit TFormSample(TComponent* owner) : TForm(owner) {
    TFormBuilder b(this);
    SetName("FormSample");
    SetBorderStyle(bsNone);
    SetBounds(100, 80, 300, 200);
    SetColor(clWhite);
    pnlTop = b.Add<TPanel>("pnlTop", this, [](TPanel& p) {
      p.SetAlign(alTop);
      p.SetHeight(40);
      p.SetBevelOuter(bvNone);
      // The tests look for clNavy on this panel, so it must paint its own colour and not its
      // parent's background.
      p.SetParentBackground(false);
      p.SetColor(clNavy);
    });
    lblTitle = b.Add<TLabel>("lblTitle", pnlTop, [this](TLabel& l) {
      // Noted from inside the callback, because a test sees the form only after the building is
      // over.
      reading_while_set = l.ComponentState().Contains(csReading);
      l.SetBounds(8, 8, 60, 13);
      l.SetCaption("Tovalin");
    });
    edtName = b.Add<TEdit>("edtName", this, [](TEdit& e) {
      e.SetBounds(8, 60, 150, 21);
      e.SetAnchors({akLeft, akTop, akRight});
    });
    swatch = b.Add<TSwatch>("swatch", this, [](TSwatch& s) {
      s.SetBounds(200, 60, 50, 50);
      // Both anchors are on the far sides, so growing the form from 300 x 200 to 320 x 220 moves
      // the swatch by 20 each way and keeps its size.
      s.SetAnchors({akRight, akBottom});
      s.OnClick = [](TObject*) { g_events.push_back("swatch clicked"); };
    });
    b.Done();
  }
  void Loaded() override {
    g_events.push_back("loaded form");
    TForm::Loaded();
  }
  TPanel* pnlTop;
  TLabel* lblTitle;
  TEdit* edtName;
  TSwatch* swatch;
  // The initializer runs before the constructor's body, so it does not wipe what the label's
  // callback stores.
  bool reading_while_set = false;
};

class BuilderTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    g_events.clear();
  }
};

}  // namespace

TEST_F(BuilderTest, ComponentsAreFoundByNameWithOwnerAndParent) {
  TFormSample* form = Application().CreateForm<TFormSample>();
  // The form's Loaded is entered before the swatch's, and the swatch is still in its loading state
  // at that point; the flag is gone once CreateForm has returned.
  EXPECT_EQ(g_events, (std::vector<std::string>{"loaded form", "loaded swatch (loading)"}));
  EXPECT_TRUE(form->reading_while_set);
  EXPECT_FALSE(form->swatch->ComponentState().Contains(csLoading));
  ASSERT_EQ(form->ComponentCount(), 4);
  EXPECT_EQ(form->Components(0)->Name(), "pnlTop");  // in the order they were made
  // Names are matched without regard to case, here and in FindForm.
  EXPECT_EQ(form->FindComponent("LBLTITLE"), form->lblTitle);
  EXPECT_EQ(form->lblTitle->Owner(), form);
  EXPECT_EQ(form->lblTitle->Parent(), form->pnlTop);
  EXPECT_EQ(form->lblTitle->Caption(), "Tovalin");
  // The registry of live forms.
  EXPECT_EQ(Screen().FindForm("tformsample"), form);
  EXPECT_EQ(Application().MainForm(), form);
  form->Free();
  EXPECT_EQ(Screen().FindForm("TFormSample"), nullptr);
  EXPECT_EQ(Application().MainForm(), nullptr);
}

TEST_F(BuilderTest, TheDumpListsEveryComponentWithItsScreenRectangle) {
  TFormSample* form = Application().CreateForm<TFormSample>();
  form->Show();
  Pump();
  const std::string dump = FormatComponentDump(CollectLiveFormsDump());
  // The numbers are left, top, width and height on the screen. The swatch at (200, 60) in a form
  // at (100, 80) is thus listed at 300,140.
  EXPECT_NE(dump.find("FormSample TFormSample 100,80,300,200 visible enabled\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("FormSample.pnlTop TPanel 100,80,300,40 visible enabled\n"), std::string::npos) << dump;
  // Matched up to the position alone, 100 + 8 and 80 + 8; the label's size is not part of this
  // check.
  EXPECT_NE(dump.find("FormSample.lblTitle TLabel 108,88,"), std::string::npos) << dump;
  EXPECT_NE(dump.find("FormSample.swatch TSwatch 300,140,50,50 visible enabled\n"), std::string::npos) << dump;
  EXPECT_EQ(FindComponentByPath("FormSample.swatch"), form->swatch);
  EXPECT_EQ(FindComponentByPath("FormSample.nothing"), nullptr);
  // Clicking by name: the centre of the swatch's rectangle.
  form->edtName->SetEnabled(false);
  for (const TComponentDumpEntry& e : CollectLiveFormsDump()) {
    if (e.path == "FormSample.edtName") {
      EXPECT_FALSE(e.enabled);
    }
    if (e.path != "FormSample.swatch") continue;
    // Half of the 50 x 50 swatch is added to its corner, which gives (325, 165) in the screen
    // coordinates the input functions take.
    const TPoint centre{e.screen_rect->Left + 25, e.screen_rect->Top + 25};
    InjectMouseMove(centre);
    InjectMouseButton(TInputButton::Left, true, centre);
    InjectMouseButton(TInputButton::Left, false, centre);
    Pump();
  }
  EXPECT_EQ(form->swatch->clicks, 1);
  EXPECT_EQ(g_events.back(), "swatch clicked");
}

TEST_F(BuilderTest, TheDumpFileFollowsTheForms) {
  ScopedTempFolder folder;
  const std::string path = folder.Path() + "dump.txt";
  // Set before the form exists, so the variable is in place by the first idle moment.
  ScopedEnv env(kComponentDumpVariable, path);
  TFormSample* form = Application().CreateForm<TFormSample>();
  form->Show();
  // The application writes the dump when it goes idle (here without waiting afterwards).
  Application().OnIdle = [](TObject*, bool& done) { done = false; };
  Pump();
  // Pump has emptied the queue, so this call finds no message and goes idle, which is when the
  // file is written.
  Application().HandleMessage();
  std::string text = ReadFileToString(path);
  EXPECT_NE(text.find("FormSample.swatch TSwatch 300,140,50,50"), std::string::npos) << text;
  form->SetBounds(0, 0, 320, 220);
  Pump();
  Application().HandleMessage();
  text = ReadFileToString(path);
  // The form now starts at (0, 0), so the swatch's place is its own moved position: 200 + 20 and
  // 60 + 20.
  EXPECT_NE(text.find("FormSample.swatch TSwatch 220,80,50,50"), std::string::npos) << text;
}

TEST_F(BuilderTest, TheSmallFormPaintsPanelLabelEditAndCustomControl) {
  TFormSample* form = Application().CreateForm<TFormSample>();
  // A fixed font makes it known which pixels belong to a character and which to the gap after it.
  UseFixedFont(form->lblTitle, 10);
  form->lblTitle->SetTransparent(true);
  form->Show();
  Pump();
  // The point lies below the 40 pixel panel and left of the edit, which starts at 8, so nothing
  // covers the form there.
  EXPECT_EQ(PixelAt(form, 5, 100), ColorToRGB(clWhite));           // the form's colour
  EXPECT_EQ(PixelAt(form->pnlTop, 150, 30), ColorToRGB(clNavy));  // the panel
  EXPECT_EQ(PixelAt(form->swatch, 25, 25), ColorToRGB(clRed));    // custom painting
  // The label's first character is a box in the text colour from the top of its cell.
  EXPECT_EQ(PixelAt(form->lblTitle, 1, 2), ColorToRGB(clWindowText) & 0xFFFFFF);
  EXPECT_EQ(PixelAt(form->lblTitle, 4, 2), ColorToRGB(clNavy));  // transparent between characters
  EXPECT_EQ(PixelAt(form->edtName, 100, 10), ColorToRGB(clWindow) & 0xFFFFFF);
  form->swatch->fill = clLime;
  // Needed because assigning fill repaints nothing; Pump then lets the paint message through
  // before the pixel is read.
  form->swatch->Invalidate();
  Pump();
  EXPECT_EQ(PixelAt(form->swatch, 25, 25), ColorToRGB(clLime));
}
