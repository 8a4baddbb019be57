#pragma once
// The work item of the main window's pools: a job number and, for device jobs, the device.
#include <string>

#include "foundation/thread_pool.h"

class TWorkData : public TWorkDataObj {
 public:
  int Job = 0;
  std::string Text;
  // The device object of a device job (owned by its device list), else null.
  void* Data = nullptr;
};
