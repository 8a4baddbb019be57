#pragma once
// The results page: what a scan of one backup found, category by category, and the recovery of
// the checked records.
#include <string>

#include "platform/vcl/forms.h"

class TAMoblieDevice;

class TFrameHoardexShowForm : public TFrame {
 public:
  explicit TFrameHoardexShowForm(TComponent* owner);
  ~TFrameHoardexShowForm() override;

  // Starts the scan of the backup folder Path; FromDevice when the backup was just written.
  void Scan(const std::string& path, bool from_device);
  // Whether a recovery to this device runs.
  bool IsRecoveryTarget(TAMoblieDevice* device) const;
};
