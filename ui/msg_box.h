#pragma once
// The program's questions and notices: one skinned modal box with an information or success
// icon, OK, optionally Cancel, a "Do not show this message again" check box and a Help link.
// The answer is the box's modal result: 1 (OK) or 2 (Cancel).
//
// A question (a box with Cancel: quit, stop, go back) stays until the user answers it, whatever
// ends meanwhile: a notice shown while one is open (the end of a scan, a recovery or a backup,
// which report from work that went on under the question) waits and is shown once the question
// is answered, and a question asked meanwhile is shown over it. Otherwise only one box is open:
// showing a box first asks every open notice to close.
#include <functional>
#include <string>
#include <vector>

#include "foundation/language.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"

class TImageNote;
class TSkImageButton;
class TTimerThread;

// Messages a box takes from anywhere: OK, and close as the close button does (not for a box
// that keeps itself open).
inline constexpr UINT WM_MSGBOX_OK = WM_APP + 0x101;
inline constexpr UINT WM_MSGBOX_CLOSE = WM_APP + 0x102;

// Bits of the Flags argument.
inline constexpr int MsgBoxShowCancel = 0x01;
inline constexpr int MsgBoxSuccessIcon = 0x10;
// The states a scan ends in (the results page's banner wears the same): stopped, failed and read
// in part. Without an icon bit the box shows the information icon.
inline constexpr int MsgBoxStoppedIcon = 0x20;
inline constexpr int MsgBoxFailedIcon = 0x40;
inline constexpr int MsgBoxWarningIcon = 0x80;

// The picture of the box's icon the flags choose: 0 information, 1 success, 2 stopped, 3 failed,
// 4 warning (the first icon bit set, in that order).
int MsgBoxIconIndex(int flags);

class TFormMsgBox : public TForm {
 public:
  explicit TFormMsgBox(TComponent* owner);
  ~TFormMsgBox() override;

  void Dispatch(TMessage& message) override;

  // Components.
  TImage* Image3 = nullptr;
  TImage* Image5 = nullptr;
  TLabel* lblMsgTitle = nullptr;
  TSkImageButton* btnClose = nullptr;
  TImage* ImgContentBg = nullptr;
  TImageNote* ImageNote_Icon = nullptr;
  TLabel* lbl_Des = nullptr;
  TImage* Image1 = nullptr;
  TSkImageButton* btnOK = nullptr;
  TSkImageButton* btnCancel = nullptr;
  TImageNote* chkDonotShow = nullptr;
  TLabel* lblDonotSHow = nullptr;
  TSkImageButton* btnRegHelp = nullptr;
  TImage* Image2 = nullptr;
  TImage* Image4 = nullptr;
  TImage* Image7 = nullptr;
  TImage* Image8 = nullptr;

  bool CloseIsCancel = false;
  bool KeepOnCloseAll = false;
  // A question: the box shows Cancel beside OK.
  bool IsQuestion = false;
  // Notices shown while this question was open, shown once it is answered.
  std::vector<std::function<void()>> AfterAnswer;
  std::string HelpKey;
  TTimerThread* ITunesWatch = nullptr;

  // Event handlers.
  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  void btnOKClick(TObject* sender);
  void btnCancelClick(TObject* sender);
  void btnCloseClick(TObject* sender);
  void FormKeyPress(TObject* sender, char32_t& key);
  void btnRegHelpClick(TObject* sender);
  void btnRegHelpMouseEnter(TObject* sender);
  void btnRegHelpMouseExit(TObject* sender);
  void chkDonotShowClick(TObject* sender);
  void Image1MouseDown(TObject* sender);
  void Image3MouseDown(TObject* sender);

  // Starts the watch that answers OK once no iTunes process runs (checked at once, then every 3 s).
  void StartITunesWatch();
  TLanguage& Language() { return language_; }

 private:
  void Build();
  TLanguage language_;
};

// Every open box, in the order the application owns them.
std::vector<TFormMsgBox*> OpenMsgBoxes();

// Shows a box and answers its modal result. Strings may be empty; do_not_show, when given,
// receives the check box's state. The Title is accepted, the title line shows the translated
// caption of the form. A notice asked for while a question is open answers OK at once and is
// shown once the question is answered (after the code that asked the question has gone on).
int ShowMsgBoxEx(const std::string& text, const std::string& title, int flags, const std::string& ok_caption,
                 const std::string& cancel_caption, bool close_is_cancel, bool show_do_not_show, bool* do_not_show,
                 bool hide_close, bool watch_itunes, bool keep_on_close_all, bool show_help,
                 const std::string& help_key);
int ShowMsgBox(const std::string& text, const std::string& title, int flags, const std::string& ok_caption = {},
               const std::string& cancel_caption = {}, bool close_is_cancel = true, bool hide_close = false);
// Information icon, OK only, the Help link of the backup-encryption question; close answers Cancel.
int ShowEncryptHelpBox(const std::string& text);
int ShowDoNotShowBox(const std::string& text, bool* do_not_show, int flags, const std::string& ok_caption = {},
                     const std::string& cancel_caption = {}, bool close_is_cancel = true);
// Posts WM_MSGBOX_CLOSE to every open box that is no question, last first; a box that cannot
// take it is skipped.
void CloseAllMsgBoxes();
// Whether a question is open (answered or not, until its box has closed). Main thread.
bool MsgBoxQuestionOpen();
// Drops the notices that wait for an answered question and have not been shown yet: the
// program ends and nobody would read them.
void DropWaitingNotices();
