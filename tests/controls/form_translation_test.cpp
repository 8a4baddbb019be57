// Translating a form built with the form builder from a language file: every row of the
// translator table on a control of its class, the order of the rows (a label note is no plain
// label), hints that fall back to the caption, a combo box keeping its selection, a frame whose
// controls only its own language object translates, and a walk stopped by an exception.
#include <gtest/gtest.h>

#include <string>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "controls/label_note.h"
#include "controls/sk_fold_panel.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_image_button_ex.h"
#include "controls/sk_label.h"
#include "foundation/language.h"
#include "platform/base/errors.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text_file.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/std_ctrls.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Builds forms whose controls carry English texts, runs a translator over them with this German
// file, and checks which texts changed. A section is found by the program name given to TLanguage
// plus the form's or frame's Name, so FormSample reads Velmora_FormSample; inside it a key is the
// control's name plus a property, with an index for list entries. Some keys are decoys: their
// values start with "not", and a test fails if the skinned translator applies one. The fixture
// writes the file first, then each test creates its form, loads a language, translates and
// compares.
const char kGerman[] =
    "[Main]\n"
    "DisplayName=Deutsch\n"
    "[Velmora_FormSample]\n"
    "FormSample.Caption=Beispiel\n"
    "lblTitle.Caption=Überschrift\n"
    "lnState.Caption=not for a label note\n"
    "lnState.Items[0].Caption=Bereit\n"
    "lnState.Items[1].Caption=Beschäftigt\n"
    "imgCheck.Hint=Alle wählen\n"
    "imgQuiet.Hint=not while ShowHint is off\n"
    "htmInfo.Caption=Zeile 1<BR>Zeile 2\n"
    "skTitle.Caption=Daten\n"
    "btnOk.Caption=Gut\n"
    "chkAll.Caption=Alle\n"
    "rbOne.Caption=Eins\n"
    "mnuOpen.Caption=Öffnen\n"
    "btnEx.Caption=Wiederherstellen\n"
    "fpMore.Caption=Mehr\n"
    "btnSave.Caption=Sichern\n"
    "btnHelp.Caption=Hilfe\n"
    "btnHelp.Hint=Zeigt die Hilfe\n"
    "cbKind.Items[0].Caption=Alle Daten\n"
    "cbKind.Items[1].Caption=Gelöschte\n"
    "lvList.Columns[0].Caption=Name\n"
    "lvList.Columns[1].Caption=Datum\n"
    "pnlOther.Caption=not a translated class\n"
    "lblInner.Caption=not the frame's section\n"
    "[Velmora_FrameInner]\n"
    "lblInner.Caption=Innen\n"
    "[Velmora_FormBroken]\n"
    "lblFirst.Caption=Erste\n"
    "lblBoom.Caption=boom\n"
    "lblLast.Caption=Letzte\n";

// A label whose caption setter fails on one text.
class TFragileLabel : public TLabel {
 public:
  explicit TFragileLabel(TComponent* owner) : TLabel(owner) {}
  // The throw comes before the base call, so a refused text leaves the old caption in place. The
  // comparison is case-sensitive: "Boom" from the form's constructor passes, "boom" from the
  // language file throws.
  void SetText(const std::string& text) override {
    if (text == "boom") throw Exception("caption refused");
    TLabel::SetText(text);
  }
};

// A frame with a label of its own, filled in a separate step: the form creates and names the frame
// and finishes its own builder before it calls Build. Until then lblInner is null.
class TFrameInner final : public TFrame {
 public:
  explicit TFrameInner(TComponent* owner) : TFrame(owner) {}
  void Build() {
    TFormBuilder b(this);
    lblInner = b.Add<TLabel>("lblInner", this, [](TLabel& l) { l.SetCaption("Inner"); });
    b.Done();
  }
  TLabel* lblInner = nullptr;
};

// Holds at least one control for each kind of text the skinned translator handles, plus controls
// that must keep theirs. The constructor sets the pointers, and the tests read the controls
// through them.
class TFormSample final : public TForm {
 public:
  explicit TFormSample(TComponent* owner) : TForm(owner) {
    // The name selects the section of the language file; clearing it later is how one test
    // switches translation off.
    SetName("FormSample");
    SetCaption("Sample");
    SetBorderStyle(bsNone);
    SetBounds(0, 0, 500, 400);
    TFormBuilder b(this);
    lblTitle = b.Add<TLabel>("lblTitle", this, [](TLabel& l) { l.SetCaption("Title"); });
    lblUntouched = b.Add<TLabel>("lblUntouched", this, [](TLabel& l) { l.SetCaption("No key"); });
    // The caption equals item 0 on purpose: after translation the item reads "Bereit" while the
    // caption still says "Ready", which shows that the two are handled separately.
    lnState = b.Add<TLabelNote>("lnState", this, [](TLabelNote& l) {
      l.Items()->Add()->SetText("Ready");
      l.Items()->Add()->SetText("Busy");
      l.SetCaption("Ready");
    });
    imgCheck = b.Add<TImageNote>("imgCheck", this, [](TImageNote& i) {
      i.SetHint("Check all");
      i.SetShowHint(true);
    });
    // Differs from imgCheck in ShowHint alone; its key exists in the file, so an unchanged hint
    // proves that the flag is what decides.
    imgQuiet = b.Add<TImageNote>("imgQuiet", this, [](TImageNote& i) {
      i.SetHint("Quiet");
      i.SetShowHint(false);
    });
    htmInfo = b.Add<TSkHtmLabel>("htmInfo", this, [](TSkHtmLabel& l) { l.SetCaption("Info"); });
    skTitle = b.Add<TSkLabel>("skTitle", this, [](TSkLabel& l) { l.SetCaption("Data"); });
    btnOk = b.Add<TButton>("btnOk", this, [](TButton& c) { c.SetCaption("OK"); });
    chkAll = b.Add<TCheckBox>("chkAll", this, [](TCheckBox& c) { c.SetCaption("All"); });
    rbOne = b.Add<TRadioButton>("rbOne", this, [](TRadioButton& c) { c.SetCaption("One"); });
    // A menu item is not a visual control and gets no parent, so the translation has to reach it
    // without going through the parent chain.
    mnuOpen = b.Add<TMenuItem>("mnuOpen", nullptr, [](TMenuItem& m) { m.SetCaption("Open"); });
    btnEx = b.Add<TSkImageButtonEx>("btnEx", this, [](TSkImageButtonEx& c) { c.SetCaption("Recover"); });
    fpMore = b.Add<TSkFoldPanel>("fpMore", this, [](TSkFoldPanel& p) { p.SetButtonCaption("More"); });
    // The three image buttons cover the hint rules: btnSave has a caption key but no hint key and
    // takes its new caption as hint, btnHelp has a hint key that wins over its caption, and
    // btnBlank has neither key nor caption and keeps its hint.
    btnSave = b.Add<TSkImageButton>("btnSave", this, [](TSkImageButton& c) { c.SetCaption("Save"); });
    btnHelp = b.Add<TSkImageButton>("btnHelp", this, [](TSkImageButton& c) { c.SetCaption("Help"); });
    btnBlank = b.Add<TSkImageButton>("btnBlank", this, [](TSkImageButton& c) { c.SetHint("Kept"); });
    // Only items 0 and 1 have keys. The selected item is one of them, so its text is replaced
    // while it is selected.
    cbKind = b.Add<TComboBox>("cbKind", this, [](TComboBox& c) {
      c.Items()->Add("All data");
      c.Items()->Add("Deleted");
      c.Items()->Add("Existing");
      c.SetItemIndex(1);
    });
    lvList = b.Add<TListView>("lvList", this, [](TListView& v) {
      v.Columns()->Add()->SetCaption("Name");
      v.Columns()->Add()->SetCaption("Date");
      v.Columns()->Add()->SetCaption("Size");
    });
    // The file has a key for this panel, so its caption stays only because the translator has no
    // row for its class.
    pnlOther = b.Add<TPanel>("pnlOther", this, [](TPanel& p) { p.SetCaption("Other"); });
    frame = MakeComponent<TFrameInner>(this);
    // Gives the frame the name that leads to its section, Velmora_FrameInner.
    b.Declare(frame, "FrameInner", this, [] {});
    b.Done();
    frame->Build();
  }
  TLabel* lblTitle;
  TLabel* lblUntouched;
  TLabelNote* lnState;
  TImageNote* imgCheck;
  TImageNote* imgQuiet;
  TSkHtmLabel* htmInfo;
  TSkLabel* skTitle;
  TButton* btnOk;
  TCheckBox* chkAll;
  TRadioButton* rbOne;
  TMenuItem* mnuOpen;
  TSkImageButtonEx* btnEx;
  TSkFoldPanel* fpMore;
  TSkImageButton* btnSave;
  TSkImageButton* btnHelp;
  TSkImageButton* btnBlank;
  TComboBox* cbKind;
  TListView* lvList;
  TPanel* pnlOther;
  TFrameInner* frame;
};

// The failing label stands between two ordinary ones, so the creation order matters: one label is
// translated before the exception and one would come after it.
class TFormBroken final : public TForm {
 public:
  explicit TFormBroken(TComponent* owner) : TForm(owner) {
    SetName("FormBroken");
    TFormBuilder b(this);
    lblFirst = b.Add<TLabel>("lblFirst", this, [](TLabel& l) { l.SetCaption("First"); });
    lblBoom = b.Add<TFragileLabel>("lblBoom", this, [](TFragileLabel& l) { l.SetCaption("Boom"); });
    lblLast = b.Add<TLabel>("lblLast", this, [](TLabel& l) { l.SetCaption("Last"); });
    b.Done();
  }
  TLabel* lblFirst;
  TFragileLabel* lblBoom;
  TLabel* lblLast;
};

class FormTranslation : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    // The file name is appended without a separator, so the folder's path must end in one. The
    // UTF-8 mark goes in front of the text, which contains umlauts.
    WriteTestFile(dir_.Path() + "Deutsch.lng", EncodeText(kGerman, TTextEncoding::kUtf8Bom));
  }
  // Loads the German file into a language object.
  void LoadGerman(TLanguage& language) {
    // The scan comes first because LoadLanguage is given just a name, not a path.
    language.ScanFolder(dir_.Path(), false);
    language.LoadLanguage("Deutsch");
  }
  // The test framework makes a new fixture object for each test, so each one gets its own folder
  // and language file.
  ScopedTempFolder dir_;
};

TEST_F(FormTranslation, EveryRowTranslatesItsClassAndTheRestKeepTheirTexts) {
  auto* form = Application().CreateForm<TFormSample>();
  TLanguage language("Velmora");
  LoadGerman(language);
  TranslateSkinnedForm(language, form);

  EXPECT_EQ(form->Caption(), "Beispiel");
  struct Case {
    const char* what;
    // A copy taken while the table is built, after the translation, so the later steps of the test
    // do not alter it.
    std::string actual;
    const char* expected;
  };
  const Case cases[] = {
      {"label", form->lblTitle->Caption(), "Überschrift"},
      {"label without a key", form->lblUntouched->Caption(), "No key"},
      {"label note item 0", form->lnState->Items()->Items(0)->Text(), "Bereit"},
      {"label note item 1", form->lnState->Items()->Items(1)->Text(), "Beschäftigt"},
      {"label note's own caption", form->lnState->Caption(), "Ready"},
      {"image note hint", form->imgCheck->Hint(), "Alle wählen"},
      {"image note without ShowHint", form->imgQuiet->Hint(), "Quiet"},
      {"HTML label", form->htmInfo->Caption(), "Zeile 1<BR>Zeile 2"},
      {"skinned label", form->skTitle->Caption(), "Daten"},
      {"button", form->btnOk->Caption(), "Gut"},
      {"check box", form->chkAll->Caption(), "Alle"},
      {"radio button", form->rbOne->Caption(), "Eins"},
      {"menu item", form->mnuOpen->Caption(), "Öffnen"},
      {"three-slice button", form->btnEx->Caption(), "Wiederherstellen"},
      {"fold panel header", form->fpMore->ButtonCaption(), "Mehr"},
      {"image button", form->btnSave->Caption(), "Sichern"},
      {"image button hint from its caption", form->btnSave->Hint(), "Sichern"},
      {"image button with a hint key", form->btnHelp->Hint(), "Zeigt die Hilfe"},
      {"image button, empty caption, no hint key", form->btnBlank->Hint(), "Kept"},
      {"combo item 0", form->cbKind->Items()->Strings(0), "Alle Daten"},
      {"combo item 1", form->cbKind->Items()->Strings(1), "Gelöschte"},
      {"combo item without a key", form->cbKind->Items()->Strings(2), "Existing"},
      {"column 0", form->lvList->Column(0)->Caption(), "Name"},
      {"column 1", form->lvList->Column(1)->Caption(), "Datum"},
      {"column without a key", form->lvList->Column(2)->Caption(), "Size"},
      {"class outside the table", form->pnlOther->Caption(), "Other"},
      {"frame's control", form->frame->lblInner->Caption(), "Inner"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  ASSERT_EQ(form->htmInfo->Lines()->Count(), 1);
  EXPECT_EQ(form->htmInfo->Lines()->Strings(0), "Zeile 1<BR>Zeile 2") << "set through the HTML label's caption setter";
  // Replacing the item texts must neither clear nor move the selection: index 1 was "Deleted"
  // before and is "Gelöschte" now.
  EXPECT_EQ(form->cbKind->ItemIndex(), 1);
  EXPECT_EQ(form->cbKind->Text(), "Gelöschte") << "the face shows the translated selection";

  // The frame translates its own controls from its own section.
  TLanguage frame_language("Velmora");
  LoadGerman(frame_language);
  // Passing the frame itself makes its own name choose the section. The form's pass left this
  // label at "Inner", although the form's section has a key of the same name.
  TranslateSkinnedForm(frame_language, form->frame);
  EXPECT_EQ(form->frame->lblInner->Caption(), "Innen");

  // A label note shows a translated item once it is chosen.
  form->lnState->SetTextIndex(1);
  EXPECT_EQ(form->lnState->Caption(), "Beschäftigt");
  form->Free();
}

// Runs the same form and file through TranslateForm to show what the skinned table adds: here the
// skinned label keeps "Data" although it has a key, and btnSave gets no hint from its caption.
TEST_F(FormTranslation, ClassLibraryTableLeavesSkinnedControlsAlone) {
  auto* form = Application().CreateForm<TFormSample>();
  TLanguage language("Velmora");
  LoadGerman(language);
  TranslateForm(language, form);
  EXPECT_EQ(form->lblTitle->Caption(), "Überschrift");
  EXPECT_EQ(form->skTitle->Caption(), "Data");
  EXPECT_EQ(form->btnSave->Hint(), "");
  // The label note is a label to the class library's table.
  EXPECT_EQ(form->lnState->Caption(), "not for a label note");
  form->Free();
}

TEST_F(FormTranslation, NothingHappensWithoutANameOrWithoutALanguage) {
  auto* form = Application().CreateForm<TFormSample>();
  // No file is loaded into this object, so there are no keys to find.
  TLanguage unloaded("Velmora");
  TranslateSkinnedForm(unloaded, form);
  EXPECT_EQ(form->Caption(), "Sample");
  EXPECT_EQ(form->lblTitle->Caption(), "Title");
  // Without a language file a button keeps the hint it was made with (its caption is not taken).
  EXPECT_EQ(form->btnSave->Hint(), "");
  EXPECT_EQ(form->btnBlank->Hint(), "Kept");

  // Without a name there is no section to look in, so even a loaded language must change nothing.
  form->SetName("");
  TLanguage language("Velmora");
  LoadGerman(language);
  TranslateSkinnedForm(language, form);
  // A null form has to be accepted and ignored; the test would crash here otherwise.
  TranslateSkinnedForm(language, nullptr);
  EXPECT_EQ(form->Caption(), "Sample");
  EXPECT_EQ(form->lblTitle->Caption(), "Title");
  form->Free();
}

TEST_F(FormTranslation, AnExceptionEndsTheWalkAndKeepsWhatWasDone) {
  auto* form = Application().CreateForm<TFormBroken>();
  TLanguage language("Velmora");
  LoadGerman(language);
  // The translator catches the exception itself, so the caller sees an ordinary return.
  EXPECT_NO_THROW(TranslateSkinnedForm(language, form));
  EXPECT_EQ(form->lblFirst->Caption(), "Erste");
  EXPECT_EQ(form->lblBoom->Caption(), "Boom");
  // The file has "Letzte" for this label. The English text shows that the walk ended at the
  // failing label instead of skipping it and going on.
  EXPECT_EQ(form->lblLast->Caption(), "Last");
  form->Free();
}

}  // namespace
