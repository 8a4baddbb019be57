/*
 * Puts translated texts into a form's components through a table that pairs a class test with a
 * translating function. TranslateSkinnedForm hands that table and the component to TranslateForm.
 * The functions here get a plain TComponent and cast it without a check, so a row must name the
 * same class in its TakesClass test as its function casts to. They pass a text the component holds
 * now along with the request to TFormTexts and store the answer.
 */
#include "controls/form_translators.h"

#include <array>

#include "controls/image_note.h"
#include "controls/label_note.h"
#include "controls/sk_fold_panel.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_image_button_ex.h"
#include "controls/sk_label.h"

namespace {

void TranslateLabelNote(TComponent& component, const TFormTexts& texts) {
  auto& note = static_cast<TLabelNote&>(component);
  TLabelCollection& items = *note.Items();
  for (int i = 0; i < items.Count(); ++i) {
    TLabelItem* item = items.Items(i);
    item->SetText(texts.ItemCaption(note, i, item->Text()));
  }
}

void TranslateImageNote(TComponent& component, const TFormTexts& texts) {
  auto& note = static_cast<TImageNote&>(component);
  if (note.ShowHint()) note.SetHint(texts.Hint(note, note.Hint()));
}

void TranslateFoldPanel(TComponent& component, const TFormTexts& texts) {
  auto& panel = static_cast<TSkFoldPanel&>(component);
  panel.SetButtonCaption(texts.Caption(panel, panel.ButtonCaption()));
}

void TranslateImageButton(TComponent& component, const TFormTexts& texts) {
  auto& button = static_cast<TSkImageButton&>(component);
  button.SetCaption(texts.Caption(button, button.Caption()));
  // Must follow SetCaption, because Caption() is read again here to go along with the hint
  // request.
  const std::string hint = texts.Hint(button, button.Caption());
  // An empty answer leaves the button's present hint in place.
  if (!hint.empty()) button.SetHint(hint);
}

}  // namespace

TTranslatorTable SkinnedFormTranslators() {
  using namespace library_translators;
  // The size must match the rows: one row too many does not compile, one too few leaves an empty
  // entry at the end.
  static const std::array<TClassTranslator, 12> table{
      TClassTranslator{"TLabelNote", &TakesClass<TLabelNote>, &TranslateLabelNote},
      TClassTranslator{"TImageNote", &TakesClass<TImageNote>, &TranslateImageNote},
      kLabel,
      TClassTranslator{"TSkHtmLabel", &TakesClass<TSkHtmLabel>, &TranslateControlCaption},
      TClassTranslator{"TSkLabel", &TakesClass<TSkLabel>, &TranslateControlCaption},
      kButtons,
      kMenuItem,
      TClassTranslator{"TSkImageButtonEx", &TakesClass<TSkImageButtonEx>, &TranslateControlCaption},
      TClassTranslator{"TSkFoldPanel", &TakesClass<TSkFoldPanel>, &TranslateFoldPanel},
      TClassTranslator{"TSkImageButton", &TakesClass<TSkImageButton>, &TranslateImageButton},
      kComboBox,
      kListView,
  };
  return table;
}

void TranslateSkinnedForm(TLanguage& language, TComponent* component) {
  TranslateForm(language, component, SkinnedFormTranslators());
}
