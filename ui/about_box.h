/*
 * Declares a form that is complete once constructed: the constructor builds the controls and fills
 * in the texts, so a caller only has to show it. FormShow then refreshes the texts at each
 * showing.
 */
#pragma once
// The about box: the product's name and the version of the running program.
#include <memory>
#include <string>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"

class TSkImageButton;
class TSkLabel;

class TfrmAbout : public TForm {
 public:
  explicit TfrmAbout(TComponent* owner);
  ~TfrmAbout() override;

  // Components.
  TImage* img_Bg = nullptr;
  TSkImageButton* skbtn_Close = nullptr;
  TSkLabel* sklbl_Name = nullptr;
  TSkLabel* sklbl_Version = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* lbl_Allright = nullptr;
  TLabel* lbl_Thanks = nullptr;
  TLabel* lbl_Namelist = nullptr;
  TTimer* tmr1 = nullptr;

  // Event handlers.
  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void skbtn_CloseClick(TObject* sender);
  void skbtn_HeaderMouseDown(TObject* sender);
  void tmr1Timer(TObject* sender);

 private:
  void Build();
  // Filled by FormCreate and written to sklbl_Version again after each translation.
  std::string version_;
};
