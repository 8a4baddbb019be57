#include "ui/repair_page_config.h"

#include "platform/base/files.h"

namespace {

// Until the repair configuration is read: no model names, Apple's site for downloads, and a
// firmware file that is there counts as fitting (idevicerestore checks it against the device
// before it changes anything).
class TPlainRepairConfig final : public TRepairPageConfig {
 public:
  void LoadModelInfo(const std::string&, int, std::string& download_url, std::string& model_name) override {
    download_url = kRepairFallbackUrl;
    model_name.clear();
  }
  bool CheckFirmware(const std::string& firmware_file, std::string& product_version) override {
    product_version.clear();
    return FileExists(firmware_file);
  }
};

}  // namespace

std::unique_ptr<TRepairPageConfig> MakeRepairPageConfig() { return std::make_unique<TPlainRepairConfig>(); }
