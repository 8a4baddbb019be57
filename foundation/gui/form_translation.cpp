/*
 * TranslateForm walks the components a form or frame owns, and the first table row that takes a
 * component rewrites its texts. The row's function gets them from a TFormTexts, which builds a key
 * from the component's name and looks it up in the form's one section. The current text travels
 * along as the fallback, so a missing key writes the same text back. The TLanguage overload only
 * supplies the file and the prefix.
 */
#include "foundation/gui/form_translation.h"

#include <array>
#include <exception>

#include "foundation/language.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/std_ctrls.h"

std::string CaptionKey(const std::string& name) { return name + ".Caption"; }
std::string HintKey(const std::string& name) { return name + ".Hint"; }
std::string ItemCaptionKey(const std::string& name, int index) {
  return name + ".Items[" + std::to_string(index) + "].Caption";
}
std::string ColumnCaptionKey(const std::string& name, int index) {
  return name + ".Columns[" + std::to_string(index) + "].Caption";
}

std::string TFormTexts::Read(const std::string& key, const std::string& fallback) const {
  return ini_.ReadString(section_, key, fallback);
}

// Tells a missing key from a present one, which Read cannot do, as it answers with the fallback
// for a missing key.
bool TFormTexts::Holds(const std::string& key) const { return ini_.ValueExists(section_, key); }

std::string TFormTexts::Caption(const TComponent& component, const std::string& current) const {
  return Read(CaptionKey(component.Name()), current);
}

std::string TFormTexts::Hint(const TComponent& component, const std::string& current) const {
  return Read(HintKey(component.Name()), current);
}

std::string TFormTexts::ItemCaption(const TComponent& component, int index, const std::string& current) const {
  return Read(ItemCaptionKey(component.Name(), index), current);
}

std::string TFormTexts::ColumnCaption(const TComponent& component, int index, const std::string& current) const {
  return Read(ColumnCaptionKey(component.Name(), index), current);
}

void TranslateControlCaption(TComponent& component, const TFormTexts& texts) {
  // The cast is unchecked: the row's `takes` must already have shown that the component is a
  // TControl.
  auto& control = static_cast<TControl&>(component);
  control.SetCaption(texts.Caption(control, control.Caption()));
}

namespace {

bool TakesButton(const TComponent& component) {
  return TakesClass<TButton>(component) || TakesClass<TCheckBox>(component) || TakesClass<TRadioButton>(component);
}

// Apart from TranslateControlCaption because a VCL menu item is a TComponent but no TControl, so
// the cast there would be wrong for it.
void TranslateMenuItem(TComponent& component, const TFormTexts& texts) {
  auto& item = static_cast<TMenuItem&>(component);
  item.SetCaption(texts.Caption(item, item.Caption()));
}

void TranslateComboBox(TComponent& component, const TFormTexts& texts) {
  auto& combo = static_cast<TComboBox&>(component);
  // Read before the items are rewritten, so that whatever the rewriting does to the selection is
  // put right below; -1, nothing selected, goes back the same way.
  const int selected = combo.ItemIndex();
  TStrings& items = *combo.Items();
  // Texts belong to positions, not to words: with only Items[1] in the file the second item
  // changes. Reordering a form's items means renumbering their keys.
  for (int i = 0; i < items.Count(); ++i) items.SetStrings(i, texts.ItemCaption(combo, i, items.Strings(i)));
  // The same index again: the face takes the translated text of the selected item.
  combo.SetItemIndex(selected);
  combo.Repaint();
}

void TranslateListView(TComponent& component, const TFormTexts& texts) {
  auto& view = static_cast<TListView&>(component);
  TListColumns& columns = *view.Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    TListColumn* column = columns.Items(i);
    column->SetCaption(texts.ColumnCaption(view, i, column->Caption()));
  }
}

}  // namespace

namespace library_translators {
// The header's extern declarations give these const rows external linkage, so tables in other
// files can list them too.
const TClassTranslator kLabel{"TLabel", &TakesClass<TLabel>, &TranslateControlCaption};
const TClassTranslator kButtons{"TButton, TCheckBox, TRadioButton", &TakesButton, &TranslateControlCaption};
const TClassTranslator kMenuItem{"TMenuItem", &TakesClass<TMenuItem>, &TranslateMenuItem};
const TClassTranslator kComboBox{"TComboBox", &TakesClass<TComboBox>, &TranslateComboBox};
const TClassTranslator kListView{"TListView", &TakesClass<TListView>, &TranslateListView};
}  // namespace library_translators

TTranslatorTable LibraryTranslators() {
  using namespace library_translators;
  // Static, because the span handed out refers to this array and must outlive the call.
  static const std::array<TClassTranslator, 5> table{kLabel, kButtons, kMenuItem, kComboBox, kListView};
  return table;
}

void TranslateForm(TExtIniFile& ini, const std::string& prefix, TComponent* component, TTranslatorTable table) {
  if (component == nullptr || component->Name().empty()) return;
  const TFormTexts texts(ini, prefix + "_" + component->Name());
  try {
    if (auto* form = dynamic_cast<TCustomForm*>(component)) {
      // The form's own key lies in its own section: "OptionsForm.Caption" in "Main_OptionsForm"
      // for the prefix "Main". Without it SetCaption is not called at all.
      if (texts.Holds(CaptionKey(form->Name()))) form->SetCaption(texts.Caption(*form, form->Caption()));
    }
    // A translator may make or free components (a caption that re-lays out a control): the
    // walk goes by position and stops at the end of the list as it is then.
    for (int i = 0; i < component->ComponentCount(); ++i) {
      TComponent& owned = *component->Components(i);
      for (const TClassTranslator& row : table) {
        if (!row.takes(owned)) continue;
        row.translate(owned, texts);
        // One row per component, so the row of a derived class must stand before that of its base
        // class, or the base's row takes its components.
        break;
      }
    }
  } catch (const std::exception&) {
    // What was translated stays; the rest keeps its texts.
  }
}

void TranslateForm(TLanguage& language, TComponent* component, TTranslatorTable table) {
  if (language.GetLanguageName().empty()) return;
  TranslateForm(language.Ini(), language.Prefix(), component, table);
}
