#pragma once
// What the repair page asks of the repair configuration and the firmware check: the model's
// name and download address, and whether the chosen firmware file fits the current device.
#include <memory>
#include <string>

class TRepairPageConfig {
 public:
  virtual ~TRepairPageConfig() = default;
  // LoadModelInfo: the download address and model name for the device of this product type
  // (normal mode) or product id (restore mode); the address is never empty.
  virtual void LoadModelInfo(const std::string& product_type, int product_id, std::string& download_url,
                             std::string& model_name) = 0;
  // CheckFirmware: whether the firmware file fits the main window's current device, with the
  // firmware's system version; when it does not, refusal_key names the message the page shows
  // ("" for none).
  virtual bool CheckFirmware(const std::string& firmware_file, std::string& product_version,
                             std::string& refusal_key) = 0;
};

// The configuration the page uses unless it is given another.
std::unique_ptr<TRepairPageConfig> MakeRepairPageConfig();
