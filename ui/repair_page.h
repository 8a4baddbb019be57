#pragma once
// The repair page: reinstalls the system of a stuck device from a firmware file the user picks,
// through the outside restore program, with staged progress.
#include <string>

#include "platform/vcl/forms.h"

class TAMoblieDevice;
class TARestoreModeDevice;

class TFrameFixOS : public TFrame {
 public:
  explicit TFrameFixOS(TComponent* owner);
  ~TFrameFixOS() override;

  // Enters the repair of the device with this ECID, product id and product type.
  void EnterRepair(const std::string& ecid, int product_id, const std::string& product_type);
  // Whether the page shows the firmware step for this device.
  bool IsRepairTarget(TAMoblieDevice* device) const;
  bool IsRestoreRepairTarget(TARestoreModeDevice* device) const;
  // Whether the page shows work in progress (a repair), so that closing asks first.
  bool ShowsProgress() const;
};
