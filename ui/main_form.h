#pragma once
// The program's main window. It lives as long as the process; its pages arrive later. A second
// start of the program reaches it through the single-instance pipe, which has the message
// WM_BRING_TO_FRONT posted to it.
#include <string>

#include "platform/vcl/forms.h"

class TFormTovalinMain : public TForm {
 public:
  explicit TFormTovalinMain(TComponent* owner);
  ~TFormTovalinMain() override;

  // "Tovalin": the caption, and with the class name what the single-instance code looks for.
  static std::string GetAppTitle();

  void Dispatch(TMessage& message) override;

  // Event handlers.
  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  // Closing (also for WM_CLOSE): gives up the single instance, hides the window and ends the
  // message loop.
  void btnCloseClick(TObject* sender);
};
