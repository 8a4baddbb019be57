#include "ui/main_form.h"

#include "foundation/log.h"
#include "foundation/single_instance.h"
#include "platform/base/command_line.h"
#include "platform/base/errors.h"

TFormTovalinMain::TFormTovalinMain(TComponent* owner) : TForm(owner) {
  SetName("FormTovalinMain");
  SetBorderStyle(bsNone);
  SetClientWidth(900);
  SetClientHeight(615);
  Constraints()->SetMinWidth(900);
  Constraints()->SetMinHeight(600);
  SetColor(clBlack);
  SetPosition(poScreenCenter);
  SetScaled(false);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
}

TFormTovalinMain::~TFormTovalinMain() { ReleaseSingleInstance(); }

std::string TFormTovalinMain::GetAppTitle() { return "Tovalin"; }

void TFormTovalinMain::FormCreate(TObject*) {
  // A deliberate failure, to see a crash report being made.
  if (FindCmdLineSwitch("testbug")) throw Exception("test bug report");
  SetLogMaxSize(10);
  WriteLog("starting ...");
  SetCaption(GetAppTitle());
}

void TFormTovalinMain::FormDestroy(TObject*) { ReleaseSingleInstance(); }

void TFormTovalinMain::btnCloseClick(TObject*) {
  ReleaseSingleInstance();
  Hide();
  Application().Terminate();
}

void TFormTovalinMain::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_BRING_TO_FRONT:
      ForceForeground(Handle());
      return;
    case WM_CLOSE:
      btnCloseClick(this);
      return;
    default:
      TForm::Dispatch(message);
  }
}
