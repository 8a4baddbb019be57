#include "ui/language_file.h"

#include <fstream>
#include <map>
#include <type_traits>

#include "controls/form_translators.h"
#include "controls/sk_image_button.h"
#include "foundation/gui/form_translation.h"
#include "foundation/language.h"
#include "platform/vcl/forms.h"
#include "ui/about_box.h"
#include "ui/category_pages.h"
#include "ui/main_form.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"
#include "ui/recover_confirm.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/settings_dialog.h"
#include "ui/start_page.h"

namespace {

// A language file that answers every look-up with its default and keeps what was asked, in order.
class TRecordingIni : public TExtIniFile {
 public:
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) override {
    // A control without a text of its own (one the program fills) has nothing to translate: a
    // key with an empty text would empty it at every language change.
    if (!fallback.empty()) Record(section, key, fallback);
    return fallback;
  }
  void Record(const std::string& section, const std::string& key, const std::string& text) {
    auto& keys = sections_[section];
    for (const auto& [k, v] : keys) {
      if (k == key) return;
    }
    keys.emplace_back(key, text);
    if (order_.empty() || order_.back() != section) {
      bool known = false;
      for (const auto& s : order_) known = known || s == section;
      if (!known) order_.push_back(section);
    }
  }
  // The text of a key that was asked for, replaced.
  void Replace(const std::string& section, const std::string& key, const std::string& text) {
    for (auto& [k, v] : sections_[section]) {
      if (k == key) v = text;
    }
  }
  std::vector<std::string> order_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections_;
};

constexpr const char* kHeader[] = {
    "; Tovalin language file: English, the fallback for every other language. Written at build",
    "; time from the forms' texts and the program's message table: edit those, not this file.",
    ";",
    "; Lines are \"key=value\"; lines beginning with \";\" are comments. Sections: [Main] DisplayName;",
    "; [<prefix>_M] messages; [<prefix>_<form name>] \"<component>.Caption\", \".Hint\",",
    "; \".Items[n].Caption\" and \".Columns[n].Caption\" of one form. Other languages are files of",
    "; the same form beside this one.",
};

// A value on one line: line breaks are written as the two characters "\n".
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

void ForEachProgramForm(const std::function<void(TComponent& form, const std::string& prefix)>& visit) {
  // Each form made on its own and gone before the next.
  const auto with = [&]<class Form>(TComponentPtr<Form> form, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes) visit(*form, prefix);
  };
  with(MakeOwned<TFormMsgBox>(), {"Velmora"});
  with(MakeOwned<TFormTovalinMain>(), {"Velmora"});
  with(MakeOwned<TFrameHalfPageForm>(), {"Velmora"});
  with(MakeOwned<TFrameFixOS>(), {"Velmora"});
  with(MakeOwned<TFrameHoardexShowForm>(), {"Velmora"});
  with(MakeOwned<TFormRecoverConfirm>(nullptr), {"Velmora"});
  with(MakeOwned<TfrmSetting>(), {"Tovalin"});
  with(MakeOwned<TfrmAbout>(), {"Velmora", "Tovalin"});
  for (const TCategoryPage& category : CategoryPages()) {
    const TComponentPtr<TComponent> page(category.MakePage(nullptr).Page);
    visit(*page, category.LanguagePrefix);
  }
}

std::vector<std::string> EnglishLanguageLines() {
  TRecordingIni ini;
  ini.Record("Main", "DisplayName", "English");
  for (const char* prefix : {"Velmora", "Tovalin", "Tovalin_Export"}) ini.sections_[std::string(prefix) + "_M"];
  for (const TMessageText& m : MessageDefaults()) ini.Record(m.section, m.key, m.text);
  ForEachProgramForm([&](TComponent& form, const std::string& prefix) {
    const std::string section = prefix + "_" + form.Name();
    auto* control = dynamic_cast<TControl*>(&form);
    if (control != nullptr && !control->Caption().empty()) ini.Record(section, CaptionKey(form.Name()), control->Caption());
    // A skinned button's hint is asked for with its caption as the default (a file without the
    // key gives the caption as hint): the file carries the hint the form gave it instead.
    std::vector<std::pair<std::string, std::string>> hints;
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* button = dynamic_cast<TSkImageButton*>(form.Components(i));
      if (button != nullptr && !button->Hint().empty()) hints.emplace_back(HintKey(button->Name()), button->Hint());
    }
    TranslateForm(ini, prefix, &form, SkinnedFormTranslators());
    for (const auto& [key, hint] : hints) {
      ini.Record(section, key, hint);
      ini.Replace(section, key, hint);
    }
  });
  std::vector<std::string> lines(std::begin(kHeader), std::end(kHeader));
  std::vector<std::string> order = {"Main", "Velmora_M", "Tovalin_M", "Tovalin_Export_M"};
  for (const auto& s : ini.order_) {
    bool known = false;
    for (const auto& o : order) known = known || o == s;
    if (!known) order.push_back(s);
  }
  for (const auto& section : order) {
    lines.emplace_back();
    lines.push_back("[" + section + "]");
    for (const auto& [key, text] : ini.sections_[section]) lines.push_back(key + "=" + OneLine(text));
  }
  return lines;
}

bool WriteEnglishLanguageFile(const std::string& path) {
  // The forms are made before the file is opened: they read the language folder as they are made.
  const std::vector<std::string> lines = EnglishLanguageLines();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "\xEF\xBB\xBF";
  for (const std::string& line : lines) out << line << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}
