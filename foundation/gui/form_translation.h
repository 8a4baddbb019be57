#pragma once
// Translating a form or frame from the loaded language file. The texts of one form lie in the
// section "<prefix>_<form name>" under keys made of a component's name and the property:
//   <name>.Caption   <name>.Hint   <name>.Items[<i>].Caption   <name>.Columns[<i>].Caption
// (i from 0); every look-up has the control's current text as default, so a missing key keeps
// the text the form was built with.
//
// The walk looks at the components the form owns directly, in order of ownership; each goes to
// the first translator of a table whose class it belongs to, and a component no translator
// takes is left alone. Components owned by owned components (a frame's controls) are never
// looked at: a frame translates itself with its own language object. The table below holds the
// class library's translators; the skinned controls add theirs in their places of the order
// (controls/form_translators.h).
#include <span>
#include <string>

class TComponent;
class TExtIniFile;
class TLanguage;

// The keys of one component.
std::string CaptionKey(const std::string& name);
std::string HintKey(const std::string& name);
std::string ItemCaptionKey(const std::string& name, int index);
std::string ColumnCaptionKey(const std::string& name, int index);

// The texts of one form: look-ups in its section, each with a default.
class TFormTexts {
 public:
  TFormTexts(TExtIniFile& ini, std::string section) : ini_(ini), section_(std::move(section)) {}
  const std::string& Section() const { return section_; }
  // The text of a key of the section, or the default.
  std::string Read(const std::string& key, const std::string& fallback) const;
  bool Holds(const std::string& key) const;
  std::string Caption(const TComponent& component, const std::string& current) const;
  std::string Hint(const TComponent& component, const std::string& current) const;
  std::string ItemCaption(const TComponent& component, int index, const std::string& current) const;
  std::string ColumnCaption(const TComponent& component, int index, const std::string& current) const;

 private:
  TExtIniFile& ini_;
  std::string section_;
};

// One row of the table: which components it takes and how it translates them.
struct TClassTranslator {
  const char* classes;  // the classes it takes, for diagnostics ("TButton, TCheckBox, TRadioButton")
  bool (*takes)(const TComponent& component);
  void (*translate)(TComponent& component, const TFormTexts& texts);
};
using TTranslatorTable = std::span<const TClassTranslator>;

// For the rows: whether the component is a T (or of a class derived from it; used where the
// component's class is complete); a control's caption from its ".Caption" key.
template <class T>
bool TakesClass(const TComponent& component) {
  return dynamic_cast<const T*>(&component) != nullptr;
}
void TranslateControlCaption(TComponent& component, const TFormTexts& texts);

// The class library's translators, one per row of the order.
namespace library_translators {
// TLabel: its caption.
extern const TClassTranslator kLabel;
// TButton, TCheckBox, TRadioButton: their caption.
extern const TClassTranslator kButtons;
// TMenuItem: its caption.
extern const TClassTranslator kMenuItem;
// TComboBox (and combo boxes derived from it): every item; the selected index stays and the
// face shows the translated item.
extern const TClassTranslator kComboBox;
// TListView (and the skinned list view): every column's caption.
extern const TClassTranslator kListView;
}  // namespace library_translators

// The class library's rows in table order.
TTranslatorTable LibraryTranslators();

// Translates the component (a form or frame) from the section prefix + "_" + its name: a form's
// own caption first, then every component it owns directly, through the table. Nothing happens
// for a component without a name. An exception ends the walk quietly; what was translated
// before it stays.
void TranslateForm(TExtIniFile& ini, const std::string& prefix, TComponent* component, TTranslatorTable table);

// Translates a form or frame and the components it owns directly from the language's loaded
// file under its prefix; nothing while no language file is loaded (a translator may take a
// default from another text, as a skinned button's hint does from its caption).
void TranslateForm(TLanguage& language, TComponent* component, TTranslatorTable table = LibraryTranslators());
