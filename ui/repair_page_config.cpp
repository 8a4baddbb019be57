/*
 * Answers the repair page's two questions, what model a device is and whether a firmware file fits
 * it, by handing both to the repair configuration. The model lookup depends on its arguments
 * alone, while the firmware check reads the device from the main window at the moment of the call.
 */
#include "ui/repair_page_config.h"

#include "device/mobile_device.h"
#include "device/repair_config.h"
#include "ui/main_form.h"

namespace {

// The repair configuration beside the program, and the firmware check against the device the
// main window shows.
class TProgramRepairConfig final : public TRepairPageConfig {
 public:
  void LoadModelInfo(const std::string& product_type, int product_id, std::string& download_url,
                     std::string& model_name) override {
    TModelInfo info = LookupModelInfo(product_type, product_id);
    download_url = std::move(info.DownloadURL);
    model_name = std::move(info.ModelName);
  }

  bool CheckFirmware(const std::string& firmware_file, std::string& product_version,
                     std::string& refusal_key) override {
    // Stays as built when there is no main window or it holds neither device; the check still
    // runs. A normal-mode device wins when both are set.
    TFirmwareTarget target;
    if (FormTovalinMain != nullptr && FormTovalinMain->FCurDevice != nullptr) {
      const TDeviceDetailInfo info = FormTovalinMain->FCurDevice->DetailInfo();
      target.Kind = TFirmwareTarget::kNormal;
      target.ProductVersion = info.ProductVersion;
      target.ProductType = info.ProductType;
    } else if (FormTovalinMain != nullptr && FormTovalinMain->FCurRestoreDevice != nullptr) {
      const TARestoreModeDevice& device = *FormTovalinMain->FCurRestoreDevice;
      target.Kind = TFirmwareTarget::kRestore;
      target.RestoreKind = device.Kind;
      target.ProductId = device.ProductType;
    }
    const TFirmwareVerdict verdict = CheckFirmwareFile(firmware_file, target, product_version);
    refusal_key = FirmwareVerdictMessageKey(verdict);
    return verdict == TFirmwareVerdict::kFits;
  }
};

}  // namespace

std::unique_ptr<TRepairPageConfig> MakeRepairPageConfig() { return std::make_unique<TProgramRepairConfig>(); }
