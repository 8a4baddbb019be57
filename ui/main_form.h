#pragma once
// The program's main window. It lives as long as the process; its pages arrive later. A second
// start of the program reaches it through the single-instance pipe, which has the message
// WM_BRING_TO_FRONT posted to it.
#include <string>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"

class TImageNote;
class TPageNote;
class TPageTab;
class TSkImageButton;

class TFormTovalinMain : public TForm {
 public:
  explicit TFormTovalinMain(TComponent* owner);
  ~TFormTovalinMain() override;

  // "Tovalin": the caption, and with the class name what the single-instance code looks for.
  static std::string GetAppTitle();

  void Dispatch(TMessage& message) override;

  // Components.
  TImage* Image1 = nullptr;
  TImageNote* ImgBGTop = nullptr;
  TImage* Image2 = nullptr;
  TSkImageButton* btnClose = nullptr;
  TSkImageButton* btnMin = nullptr;
  TSkImageButton* btnMax = nullptr;
  TSkImageButton* btnRestore = nullptr;
  TSkImageButton* btnSetting = nullptr;
  TPageNote* PageNoteFrame = nullptr;
  TPageTab* ptHomePage = nullptr;
  TPageTab* ptHoardexShow = nullptr;
  TPageTab* ptFixOS = nullptr;

  // Event handlers.
  void btnMinClick(TObject* sender);
  void btnMaxClick(TObject* sender);
  void btnRestoreClick(TObject* sender);
  void ImgBGTopMouseDown(TObject* sender);
  void ImgBGTopDblClick(TObject* sender);
  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  // Closing (also for WM_CLOSE): gives up the single instance, hides the window and ends the
  // message loop.
  void btnCloseClick(TObject* sender);

 private:
  void Build();
};
