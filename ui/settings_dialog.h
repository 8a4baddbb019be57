#pragma once
// The settings dialog: the interface language and whether the results page asks before going
// back to the start page. Nothing changes until OK; a new language reaches the main window as
// WM_LANGUAGE_CHANGED after Main.ini holds it.
#include <memory>
#include <string>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"

class TLanguage;
class TSkComboBox;
class TSkImageButton;
class TSkLabel;

// Every way out of the dialogs of the options menu answers this.
inline constexpr int kDialogClosed = 11;

class TfrmSetting : public TForm {
 public:
  explicit TfrmSetting(TComponent* owner);
  ~TfrmSetting() override;

  // Components.
  TImage* img_bg = nullptr;
  TSkImageButton* skbtn_hear = nullptr;
  TSkImageButton* skbtn_Logo = nullptr;
  TSkLabel* sklbl_Name = nullptr;
  TSkImageButton* skbtn_Close = nullptr;
  TSkLabel* sklbl_Lan = nullptr;
  TImage* img_line1 = nullptr;
  TSkLabel* sklbl_CurLan = nullptr;
  TSkComboBox* cbb_Lan = nullptr;
  TSkLabel* sklbl_Notify = nullptr;
  TImage* img_line2 = nullptr;
  TSkImageButton* skbtn_Notify = nullptr;
  TSkImageButton* skbtn_OK = nullptr;
  TSkImageButton* skbtn_Cancel = nullptr;

  // Event handlers.
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void skbtn_OKClick(TObject* sender);
  void skbtn_CancelClick(TObject* sender);
  void skbtn_CloseClick(TObject* sender);
  void skbtn_HearMouseDown(TObject* sender);

  // Loads the language file and lays the dialog out in it.
  void ApplyLanguage(const std::string& file_name);
  // Switches to the language with that display name (letter case ignored) unless it is loaded
  // already; a switch is posted to the main window.
  void ChangeLanguage(const std::string& display_name);
  // Shows the stored back-question state and selects the loaded language in the list.
  void ShowCurrent();
  // Writes the loaded language's file name and the back-question state to Main.ini.
  void SaveSettings();

  // The dialog's language (its folder can be pointed elsewhere before the dialog shows).
  TLanguage& Language() { return *language_; }

 private:
  void Build();
  void LayOut(int lan_width, int notify_width);
  std::unique_ptr<TLanguage> language_;
};
