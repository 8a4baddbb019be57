#pragma once
// The recover-confirm dialog: asks where checked records go, a folder on the computer or one of
// the connected devices. Its answer is its modal result: 6 the computer (the folder in edtPath),
// 1 a device (the one whose UDID ChosenUdid names), 2 closed. The device list follows the
// devices as they come and go while the dialog is open.
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"

class TImageNote;
class TLanguage;
class TMobileDevice;
class TAMoblieDevice;
class TSkComboBox;
class TSkImageButton;
class TSkLabel;

// The modal results of the dialog.
inline constexpr int kRecoverToDevice = 1;
inline constexpr int kRecoverClosed = 2;
inline constexpr int kRecoverToComputer = 6;

class TFormRecoverConfirm : public TForm {
 public:
  // devices: the device monitor whose connected devices the dialog offers (may be null).
  TFormRecoverConfirm(TComponent* owner, TMobileDevice* devices);
  ~TFormRecoverConfirm() override;

  void Dispatch(TMessage& message) override;

  // Components.
  TImage* Image1 = nullptr;
  TSkLabel* SkLabel1 = nullptr;
  TImageNote* chkToLocal = nullptr;
  TSkLabel* lblToLocal = nullptr;
  TSkImageButton* SkImageButton1 = nullptr;
  TEdit* edtPath = nullptr;
  TSkImageButton* btnSelect = nullptr;
  TImageNote* chkToDevice = nullptr;
  TSkLabel* lblToDevice = nullptr;
  TSkComboBox* cbxDevice = nullptr;
  TSkLabel* lblToDevDesc = nullptr;
  TSkImageButton* btnOK = nullptr;
  TSkImageButton* btnClose = nullptr;
  TTimer* TimerCheckDev = nullptr;
  TImage* Image3 = nullptr;
  TImage* Image4 = nullptr;
  TImage* Image7 = nullptr;
  TImage* Image8 = nullptr;

  // Event handlers.
  void FormCreate(TObject* sender);
  void btnOKClick(TObject* sender);
  void btnCloseClick(TObject* sender);
  void btnSelectClick(TObject* sender);
  void chkToLocalClick(TObject* sender);
  void chkToDeviceClick(TObject* sender);
  void edtPathChange(TObject* sender);
  void edtPathMouseEnter(TObject* sender);
  void Image1MouseDown(TObject* sender);
  void TimerCheckDevTimer(TObject* sender);
  void btnRefreshDevListClick(TObject* sender);

  void ApplyTexts(const std::string& language_name);
  void UpdateControls();
  static std::string DeviceEntryText(TAMoblieDevice* device);

  // Whether the computer is chosen.
  bool ToComputer() const { return to_computer_; }
  // The UDID of the device chosen when the dialog answered 1.
  const std::string& ChosenUdid() const { return chosen_udid_; }
  // The texts read from the language file.
  std::string DisconnectText;
  std::string DeviceHintText;
  std::string NoDeviceText;

 private:
  void Build();
  // The connected devices' entries and UDIDs, in the monitor's order.
  void ReadDevices(std::vector<std::string>& entries, std::vector<std::string>& udids) const;
  void SetDeviceItems(const std::vector<std::string>& entries, std::vector<std::string> udids);
  void SetFlagFromEntry(int index);

  TMobileDevice* devices_;
  std::unique_ptr<TLanguage> language_;
  bool to_computer_ = true;
  std::vector<std::string> udids_;  // of cbxDevice's items
  std::string chosen_udid_;
};
