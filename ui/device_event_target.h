#pragma once
// The window that the device pool's worker posts device changes to. The worker holds it by
// shared pointer; once closed (the window going), nothing more is posted.
#include <memory>

#include "platform/win/win_types.h"

struct TDeviceEventTarget;
class TWorkDataObj;
class TPoolThread;

std::shared_ptr<TDeviceEventTarget> MakeDeviceEventTarget(HWND window);
void CloseDeviceEventTarget(TDeviceEventTarget& target);
// Carries out one device job: waits while DeviceBusy is set, then posts its message.
void DeliverDeviceJob(TDeviceEventTarget& target, TWorkDataObj* work, TPoolThread* thread);
